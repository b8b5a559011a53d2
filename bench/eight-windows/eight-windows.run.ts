// The eight-window benchmark: the production bundle served by Vite's preview server, the
// simulator behind the production host names, eight cells of eight securities; beside it, in
// the same run and the same browser, the bare floor (bare/: the same series drawn by
// klinecharts alone). Every figure is printed as ours / bare / ratio and written to
// build/bench/eight-windows.json. A variant of the terminal's page shows the eight cells in
// 分时, whose idle cost is held to the K-line page's of the same run.
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { loadavg, tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import type { Page } from 'playwright-core';
import { build, preview, type PreviewServer } from 'vite';
import { it } from 'vitest';
import { launchChromium, type ChromiumSession } from '../../tools/testkit/chromium';
import { startMarketSim } from '../../tools/testkit/sim';
import { defaultWatchlist } from '../../ui/app/state/watchlist';
import { chinaDate, SECURITY_DIRECTORY_KEY } from '../../ui/data/securityDirectory';
import { EIGHT_SECURITIES } from '../eightCells';
import { atLeast, atMost, writeBenchResult } from '../goals';
import { median } from '../stats';
import { requestPlan } from './requestPlan';

const ROOT = resolve(import.meta.dirname, '../..');
const RUN_MS = Number(process.env.KORVANE_BENCH_MS ?? 60_000);
const IDLE_MS = 20_000;
const SETTLE_MS = 3000;
const SWEEP_MS = 5000;
const POLL_MS = 3000;
/** First draws per page kind: one run alone varies by a third on two cores. */
const DRAWN_SAMPLES = 5;
const SECURITIES = EIGHT_SECURITIES;
const GOALS = {
  drawnMs: 1000,
  drawnRatio: 1.3,
  longTaskShare: 0.01,
  heapMb: 120,
  fps: 58,
  idleMsPerSecond: 50,
  idleRatio: 1.3,
};

// Installed before the page's own scripts: long tasks from the very start.
const longTaskProbe = () => {
  const scope = window as unknown as { __benchLongTasks: { count: number; totalMs: number } };
  scope.__benchLongTasks = { count: 0, totalMs: 0 };
  try {
    new PerformanceObserver((list) => {
      for (const entry of list.getEntries()) {
        scope.__benchLongTasks.count += 1;
        scope.__benchLongTasks.totalMs += entry.duration;
      }
    }).observe({ type: 'longtask', buffered: true });
  } catch {
    // No long-task reporting in this runtime: the share stays 0 and is reported as such.
  }
};

type Kind = 'ours' | 'bare';

interface Servers {
  ours: string;
  bare: string;
}

interface PageFigures {
  drawnMs: number;
  /** Page task time per second of wall time over a still window (CDP TaskDuration). */
  idleMsPerSecond: number;
  idleBreakdown: Record<string, number>;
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

/** The bare page, bundled once by Vite like the terminal. */
async function buildBarePage(): Promise<string> {
  const outDir = mkdtempSync(join(tmpdir(), 'korvane-bare-'));
  await build({
    configFile: false,
    logLevel: 'silent',
    root: resolve(import.meta.dirname, 'bare'),
    build: { outDir, emptyOutDir: true, target: 'es2022' },
  });
  return outDir;
}

async function serve(root: string, outDir?: string): Promise<PreviewServer> {
  return preview({
    root,
    ...(outDir ? { configFile: false, build: { outDir } } : {}),
    ...(outDir ? {} : { configFile: resolve(ROOT, 'vite.config.ts') }),
    preview: { port: 0, host: '127.0.0.1' },
    logLevel: 'silent',
  });
}

/** The period every cell of the terminal's page shows: the default K-lines or 分时. */
type CellPeriod = '5m' | 'intraday';

async function openTarget(
  session: ChromiumSession,
  servers: Servers,
  kind: Kind,
  cells: number,
  period: CellPeriod = '5m',
): Promise<Page> {
  const page = await session.browser.newPage();
  const series = SECURITIES.slice(0, cells);
  if (kind === 'ours') {
    // Seed the store on the same origin, then measure a fresh navigation.
    await page.goto(`${servers.ours}tavro-korvane-mark.png`);
    // The security list is walked once a day; the run measures a terminal that walked it
    // today already, so the minute holds only its polls.
    await page.evaluate(
      ([list, layout, pollMs, directoryKey, today, cellPeriod]) => {
        localStorage.clear();
        localStorage.setItem('korvane.settings.v1', JSON.stringify({ layout, pollMs }));
        localStorage.setItem('korvane.cells.v1', JSON.stringify(list));
        localStorage.setItem('korvane.periods.v1', JSON.stringify(list.map(() => cellPeriod)));
        localStorage.setItem(directoryKey, JSON.stringify({ date: today, rows: [] }));
      },
      [series, cells, POLL_MS, SECURITY_DIRECTORY_KEY, chinaDate(Date.now()), period] as const,
    );
  }
  await page.addInitScript(longTaskProbe);
  const url =
    kind === 'ours'
      ? servers.ours
      : `${servers.bare}?pollMs=${POLL_MS}&secids=${series.map((s) => s.secid).join(',')}`;
  await page.goto(url, { waitUntil: 'commit' });
  return page;
}

/** Milliseconds after navigation at which every cell shows its candles. */
function waitDrawn(page: Page, kind: Kind, cells: number): Promise<number> {
  return page.evaluate(
    ([bare, count]) =>
      new Promise<number>((done) => {
        const check = () => {
          const ready = bare
            ? [...document.querySelectorAll<HTMLElement>('.bare-chart')].filter(
                (el) => el.dataset.drawn === 'true',
              ).length
            : [...document.querySelectorAll('#grid > .cell .hud-price')].filter(
                (p) => p.textContent !== '--',
              ).length;
          if (ready === count) done(performance.now());
          else requestAnimationFrame(check);
        };
        check();
      }),
    [kind === 'bare', cells] as const,
  );
}

/** Milliseconds to candles in every cell after one fresh navigation, nothing else measured. */
async function drawnOnce(
  session: ChromiumSession,
  servers: Servers,
  kind: Kind,
  cells: number,
): Promise<number> {
  const page = await openTarget(session, servers, kind, cells);
  try {
    return Math.round(await waitDrawn(page, kind, cells));
  } finally {
    await page.close();
  }
}

/** Task time per second over a still window, with the part of it each kind of work took. */
async function idleCost(
  page: Page,
): Promise<Pick<PageFigures, 'idleMsPerSecond' | 'idleBreakdown'>> {
  const cdp = await page.context().newCDPSession(page);
  await cdp.send('Performance.enable');
  const read = async () =>
    Object.fromEntries(
      (await cdp.send('Performance.getMetrics')).metrics.map((m) => [m.name, m.value]),
    ) as Record<string, number>;
  const before = await read();
  const started = Date.now();
  await page.waitForTimeout(IDLE_MS);
  const after = await read();
  const seconds = (Date.now() - started) / 1000;
  const perSecond = (name: string) =>
    Math.round((((after[name] ?? 0) - (before[name] ?? 0)) * 1000 * 10) / seconds) / 10;
  await cdp.detach();
  return {
    idleMsPerSecond: perSecond('TaskDuration'),
    idleBreakdown: {
      script: perSecond('ScriptDuration'),
      layout: perSecond('LayoutDuration'),
      style: perSecond('RecalcStyleDuration'),
      layouts: Math.round(((after.LayoutCount ?? 0) - (before.LayoutCount ?? 0)) / seconds),
    },
  };
}

/** Frames per second while the crosshair sweeps the first chart. */
async function sweepFps(page: Page, selector: string): Promise<number> {
  const box = await page.locator(selector).first().boundingBox();
  await page.evaluate(() => {
    const scope = window as unknown as { __benchFrames: number; __benchSweeping: boolean };
    scope.__benchFrames = 0;
    scope.__benchSweeping = true;
    const tick = () => {
      scope.__benchFrames += 1;
      if (scope.__benchSweeping) requestAnimationFrame(tick);
    };
    requestAnimationFrame(tick);
  });
  const sweepStart = Date.now();
  for (let step = 0; Date.now() - sweepStart < SWEEP_MS; step += 1) {
    if (!box) break;
    const x = box.x + 10 + ((step * 7) % Math.max(1, box.width - 20));
    await page.mouse.move(x, box.y + box.height * 0.35);
  }
  const frames = await page.evaluate(() => {
    const scope = window as unknown as { __benchFrames: number; __benchSweeping: boolean };
    scope.__benchSweeping = false;
    return scope.__benchFrames;
  });
  return Math.round((frames / ((Date.now() - sweepStart) / 1000)) * 10) / 10;
}

interface Diagnostics {
  requests: { total: number };
  performance: { appReadyMs: number | null; firstQuoteMs: number | null };
}

const diagnostics = (page: Page) =>
  page.evaluate(() =>
    (
      window as unknown as { __TAVRO_DIAGNOSTICS__: { collect(): Diagnostics } }
    ).__TAVRO_DIAGNOSTICS__.collect(),
  );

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
    const byKind = new Map<string, number>();
    let counting = true;
    page.on('request', (request) => {
      if (!counting) return;
      const url = new URL(request.url());
      const key = `${url.pathname} ${url.searchParams.get('secid') ?? ''}`.trim();
      byKind.set(key, (byKind.get(key) ?? 0) + 1);
    });
    // KORVANE_BENCH_PROFILE=1: a CPU profile of the terminal's idle window (DevTools format).
    const profiler =
      process.env.KORVANE_BENCH_PROFILE && kind === 'ours'
        ? await page.context().newCDPSession(page)
        : null;
    await profiler?.send('Profiler.enable');
    await profiler?.send('Profiler.start');
    const idle = await idleCost(page);
    if (profiler) {
      const { profile } = await profiler.send('Profiler.stop');
      writeFileSync(
        resolve(ROOT, `build/bench/eight-windows-idle-${cells}.cpuprofile`),
        JSON.stringify(profile),
      );
    }
    if (!full) return { drawnMs, ...idle };
    await page.waitForTimeout(Math.max(0, RUN_MS - SWEEP_MS - (Date.now() - steadyStart)));
    const fps = await sweepFps(
      page,
      kind === 'ours' ? '#grid > .cell[data-index="0"] .cell-chart' : '.bare-chart',
    );
    const steadyMs = Date.now() - steadyStart;
    counting = false;
    const tail = await page.evaluate(() => {
      const scope = window as unknown as { __benchLongTasks: { count: number; totalMs: number } };
      const memory = (performance as unknown as { memory?: { usedJSHeapSize: number } }).memory;
      return {
        lifeMs: performance.now(),
        longTasks: scope.__benchLongTasks.count,
        longTaskMs: scope.__benchLongTasks.totalMs,
        heapBytes: memory?.usedJSHeapSize ?? null,
      };
    });
    const figures: PageFigures = {
      drawnMs,
      ...idle,
      fps,
      longTasks: tail.longTasks,
      // Over the page's whole life, start-up included.
      longTaskShare: Math.round((tail.longTaskMs / tail.lifeMs) * 10000) / 10000,
      heapMb: tail.heapBytes === null ? null : Math.round((tail.heapBytes / 1048576) * 10) / 10,
    };
    if (kind === 'ours') {
      const end = await diagnostics(page);
      figures.requestsPerMinute = Math.round(
        ((end.requests.total - requestsBefore) * 60_000) / steadyMs,
      );
      figures.requestsByKind = Object.fromEntries(
        [...byKind]
          .sort(([a], [b]) => a.localeCompare(b))
          .map(([key, count]) => [key, Math.round((count * 600_000) / steadyMs) / 10]),
      );
      figures.appReadyMs = end.performance.appReadyMs;
      figures.firstQuoteMs = end.performance.firstQuoteMs;
    }
    return figures;
  } finally {
    await page.close();
  }
}

