// One chart cell on the development page against the market simulator: the first screen
// with its indicators, paging back, an outage and its recovery, period and chart type.
import { mkdirSync } from 'node:fs';
import { resolve } from 'node:path';
import type { Page } from 'playwright-core';
import { createServer, type ViteDevServer } from 'vite';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { launchChromium, type ChromiumSession } from '../../../tools/testkit/chromium';
import { startMarketSim, type MarketSim } from '../../../tools/testkit/sim';

const root = resolve(import.meta.dirname, '../../..');
let sim: MarketSim;
let server: ViteDevServer;
let session: ChromiumSession;
let page: Page;

beforeAll(async () => {
  sim = await startMarketSim({ clock: 'shift', seed: 7 });
  server = await createServer({
    configFile: resolve(root, 'vite.config.ts'),
    server: { port: 0, host: '127.0.0.1' },
    logLevel: 'silent',
  });
  await server.listen();
  session = await launchChromium({
    args: sim.chromiumArgs(),
    viewport: { width: 1280, height: 760 },
  });
  page = await session.browser.newPage();
  page.on('pageerror', (error) => console.error('page error:', error.message));
  await page.goto(`${server.resolvedUrls?.local[0] ?? ''}dev/cell.html?ticker=600000&period=5m`);
});

afterAll(async () => {
  await session?.close();
  await server?.close();
  await sim?.stop();
});

const loadedBars = () => page.evaluate(() => window.cellDev.cell.chart?.getDataList().length ?? 0);
const text = (selector: string) => page.locator(`.cell ${selector}`).innerText();

describe('chart cell on the simulator', () => {
  it('loads candles with MA, VOL and MACD and a live badge', async () => {
    await page.waitForFunction(
      () => (window.cellDev.cell.chart?.getDataList().length ?? 0) > 0,
      undefined,
      { polling: 200 },
    );
    expect(await loadedBars()).toBeGreaterThanOrEqual(320);
    const names = await page.evaluate(() =>
      window.cellDev.cell.listIndicators().map((i) => i.name),
    );
    expect(names).toEqual(['MA', 'VOL', 'MACD']);
    expect(await text('.hud-code')).toBe('600000');
    expect(await text('.hud-name')).not.toBe('');
    expect(await text('.hud-price')).toMatch(/^\d+\.\d+$/);
    expect(['实时', '午休', '休市']).toContain(await text('.hud-quality'));
    expect(await text('.chart-source')).toMatch(/^数据源 /);
    mkdirSync(resolve(root, 'test-artifacts'), { recursive: true });
    await page.mouse.move(120, 120);
    await page.screenshot({ path: resolve(root, 'test-artifacts/cell-dev.png') });
  });

  it('scrolls back and pages older history', async () => {
    const before = await loadedBars();
    for (let i = 0; i < 8 && (await loadedBars()) <= before; i += 1) {
      await page.click('.cell .chart-nav-older');
      // Paging starts only once the view reaches the oldest loaded bar: some clicks load nothing.
      await page
        .waitForFunction(
          (loaded) => (window.cellDev.cell.chart?.getDataList().length ?? 0) > loaded,
          before,
          { polling: 50, timeout: 600 },
        )
        .catch(() => undefined);
    }
    expect(await loadedBars()).toBeGreaterThan(before);
    await page.waitForFunction(
      () => !document.querySelector('.cell')?.classList.contains('at-latest'),
      undefined,
      { polling: 200 },
    );
    expect(await page.locator('.cell .chart-nav-newer').isEnabled()).toBe(true);
  });

  it('shows "重连中" during an outage and goes live again after it', async () => {
    await sim.control.fault({ kind: 'status', status: 503 });
    await page.waitForFunction(
      () => document.querySelector('.cell .hud-quality')?.textContent === '重连中',
      undefined,
      { timeout: 20_000, polling: 200 },
    );
    await sim.control.clear();
    await page.waitForFunction(
      () => window.cellDev.cell.getQuality().connection === 'live',
      undefined,
      {
        timeout: 25_000,
      },
    );
    expect(await text('.hud-quality')).not.toBe('重连中');
    expect(await page.locator('.cell .cell-error').isHidden()).toBe(true);
  });

  it('changes period and chart type', async () => {
    await page.click('#dev-periods [data-period="day"]');
    await page.waitForFunction(
      () => {
        const list = window.cellDev.cell.chart?.getDataList() ?? [];
        return (
          list.length > 1 && (list[1]?.timestamp ?? 0) - (list[0]?.timestamp ?? 0) >= 86_400_000
        );
      },
      undefined,
      { polling: 200 },
    );
    expect(await text('.chart-period')).toBe('日线');
    const raw = await page.evaluate(() => window.cellDev.cell.chart?.getDataList() ?? []);
    await page.click('.cell .chart-type-trigger');
    expect(await page.locator('.cell .chart-type-menu').isVisible()).toBe(true);
    await page.click('.cell [data-chart-type="heikin"]');
    expect(await page.locator('.cell .chart-type-menu').isHidden()).toBe(true);
    expect(await text('.chart-type-label')).toBe('HA');
    // The reload draws transformed bars: the first opens halfway between its raw open and close.
    await page.waitForFunction(
      (rawFirst) => {
        const list = window.cellDev.cell.chart?.getDataList() ?? [];
        return list.length > 0 && list[0]?.open !== rawFirst;
      },
      raw[0]?.open,
      { polling: 200 },
    );
    const drawn = await page.evaluate(() => window.cellDev.cell.chart?.getDataList()[0]);
    const source = raw.find((bar) => bar.timestamp === drawn?.timestamp);
    expect(drawn?.open).toBeCloseTo(((source?.open ?? NaN) + (source?.close ?? NaN)) / 2, 6);
  });

  it('offers the session views and draws 分时 with its own legend', async () => {
    await page.click('#dev-periods [data-period="intraday"]');
    await page.waitForFunction(
      () =>
        document.querySelector('.cell .chart-period')?.textContent === '分时' &&
        document.querySelectorAll('.cell .hud-legend-item').length === 5 &&
        (window.cellDev.cell.chart?.getDataList().length ?? 0) > 1,
      undefined,
      { polling: 200 },
    );
    expect(await page.locator('#dev-periods [data-period="fiveday"]').innerText()).toBe('五日');
  });
});
