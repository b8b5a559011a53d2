// One chart's paint at a frame: the scene for the current state, the base canvas whole or in
// strips, the label canvas when the last price or its countdown changed, the overlay canvas when the pointer's things changed. Also the geometry the
// drawings are placed with, and the crosshair as painted.
import { barsOf, noticeRange, scaleOf, type ChartState } from './chartState';
import { lastBarStrips, paintBase, paintLabelLayer, paintOverlayLayer } from './chartPaint';
import { Dirty } from './frameScheduler';
import type { OverlayGeometry } from './overlayStore';
import type { CrosshairScene } from './paintFigures';
import { buildScene, type Scene } from './scene';
import { styleAt } from './styleSet';
import { fontOf, measureText } from './textMeasure';
import { crosshairTimeText } from './timeTicks';
import { groupThousands } from './valueTicks';
import { CANDLE_PANE_ID, type OverlayPoint } from './types';
import { valueToY, yToValue } from './valueRange';
import { indexToX, withSize, xToIndex } from './viewport';

// The session axis counts minutes whatever period the data was asked with.
const SESSION_PERIOD = { type: 'minute', span: 1 } as const;

const FULL = Dirty.data | Dirty.range | Dirty.size | Dirty.styles | Dirty.overlays;

export function makeGeometry(state: ChartState, scene: Scene): OverlayGeometry {
  const pane = scene.panes.find((p) => p.id === CANDLE_PANE_ID);
  const scale = scaleOf(state);
  const range = pane?.range ?? { from: 0, to: 1 };
  const height = pane?.height ?? 0;
  const indexOf = (point: OverlayPoint) =>
    typeof point.timestamp === 'number' ? scale.indexOf(point.timestamp) : point.dataIndex;
  return {
    toPixel(point) {
      const index = indexOf(point);
      if (typeof point.value !== 'number' || typeof index !== 'number') return null;
      if (barsOf(state).length === 0) return null;
      return { x: indexToX(scene.view, index), y: valueToY(range, height, point.value) };
    },
    fromPixel(at) {
      const index = xToIndex(scene.view, at.x);
      return {
        dataIndex: index,
        timestamp: scale.timeAt(index),
        value: yToValue(range, height, at.y),
      };
    },
    shift(point, bars, value) {
      const index = (indexOf(point) ?? 0) + bars;
      return {
        dataIndex: index,
        timestamp: scale.timeAt(index),
        value: (point.value ?? 0) + value,
      };
    },
    bounding: { width: scene.layout.plotWidth, height },
    pricePrecision: state.symbolPrecision.pricePrecision,
    chart: state.chart,
    cache: new Map(),
  };
}

/** The crosshair at the pointer: its line through the bar under it and the value and time there. */
function pointerCrosshair(
  state: ChartState,
  scene: Scene,
  pointer: NonNullable<ChartState['pointer']>,
): CrosshairScene {
  const period = state.session ? SESSION_PERIOD : state.data.period();
  const index = xToIndex(scene.view, pointer.x - scene.layout.left);
  const pane = scene.panes.find((p) => p.id === pointer.paneId);
  const time = scaleOf(state).timeAt(index);
  const value = pane?.range ? yToValue(pane.range, pane.height, pointer.y - pane.top) : undefined;
  const precision =
    pane?.id === CANDLE_PANE_ID
      ? state.symbolPrecision.pricePrecision
      : (pane?.indicators[0]?.precision ?? 2);
  return {
    x: scene.layout.left + indexToX(scene.view, index),
    y: pointer.y,
    paneId: pointer.paneId,
    valueText: value === undefined ? undefined : groupThousands(value.toFixed(precision)),
    timeText: time !== undefined && period ? crosshairTimeText(time, period) : undefined,
  };
}

function crosshairScene(state: ChartState, scene: Scene): CrosshairScene | null {
  if (barsOf(state).length === 0) return null;
  if (state.pointer) return pointerCrosshair(state, scene, state.pointer);
  if (state.mirrored === null) return null;
  return { x: scene.layout.left + indexToX(scene.view, scaleOf(state).indexOf(state.mirrored)) };
}

/**
 * Nothing but the newest bar can differ between the two scenes' pictures. On the fixed
 * session axis that bar may also be a new minute: it fills a slot already drawn empty.
 */
