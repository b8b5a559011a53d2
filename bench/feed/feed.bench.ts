// Eight chart cells following each of four series for one simulated minute: the feed
// must make one request per group and interval, and its own work per poll must stay
// small. Timers are simulated by a small queue, and the fetch answers at once.

import { bench, describe } from 'vitest';
import { createMarketDataStore, type BarPayload } from '../../ui/data/barFeed';
import { atMost, writeBenchResult } from '../goals';

const SERIES = ['1.600000', '0.000001', '1.510300', '0.399001'];
const SUBSCRIBERS_PER_SERIES = 8;
const INTERVAL_MS = 3000;
const HORIZON_MS = 60_000;
const payload: BarPayload = {
  bars: [1, 2, 3].map((i) => ({ timestamp: i, open: i, high: i, low: i, close: i, volume: i })),
};

interface Timer {
  at: number;
  seq: number;
  callback: () => void;
}

async function simulateMinute(): Promise<{
  fetches: number;
  pollsPerGroup: number[];
  cpuMicros: number;
}> {
  let clock = 0;
  let seq = 0;
  const timers = new Map<number, Timer>();
  const pollsBySeries = new Map<string, number>();
  let fetches = 0;
  const feed = createMarketDataStore({
    fetchBars: (request) => {
      fetches += 1;
      pollsBySeries.set(request.secid, (pollsBySeries.get(request.secid) ?? 0) + 1);
      return Promise.resolve(payload);
    },
    now: () => clock,
    setTimeoutImpl: (callback, ms) => {
      seq += 1;
      timers.set(seq, { at: clock + ms, seq, callback });
      return seq;
    },
    clearTimeoutImpl: (handle) => void timers.delete(handle as number),
  });

  const started = process.cpuUsage();
  let received = 0;
  const subscriptions = SERIES.flatMap((secid) =>
    Array.from({ length: SUBSCRIBERS_PER_SERIES }, (_, cell) =>
      feed.subscribeBars({
        secid,
        klt: 5,
        fqt: 1,
        intervalMs: INTERVAL_MS,
        priority: 'high',
        initialDelayMs: 250 + 40 * cell,
        onData: () => void (received += 1),
      }),
    ),
  );
  for (;;) {
    let next: Timer | undefined;
    for (const timer of timers.values()) {
      if (!next || timer.at < next.at || (timer.at === next.at && timer.seq < next.seq))
        next = timer;
    }
    if (!next || next.at > HORIZON_MS) break;
    timers.delete(next.seq);
    clock = next.at;
    next.callback();
    // Let the instant fetch settle and the poll schedule its successor.
    for (let tick = 0; tick < 8; tick += 1) await null;
  }
  for (const subscription of subscriptions) subscription.close();
  const used = process.cpuUsage(started);
  if (received !== fetches * SUBSCRIBERS_PER_SERIES) throw new Error('a subscriber missed a poll');
  return {
    fetches,
    pollsPerGroup: SERIES.map((s) => pollsBySeries.get(s) ?? 0),
    cpuMicros: used.user + used.system,
  };
}

describe('bar feed: 8 subscribers × 4 series, 60 simulated seconds', async () => {
  // Polls start once the last of the eight staggered first delays (250 + 40 × 7) has passed.
  const firstPoll = 250 + 40 * (SUBSCRIBERS_PER_SERIES - 1);
  const expectedPolls = Math.floor((HORIZON_MS - firstPoll) / INTERVAL_MS) + 1;

  const runs = [];
  for (let i = 0; i < 200; i += 1) runs.push(await simulateMinute());
  const { fetches, pollsPerGroup } = runs[0]!;
  const perPoll = runs.map((r) => r.cpuMicros / r.fetches).sort((a, b) => a - b);
  const median = perPoll[Math.floor(perPoll.length / 2)]!;
  console.log(
    `fetches ${fetches} = ${SERIES.length} groups × ${expectedPolls} polls` +
      ` (per group: ${pollsPerGroup.join(', ')}); CPU per poll: median ${median.toFixed(1)} µs` +
      ` (goal ≤ 50 µs, ${runs.length} runs, fake timers and fetch included)`,
  );
  writeBenchResult('feed', [
    atMost('bar feed: CPU per poll', median, 50, 'µs'),
    atMost('bar feed: fetches per minute, 4 groups', fetches, SERIES.length * expectedPolls, ''),
  ]);
  if (fetches !== SERIES.length * expectedPolls || pollsPerGroup.some((n) => n !== expectedPolls)) {
    throw new Error(`expected ${SERIES.length * expectedPolls} fetches, got ${fetches}`);
  }

  bench('one simulated minute', async () => {
    await simulateMinute();
  });
});
