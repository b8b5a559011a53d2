// The library counts presses for double clicks and taps: a second press within 500 ms of
// the first is either the second half of a double click (when near the first) or dropped
// altogether (when not). Placing a drawing with two quick clicks lost its second point,
// and the first click of a tool chosen right after a click on the chart was taken for the
// end of that earlier click, so the drawing stayed in placement. Here a press far from the
// pending one, and the first press of a new placement, start a fresh count instead.
//
// The counting is not in the library's public interface; it is reached defensively, and
// without it the library's own behaviour stays.

interface PressCounter {
  _clickTimeoutId?: unknown;
  _clickCoordinate?: { x: number; y: number };
  _resetClickTimeout?(): void;
  _tapTimeoutId?: unknown;
  _tapCoordinate?: { x: number; y: number };
  _resetTapTimeout?(): void;
}

// The library's own nearness for a double click (mouse) and a double tap (touch), in px.
const DOUBLE_CLICK_DISTANCE = 5;
const DOUBLE_TAP_DISTANCE = 30;

export interface QuickClicks {
  /** The next press starts a fresh count (a new drawing is being placed). */
  forgetPendingPress(): void;
  dispose(): void;
}

function pressCounter(library: object): PressCounter | null {
  const counter = (library as { _chartEvent?: { _event?: unknown } })._chartEvent?._event;
  return typeof counter === 'object' && counter !== null ? (counter as PressCounter) : null;
}

const far = (at: { pageX: number; pageY: number }, from: { x: number; y: number }, limit: number) =>
  !(Math.abs(at.pageX - from.x) + Math.abs(at.pageY - from.y) < limit);

/** Keeps quick presses on the chart in the given area; `library` is the library's chart. */
export function keepQuickClicks(library: object, container: HTMLElement): QuickClicks {
  const counter = pressCounter(library);
  const forgetClick = () => {
    if (counter?._clickTimeoutId != null) counter._resetClickTimeout?.();
  };
  const forgetTap = () => {
    if (counter?._tapTimeoutId != null) counter._resetTapTimeout?.();
  };
  // Capture phase on the area: runs before the library's own press handlers inside it.
  const onMouseDown = (event: MouseEvent) => {
    const from = counter?._clickCoordinate;
    if (from && far(event, from, DOUBLE_CLICK_DISTANCE)) forgetClick();
  };
  const onTouchStart = (event: TouchEvent) => {
    const from = counter?._tapCoordinate;
    const touch = event.changedTouches[0];
    if (from && touch && far(touch, from, DOUBLE_TAP_DISTANCE)) forgetTap();
  };
  if (counter) {
    container.addEventListener('mousedown', onMouseDown, true);
    container.addEventListener('touchstart', onTouchStart, { capture: true, passive: true });
  }
  return {
    forgetPendingPress() {
      forgetClick();
      forgetTap();
    },
    dispose() {
      container.removeEventListener('mousedown', onMouseDown, true);
      container.removeEventListener('touchstart', onTouchStart, true);
    },
  };
}
