// One chart drawn by us on two canvases: the operations the cells call, the state behind
// them, and the paint the window's frame scheduler asks for. Not wired to the cells yet.
import { windowTicker, type SecondTicker } from '../../data/secondTicker';
import { timeAxisTickText } from '../styles';
import type {
  ActionType,
  BarSpaceLimit,
  ChartEngineChart,
  ChartHandle,
  ChartOptions,
} from './chartEngine';
import { createChartData, type DataChange } from './chartData';
import { lastBarStrips, paintBase, paintOverlayLayer, priceLabelStrips } from './chartPaint';
import { createSurface } from './chartSurface';
import { Dirty, windowFrames, type FrameScheduler } from './frameScheduler';
import { listenGestures } from './gestures';
import { createIndicatorStore } from './indicatorStore';
import { createOverlayStore, type OverlayGeometry } from './overlayStore';
import { paneAt } from './paneLayout';
import type { CrosshairScene } from './paintFigures';
import { buildScene, type Scene } from './scene';
import { inertia, linearScroll, type Motion } from './scrollMotion';
import { defaultStyles, mergeStyles, styleAt, type StyleTree } from './styleSet';
import { fontOf, measureText } from './textMeasure';
import { barTimeScale, type TimeScale } from './timeScale';
import { crosshairTimeText } from './timeTicks';
import {
  CANDLE_PANE_ID,
  type ChartBar,
  type CrosshairRecord,
  type OverlayPoint,
  type VisibleRange,
  type YAxisHandle,
} from './types';
import { pannedRange, scaledRange, valueToY, yToValue, type ValueRange } from './valueRange';
import {
  atRealTime,
  createViewport,
  indexToX,
  scrolledFrom,
  visibleRange,
  withBarSpace,
  withCount,
  withIndexAtRight,
  withOffsetRightDistance,
  withSize,
  xToIndex,
  zoomAt,
  type Viewport,
} from './viewport';

const FULL = Dirty.data | Dirty.range | Dirty.size | Dirty.styles | Dirty.overlays;

interface Pointer {
  x: number;
  y: number;
}

