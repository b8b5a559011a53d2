// The eight-window benchmark: the production bundle served by Vite's preview server, the
// simulator behind the production host names, eight cells of eight securities; beside it, in
// the same run and the same browser, the bare floor (bare/: the same series drawn by
// klinecharts alone). Every figure is printed as ours / bare / ratio and written to
// build/bench/eight-windows.json, with a profile of each still page (where its main thread's
// time goes, and every thread's CPU) so that what remains of the idle cost has a name, and of
// one more warm navigation of the 8-cell page up to its last cell's candles (firstDraw.ts).
import { mkdirSync, rmSync, writeFileSync } from 'node:fs';
import { loadavg } from 'node:os';
import { resolve } from 'node:path';
import type { Page } from 'playwright-core';
import { it } from 'vitest';
import { launchChromium, type ChromiumSession } from '../../tools/testkit/chromium';
import { startMarketSim, type MarketSim } from '../../tools/testkit/sim';
import { defaultWatchlist } from '../../ui/app/state/watchlist';
import { atLeast, atMost, writeBenchResult, type Goal } from '../goals';
import { median } from '../stats';
import {
  countRequests,
  diagnostics,
  idleCost,
  pageTail,
  showTickerStrip,
  sweepFps,
  type IdleFigures,
} from './pageFigures';
import { firstDrawLines, profileFirstDraw, type FirstDrawProfile } from './firstDraw';
import { profilePage, type PageProfile } from './pageTrace';
import {
  buildBarePage,
  directoryRows,
  drawnOnce,
  firstChart,
  openTarget,
  POLL_MS,
  ROOT,
  SECURITIES,
  serve,
  waitDrawn,
  type CellPeriod,
  type Kind,
  type Servers,
} from './pages';
import { requestPlan } from './requestPlan';

const RUN_MS = Number(process.env.KORVANE_BENCH_MS ?? 60_000);
const IDLE_MS = 20_000;
// A whole number of 3 s polling rounds, so the strip's shown-less-hidden difference compares
// windows holding the same work.
const PROFILE_MS = 9000;
const SETTLE_MS = 3000;
const SWEEP_MS = 5000;
/** First draws per page kind: one run alone varies by a third on two cores. */
const DRAWN_SAMPLES = 5;
const GOALS = {
  drawnMs: 600,
  drawnRatio: 0.6,
  longTaskShare: 0.005,
  heapMb: 20,
  fps: 59,
  idle8MsPerSecond: 15,
  idle8Ratio: 0.4,
  idle1MsPerSecond: 4,
  stripMsPerSecond: 5,
};

interface PageFigures extends IdleFigures {
  drawnMs: number;
  /** Where the still page's time went, traced after the idle window. */
  profile: PageProfile;
  /** The still one-cell page traced with its ticker strip and without it. */
  strip?: { shown: PageProfile; hidden: PageProfile };
  longTasks?: number;
  longTaskShare?: number;
  fps?: number;
  heapMb?: number | null;
  requestsPerMinute?: number;
  /** Requests a minute by service path and secid, from the page's own network events. */
  requestsByKind?: Record<string, number>;
  appReadyMs?: number | null;
  firstQuoteMs?: number | null;
}

const round1 = (value: number) => Math.round(value * 10) / 10;

/** The strip's own cost: the same page still, traced with its strip and then without it. */
async function stripCost(
  page: Page,
  shown: PageProfile,
): Promise<NonNullable<PageFigures['strip']>> {
  await showTickerStrip(page, false);
  const hidden = await profilePage(page, PROFILE_MS);
  await showTickerStrip(page, true);
  return { shown, hidden };
}

/** The still window with an optional CPU profile (KORVANE_BENCH_PROFILE=1, DevTools format). */
async function stillWindow(page: Page, kind: Kind, cells: number): Promise<IdleFigures> {
  const profiler =
    process.env.KORVANE_BENCH_PROFILE && kind === 'ours'
      ? await page.context().newCDPSession(page)
      : null;
  await profiler?.send('Profiler.enable');
  await profiler?.send('Profiler.start');
  const idle = await idleCost(page, IDLE_MS);
  if (profiler) {
    const { profile } = await profiler.send('Profiler.stop');
    writeFileSync(
      resolve(ROOT, `build/bench/eight-windows-idle-${cells}.cpuprofile`),
      JSON.stringify(profile),
    );
  }
  return idle;
}

