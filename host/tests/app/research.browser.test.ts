// The real desktop host under Xvfb on the market simulator: one search by pinyin initials in
// the watchlist's add field, the result's live quote in the watchlist, the result opened in
// the active cell and its news, which inside the host come from Eastmoney's news list (only
// the host's native fetch reaches that host). The web view's own network goes through the
// simulator's proxy, since the suggestion service is reached by the page's fetch only.
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { afterAll, beforeAll, expect, it } from 'vitest';
import { hostBinary, runHost } from '../../../tools/testkit/host';
import { startMarketSim, type MarketSim } from '../../../tools/testkit/sim';

let sim: MarketSim;
let dataHome: string;

beforeAll(async () => {
  sim = await startMarketSim({ clock: 'shift' });
  dataHome = mkdtempSync(join(tmpdir(), 'korvane-host-research-'));
});

afterAll(async () => {
  await sim?.stop();
  if (dataHome) rmSync(dataHome, { recursive: true, force: true });
});

it.skipIf(!hostBinary)(
  'the host searches, quotes a watchlist entry and shows its news',
  async () => {
    const run = await runHost(
      hostBinary as string,
      resolve(import.meta.dirname, 'research_probe.js'),
      {
        ...sim.hostEnv(),
        XDG_DATA_HOME: dataHome,
        XDG_CACHE_HOME: join(dataHome, 'cache'),
      },
    );
    expect(run.line.startsWith('PROBE {'), `${run.line}\n${run.stderr.slice(-2000)}`).toBe(true);
    const seen = JSON.parse(run.line.slice('PROBE '.length));
    expect(seen).toMatchObject({
      host: 'desktop',
      found: true,
      tip: '已添加 贵州茅台',
      activeCode: '600519',
      newsSource: '东方财富',
    });
    expect(seen.price).toMatch(/^\d+\.\d{2}$/);
    expect(seen.news).toBeGreaterThan(0);
    const counters = await sim.control.counters();
    expect(counters.routes['eastmoney.search']).toBeGreaterThan(0);
    expect(counters.routes['eastmoney.news']).toBeGreaterThan(0);
  },
);