function sameFrame(a: Scene, b: Scene): boolean {
  if (a.layout.plotWidth !== b.layout.plotWidth || a.layout.height !== b.layout.height)
    return false;
  if (a.layout.left !== b.layout.left) return false;
  const grown = b.bars.length - a.bars.length;
  if (grown !== 0 && !(grown === 1 && a.session && b.session)) return false;
  if (a.visible.from !== b.visible.from || a.visible.to + grown !== b.visible.to) return false;
  if (a.panes.length !== b.panes.length) return false;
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

function clearAll(state: ChartState): void {
  const { baseContext, labelContext, overlayContext } = state.surface;
  for (const ctx of [baseContext, labelContext, overlayContext]) {
    ctx.setTransform(1, 0, 0, 1, 0, 0);
    ctx.clearRect(0, 0, ctx.canvas.width, ctx.canvas.height);
  }
}

function sceneOf(state: ChartState): Scene {
  const size = state.surface.size();
  const family = styleAt(state.styles, 'yAxis.tickText.family', 'sans-serif');
  const weight = styleAt(state.styles, 'yAxis.tickText.weight', '500');
  return buildScene({
    ...size,
    view: state.view,
    bars: barsOf(state),
    indicators: state.indicators,
    paneOptions: state.paneOptions,
    manualRanges: state.manualRanges,
    styles: state.styles,
    scale: scaleOf(state),
    period: state.data.period(),
    pricePrecision: state.symbolPrecision.pricePrecision,
    session: state.session,
    formatBigNumber: state.formatBigNumber,
    measure: (text, px) => measureText(text, fontOf(px, family, weight)),
  });
}

/** The base canvas for a new scene: in strips when only the newest bar changed. */
function paintBaseFor(state: ChartState, full: boolean, ratio: number): void {
  const previous = state.scene;
  const scene = sceneOf(state);
  state.axisWidth = scene.layout.width - scene.layout.plotWidth;
  if (scene.view.width !== state.view.width) state.view = withSize(state.view, scene.view.width);
  state.scene = scene;
  const paint = {
    scene,
    ratio,
    overlays: state.overlays,
    geometry: state.geometry ?? makeGeometry(state, scene),
    extendText: state.extendText,
  };
  if (!full && previous && sameFrame(previous, scene)) {
    paintBase(state.surface.baseContext, paint, lastBarStrips(scene, state.paintedClose));
  } else {
    state.geometry = makeGeometry(state, scene);
    paintBase(state.surface.baseContext, { ...paint, geometry: state.geometry });
    state.surface.placePaneTargets(scene.layout);
  }
  state.paintedClose = barsOf(state).at(-1)?.close;
  state.blank = false;
  if (scene.view.width !== previous?.view.width) queueMicrotask(() => noticeRange(state));
}

/** The last-price label and its countdown, alone on their small canvas over the value axis. */
function paintPriceLabel(state: ChartState, scene: Scene, ratio: number): void {
  const left = state.surface.fitLabel(scene.layout.left + scene.layout.plotWidth, ratio);
  paintLabelLayer(state.surface.labelContext, scene, state.extendText, { ratio, left });
}

/**
 * Clears a chart that lost its bars, once. A chart that was blank already is left alone, even
 * when resized (which clears the resized canvases): touching a canvas that never held a
 * picture would give it a backing store and make the page hand it to the compositor.
 */
function paintBlank(state: ChartState): void {
  if (!state.blank) clearAll(state);
  state.blank = true;
  state.scene = null;
}

/** The base layer when the bars or the frame changed, then the label over it when it may have. */
function paintBaseLayer(state: ChartState, dirty: number, full: boolean, ratio: number): void {
  const lastBar = (dirty & Dirty.lastBar) !== 0;
  if (full || lastBar) paintBaseFor(state, full, ratio);
  if ((full || lastBar || (dirty & Dirty.priceLabel) !== 0) && state.scene)
    paintPriceLabel(state, state.scene, ratio);
}

function paintTopLayer(state: ChartState, dirty: number, full: boolean, ratio: number): void {
  const { scene, geometry } = state;
  if (!scene || !geometry) return;
  if (!full && (dirty & (Dirty.crosshair | Dirty.overlays)) === 0) return;
  paintOverlayLayer(state.surface.overlayContext, {
    scene,
    ratio,
    overlays: state.overlays,
    geometry,
    crosshair: crosshairScene(state, scene),
  });
}

export function paintChart(state: ChartState, dirty: number): void {
  if (state.destroyed) return;
  const ratio = globalThis.devicePixelRatio || 1;
  const resized = state.surface.fit(ratio);
  const size = state.surface.size();
  // A chart without bars draws nothing.
  if (barsOf(state).length === 0 || size.width === 0 || size.height === 0) return paintBlank(state);
  const full = resized || state.blank || (dirty & FULL) !== 0;
  paintBaseLayer(state, dirty, full, ratio);
  paintTopLayer(state, dirty, full, ratio);
}
