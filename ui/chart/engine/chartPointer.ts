// The pointer on one chart: the crosshair and its notification, drawings (placing, hovering,
// dragging), scrolling by drag with a glide after a throw, wheel and pinch zoom around the
// pointer, dragging the value axis to stretch it, double clicks.
import { barsOf, mark, scaleOf, setView, stopMoving, type ChartState } from './chartState';
import { Dirty } from './frameScheduler';
import type { GestureHandlers } from './gestures';
import { paneAt } from './paneLayout';
import { inertia } from './scrollMotion';
import { CANDLE_PANE_ID, type ChartBar, type CrosshairRecord } from './types';
import { pannedRange, scaledRange, type ValueRange } from './valueRange';
import { scrolledFrom, xToIndex, zoomAt, type Viewport } from './viewport';

type Press =
  | { kind: 'scroll'; start: Viewport; x: number; y: number; paneId?: string }
  | { kind: 'overlay' }
  | { kind: 'axis'; paneId: string; y: number; range: ValueRange; height: number };

function crosshairRecord(
  state: ChartState,
  x: number,
  y: number,
  paneId: string,
): CrosshairRecord | undefined {
  const list = barsOf(state);
  const scene = state.scene;
  if (!scene || list.length === 0) return undefined;
  const index = xToIndex(scene.view, x - scene.layout.left);
  const dataIndex = Math.min(list.length - 1, Math.max(0, index));
  const pane = scene.panes.find((p) => p.id === paneId);
  // A session slot whose minute has not come yet has a time but no values.
  const empty = state.session !== null && index !== dataIndex;
  return {
    x: x - scene.layout.left,
    y: y - (pane?.top ?? 0),
    paneId,
    dataIndex,
    kLineData: empty ? undefined : (list[dataIndex] as ChartBar),
    timestamp: scaleOf(state).timeAt(index),
  };
}

function notifyCrosshair(state: ChartState, record: CrosshairRecord): void {
  for (const listener of [...state.listeners.onCrosshairChange]) listener(record);
}

/** The pane under a point and the point in that pane's own pixels. */
function paneLocal(state: ChartState, x: number, y: number) {
  const scene = state.scene;
  const pane = scene ? paneAt(scene.layout, x, y) : undefined;
  return scene && pane ? { pane, local: { x: x - scene.layout.left, y: y - pane.top } } : null;
}

/** The pane whose value axis is under a point. */
function axisPane(state: ChartState, x: number, y: number) {
  const scene = state.scene;
  if (!scene || x < scene.layout.left + scene.layout.plotWidth) return null;
  return scene.panes.find((p) => y >= p.top && y < p.top + p.height) ?? null;
}

function glide(state: ChartState, velocity: number): void {
  const motion = inertia(velocity);
  if (!motion) return;
  const start = state.view;
  let began: number | null = null;
  state.stopMotion = state.frames.animate((now) => {
    began ??= now;
    const step = motion.at(now - began);
    setView(state, scrolledFrom(start, -step.distance));
    return !step.done;
  });
}

/** A drawing held by the pointer follows it in the candle pane's pixels. */
function dragOverlay(state: ChartState, x: number, y: number): void {
  const hit = paneLocal(state, x, y);
  const pane = state.scene?.panes.find((p) => p.id === CANDLE_PANE_ID);
  const local =
    state.scene && pane ? { x: x - state.scene.layout.left, y: y - pane.top } : hit?.local;
  if (local && state.geometry && state.overlays.pointerDrag(local, state.geometry))
    mark(state, Dirty.overlays);
}

type ScrollPress = Extract<Press, { kind: 'scroll' }>;

function dragScroll(state: ChartState, press: ScrollPress, x: number, y: number): void {
  setView(state, scrolledFrom(press.start, -(x - press.x)));
  // With the range held by hand, the drag moves it with the pointer too.
  const paneId = press.paneId;
  const pane = state.scene?.panes.find((p) => p.id === paneId);
  const manual = paneId ? state.manualRanges.get(paneId) : undefined;
  if (pane && manual && paneId) {
    state.manualRanges.set(paneId, pannedRange(manual, y - press.y, pane.height));
    press.y = y;
    mark(state, Dirty.range);
  }
}

function dragTo(state: ChartState, press: Press, x: number, y: number): void {
  if (press.kind === 'overlay') return dragOverlay(state, x, y);
  if (press.kind === 'scroll') return dragScroll(state, press, x, y);
  state.manualRanges.set(press.paneId, scaledRange(press.range, y - press.y, press.height));
  mark(state, Dirty.range);
}

export function chartGestures(state: ChartState): GestureHandlers {
  let press: Press | null = null;
  return {
    hover(x, y) {
      const hit = paneLocal(state, x, y);
      // Hover and a drawing being placed show on the overlay canvas, painted with the crosshair.
      if (hit && state.geometry && hit.pane.id === CANDLE_PANE_ID)
        state.overlays.pointerMove(hit.local, state.geometry);
      state.pointer = hit ? { x, y, paneId: hit.pane.id } : null;
      mark(state, Dirty.crosshair);
      const record = hit ? crosshairRecord(state, x, y, hit.pane.id) : undefined;
      if (record) notifyCrosshair(state, record);
    },
    leave() {
      state.pointer = null;
      mark(state, Dirty.crosshair);
      // No bar and no time: whoever follows the crosshair goes back to the newest bar.
      notifyCrosshair(state, {});
    },
    press(x, y) {
      stopMoving(state);
      const axis = axisPane(state, x, y);
      // The session views' price axis stays centred on the baseline.
      const fixedAxis = state.session !== null && axis?.id === CANDLE_PANE_ID;
      if (axis?.range && !fixedAxis) {
        press = { kind: 'axis', paneId: axis.id, y, range: axis.range, height: axis.height };
        return;
      }
      const hit = paneLocal(state, x, y);
      const geometry = state.geometry;
      if (
        hit &&
        geometry &&
        hit.pane.id === CANDLE_PANE_ID &&
        state.overlays.pointerDown(hit.local, geometry)
      ) {
        press = { kind: 'overlay' };
        mark(state, Dirty.overlays);
        return;
      }
      // Nothing scrolls on the fixed session axis.
      press = state.session
        ? null
        : { kind: 'scroll', start: state.view, x, y, paneId: hit?.pane.id };
    },
    drag(x, y) {
      if (press) dragTo(state, press, x, y);
    },
    release(_x, _y, velocity) {
      const was = press;
      press = null;
      if (was?.kind === 'overlay') {
        state.overlays.pointerUp();
        mark(state, Dirty.overlays);
      } else if (was?.kind === 'scroll') glide(state, velocity);
    },
    zoom(amount, x) {
      if (state.scene) setView(state, zoomAt(state.view, amount, x - state.scene.layout.left));
    },
    scroll: (distance) => setView(state, scrolledFrom(state.view, distance)),
    doubleClick(x, y) {
      const axis = axisPane(state, x, y);
      if (axis) {
        state.manualRanges.delete(axis.id);
        mark(state, Dirty.range);
        return;
      }
      const hit = paneLocal(state, x, y);
      if (hit && state.geometry && hit.pane.id === CANDLE_PANE_ID)
        state.overlays.doubleClick(hit.local, state.geometry);
    },
  };
}