/** After the still window: the rest of the steady minute, the sweep, long tasks, heap, requests. */
async function steadyFigures(
  page: Page,
  kind: Kind,
  steadyStart: number,
  requestsBefore: number,
  requests: ReturnType<typeof countRequests>,
): Promise<Partial<PageFigures>> {
  await page.waitForTimeout(Math.max(0, RUN_MS - SWEEP_MS - (Date.now() - steadyStart)));
  const fps = await sweepFps(page, firstChart(kind));
  const steadyMs = Date.now() - steadyStart;
  const requestsByKind = requests.stop();
  const tail = await pageTail(page);
  const figures: Partial<PageFigures> = {
    fps,
    longTasks: tail.longTasks,
    // Over the page's whole life, start-up included.
    longTaskShare: Math.round((tail.longTaskMs / tail.lifeMs) * 10000) / 10000,
    heapMb: tail.heapBytes === null ? null : round1(tail.heapBytes / 1048576),
  };
  if (kind !== 'ours') return figures;
  const end = await diagnostics(page);
  return {
    ...figures,
    requestsPerMinute: Math.round(((end.requests.total - requestsBefore) * 60_000) / steadyMs),
    requestsByKind,
    appReadyMs: end.performance.appReadyMs,
    firstQuoteMs: end.performance.firstQuoteMs,
  };
}

/** One page from navigation to the end of its run: first draw, idle window, steady state, sweep. */
async function measure(
  session: ChromiumSession,
  servers: Servers,
  kind: Kind,
  cells: number,
  full: boolean,
  period: CellPeriod = '5m',
): Promise<PageFigures> {
  const page = await openTarget(session, servers, kind, cells, period);
  try {
    const drawnMs = Math.round(await waitDrawn(page, kind, cells));
    // The first polls start a quarter second after the first screens; let them begin.
    await page.waitForTimeout(SETTLE_MS);
    const requestsBefore = kind === 'ours' ? (await diagnostics(page)).requests.total : 0;
    const steadyStart = Date.now();
    const requests = countRequests(page);
    const idle = await stillWindow(page, kind, cells);
    const profile = await profilePage(page, PROFILE_MS);
    const strip = kind === 'ours' && !full ? await stripCost(page, profile) : undefined;
    const figures = { drawnMs, ...idle, profile, ...(strip ? { strip } : {}) };
    if (!full) return figures;
    return {
      ...figures,
      ...(await steadyFigures(page, kind, steadyStart, requestsBefore, requests)),
    };
  } finally {
    await page.close();
  }
}

interface Run {
  ours8: PageFigures;
  bare8: PageFigures;
  ours1: PageFigures;
  bare1: PageFigures;
  intraday8: PageFigures;
  drawnMs: { ours: number; bare: number };
  drawnSamples: { ours: number[]; bare: number[] };
  /** One more warm navigation of the 8-cell page, traced: where its first draw's time goes. */
  firstDraw: FirstDrawProfile;
  plan: ReturnType<typeof requestPlan>;
}

/**
 * The strip's CPU per second on the given threads: the page with it less the page without.
 * The main thread's share is the goal; the compositor's is where a scroll on the compositor
 * really costs, and is printed beside it.
 */
const stripMsPerSecond = (page: PageFigures, threads: string[]) => {
  if (!page.strip) return null;
  const { shown, hidden } = page.strip;
  const cpu = (profile: PageProfile) =>
    threads.reduce((sum, name) => sum + (profile.threadCpuMsPerSecond[name] ?? 0), 0);
  return round1(cpu(shown) - cpu(hidden));
};
const MAIN_THREAD = ['CrRendererMain'];
const COMPOSITOR_THREADS = ['Compositor', 'VizCompositorThread'];

