// The whole terminal in Chromium on the market simulator: the page of the production
// bundle's source (Vite's dev server), reaching the simulator under the production host
// names. One browser profile for the file, so a reload keeps the key-value store.
import { mkdirSync } from 'node:fs';
import { resolve } from 'node:path';
import type { Page } from 'playwright-core';
import { createServer, type ViteDevServer } from 'vite';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { launchChromium, type ChromiumSession } from '../../tools/testkit/chromium';
import { startMarketSim, type MarketSim } from '../../tools/testkit/sim';
import { chooseLayout, waitForCellPrices } from '../../tools/testkit/terminal';

const ROOT = resolve(import.meta.dirname, '../..');
const ARTIFACTS = resolve(ROOT, 'test-artifacts');

let sim: MarketSim;
let server: ViteDevServer;
let session: ChromiumSession;
let page: Page;
let base: string;
const pageErrors: string[] = [];

beforeAll(async () => {
  mkdirSync(ARTIFACTS, { recursive: true });
  sim = await startMarketSim({ clock: 'shift' });
  server = await createServer({
    configFile: resolve(ROOT, 'vite.config.ts'),
    server: { port: 0, host: '127.0.0.1' },
    logLevel: 'silent',
  });
  await server.listen();
  base = server.resolvedUrls?.local[0] ?? '';
  session = await launchChromium({
    args: sim.chromiumArgs(),
    viewport: { width: 1600, height: 900 },
  });
  page = await session.browser.newPage();
  page.on('pageerror', (error) => pageErrors.push(error.message));
});

afterAll(async () => {
  await session?.close();
  await server?.close();
  await sim?.stop();
});

/**
 * Per visible cell: its ticker, period label, last price text and how many pixels of its
 * chart carry the up or down candle colour (the candles and volume bars it drew).
 */
function cellsOnScreen(target: Page) {
  return target.evaluate(() => {
    const candleColour = (r: number, g: number, b: number) =>
      (Math.abs(r - 0xf2) < 24 && Math.abs(g - 0x36) < 24 && Math.abs(b - 0x45) < 24) ||
      (Math.abs(r - 0x08) < 24 && Math.abs(g - 0x99) < 24 && Math.abs(b - 0x81) < 24);
    return [...document.querySelectorAll<HTMLElement>('#grid > .cell')].map((cell) => {
      let coloured = 0;
      for (const canvas of cell.querySelectorAll<HTMLCanvasElement>('.cell-chart canvas')) {
        if (canvas.width === 0 || canvas.height === 0) continue;
        const data = canvas.getContext('2d')?.getImageData(0, 0, canvas.width, canvas.height).data;
        for (let i = 0; data && i < data.length; i += 4) {
          if (
            (data[i + 3] as number) > 200 &&
            candleColour(data[i] as number, data[i + 1] as number, data[i + 2] as number)
          )
            coloured += 1;
        }
      }
      return {
        slot: Number(cell.dataset.index),
        ticker: cell.querySelector('.hud-code')?.textContent ?? '',
        period: cell.querySelector('.chart-period')?.textContent ?? '',
        price: cell.querySelector('.hud-price')?.textContent ?? '',
        coloured,
      };
    });
  });
}

/** Waits until `count` cells are shown and every one of them has drawn candles. */
async function waitForCandles(count: number) {
  await waitForCellPrices(page, count);
  // The chart paints on the next frames after its data arrive.
  let cells = await cellsOnScreen(page);
  await expect
    .poll(
      async () => {
        cells = await cellsOnScreen(page);
        return cells.filter((cell) => cell.coloured <= 200).map((cell) => cell.slot);
      },
      { timeout: 5000, interval: 100 },
    )
    .toEqual([]);
  expect(cells.map((c) => c.slot)).toEqual([...Array(count).keys()]);
  return cells;
}

