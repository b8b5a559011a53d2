import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { listenGestures, LONG_PRESS_MS, type GestureHandlers } from './gestures';

/** A chart area at the page's corner, its events, and the verbs the gestures turned into. */
function touchArea() {
  const root = Object.assign(new EventTarget(), {
    getBoundingClientRect: () => ({ left: 0, top: 0 }),
    ownerDocument: { defaultView: globalThis },
  });
  const verbs: string[] = [];
  const record =
    (name: string) =>
    (...args: number[]) =>
      void verbs.push(`${name} ${args.slice(0, 2).join(',')}`.trim());
  const handlers = Object.fromEntries(
    ['hover', 'leave', 'press', 'drag', 'release', 'zoom', 'scroll', 'doubleClick'].map((n) => [
      n,
      record(n),
    ]),
  ) as unknown as GestureHandlers;
  listenGestures(root as unknown as HTMLElement, handlers);
  const finger = (type: string, x: number, y: number, pointerId = 1) =>
    root.dispatchEvent(
      Object.assign(new Event(type), {
        pointerId,
        pointerType: 'touch',
        button: 0,
        clientX: x,
        clientY: y,
      }),
    );
  return { finger, verbs };
}

describe('touch gestures', () => {
  beforeEach(() => void vi.useFakeTimers());
  afterEach(() => void vi.useRealTimers());

  it('a finger held still shows the crosshair, which follows it until it lifts', () => {
    const { finger, verbs } = touchArea();
    finger('pointerdown', 100, 50);
    finger('pointermove', 103, 52);
    vi.advanceTimersByTime(LONG_PRESS_MS);
    finger('pointermove', 160, 70);
    finger('pointerup', 160, 70);
    expect(verbs).toEqual([
      'press 100,50',
      'drag 103,52',
      'release 103,52',
      'hover 103,52',
      'hover 160,70',
      'leave',
    ]);
  });

  it.each([
    ['a finger that drags away', [['pointermove', 140, 50]]],
    ['a second finger (a pinch)', [['pointerdown', 200, 50, 2]]],
    ['a finger lifted early', [['pointerup', 100, 50]]],
  ] as const)('%s shows no crosshair', (_name, events) => {
    const { finger, verbs } = touchArea();
    finger('pointerdown', 100, 50);
    for (const [type, x, y, id] of events) finger(type, x, y, id);
    vi.advanceTimersByTime(LONG_PRESS_MS * 2);
    expect(verbs.filter((verb) => verb.startsWith('hover'))).toEqual([]);
  });
});