function goalsOf({ ours8, bare8, ours1, bare1, intraday8, drawnMs, plan }: Run): Goal[] {
  const plannedPerMinute = plan.perMinute;
  return [
    atMost(
      '8 cells drawn after navigation',
      drawnMs.ours,
      GOALS.drawnMs,
      'ms',
      drawnMs.bare,
      GOALS.drawnRatio,
    ),
    atMost(
      'idle task time, 8 cells',
      ours8.idleMsPerSecond,
      GOALS.idle8MsPerSecond,
      'ms/s',
      bare8.idleMsPerSecond,
      GOALS.idle8Ratio,
    ),
    atMost(
      'idle task time, 1 cell',
      ours1.idleMsPerSecond,
      GOALS.idle1MsPerSecond,
      'ms/s',
      bare1.idleMsPerSecond,
    ),
    atMost(
      'idle task time, 8 分时 cells',
      intraday8.idleMsPerSecond,
      ours8.idleMsPerSecond,
      'ms/s',
      ours8.idleMsPerSecond,
    ),
    atMost(
      'ticker strip, main-thread CPU',
      stripMsPerSecond(ours1, MAIN_THREAD),
      GOALS.stripMsPerSecond,
      'ms/s',
    ),
    atMost(
      'long-task share, 8 cells',
      (ours8.longTaskShare ?? 0) * 100,
      GOALS.longTaskShare * 100,
      '%',
      (bare8.longTaskShare ?? 0) * 100,
    ),
    atLeast('fps while sweeping, 8 cells', ours8.fps ?? null, GOALS.fps, 'fps', bare8.fps ?? null),
    atMost(
      'requests per minute, 8 cells',
      ours8.requestsPerMinute ?? null,
      plannedPerMinute,
      '/min',
      plannedPerMinute,
    ),
    atMost('JS heap, 8 cells', ours8.heapMb ?? null, GOALS.heapMb, 'MB', bare8.heapMb ?? null),
  ];
}

/** The ten busiest names of a profile, "name ms/s", for the printed table. */
const busiest = (profile: PageProfile) =>
  Object.entries(profile.selfMsPerSecond)
    .slice(0, 10)
    .map(([name, ms]) => `${name} ${ms}`)
    .join(', ');

function printRun(run: Run, load: number[]): void {
  const { ours8, bare8, ours1, bare1, intraday8, drawnMs, plan } = run;
  const ratio = (a: unknown, b: unknown) =>
    typeof a === 'number' && typeof b === 'number' && b !== 0 ? `${(a / b).toFixed(2)}x` : '';
  const cell = (value: unknown) =>
    String(typeof value === 'number' ? Math.round(value * 100) / 100 : value);
  const rows: [string, unknown, unknown][] = [
    [`8 drawn ms, median/${DRAWN_SAMPLES}`, drawnMs.ours, drawnMs.bare],
    ['  first navigation', ours8.drawnMs, bare8.drawnMs],
    ['idle ms/s, 8 cells', ours8.idleMsPerSecond, bare8.idleMsPerSecond],
    ['  script ms/s', ours8.idleBreakdown.script, bare8.idleBreakdown.script],
    ['  layout ms/s', ours8.idleBreakdown.layout, bare8.idleBreakdown.layout],
    ['  style ms/s', ours8.idleBreakdown.style, bare8.idleBreakdown.style],
    ['  layouts/s', ours8.idleBreakdown.layouts, bare8.idleBreakdown.layouts],
    ['idle ms/s, 1 cell', ours1.idleMsPerSecond, bare1.idleMsPerSecond],
    ['idle 8 分时 / K-line', intraday8.idleMsPerSecond, ours8.idleMsPerSecond],
    ['  strip, main CPU ms/s', stripMsPerSecond(ours1, MAIN_THREAD), ''],
    ['  strip, compositor', stripMsPerSecond(ours1, COMPOSITOR_THREADS), ''],
    ['long tasks', ours8.longTasks, bare8.longTasks],
    ['long-task share %', (ours8.longTaskShare ?? 0) * 100, (bare8.longTaskShare ?? 0) * 100],
    ['fps sweeping', ours8.fps, bare8.fps],
    ['JS heap MB', ours8.heapMb, bare8.heapMb],
    ['requests/min', ours8.requestsPerMinute, `plan ${plan.perMinute}`],
    ['start-up done ms', ours8.appReadyMs, ''],
    ['first bars ms', ours8.firstQuoteMs, ''],
  ];
  console.log(
    [
      `${'figure'.padEnd(22)}${'ours'.padStart(10)}${'bare'.padStart(10)}${'ratio'.padStart(8)}`,
      ...rows.map(
        ([name, ours, bare]) =>
          `${name.padEnd(22)}${cell(ours).padStart(10)}${cell(bare).padStart(10)}${ratio(ours, bare).padStart(8)}`,
      ),
      'main thread, self CPU ms/s (traced, still):',
      ...Object.entries({ ours8, bare8, ours1, bare1 }).map(
        ([name, page]) => `  ${name}: ${busiest(page.profile)}`,
      ),
      ...firstDrawLines(run.firstDraw),
      'polling plan (requests a minute):',
      ...plan.rows.map(
        ({ what, perMinute }) => `  ${what.padEnd(34)}${String(perMinute).padStart(8)}`,
      ),
      `load average: ${load.map((l) => l.toFixed(1)).join(' before, ')} after`,
    ].join('\n'),
  );
}

