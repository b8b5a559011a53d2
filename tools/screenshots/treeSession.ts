// One tree of the terminal (a checkout of any commit) served by its own Vite dev server and
// photographed in Chromium on the shared market simulator. Each scene gets a fresh page whose
// key-value store is filled before the terminal's code runs, at a fixed time of day.
import { join, resolve } from 'node:path';
import type { Locator, Page } from 'playwright-core';
import { createServer, type ViteDevServer } from 'vite';
import { launchChromium, type ChromiumSession } from '../testkit/chromium';
import type { MarketSim } from '../testkit/sim';
import type { Scene } from './scenes';

export interface TreeSession {
  /** Period button labels to the tree's period keys. */
  periodKeys: ReadonlyMap<string, string>;
  /** The scene's picture, cropped to its target. */
  capture(scene: Scene, store: Record<string, string>): Promise<Buffer>;
  close(): Promise<void>;
}

const TARGETS: Record<Scene['target'], string> = {
  cell: '#grid > .cell',
  grid: '#grid',
  sidebar: '#watchlist-panel',
};
const SETTLE_POLL_MS = 300;
const SETTLE_LIMIT_MS = 20_000;
const READY_TIMEOUT_MS = 45_000;

/** Fills the store before the terminal starts, on this page only. */
function seedStore(entries: [string, string][]): void {
  if (window.top !== window) return;
  localStorage.clear();
  for (const [key, value] of entries) localStorage.setItem(key, value);
}

async function newScenePage(
  session: ChromiumSession,
  viewport: Scene['viewport'],
  store: Record<string, string>,
  now: Date,
): Promise<Page> {
  const page = await session.browser.newPage();
  await page.setViewportSize(viewport);
  // Date only: the page's timers keep running, so polls and redraws go on as usual.
  await page.clock.setFixedTime(now);
  await page.addInitScript(seedStore, Object.entries(store));
  return page;
}

/** Every cell of the layout is there and shows a price: its first screen has arrived. */
async function waitForCells(page: Page, layout: number): Promise<void> {
  await page.waitForFunction(
    (n) => {
      const cells = [...document.querySelectorAll('#grid > .cell')];
      return (
        cells.length === n &&
        cells.every((cell) => {
          const price = cell.querySelector('.hud-price')?.textContent ?? '';
          return price !== '' && price !== '--';
        })
      );
    },
    layout,
    { timeout: READY_TIMEOUT_MS },
  );
}

/**
 * The target's picture once it stopped changing: two pictures in a row alike. Drawings are
 * restored and panes laid out after the first data, so the first picture may be early.
 */
async function settledPicture(page: Page, target: Locator): Promise<Buffer> {
  const shoot = () => target.screenshot({ animations: 'disabled', caret: 'hide' });
  let previous = await shoot();
  const deadline = Date.now() + SETTLE_LIMIT_MS;
  while (Date.now() < deadline) {
    await page.evaluate((ms) => new Promise((done) => setTimeout(done, ms)), SETTLE_POLL_MS);
    const next = await shoot();
    if (next.equals(previous)) return next;
    previous = next;
  }
  console.warn('screenshots: the picture never settled; keeping the last one');
  return previous;
}

async function readPeriodKeys(session: ChromiumSession, base: string, now: Date) {
  const page = await newScenePage(
    session,
    { width: 1280, height: 800 },
    { 'korvane.update.source.v1': '__disabled__' },
    now,
  );
  try {
    await page.goto(base);
    await page.waitForSelector('#period-group [data-period]', { timeout: READY_TIMEOUT_MS });
    const pairs = await page.$$eval('#period-group [data-period]', (nodes) =>
      nodes.map((node) => [node.textContent?.trim() ?? '', (node as HTMLElement).dataset.period]),
    );
    return new Map(pairs.filter((pair): pair is [string, string] => Boolean(pair[1])));
  } finally {
    await page.close();
  }
}

/**
 * Clicks the range button of every cell that shows one, the first cell last so it stays the
 * active one, then moves the pointer off the charts.
 */
async function chooseRange(page: Page, range: string): Promise<void> {
  const buttons = await page
    .locator(`#grid > .cell [data-range="${range}"]`)
    .filter({ visible: true })
    .all();
  for (const button of buttons.reverse()) await button.click();
  await page.mouse.move(0, 0);
}

async function captureScene(
  session: ChromiumSession,
  base: string,
  now: Date,
  scene: Scene,
  store: Record<string, string>,
): Promise<Buffer> {
  const page = await newScenePage(session, scene.viewport, store, now);
  const errors: string[] = [];
  page.on('pageerror', (error) => errors.push(error.message));
  try {
    await page.goto(base);
    await waitForCells(page, scene.layout);
    // The cells can draw under the splash, which leaves on its own timers.
    await page.waitForSelector('#splash-screen', { state: 'hidden', timeout: READY_TIMEOUT_MS });
    if (scene.range) await chooseRange(page, scene.range);
    if (scene.tab) await page.click(`.context-rail [data-context-tab="${scene.tab}"]`);
    if (scene.waitFor) {
      await page.waitForFunction(
        ({ selector, count }) => document.querySelectorAll(selector).length >= count,
        scene.waitFor,
        { timeout: READY_TIMEOUT_MS },
      );
    }
    await page.evaluate(() => document.fonts.ready);
    const picture = await settledPicture(page, page.locator(TARGETS[scene.target]).first());
    if (errors.length > 0) console.warn(`screenshots: ${scene.name}: page errors: ${errors}`);
    return picture;
  } finally {
    await page.close();
  }
}

/** Serves the tree at `root` and opens Chromium on the simulator; `now` is the page's clock. */
export async function openTree(root: string, sim: MarketSim, now: Date): Promise<TreeSession> {
  // Each tree caches its optimised dependencies in our build folder, never in its
  // node_modules (which may be hard links shared with another checkout).
  const server: ViteDevServer = await createServer({
    configFile: join(root, 'vite.config.ts'),
    cacheDir: resolve(
      import.meta.dirname,
      '../../build/screenshots/vite',
      encodeURIComponent(root),
    ),
    server: { port: 0, host: '127.0.0.1' },
    logLevel: 'silent',
  });
  let session: ChromiumSession | undefined;
  try {
    await server.listen();
    const base = server.resolvedUrls?.local[0] ?? '';
    session = await launchChromium({ args: sim.chromiumArgs() });
    const periodKeys = await readPeriodKeys(session, base, now);
    const open = session;
    return {
      periodKeys,
      capture: (scene, store) => captureScene(open, base, now, scene, store),
      async close() {
        await open.close();
        await server.close();
      },
    };
  } catch (error) {
    await session?.close();
    await server.close();
    throw error;
  }
}
