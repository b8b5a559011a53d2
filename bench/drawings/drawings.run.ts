// The drawings benchmark: the development page ui/dev/drawings-bench.html in headless
// Chromium, 200 drawings of every template on one chart, the pointer swept across it.
import { mkdirSync, writeFileSync } from 'node:fs';
import { loadavg } from 'node:os';
import { resolve } from 'node:path';
import { createServer } from 'vite';
import { it } from 'vitest';
import { launchChromium } from '../../tools/testkit/chromium';

const ROOT = resolve(import.meta.dirname, '../..');
const DRAWINGS = 200;
const MOVES = 240;
const RESTORE_ROUNDS = 15;
const GOALS = { redrawMs: 4, restoreMs: 50 };

it('200 drawings on one chart', async () => {
  const server = await createServer({
    configFile: resolve(ROOT, 'vite.config.ts'),
    server: { port: 0, host: '127.0.0.1' },
    logLevel: 'silent',
  });
  await server.listen();
  const session = await launchChromium({ viewport: { width: 1200, height: 700 } });
  try {
    const page = await session.browser.newPage();
    await page.goto(`${server.resolvedUrls?.local[0] ?? ''}dev/drawings-bench.html`);
    await page.waitForFunction(() => window.drawingsBench?.ready(), undefined, { timeout: 30_000 });

    const restore = await page.evaluate(
      ([count, rounds]) => window.drawingsBench.restore(count, rounds),
      [DRAWINGS, RESTORE_ROUNDS] as const,
    );
    const placeMs = await page.evaluate((count) => window.drawingsBench.place(count), DRAWINGS);
    const onChart = await page.evaluate(() => window.drawingsBench.overlayCount());
    await page.evaluate(() => window.drawingsBench.nextFrame());
    await page.evaluate(() => window.drawingsBench.startTiming());
    for (let i = 0; i < MOVES; i += 1) {
      const x = 60 + ((i * 37) % 960);
      const y = 60 + ((i * 53) % 320);
      await page.mouse.move(x, y);
      await page.evaluate(() => window.drawingsBench.nextFrame());
    }
    const timing = await page.evaluate(() => window.drawingsBench.timing());
    const redrawMs = timing.eventMs + timing.frameMs;
    // The machine may be shared: the figures are read against how busy it was.
    const load = +(loadavg()[0] ?? 0).toFixed(2);

    const rows = [
      { figure: 'drawings on the chart', ours: onChart, goal: '', ratio: '' },
      {
        figure: 'redraw per crosshair move, median (ms)',
        ours: +redrawMs.toFixed(3),
        goal: `≤ ${GOALS.redrawMs}`,
        ratio: +(redrawMs / GOALS.redrawMs).toFixed(2),
      },
      {
        figure: '  of it: pointer event (ms)',
        ours: +timing.eventMs.toFixed(3),
        goal: '',
        ratio: '',
      },
      {
        figure: '  of it: frame drawing (ms)',
        ours: +timing.frameMs.toFixed(3),
        goal: '',
        ratio: '',
      },
      {
        figure: `restore of a key written with ${DRAWINGS}, median (ms)`,
        ours: +restore.median.toFixed(3),
        goal: `≤ ${GOALS.restoreMs}`,
        ratio: +(restore.median / GOALS.restoreMs).toFixed(2),
      },
      {
        figure: '  drawings it restores (store keeps 60 a key)',
        ours: restore.restored,
        goal: '',
        ratio: '',
      },
      {
        figure: `creating ${DRAWINGS} drawings on the chart (ms)`,
        ours: +placeMs.toFixed(3),
        goal: '',
        ratio: '',
      },
      { figure: 'load average of the machine (1 min)', ours: load, goal: '', ratio: '' },
    ];
    console.table(rows);
    mkdirSync(resolve(ROOT, 'build/bench'), { recursive: true });
    writeFileSync(
      resolve(ROOT, 'build/bench/drawings.json'),
      `${JSON.stringify(
        {
          drawings: onChart,
          moves: timing.moves,
          frames: timing.frames,
          redrawMedianMs: redrawMs,
          eventMedianMs: timing.eventMs,
          frameMedianMs: timing.frameMs,
          restoreMedianMs: restore.median,
          restoredDrawings: restore.restored,
          createMs: placeMs,
          loadAverage: load,
          goals: GOALS,
        },
        null,
        2,
      )}\n`,
    );
  } finally {
    await session.close();
    await server.close();
  }
});