async function warmSimulator(sim: MarketSim): Promise<void> {
  // The simulator builds a security's history on its first request; build them all now so the
  // run measures the pages rather than the simulator's first-use work.
  await Promise.all(
    SECURITIES.map(({ secid }) =>
      sim.fetch(
        `https://push2his.eastmoney.com/api/qt/stock/kline/get?secid=${secid}&klt=5&fqt=1&end=20500101&lmt=320`,
      ),
    ),
  );
}

/** Both pages, alternating so both see the same machine as far as possible. */
async function runPages(session: ChromiumSession, servers: Servers): Promise<Run> {
  const bare8 = await measure(session, servers, 'bare', 8, true);
  const ours8 = await measure(session, servers, 'ours', 8, true);
  const bare1 = await measure(session, servers, 'bare', 1, false);
  const ours1 = await measure(session, servers, 'ours', 1, false);
  const intraday8 = await measure(session, servers, 'ours', 8, false, 'intraday');
  // The first navigation of each kind above, then more, alternating; the goal takes medians.
  const drawn = { ours: [ours8.drawnMs], bare: [bare8.drawnMs] };
  while (drawn.ours.length < DRAWN_SAMPLES) {
    drawn.bare.push(await drawnOnce(session, servers, 'bare', 8));
    drawn.ours.push(await drawnOnce(session, servers, 'ours', 8));
  }
  const firstDraw = await profileFirstDraw(session, servers, 8);
  const plan = requestPlan({
    pollMs: POLL_MS,
    cellSecids: SECURITIES.map((s) => s.secid),
    watchlistSecids: defaultWatchlist().map((entry) => entry.secid),
    at: Date.now(),
  });
  return {
    ours8,
    bare8,
    ours1,
    intraday8,
    bare1,
    drawnMs: { ours: median(drawn.ours), bare: median(drawn.bare) },
    drawnSamples: drawn,
    firstDraw,
    plan,
  };
}

it('eight windows: the terminal beside klinecharts alone', async () => {
  const loadBefore = loadavg()[0] ?? 0;
  const sim = await startMarketSim({ clock: 'shift' });
  await warmSimulator(sim);
  mkdirSync(resolve(ROOT, 'build/bench'), { recursive: true });
  const bareDir = await buildBarePage();
  const oursServer = await serve(ROOT);
  const bareServer = await serve(resolve(import.meta.dirname, 'bare'), bareDir);
  const servers: Servers = {
    ours: oursServer.resolvedUrls?.local[0] ?? '',
    bare: bareServer.resolvedUrls?.local[0] ?? '',
    directory: await directoryRows(sim),
  };
  const session = await launchChromium({
    args: [...sim.chromiumArgs(), '--enable-precise-memory-info'],
    viewport: { width: 1600, height: 900 },
  });
  try {
    const run = await runPages(session, servers);
    writeBenchResult('eight-windows', goalsOf(run), {
      runMs: RUN_MS,
      idleWindowMs: IDLE_MS,
      plannedPerMinute: run.plan.perMinute,
      plan: run.plan.rows,
      drawnSamples: run.drawnSamples,
      loadAverageBefore: loadBefore,
      profile: { firstDraw: run.firstDraw },
      pages: {
        ours8: run.ours8,
        bare8: run.bare8,
        ours1: run.ours1,
        bare1: run.bare1,
        intraday8: run.intraday8,
      },
    });
    printRun(run, [loadBefore, loadavg()[0] ?? 0]);
  } finally {
    await session.close();
    await new Promise<void>((done) => oursServer.httpServer.close(() => done()));
    await new Promise<void>((done) => bareServer.httpServer.close(() => done()));
    rmSync(bareDir, { recursive: true, force: true });
    await sim.stop();
  }
});
