// The outage benchmark: the production bundle served by Vite's preview server, the
// simulator behind the production host names, eight cells of eight securities. Every
// request that reaches the simulator is counted, whichever path sent it.
import { mkdirSync, writeFileSync } from 'node:fs';
import { resolve } from 'node:path';
import type { Page } from 'playwright-core';
import { it } from 'vitest';
import { launchChromium } from '../../tools/testkit/chromium';
import { startMarketSim, type MarketSim } from '../../tools/testkit/sim';
import { EIGHT_SECURITIES, previewBundle, ROOT, seedEightCells } from '../eightCells';

const RUNS = Math.max(1, Number(process.env.KORVANE_OUTAGE_RUNS ?? 10));
const HEALTHY_MS = Number(process.env.KORVANE_OUTAGE_HEALTHY_MS ?? 60_000);
const OUTAGE_MS = Number(process.env.KORVANE_OUTAGE_MS ?? 120_000);
/** Later runs: long enough for every path to reach its longest back-off. */
const SHORT_OUTAGE_MS = 45_000;
const SAMPLE_MS = 20_000;
const POLL_MS = 3000;
const RECOVERY_GOAL_MS = 15_000;

const pause = (ms: number) => new Promise((done) => setTimeout(done, ms));
const perMinute = (requests: number, ms: number) => Math.round((requests * 60_000) / ms);

/** Simulator requests per minute over `ms`, sampled every SAMPLE_MS. */
async function countRequests(sim: MarketSim, ms: number): Promise<number[]> {
  const rates: number[] = [];
  let last = (await sim.control.counters()).total;
  for (let waited = 0; waited < ms; waited += SAMPLE_MS) {
    const span = Math.min(SAMPLE_MS, ms - waited);
    await pause(span);
    const total = (await sim.control.counters()).total;
    rates.push(perMinute(total - last, span));
    last = total;
  }
  return rates;
}

const everyCellLive = (page: Page) =>
  page.waitForFunction(
    (count) => {
      const badges = [...document.querySelectorAll<HTMLElement>('#grid > .cell .hud-quality')];
      // Outside trading hours (the page's clock, not the simulator's) live data shows as closed.
      const live = (state?: string) => state === 'live' || state === 'closed';
      return badges.length === count && badges.every((badge) => live(badge.dataset.state));
    },
    EIGHT_SECURITIES.length,
    { polling: 100, timeout: 120_000 },
  );

/** Ends the outage and measures the time until every cell shows live data again. */
async function recover(sim: MarketSim, page: Page): Promise<number> {
  const start = Date.now();
  await sim.control.clear();
  await everyCellLive(page);
  return Date.now() - start;
}

async function openTerminal(page: Page, base: string): Promise<void> {
  await seedEightCells(page, base, POLL_MS);
  await page.goto(base);
  await everyCellLive(page);
}

it('a two-minute outage under eight windows', async () => {
  const sim = await startMarketSim({ clock: 'shift' });
  const server = await previewBundle();
  const base = server.resolvedUrls?.local[0] ?? '';
  const session = await launchChromium({
    args: sim.chromiumArgs(),
    viewport: { width: 1600, height: 900 },
  });
  try {
    const page = await session.browser.newPage();
    await openTerminal(page, base);
    const healthy = await countRequests(sim, HEALTHY_MS);
    const recoveries: number[] = [];
    let outage: number[] = [];
    for (let run = 0; run < RUNS; run += 1) {
      await sim.control.fault({ kind: 'reset' });
      const rates = await countRequests(sim, run === 0 ? OUTAGE_MS : SHORT_OUTAGE_MS);
      if (run === 0) outage = rates;
      recoveries.push(await recover(sim, page));
    }
    const healthyPerMinute = Math.round(healthy.reduce((a, b) => a + b, 0) / healthy.length);
    const minutes = [outage.slice(0, 3), outage.slice(3, 6)].map((part) =>
      Math.round(part.reduce((a, b) => a + b, 0) / Math.max(1, part.length)),
    );
    const result = {
      cells: EIGHT_SECURITIES.length,
      pollMs: POLL_MS,
      healthyPerMinute,
      outagePerMinute: minutes,
      outageSamplesPerMinute: outage,
      sampleMs: SAMPLE_MS,
      recoveryMs: recoveries,
      recoveryWorstMs: Math.max(...recoveries),
      recoveredWithinGoal: recoveries.filter((ms) => ms <= RECOVERY_GOAL_MS).length,
      runs: RUNS,
      goals: { outagePerMinute: `<= ${healthyPerMinute}, falling`, recoveryMs: RECOVERY_GOAL_MS },
    };
    mkdirSync(resolve(ROOT, 'build/bench'), { recursive: true });
    writeFileSync(resolve(ROOT, 'build/bench/outage.json'), `${JSON.stringify(result, null, 2)}\n`);
    console.log(
      [
        `healthy requests/min        ${healthyPerMinute}`,
        `outage requests/min         ${minutes.join(' → ')} (per ${SAMPLE_MS / 1000} s: ${outage.join(', ')})`,
        `recovery (ms)               ${recoveries.join(', ')}`,
        `within ${RECOVERY_GOAL_MS / 1000} s               ${result.recoveredWithinGoal} of ${RUNS}`,
      ].join('\n'),
    );
  } finally {
    await session.close();
    await new Promise<void>((done) => server.httpServer.close(() => done()));
    await sim.stop();
  }
});
