import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createBackoffGate } from '../data/backoff';
import type { QuoteSnapshot } from '../data/types';
import { createActiveQuote, QUOTE_BACKOFF_CAP_MS, type ConnectionState } from './activeQuote';
import { createPollingCycle } from './pollingCycle';
import { pageTimers } from '../base/timers';

beforeEach(() => {
  vi.useFakeTimers({ now: 0 });
});
afterEach(() => {
  vi.useRealTimers();
});

/** The shell's polling cycle driving the active quote, against a quote service that can fail. */
function setup() {
  let down = false;
  const asked: { at: number; retries: number | undefined }[] = [];
  const connection: ConnectionState[] = [];
  const refresh = createActiveQuote({
    activeSecid: () => '1.600000',
    getQuote: async (_secid, _freshness, options) => {
      asked.push({ at: Date.now(), retries: options.retries });
      if (down) throw Object.assign(new Error('行情快照 失败'), { isNetworkError: true });
      return { secid: '1.600000', price: 10 } as QuoteSnapshot;
    },
    onConnection: (state) => connection.push(state),
    backoff: createBackoffGate(() => ({ baseMs: 3000, capMs: QUOTE_BACKOFF_CAP_MS }), {
      now: () => Date.now(),
      random: Math.random,
    }),
  });
  createPollingCycle({
    timers: pageTimers,
    readLiveSettings: () => ({ live: true, pollMs: 3000 }),
    tasks: () => [() => refresh(false)],
  }).start();
  const requestsIn = async (ms: number) => {
    const before = asked.length;
    await vi.advanceTimersByTimeAsync(ms);
    return asked.length - before;
  };
  return { asked, connection, refresh, requestsIn, setDown: (value: boolean) => (down = value) };
}

describe('active quote in the polling cycle', () => {
  it('asks less and less while the quote fails, and is back within one cap of the recovery', async () => {
    const { asked, connection, requestsIn, setDown } = setup();
    const healthy = await requestsIn(60_000);
    expect(healthy).toBe(20);
    setDown(true);
    const firstMinute = await requestsIn(60_000);
    const secondMinute = await requestsIn(60_000);
    expect(firstMinute).toBeLessThan(healthy / 2);
    expect(secondMinute).toBeLessThanOrEqual(firstMinute);
    expect(asked.every((request) => request.retries === 0)).toBe(true);
    setDown(false);
    await requestsIn(QUOTE_BACKOFF_CAP_MS + 3000);
    expect(connection.at(-1)).toBe('live');
  });

  it('a forced refresh asks at once, with the quick retries, even while backing off', async () => {
    const { asked, refresh, requestsIn, setDown } = setup();
    setDown(true);
    await requestsIn(3000);
    await expect(refresh(true)).rejects.toThrow('行情快照 失败');
    expect(asked.map((request) => request.retries)).toEqual([0, undefined]);
  });
});