describe('terminal', () => {
  it('starts, goes 1 → 2 → 4 → 6 → 8 → 1 cells, every cell drawing candles', async () => {
    await page.goto(base);
    expect(await page.title()).toBe('Tavro Korvane · 多窗口行情终端');
    await waitForCandles(1);
    await page.waitForSelector('#splash-screen', { state: 'hidden', timeout: 5000 });
    const marks = await page.evaluate(() => {
      const scope = window as unknown as Record<string, number>;
      return [
        scope.__TAVRO_READY_AT__,
        scope.__TAVRO_SPLASH_DISMISS_AT__,
        scope.__TAVRO_SPLASH_HIDDEN_AT__,
        scope.__TAVRO_FIRST_QUOTE_AT__,
      ];
    });
    expect(marks.every((mark) => typeof mark === 'number')).toBe(true);

    for (const layout of [2, 4, 6, 8]) {
      await chooseLayout(page, layout);
      await waitForCandles(layout);
    }
    const arrangement = await page.$eval('#grid', (grid) => [grid.dataset.cols, grid.dataset.rows]);
    expect(arrangement).toEqual(['4', '2']);
    await page.screenshot({ path: resolve(ARTIFACTS, 'terminal-8-dark.png') });

    await chooseLayout(page, 1);
    await waitForCandles(1);
    // The seven destroyed cells released their live subscriptions.
    const feed = await page.evaluate(
      () =>
        (
          window as unknown as {
            __TAVRO_DIAGNOSTICS__: { collect(): { marketData: { consumers: number } } };
          }
        ).__TAVRO_DIAGNOSTICS__.collect().marketData,
    );
    expect(feed.consumers).toBe(1);
    // The source that answered is remembered in the page's store.
    expect(await page.evaluate(() => localStorage.getItem('korvane.source.v1'))).toBe('eastmoney');
    expect(pageErrors).toEqual([]);
  });

  it('after a reload shows the same layout, securities and periods, in the light appearance', async () => {
    await chooseLayout(page, 8);
    await waitForCandles(8);
    await page.click('#grid > .cell[data-index="3"] .cell-hud');
    await page.click('#period-group [data-period="day"]');
    await page.waitForFunction(
      () =>
        document.querySelector('#grid > .cell[data-index="3"] .chart-period')?.textContent ===
        '日线',
    );
    const before = await waitForCandles(8);
    await page.evaluate(() => {
      const key = 'korvane.settings.v1';
      const settings = JSON.parse(localStorage.getItem(key) ?? '{}') as Record<string, unknown>;
      localStorage.setItem(key, JSON.stringify({ ...settings, appearance: 'light' }));
    });

    await page.reload();
    const after = await waitForCandles(8);
    expect(after.map(({ ticker, period }) => [ticker, period])).toEqual(
      before.map(({ ticker, period }) => [ticker, period]),
    );
    expect(after[3]?.period).toBe('日线');
    expect(await page.$eval('html', (html) => html.dataset.appearance)).toBe('light');
    await page.waitForSelector('#splash-screen', { state: 'hidden', timeout: 5000 });
    await page.screenshot({ path: resolve(ARTIFACTS, 'terminal-8-light.png') });
  });

  it('maximises a cell over the whole window and restores it', async () => {
    if (page.url() === 'about:blank') await page.goto(base);
    await chooseLayout(page, 8);
    await waitForCandles(8);
    await page.click('#grid > .cell[data-index="5"] .cell-max');
    expect(
      await page.$eval('#app-shell', (shell) => shell.classList.contains('cell-maximized')),
    ).toBe(true);
    expect(await page.isVisible('#app-toolbar')).toBe(false);
    expect(await page.isVisible('#grid > .cell[data-index="4"]')).toBe(false);
    expect(
      await page.$eval('#grid > .cell[data-index="5"] .cell-max', (b) => (b as HTMLElement).title),
    ).toBe('退出全屏');
    await page.click('#grid > .cell[data-index="5"] .cell-max');
    expect(await page.isVisible('#app-toolbar')).toBe(true);
    expect(await page.$eval('#grid > .cell[data-index="5"] .cell-max', (b) => b.textContent)).toBe(
      '⤢',
    );
  });

  it('wires the range bar and the header: presets, adjustment for every cell, double-click maximise', async () => {
    if (page.url() === 'about:blank') await page.goto(base);
    await chooseLayout(page, 2);
    await waitForCandles(2);
    const cell = (slot: number) => `#grid > .cell[data-index="${slot}"]`;
    await page.click(`${cell(1)} [data-range="1Y"]`);
    expect(await page.$eval(cell(1), (el) => el.classList.contains('active'))).toBe(true);
    expect(
      await page.$eval(`${cell(1)} [data-range="1Y"]`, (el) => el.classList.contains('active')),
    ).toBe(true);

    const labels = () =>
      page.$$eval('#grid .range-adjust', (buttons) => buttons.map((b) => b.textContent));
    await page.click(`${cell(0)} .range-adjust`);
    expect(await labels()).toEqual(['后复权', '后复权']);
    await page.click(`${cell(1)} .range-adjust`);
    await page.click(`${cell(1)} .range-adjust`);
    expect(await labels()).toEqual(['前复权', '前复权']);

    await page.dblclick(`${cell(0)} .hud-code`);
    expect(
      await page.$eval('#app-shell', (shell) => shell.classList.contains('cell-maximized')),
    ).toBe(true);
    await page.dblclick(`${cell(0)} .hud-code`);
    expect(
      await page.$eval('#app-shell', (shell) => shell.classList.contains('cell-maximized')),
    ).toBe(false);
  });

  it('in layouts 6 and 8 every cell header shows its day change, chart type and maximise button whole', async () => {
    if (page.url() === 'about:blank') await page.goto(base);
    for (const [width, height, layout] of [
      [1600, 1000, 6],
      [1600, 1000, 8],
      [1280, 800, 8],
    ] as const) {
      await page.setViewportSize({ width, height });
      await chooseLayout(page, layout);
      await waitForCandles(layout);
      // The widest texts these fields take: a limit-up day, the longest period and chart type.
      const clipped = await page.$$eval('#grid > .cell', (cells) =>
        cells.flatMap((cell) => {
          const widest: [string, string][] = [
            ['.hud-pct', '+10.02%'],
            ['.chart-period', '60分'],
            ['.chart-type-label', '空心 K'],
          ];
          for (const [selector, text] of widest) {
            const el = cell.querySelector(selector);
            if (el) el.textContent = text;
          }
          const hud = cell.querySelector('.hud-title')?.getBoundingClientRect();
          return ['.hud-pct', '.chart-type-trigger', '.cell-max'].flatMap((selector) => {
            const el = cell.querySelector<HTMLElement>(selector);
            const box = el?.getBoundingClientRect();
            const whole =
              el &&
              box &&
              hud &&
              box.width > 0 &&
              box.left >= hud.left - 0.5 &&
              box.right <= hud.right + 0.5 &&
              el.scrollWidth <= el.clientWidth + 1;
            return whole ? [] : [`cell ${cell.getAttribute('data-index')} ${selector}`];
          });
        }),
      );
      await page.screenshot({ path: resolve(ARTIFACTS, `terminal-${layout}-${width}-header.png`) });
      expect(clipped, `layout ${layout} at ${width} × ${height}`).toEqual([]);
    }
    await page.setViewportSize({ width: 1600, height: 900 });
  });

  it('turns into the mobile presentation on a narrow window and back', async () => {
    if (page.url() === 'about:blank') await page.goto(base);
    await page.setViewportSize({ width: 820, height: 900 });
    await page.waitForFunction(() =>
      document.getElementById('app-shell')?.classList.contains('touch-layout'),
    );
    expect(await page.isVisible('#mobile-dock')).toBe(true);
    expect(await page.isVisible('#clock')).toBe(false);
    expect(await page.isVisible('#market-ticker')).toBe(false);
    await page.click('#mobile-watchlist');
    expect(
      await page.$eval('#watchlist-panel', (panel) => panel.classList.contains('mobile-open')),
    ).toBe(true);
    expect(await page.isVisible('#mobile-sheet-mask')).toBe(true);
    expect(await page.$eval('#mobile-watchlist', (b) => b.classList.contains('active'))).toBe(true);
    await page.screenshot({ path: resolve(ARTIFACTS, 'terminal-mobile-sheet.png') });
    await page.setViewportSize({ width: 1600, height: 900 });
    await page.waitForFunction(
      () => !document.getElementById('app-shell')?.classList.contains('touch-layout'),
    );
    expect(
      await page.$eval('#watchlist-panel', (panel) => panel.classList.contains('mobile-open')),
    ).toBe(false);
    expect(await page.isVisible('#mobile-sheet-mask')).toBe(false);
    expect(await page.$eval('#mobile-chart', (b) => b.classList.contains('active'))).toBe(true);
  });
});
