// The chart engine's session view: the development page ui/dev/frame-bench.html in headless
// Chromium, one 800×600 分时 chart of 241 minutes with VOL; the script time from the loader's
// answer to the first drawn frame, and of a live minute with its frame, each a median after a
// warm-up.
import { it } from 'vitest';
import { atMost, writeBenchResult } from '../goals';
import { onDevPage } from './devPage';

// Live minutes start half-way through the day, so every sample (and warm-up) is a new minute
// in its slot: 120 + 40 + 61 stays within the day's 241.
const SAMPLES = 61;
const WARMUP = 40;
const LIVE_FROM = 120;
const GOALS = { firstDrawMs: 100, liveMinuteMs: 1 };

it('one 分时 chart of 241 minutes with VOL', async () => {
  await onDevPage(
    'dev/frame-bench.html?bench=session',
    () => window.sessionBench?.ready(),
    async (page) => {
      const first = await page.evaluate(
        ([samples, warmup]) => window.sessionBench.firstDraw(samples, warmup),
        [SAMPLES, WARMUP] as const,
      );
      const live = await page.evaluate(
        ([samples, warmup, from]) => window.sessionBench.liveMinute(samples, warmup, from),
        [SAMPLES, WARMUP, LIVE_FROM] as const,
      );
      const goals = [
        atMost(
          'engine: 分时 first draw after data, 241 minutes + VOL (median)',
          first.medianMs,
          GOALS.firstDrawMs,
          'ms',
        ),
        atMost(
          'engine: 分时 live minute with its frame (median)',
          live.medianMs,
          GOALS.liveMinuteMs,
          'ms',
        ),
      ];
      const painted = { firstDraw: first.painted, liveMinute: live.painted };
      console.table(goals);
      console.table([painted]);
      writeBenchResult('engine-session', goals, {
        minutes: 241,
        samples: SAMPLES,
        warmup: WARMUP,
        liveFrom: LIVE_FROM,
        paintedSamples: painted,
      });
    },
  );
});