/** The summary table: ours / bare / ratio per figure, and the polling plan. */
function printFigures(
  pages: Record<'ours8' | 'bare8' | 'ours1' | 'bare1' | 'intraday8', PageFigures>,
  drawnMs: { ours: number; bare: number },
  plan: ReturnType<typeof requestPlan>,
  load: [number, number],
): void {
  const { ours8, bare8, ours1, bare1, intraday8 } = pages;
  const plannedPerMinute = plan.perMinute;
  const ratio = (a: number | null | undefined, b: number | null | undefined) =>
    typeof a === 'number' && typeof b === 'number' && b !== 0 ? `${(a / b).toFixed(2)}x` : '';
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
    ['long tasks', ours8.longTasks, bare8.longTasks],
    ['long-task share %', (ours8.longTaskShare ?? 0) * 100, (bare8.longTaskShare ?? 0) * 100],
    ['fps sweeping', ours8.fps, bare8.fps],
    ['JS heap MB', ours8.heapMb, bare8.heapMb],
    ['requests/min', ours8.requestsPerMinute, `plan ${plannedPerMinute}`],
    ['start-up done ms', ours8.appReadyMs, ''],
    ['first bars ms', ours8.firstQuoteMs, ''],
  ];
  console.log(
    [
      `${'figure'.padEnd(22)}${'ours'.padStart(10)}${'bare'.padStart(10)}${'ratio'.padStart(8)}`,
      ...rows.map(
        ([name, ours, bare]) =>
          `${name.padEnd(22)}${String(typeof ours === 'number' ? Math.round(ours * 100) / 100 : ours).padStart(10)}${String(typeof bare === 'number' ? Math.round(bare * 100) / 100 : bare).padStart(10)}${ratio(ours as number, bare as number).padStart(8)}`,
      ),
      'polling plan (requests a minute):',
      ...plan.rows.map(
        ({ what, perMinute }) => `  ${what.padEnd(34)}${String(perMinute).padStart(8)}`,
      ),
      `load average: ${load[0].toFixed(1)} before, ${load[1].toFixed(1)} after`,
    ].join('\n'),
  );
}

