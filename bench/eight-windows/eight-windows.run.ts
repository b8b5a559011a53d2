// The eight-window benchmark: the production bundle served by Vite's preview server, the
// simulator behind the production host names, eight cells of eight securities.
import { mkdirSync, writeFileSync } from 'node:fs';
import { resolve } from 'node:path';
import { it } from 'vitest';
import { launchChromium } from '../../tools/testkit/chromium';
import { startMarketSim } from '../../tools/testkit/sim';
import { EIGHT_SECURITIES, previewBundle, ROOT, seedEightCells } from '../eightCells';

const RUN_MS = Number(process.env.KORVANE_BENCH_MS ?? 60_000);
const SWEEP_MS = 5000;
const POLL_MS = 3000;
const GOALS = { drawnMs: 1500, longTaskShare: 0.02, heapMb: 120, fps: 55 };

// Installed before the page's own scripts: long tasks from the very start.
const longTaskProbe = () => {
  const scope = window as unknown as {
    __benchLongTasks: { count: number; totalMs: number; entries: number[] };
  };
  scope.__benchLongTasks = { count: 0, totalMs: 0, entries: [] };
  try {
    new PerformanceObserver((list) => {
      for (const entry of list.getEntries()) {
        scope.__benchLongTasks.count += 1;
        scope.__benchLongTasks.totalMs += entry.duration;
        scope.__benchLongTasks.entries.push(entry.startTime);
      }
    }).observe({ type: 'longtask', buffered: true });
  } catch {
    // No long-task reporting in this runtime: the share stays 0 and is reported as such.
  }
};

