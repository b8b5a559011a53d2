import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { SPLASH_DISMISS_MARK, SPLASH_HIDDEN_MARK, type MarkName } from './marks';
import { SPLASH_FADE_MS, startSplash } from './splash';
import { pageTimers } from '../base/timers';

beforeEach(() => {
  vi.useFakeTimers({ now: 0 });
});
afterEach(() => {
  vi.useRealTimers();
});

function setup(options: { splash: boolean; reducedMotion?: boolean; fadeNeverEnds?: boolean }) {
  const events: string[] = [];
  const marks: Partial<Record<MarkName, number>> = {};
  const view = {
    // Like the page's view: the fade ends after its animation, at once with reduced motion.
    startFade: (onFaded: () => void) => {
      events.push(`fade@${Date.now()}`);
      if (options.fadeNeverEnds) return;
      if (options.reducedMotion) onFaded();
      else setTimeout(onFaded, SPLASH_FADE_MS);
    },
    remove: () => events.push(`remove@${Date.now()}`),
  };
  startSplash({
    view: options.splash ? view : null,
    reducedMotion: options.reducedMotion ?? false,
    timers: pageTimers,
    recordMark: (name) => void (marks[name] = Date.now()),
    showTrafficLights: () => events.push(`lights@${Date.now()}`),
  });
  return { events, marks };
}

describe('splash and window buttons', () => {
  it('without a splash the window buttons are asked for at once, once', () => {
    const { events } = setup({ splash: false });
    vi.advanceTimersByTime(5000);
    expect(events).toEqual(['lights@0']);
  });

  it('fades at 1350 ms for 420 ms; buttons asked once though the 3200 ms timer fires too', () => {
    const { events, marks } = setup({ splash: true });
    vi.advanceTimersByTime(5000);
    expect(events).toEqual(['lights@1350', 'fade@1350', 'remove@1770']);
    expect(marks).toEqual({ [SPLASH_DISMISS_MARK]: 1350, [SPLASH_HIDDEN_MARK]: 1770 });
  });

  it('with reduced motion the fade starts at 600 ms and is instantaneous', () => {
    const { events } = setup({ splash: true, reducedMotion: true });
    vi.advanceTimersByTime(5000);
    expect(events).toEqual(['lights@600', 'fade@600', 'remove@600']);
  });

  it('the splash is removed at 2600 ms when its fade never ends', () => {
    const { events, marks } = setup({ splash: true, fadeNeverEnds: true });
    vi.advanceTimersByTime(5000);
    expect(events).toEqual(['lights@1350', 'fade@1350', 'remove@2600']);
    expect(marks[SPLASH_HIDDEN_MARK]).toBe(2600);
  });
});
