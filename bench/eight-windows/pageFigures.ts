// What the eight-window bench reads from an open page: task time per second over a still
// window, the ticker strip's share of it, frames while the crosshair sweeps, the page's long
// tasks and heap, and the terminal's own diagnostics.
import type { Page } from 'playwright-core';

const SWEEP_MS = 5000;

export interface IdleFigures {
  /** Page task time per second of wall time over a still window (CDP TaskDuration). */
  idleMsPerSecond: number;
  idleBreakdown: Record<string, number>;
}

/** Task time per second over `ms` of stillness, with the part of it each kind of work took. */
export async function idleCost(page: Page, ms: number): Promise<IdleFigures> {
  const cdp = await page.context().newCDPSession(page);
  await cdp.send('Performance.enable');
  const read = async () =>
    Object.fromEntries(
      (await cdp.send('Performance.getMetrics')).metrics.map((m) => [m.name, m.value]),
    ) as Record<string, number>;
  const before = await read();
  const started = Date.now();
  await page.waitForTimeout(ms);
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

/** Shows or hides the terminal's ticker strip, as the touch layout or a maximised cell does. */
export function showTickerStrip(page: Page, shown: boolean): Promise<void> {
  return page.evaluate((on) => {
    const strip = document.getElementById('market-ticker');
    if (strip) strip.style.display = on ? '' : 'none';
  }, shown);
}

/** Frames per second while the crosshair sweeps the chart under `selector`. */
export async function sweepFps(page: Page, selector: string): Promise<number> {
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

/** Long tasks since the page opened (the bench's own probe), its age and its heap. */
export function pageTail(page: Page) {
  return page.evaluate(() => {
    const scope = window as unknown as { __benchLongTasks: { count: number; totalMs: number } };
    const memory = (performance as unknown as { memory?: { usedJSHeapSize: number } }).memory;
    return {
      lifeMs: performance.now(),
      longTasks: scope.__benchLongTasks.count,
      longTaskMs: scope.__benchLongTasks.totalMs,
      heapBytes: memory?.usedJSHeapSize ?? null,
    };
  });
}

export interface Diagnostics {
  requests: { total: number };
  performance: { appReadyMs: number | null; firstQuoteMs: number | null };
}

/** The terminal's own diagnostics record (`__TAVRO_DIAGNOSTICS__`). */
export const diagnostics = (page: Page) =>
  page.evaluate(() =>
    (
      window as unknown as { __TAVRO_DIAGNOSTICS__: { collect(): Diagnostics } }
    ).__TAVRO_DIAGNOSTICS__.collect(),
  );

/** Requests the page makes from now on, a minute, by service path and secid. */
export function countRequests(page: Page): { stop(): Record<string, number> } {
  const started = Date.now();
  const byKind = new Map<string, number>();
  let counting = true;
  page.on('request', (request) => {
    if (!counting) return;
    const url = new URL(request.url());
    const key = `${url.pathname} ${url.searchParams.get('secid') ?? ''}`.trim();
    byKind.set(key, (byKind.get(key) ?? 0) + 1);
  });
  return {
    stop() {
      counting = false;
      const ms = Date.now() - started;
      return Object.fromEntries(
        [...byKind]
          .sort(([a], [b]) => a.localeCompare(b))
          .map(([key, count]) => [key, Math.round((count * 600_000) / ms) / 10]),
      );
    },
  };
}