it('eight windows for one minute', async () => {
  const sim = await startMarketSim({ clock: 'shift' });
  // The simulator builds a security's history on its first request; build them all now so the
  // run measures the terminal rather than the simulator's first-use work.
  await Promise.all(
    EIGHT_SECURITIES.map(({ secid }) =>
      sim.fetch(
        `https://push2his.eastmoney.com/api/qt/stock/kline/get?secid=${secid}&klt=5&fqt=1&end=20500101&lmt=320`,
      ),
    ),
  );
  const server = await previewBundle();
  const base = server.resolvedUrls?.local[0] ?? '';
  const session = await launchChromium({
    args: [...sim.chromiumArgs(), '--enable-precise-memory-info'],
    viewport: { width: 1600, height: 900 },
  });
  try {
    const page = await session.browser.newPage();
    // Seed the store on the same origin, then measure a fresh navigation.
    await seedEightCells(page, base, POLL_MS);
    await page.addInitScript(longTaskProbe);
    // KORVANE_BENCH_PROFILE=1 also writes a CPU profile of the run (Chrome DevTools format).
    const profiler = process.env.KORVANE_BENCH_PROFILE
      ? await session.browser.newCDPSession(page)
      : null;
    await profiler?.send('Profiler.enable');
    await profiler?.send('Profiler.start');
    await page.goto(base, { waitUntil: 'commit' });
    const drawnMs = await page.evaluate(
      () =>
        new Promise<number>((done) => {
          const check = () => {
            const prices = [...document.querySelectorAll('#grid > .cell .hud-price')];
            if (prices.length === 8 && prices.every((p) => p.textContent !== '--'))
              done(performance.now());
            else requestAnimationFrame(check);
          };
          check();
        }),
    );
    const tickers = await page.$$eval('#grid > .cell .hud-code', (codes) =>
      codes.map((c) => c.textContent),
    );

    // The steady state starts once everything is drawn: first loads are not polling.
    const start = await page.evaluate(() => ({
      at: performance.now(),
      requests: (
        window as unknown as {
          __TAVRO_DIAGNOSTICS__: { collect(): { requests: { total: number } } };
        }
      ).__TAVRO_DIAGNOSTICS__.collect().requests.total,
    }));
    await page.waitForTimeout(RUN_MS - SWEEP_MS);

    // Sweep the crosshair across the first cell while counting frames.
    const box = await page.locator('#grid > .cell[data-index="0"] .cell-chart').boundingBox();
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
    const sweepSeconds = (Date.now() - sweepStart) / 1000;
    const figures = await page.evaluate((start) => {
      const scope = window as unknown as {
        __benchFrames: number;
        __benchSweeping: boolean;
        __benchLongTasks: { count: number; totalMs: number; entries: number[] };
        __TAVRO_DIAGNOSTICS__: {
          collect(): {
            requests: { perMinute: number; total: number; failed: number; averageMs: number };
            performance: { appReadyMs: number | null; firstQuoteMs: number | null };
          };
        };
      };
      scope.__benchSweeping = false;
      const now = performance.now();
      const memory = (performance as unknown as { memory?: { usedJSHeapSize: number } }).memory;
      const tasks = scope.__benchLongTasks;
      return {
        frames: scope.__benchFrames,
        windowMs: now - start,
        longTasks: tasks.count,
        longTaskMs: tasks.totalMs,
        heapBytes: memory?.usedJSHeapSize ?? null,
        ...(({ requests, performance: marks }) => ({ requests, marks }))(
          scope.__TAVRO_DIAGNOSTICS__.collect(),
        ),
      };
    }, start.at);

    if (profiler) {
      const { profile } = await profiler.send('Profiler.stop');
      mkdirSync(resolve(ROOT, 'build/bench'), { recursive: true });
      writeFileSync(resolve(ROOT, 'build/bench/eight-windows.cpuprofile'), JSON.stringify(profile));
    }
    const plannedPerMinute = 8 * (60_000 / POLL_MS) + 60_000 / POLL_MS;
    const result = {
      runMs: RUN_MS,
      tickers,
      appReadyMs: figures.marks.appReadyMs,
      firstQuoteMs: figures.marks.firstQuoteMs,
      drawnMs: Math.round(drawnMs),
      requestsPerMinute: Math.round(
        ((figures.requests.total - start.requests) * 60_000) / figures.windowMs,
      ),
      plannedPerMinute,
      requestsTotal: figures.requests.total,
      requestsFailed: figures.requests.failed,
      requestAverageMs: figures.requests.averageMs,
      heapMb:
        figures.heapBytes === null ? null : Math.round((figures.heapBytes / 1048576) * 10) / 10,
      longTasks: figures.longTasks,
      longTaskShare: Math.round((figures.longTaskMs / figures.windowMs) * 10000) / 10000,
      fps: Math.round((figures.frames / sweepSeconds) * 10) / 10,
      goals: GOALS,
    };
    const rows: [string, string, string][] = [
      ['start-up done', `${result.appReadyMs} ms`, ''],
      ['first bars in a cell', `${result.firstQuoteMs} ms`, ''],
      ['all 8 cells drawn', `${result.drawnMs} ms`, `≤ ${GOALS.drawnMs} ms`],
      ['requests per minute', String(result.requestsPerMinute), `≤ ${plannedPerMinute}`],
      ['JS heap used', `${result.heapMb} MB`, `≤ ${GOALS.heapMb} MB`],
      [
        'long tasks',
        `${result.longTasks} (${(result.longTaskShare * 100).toFixed(2)} %)`,
        `≤ ${GOALS.longTaskShare * 100} %`,
      ],
      ['fps while sweeping', String(result.fps), `≥ ${GOALS.fps}`],
    ];
    mkdirSync(resolve(ROOT, 'build/bench'), { recursive: true });
    writeFileSync(
      resolve(ROOT, 'build/bench/eight-windows.json'),
      `${JSON.stringify(result, null, 2)}\n`,
    );
    console.log(
      rows
        .map(
          ([name, value, goal]) =>
            `${name.padEnd(22)} ${value.padStart(14)}   ${goal && `goal ${goal}`}`,
        )
        .join('\n'),
    );
  } finally {
    await session.close();
    await new Promise<void>((done) => server.httpServer.close(() => done()));
    await sim.stop();
  }
});