it('eight windows: the terminal beside klinecharts alone', async () => {
  const loadBefore = loadavg()[0] ?? 0;
  const sim = await startMarketSim({ clock: 'shift' });
  // The simulator builds a security's history on its first request; build them all now so the
  // run measures the pages rather than the simulator's first-use work.
  await Promise.all(
    SECURITIES.map(({ secid }) =>
      sim.fetch(
        `https://push2his.eastmoney.com/api/qt/stock/kline/get?secid=${secid}&klt=5&fqt=1&end=20500101&lmt=320`,
      ),
    ),
  );
  mkdirSync(resolve(ROOT, 'build/bench'), { recursive: true });
  const bareDir = await buildBarePage();
  const oursServer = await serve(ROOT);
  const bareServer = await serve(resolve(import.meta.dirname, 'bare'), bareDir);
  const servers: Servers = {
    ours: oursServer.resolvedUrls?.local[0] ?? '',
    bare: bareServer.resolvedUrls?.local[0] ?? '',
  };
  const session = await launchChromium({
    args: [...sim.chromiumArgs(), '--enable-precise-memory-info'],
    viewport: { width: 1600, height: 900 },
  });
  try {
    // Alternating, so both see the same machine as far as possible.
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
    const drawnMs = { ours: median(drawn.ours), bare: median(drawn.bare) };
    const plan = requestPlan({
      pollMs: POLL_MS,
      cellSecids: SECURITIES.map((s) => s.secid),
      watchlistSecids: defaultWatchlist().map((entry) => entry.secid),
      at: Date.now(),
    });
    const plannedPerMinute = plan.perMinute;
    const goals = [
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
        GOALS.idleMsPerSecond,
        'ms/s',
        bare8.idleMsPerSecond,
        GOALS.idleRatio,
      ),
      atMost(
        'idle task time, 1 cell',
        ours1.idleMsPerSecond,
        GOALS.idleMsPerSecond,
        'ms/s',
        bare1.idleMsPerSecond,
        GOALS.idleRatio,
      ),
      atMost(
        'idle task time, 8 分时 cells',
        intraday8.idleMsPerSecond,
        ours8.idleMsPerSecond,
        'ms/s',
        ours8.idleMsPerSecond,
      ),
      atMost(
        'long-task share, 8 cells',
        (ours8.longTaskShare ?? 0) * 100,
        GOALS.longTaskShare * 100,
        '%',
        (bare8.longTaskShare ?? 0) * 100,
      ),
      atLeast(
        'fps while sweeping, 8 cells',
        ours8.fps ?? null,
        GOALS.fps,
        'fps',
        bare8.fps ?? null,
      ),
      atMost(
        'requests per minute, 8 cells',
        ours8.requestsPerMinute ?? null,
        plannedPerMinute,
        '/min',
        plannedPerMinute,
      ),
      atMost('JS heap, 8 cells', ours8.heapMb ?? null, GOALS.heapMb, 'MB', bare8.heapMb ?? null),
    ];
    const loadAfter = loadavg()[0] ?? 0;
    writeBenchResult('eight-windows', goals, {
      runMs: RUN_MS,
      idleWindowMs: IDLE_MS,
      plannedPerMinute,
      plan: plan.rows,
      drawnSamples: drawn,
      loadAverageBefore: loadBefore,
      pages: { ours8, bare8, ours1, bare1, intraday8 },
    });
    printFigures({ ours8, bare8, ours1, bare1, intraday8 }, drawnMs, plan, [loadBefore, loadAfter]);
  } finally {
    await session.close();
    await new Promise<void>((done) => oursServer.httpServer.close(() => done()));
    await new Promise<void>((done) => bareServer.httpServer.close(() => done()));
    rmSync(bareDir, { recursive: true, force: true });
    await sim.stop();
  }
});
