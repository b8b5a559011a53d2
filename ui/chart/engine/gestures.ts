// The pointer on a chart as the chart's own verbs: hover, press, drag, release with the
// release speed, wheel, pinch and double click, in pixels from the chart's top-left corner.
// A finger has no hover: one held still for a moment ends its press and moves the crosshair
// instead, until it lifts.
import { releaseVelocity, type PointerSample } from './scrollMotion';

export interface GestureHandlers {
  hover(x: number, y: number): void;
  leave(): void;
  press(x: number, y: number, touch: boolean): void;
  drag(x: number, y: number, dx: number, dy: number): void;
  /** `velocity` in px/ms along x at the release. */
  release(x: number, y: number, velocity: number): void;
  /** `scale` > 0 zooms in; around `x`. */
  zoom(scale: number, x: number): void;
  /** A horizontal wheel or trackpad swipe, pixels towards older bars. */
  scroll(distance: number): void;
  doubleClick(x: number, y: number): void;
}

// Pixels of wheel travel that make one zoom step.
const WHEEL_STEP = 100;
/** A finger held this long within LONG_PRESS_SLOP pixels of where it landed shows the crosshair. */
export const LONG_PRESS_MS = 450;
const LONG_PRESS_SLOP = 8;

/** The long-press timer of one finger at a time. */
function longPressTimer(root: HTMLElement) {
  const win = root.ownerDocument?.defaultView ?? globalThis;
  let timer: ReturnType<typeof setTimeout> | null = null;
  let origin: { x: number; y: number } | null = null;
  const cancel = () => {
    if (timer !== null) win.clearTimeout(timer);
    timer = null;
    origin = null;
  };
  return {
    start(at: { x: number; y: number }, fire: () => void) {
      cancel();
      origin = at;
      timer = win.setTimeout(() => {
        timer = null;
        origin = null;
        fire();
      }, LONG_PRESS_MS);
    },
    /** A finger that wandered off is dragging, not pressing long. */
    moved(at: { x: number; y: number }) {
      if (origin && Math.hypot(at.x - origin.x, at.y - origin.y) > LONG_PRESS_SLOP) cancel();
    },
    cancel,
  };
}

/** The wheel (zoom, or scroll when it runs sideways) and the double click. */
function wheelAndDoubleClick(
  handlers: GestureHandlers,
  at: (event: { clientX: number; clientY: number }) => { x: number; y: number },
) {
  return {
    wheel(event: WheelEvent) {
      event.preventDefault();
      const p = at(event);
      const unit = event.deltaMode === 1 ? 33 : event.deltaMode === 2 ? 400 : 1;
      if (Math.abs(event.deltaX) > Math.abs(event.deltaY)) handlers.scroll(-event.deltaX * unit);
      else if (event.deltaY !== 0) handlers.zoom((-event.deltaY * unit) / WHEEL_STEP, p.x);
    },
    dblclick(event: MouseEvent) {
      const p = at(event);
      handlers.doubleClick(p.x, p.y);
    },
  };
}

export function listenGestures(root: HTMLElement, handlers: GestureHandlers): () => void {
  const points = new Map<number, { x: number; y: number }>();
  let last: { x: number; y: number } | null = null;
  let samples: PointerSample[] = [];
  let pinchDistance = 0;
  /** The finger that shows the crosshair after a long press. */
  let inspecting: number | null = null;
  const longPress = longPressTimer(root);

  const at = (event: { clientX: number; clientY: number }) => {
    const box = root.getBoundingClientRect();
    return { x: event.clientX - box.left, y: event.clientY - box.top };
  };
  const spread = () => {
    const [a, b] = [...points.values()];
    return a && b ? { distance: Math.hypot(a.x - b.x, a.y - b.y), x: (a.x + b.x) / 2 } : null;
  };

  const down = (event: PointerEvent) => {
    if (event.button !== 0 && event.pointerType === 'mouse') return;
    const p = at(event);
    points.set(event.pointerId, p);
    if (points.size === 2) {
      longPress.cancel();
      pinchDistance = spread()?.distance ?? 0;
      last = null;
      return;
    }
    if (points.size > 1) return;
    last = p;
    samples = [{ time: event.timeStamp, x: p.x }];
    root.setPointerCapture?.(event.pointerId);
    handlers.press(p.x, p.y, event.pointerType === 'touch');
    if (event.pointerType === 'touch') {
      const finger = event.pointerId;
      longPress.start(p, () => {
        const at = last ?? p;
        last = null;
        handlers.release(at.x, at.y, 0);
        inspecting = finger;
        handlers.hover(at.x, at.y);
      });
    }
  };
  const move = (event: PointerEvent) => {
    const p = at(event);
    if (points.has(event.pointerId)) points.set(event.pointerId, p);
    if (event.pointerId === inspecting) return handlers.hover(p.x, p.y);
    if (points.has(event.pointerId)) longPress.moved(p);
    if (points.size >= 2) {
      const now = spread();
      if (now && pinchDistance > 0 && now.distance > 0) {
        handlers.zoom(Math.log(now.distance / pinchDistance) / Math.log(1.1), now.x);
        pinchDistance = now.distance;
      }
      return;
    }
    if (last && points.has(event.pointerId)) {
      handlers.drag(p.x, p.y, p.x - last.x, p.y - last.y);
      last = p;
      samples.push({ time: event.timeStamp, x: p.x });
      if (samples.length > 12) samples = samples.slice(-12);
      return;
    }
    if (event.pointerType !== 'touch') handlers.hover(p.x, p.y);
  };
  const up = (event: PointerEvent) => {
    if (!points.delete(event.pointerId)) return;
    longPress.cancel();
    if (event.pointerId === inspecting) {
      inspecting = null;
      last = null;
      handlers.leave();
    }
    if (points.size > 0) return;
    const p = at(event);
    const wasDragging = last !== null;
    last = null;
    if (wasDragging) handlers.release(p.x, p.y, releaseVelocity(samples));
  };
  const leave = (event: PointerEvent) => {
    if (event.pointerType !== 'touch' && points.size === 0) handlers.leave();
  };
  const { wheel, dblclick } = wheelAndDoubleClick(handlers, at);
  const listeners: [string, (event: never) => void, AddEventListenerOptions?][] = [
    ['pointerdown', down],
    ['pointermove', move],
    ['pointerup', up],
    ['pointercancel', up],
    ['pointerleave', leave],
    ['wheel', wheel, { passive: false }],
    ['dblclick', dblclick],
  ];
  for (const [type, listener, options] of listeners)
    root.addEventListener(type, listener as EventListener, options);
  return () => {
    longPress.cancel();
    for (const [type, listener] of listeners)
      root.removeEventListener(type, listener as EventListener);
  };
}