export function createCanvasChart(
  container: HTMLElement | null | undefined,
  options: ChartOptions = {},
  frames: FrameScheduler = windowFrames(),
): ChartHandle | undefined {
  if (!container) return undefined;
  const limits: BarSpaceLimit = {
    min: options.layout?.barSpaceLimit?.min ?? 1,
    max: options.layout?.barSpaceLimit?.max ?? 50,
  };
  const target = { paint: (dirty: number) => paint(dirty) };
  const mark = (dirty: number) => frames.mark(target, dirty);
  const surface = createSurface(container, () => {
    mark(Dirty.size);
  });
  if (!surface) return undefined;

  let styles: StyleTree = mergeStyles(defaultStyles(), options.styles);
  let view: Viewport = createViewport({ limits });
  let symbolPrecision = { pricePrecision: 3, volumePrecision: 0 };
  const indicators = createIndicatorStore();
  const overlays = createOverlayStore();
  const paneOptions = new Map<string, { height?: number; minHeight?: number }>();
  const manualRanges = new Map<string, ValueRange>();
  const listeners = {
    onCrosshairChange: new Set<(d: unknown) => void>(),
    onVisibleRangeChange: new Set<(d: unknown) => void>(),
  };
  let scene: Scene | null = null;
  let geometry: OverlayGeometry | null = null;
  let pointer: (Pointer & { paneId: string }) | null = null;
  let mirrored: number | null = null;
  let lastRange: VisibleRange | null = null;
  let paintedClose: number | undefined;
  let blank = true;
  let destroyed = false;
  let calcQueued = false;
  let stopMotion: (() => void) | null = null;
  let extendText = '';

  const bars = () => data.bars();
  const scale = (): TimeScale => barTimeScale(bars(), data.period());

  const data = createChartData((change: DataChange) => {
    if (change.kind === 'cleared' || change.kind === 'loaded') {
      for (const pane of [...manualRanges.keys()]) manualRanges.delete(pane);
      view = withCount(view, bars().length, true);
    } else view = withCount(view, bars().length);
    queueCalculation(change.kind === 'lastReplaced' ? Dirty.lastBar : Dirty.data);
  });

  let calcDirty = 0;
  function queueCalculation(dirty: number) {
    calcDirty |= dirty;
    if (calcQueued) return;
    calcQueued = true;
    // Everything changed within one event is calculated together, after it.
    queueMicrotask(() => {
      calcQueued = false;
      if (destroyed) return;
      indicators.calculate(bars());
      const dirtyNow = calcDirty;
      calcDirty = 0;
      mark(dirtyNow);
      noticeRange();
    });
  }

  /** Tells the visible-range listeners and pages in more bars at either end. */
  function noticeRange() {
    const range = visibleRange(view);
    const same =
      lastRange &&
      lastRange.from === range.from &&
      lastRange.to === range.to &&
      lastRange.realFrom === range.realFrom &&
      lastRange.realTo === range.realTo;
    if (!same) {
      lastRange = range;
      for (const listener of [...listeners.onVisibleRangeChange]) listener({ ...range });
    }
    const count = bars().length;
    if (count > 0 && range.from === 0) data.reachedOldest();
    if (count > 0 && range.to >= count) data.reachedNewest();
  }

  function setView(next: Viewport) {
    if (next === view) return;
    view = next;
    mark(Dirty.range);
    noticeRange();
  }

  function stopMoving() {
    stopMotion?.();
    stopMotion = null;
  }

  function run(motion: Motion) {
    stopMoving();
    const start = view;
    let began: number | null = null;
    stopMotion = frames.animate((now) => {
      began ??= now;
      const step = motion.at(now - began);
      setView(scrolledFrom(start, step.distance));
      return !step.done;
    });
  }

  const measure = (text: string, size: number) =>
    measureText(
      text,
      fontOf(
        size,
        styleAt(styles, 'yAxis.tickText.family', 'sans-serif'),
        styleAt(styles, 'yAxis.tickText.weight', '500'),
      ),
    );

  function makeGeometry(current: Scene): OverlayGeometry {
    const pane = current.panes.find((p) => p.id === CANDLE_PANE_ID);
    const timeScale = scale();
    const range = pane?.range ?? { from: 0, to: 1 };
    const height = pane?.height ?? 0;
    return {
      toPixel(point: OverlayPoint) {
        if (typeof point.value !== 'number') return null;
        const index =
          typeof point.timestamp === 'number'
            ? timeScale.indexOf(point.timestamp)
            : point.dataIndex;
        if (typeof index !== 'number' || bars().length === 0) return null;
        return { x: indexToX(current.view, index), y: valueToY(range, height, point.value) };
      },
      fromPixel(at) {
        const index = xToIndex(current.view, at.x);
        return {
          dataIndex: index,
          timestamp: timeScale.timeAt(index),
          value: yToValue(range, height, at.y),
        };
      },
      shift(point, count, value) {
        const index =
          (typeof point.timestamp === 'number'
            ? timeScale.indexOf(point.timestamp)
            : (point.dataIndex ?? 0)) + count;
        return {
          dataIndex: index,
          timestamp: timeScale.timeAt(index),
          value: (point.value ?? 0) + value,
        };
      },
      bounding: { width: current.layout.plotWidth, height },
      pricePrecision: symbolPrecision.pricePrecision,
      chart,
      cache: new Map(),
    };
  }

  function crosshairScene(current: Scene): CrosshairScene | null {
    const count = bars().length;
    if (count === 0) return null;
    const timeScale = scale();
    const period = data.period();
    if (pointer) {
      const index = xToIndex(current.view, pointer.x - current.layout.left);
      const pane = current.panes.find((p) => p.id === pointer?.paneId);
      const time = timeScale.timeAt(index);
      const value = pane?.range
        ? yToValue(pane.range, pane.height, pointer.y - pane.top)
        : undefined;
      const precision =
        pane?.id === CANDLE_PANE_ID
          ? symbolPrecision.pricePrecision
          : (pane?.indicators[0]?.precision ?? 2);
      return {
        x: current.layout.left + indexToX(current.view, index),
        y: pointer.y,
        paneId: pointer.paneId,
        valueText: value === undefined ? undefined : value.toFixed(precision),
        timeText: time !== undefined && period ? crosshairTimeText(time, period) : undefined,
      };
    }
    if (mirrored !== null)
      return { x: current.layout.left + indexToX(current.view, timeScale.indexOf(mirrored)) };
    return null;
  }

  function sameFrame(a: Scene, b: Scene): boolean {
    if (a.layout.plotWidth !== b.layout.plotWidth || a.layout.height !== b.layout.height)
      return false;
    if (a.visible.from !== b.visible.from || a.visible.to !== b.visible.to) return false;
    if (a.bars.length !== b.bars.length || a.panes.length !== b.panes.length) return false;
    return a.panes.every((pane, i) => {
      const other = b.panes[i];
      return (
        !!other &&
        other.top === pane.top &&
        other.height === pane.height &&
        other.range?.from === pane.range?.from &&
        other.range?.to === pane.range?.to
      );
    });
  }

  function clearAll() {
    for (const ctx of [surface!.baseContext, surface!.overlayContext]) {
      ctx.setTransform(1, 0, 0, 1, 0, 0);
      ctx.clearRect(0, 0, ctx.canvas.width, ctx.canvas.height);
    }
  }

  function paint(dirty: number) {
    if (destroyed) return;
    const ratio = globalThis.devicePixelRatio || 1;
    const resized = surface!.fit(ratio);
    const size = surface!.size();
    if (bars().length === 0 || size.width === 0 || size.height === 0) {
      if (!blank || resized) clearAll();
      blank = true;
      scene = null;
      return;
    }
    const full = resized || blank || (dirty & FULL) !== 0;
    const previous = scene;
    if (full || (dirty & (Dirty.lastBar | Dirty.priceLabel)) !== 0) {
      const built = buildScene({
        width: size.width,
        height: size.height,
        view,
        bars: bars(),
        indicators,
        paneOptions,
        manualRanges,
        styles,
        scale: scale(),
        period: data.period(),
        pricePrecision: symbolPrecision.pricePrecision,
        measure,
      });
      if (built.view.width !== view.width) view = withSize(view, built.view.width);
      scene = built;
      const base = {
        scene: built,
        ratio,
        overlays,
        geometry: geometry ?? makeGeometry(built),
        extendText,
      };
      if (!full && previous && sameFrame(previous, built)) {
        const strips =
          (dirty & Dirty.lastBar) !== 0
            ? lastBarStrips(built, paintedClose)
            : priceLabelStrips(built);
        paintBase(surface!.baseContext, base, strips);
      } else {
        geometry = makeGeometry(built);
        paintBase(surface!.baseContext, { ...base, geometry });
        surface!.placePaneTargets(built.layout);
      }
      paintedClose = bars().at(-1)?.close;
      blank = false;
      if (built.view.width !== previous?.view.width) queueMicrotask(noticeRange);
    }
    if (scene && geometry)
      paintOverlayLayer(surface!.overlayContext, {
        scene,
        ratio,
        overlays,
        geometry,
        crosshair: crosshairScene(scene),
      });
  }

  function crosshairRecord(at: Pointer, paneId: string): CrosshairRecord | undefined {
    const list = bars();
    if (!scene || list.length === 0) return undefined;
    const index = xToIndex(scene.view, at.x - scene.layout.left);
    const dataIndex = Math.min(list.length - 1, Math.max(0, index));
    const pane = scene.panes.find((p) => p.id === paneId);
    return {
      x: at.x - scene.layout.left,
      y: at.y - (pane?.top ?? 0),
      paneId,
      dataIndex,
      kLineData: list[dataIndex] as ChartBar,
      timestamp: scale().timeAt(index),
    };
  }

  // ---- pointer ----
  type Press =
    | { kind: 'scroll'; start: Viewport; x: number; y: number; paneId?: string }
    | { kind: 'overlay' }
    | { kind: 'axis'; paneId: string; y: number; range: ValueRange; height: number };
  let press: Press | null = null;
  const paneLocal = (at: Pointer) => {
    if (!scene) return null;
    const pane = paneAt(scene.layout, at.x, at.y);
    return pane ? { pane, local: { x: at.x - scene.layout.left, y: at.y - pane.top } } : null;
  };
  const onAxis = (at: Pointer) => {
    if (!scene) return null;
    const { left, plotWidth } = scene.layout;
    if (at.x < left + plotWidth) return null;
    return scene.panes.find((p) => at.y >= p.top && at.y < p.top + p.height) ?? null;
  };

  const stopGestures = listenGestures(surface.root, {
    hover(x, y) {
      const hit = paneLocal({ x, y });
      if (
        hit &&
        geometry &&
        hit.pane.id === CANDLE_PANE_ID &&
        overlays.pointerMove(hit.local, geometry)
      )
        mark((Dirty.overlays & 0) | Dirty.crosshair);
      pointer = hit ? { x, y, paneId: hit.pane.id } : null;
      mark(Dirty.crosshair);
      const record = hit ? crosshairRecord({ x, y }, hit.pane.id) : undefined;
      if (record) for (const listener of [...listeners.onCrosshairChange]) listener(record);
    },
    leave() {
      pointer = null;
      mark(Dirty.crosshair);
    },
    press(x, y) {
      stopMoving();
      const axisPane = onAxis({ x, y });
      if (axisPane?.range) {
        press = {
          kind: 'axis',
          paneId: axisPane.id,
          y,
          range: axisPane.range,
          height: axisPane.height,
        };
        return;
      }
      const hit = paneLocal({ x, y });
      if (
        hit &&
        geometry &&
        hit.pane.id === CANDLE_PANE_ID &&
        overlays.pointerDown(hit.local, geometry)
      ) {
        press = { kind: 'overlay' };
        mark(Dirty.overlays);
        return;
      }
      press = { kind: 'scroll', start: view, x, y, paneId: hit?.pane.id };
    },
    drag(x, y) {
      if (!press) return;
      if (press.kind === 'overlay') {
        if (geometry && scene) {
          const pane = scene.panes.find((p) => p.id === CANDLE_PANE_ID);
          if (pane && overlays.pointerDrag({ x: x - scene.layout.left, y: y - pane.top }, geometry))
            mark(Dirty.overlays);
        }
        return;
      }
      if (press.kind === 'axis') {
        manualRanges.set(press.paneId, scaledRange(press.range, y - press.y, press.height));
        mark(Dirty.range);
        return;
      }
      setView(scrolledFrom(press.start, -(x - press.x)));
      const paneId = press.paneId;
      const pane = scene?.panes.find((p) => p.id === paneId);
      const manual = paneId ? manualRanges.get(paneId) : undefined;
      if (pane && manual && paneId) {
        manualRanges.set(paneId, pannedRange(manual, y - press.y, pane.height));
        press.y = y;
      }
    },
    release(_x, _y, velocity) {
      const was = press;
      press = null;
      if (was?.kind === 'overlay') {
        overlays.pointerUp();
        mark(Dirty.overlays);
      } else if (was?.kind === 'scroll') {
        const glide = inertia(velocity);
        if (glide) {
          const start = view;
          let began: number | null = null;
          stopMotion = frames.animate((now) => {
            began ??= now;
            const step = glide.at(now - began);
            setView(scrolledFrom(start, -step.distance));
            return !step.done;
          });
        }
      }
    },
    zoom(amount, x) {
      if (!scene) return;
      setView(zoomAt(view, amount, x - scene.layout.left));
    },
    scroll(distance) {
      setView(scrolledFrom(view, distance));
    },
    doubleClick(x, y) {
      const axisPane = onAxis({ x, y });
      if (axisPane) {
        manualRanges.delete(axisPane.id);
        mark(Dirty.range);
        return;
      }
      const hit = paneLocal({ x, y });
      if (hit && geometry && hit.pane.id === CANDLE_PANE_ID)
        overlays.doubleClick(hit.local, geometry);
    },
  });

  const applyTickText = () => {
    const width = surface.size().width;
    if (width > 0) styles = mergeStyles(styles, { xAxis: { tickText: timeAxisTickText(width) } });
  };
  applyTickText();

  function yAxis(paneId: string): YAxisHandle {
    return {
      isInCandle: () => paneId === CANDLE_PANE_ID,
      getAutoCalcTickFlag: () => !manualRanges.has(paneId),
      setAutoCalcTickFlag(flag) {
        if (flag) manualRanges.delete(paneId);
        else {
          const range = scene?.panes.find((p) => p.id === paneId)?.range;
          if (range) manualRanges.set(paneId, { ...range });
        }
        mark(Dirty.range);
      },
      getRange() {
        const range = manualRanges.get(paneId) ?? scene?.panes.find((p) => p.id === paneId)?.range;
        return { from: range?.from ?? 0, to: range?.to ?? 0 };
      },
    };
  }

  const resetDone = () => {
    manualRanges.clear();
    overlays.pointerUp();
  };

  const chart: ChartEngineChart = {
    setSymbol(symbol) {
      symbolPrecision = {
        pricePrecision: symbol.pricePrecision ?? 3,
        volumePrecision: symbol.volumePrecision ?? 0,
      };
      indicators.setSymbolPrecisions(symbolPrecision);
      resetDone();
      data.setSymbol(symbol);
      mark(Dirty.data);
    },
    setPeriod(period) {
      const current = data.period();
      if (current && current.type === period.type && current.span === period.span) return;
      resetDone();
      data.setPeriod(period);
      mark(Dirty.data);
    },
    setDataLoader(loader) {
      resetDone();
      data.setLoader(loader);
      mark(Dirty.data);
    },
    resetData() {
      data.reset();
      mark(Dirty.data);
    },
    getDataList: () => bars() as ChartBar[],
    setStyles(next) {
      styles = mergeStyles(styles, next);
      applyTickText();
      mark(Dirty.styles);
    },
    getLayoutOptions: () => ({ barSpaceLimit: { ...limits } }),
    setBarSpace: (space) => setView(withBarSpace(view, space)),
    setOffsetRightDistance: (distance) => setView(withOffsetRightDistance(view, distance)),
    scrollToRealTime(duration = 0) {
      if (duration > 0)
        run(
          linearScroll(
            (atRealTime(view).rightGapBars - view.rightGapBars) * -view.barSpace,
            duration,
          ),
        );
      else setView(atRealTime(view));
    },
    scrollByDistance(distance, duration = 0) {
      if (duration > 0) run(linearScroll(distance, duration));
      else setView(scrolledFrom(view, distance));
    },
    scrollToTimestamp(timestamp, duration = 0) {
      const target = withIndexAtRight(view, scale().indexOf(timestamp));
      if (duration > 0)
        run(linearScroll((view.rightGapBars - target.rightGapBars) * view.barSpace, duration));
      else setView(target);
    },
    getVisibleRange: () => ({ ...visibleRange(view) }),
    resize() {
      if (!surface.measure()) return;
      applyTickText();
      mark(Dirty.size);
    },
    createIndicator(create, stack = false) {
      const id = indicators.create(create, stack);
      if (id !== undefined) queueCalculation(Dirty.data);
      return id;
    },
    removeIndicator(filter) {
      const removed = indicators.remove(filter);
      if (removed) mark(Dirty.data);
      return removed;
    },
    setIndicatorPrecision(id, precision) {
      if (indicators.setPrecision(id, precision)) mark(Dirty.data);
    },
    getIndicators: () => indicators.list(),
    createOverlay(create) {
      const id = overlays.create(create);
      if (id !== undefined) mark(Dirty.overlays);
      return id;
    },
    getOverlays: (filter) => overlays.list(filter),
    overrideOverlay(override) {
      const changed = overlays.override(override);
      if (changed) mark(Dirty.overlays);
      return changed;
    },
    removeOverlay(filter) {
      const removed = overlays.remove(filter);
      if (removed) mark(Dirty.overlays);
      return removed;
    },
    setPaneOptions(next) {
      const current = paneOptions.get(next.id) ?? {};
      const merged = {
        height: next.height ?? current.height,
        minHeight: next.minHeight ?? current.minHeight,
      };
      if (merged.height === current.height && merged.minHeight === current.minHeight) return;
      paneOptions.set(next.id, merged);
      mark(Dirty.size);
    },
    getSize(paneId) {
      const pane = scene?.panes.find((p) => p.id === paneId);
      if (!scene || !pane || (paneId !== CANDLE_PANE_ID && !indicators.subPanes().includes(paneId)))
        return undefined;
      return { width: scene.layout.plotWidth, height: pane.height };
    },
    getDom(paneId) {
      if (paneId !== CANDLE_PANE_ID && !indicators.subPanes().includes(paneId)) return undefined;
      return surface.paneTarget(paneId);
    },
    getYAxes: (paneId) =>
      paneId === CANDLE_PANE_ID || indicators.subPanes().includes(paneId) ? [yAxis(paneId)] : [],
    subscribeAction(type: ActionType, callback) {
      listeners[type].add(callback);
      return () => void listeners[type].delete(callback);
    },
    executeAction(_type, record) {
      const timestamp = record?.timestamp;
      mirrored = typeof timestamp === 'number' && Number.isFinite(timestamp) ? timestamp : null;
      mark(Dirty.crosshair);
    },
    repaintLastPriceLabel: () => mark(Dirty.priceLabel),
  };

  const format = options.formatter?.formatExtendText;
  const stopCountdown = format
    ? (options.ticker ?? (windowTicker as SecondTicker)).subscribe(() => {
        const last = bars().at(-1);
        const text = last ? format({ type: 'last_price', data: last, index: 0 }) : '';
        if (text === extendText) return;
        extendText = text;
        mark(Dirty.priceLabel);
      })
    : () => undefined;

  return {
    chart,
    destroy() {
      if (destroyed) return;
      destroyed = true;
      stopCountdown();
      stopMoving();
      stopGestures();
      data.close();
      frames.forget(target);
      surface.destroy();
    },
  };
}
