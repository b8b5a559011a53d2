// Settings, update check, workspace templates and reset in Chromium on the market
// simulator, whose manifest offers 1.6.2 with a Linux installer beside it.
import { appVersion } from '../../data/buildConfig';
import { resolve } from 'node:path';
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import {
  ARTIFACTS,
  chooseLayout,
  startTerminal,
  waitForCellPrices,
  type TerminalSession,
} from '../../../tools/testkit/terminal';

const INSTALLER = 'https://korvane.tavro.app/downloads/Tavro-Korvane-1.6.2-x86_64.AppImage';

let terminal: TerminalSession;
let page: Page;

beforeAll(async () => {
  terminal = await startTerminal();
  page = terminal.page;
});

afterAll(async () => {
  await terminal?.close();
});

const shot = (name: string) => page.screenshot({ path: resolve(ARTIFACTS, `${name}.png`) });

/** Waits until `count` cells show a price; returns their tickers and period labels. */
async function waitForCells(count: number) {
  await waitForCellPrices(page, count);
  return page.$$eval('#grid > .cell', (cells) =>
    cells.map((cell) => [
      cell.querySelector('.hud-code')?.textContent ?? '',
      cell.querySelector('.chart-period')?.textContent ?? '',
    ]),
  );
}

/** Per cell: how many chart pixels carry the red and the green of the candles. */
function candleColours() {
  return page.$$eval('#grid > .cell', (cells) =>
    cells.map((cell) => {
      const near = (data: Uint8ClampedArray, i: number, [r, g, b]: number[]) =>
        Math.abs(data[i]! - r!) < 24 &&
        Math.abs(data[i + 1]! - g!) < 24 &&
        Math.abs(data[i + 2]! - b!) < 24;
      let red = 0;
      let green = 0;
      for (const canvas of cell.querySelectorAll<HTMLCanvasElement>('.cell-chart canvas')) {
        if (canvas.width === 0 || canvas.height === 0) continue;
        const data = canvas.getContext('2d')!.getImageData(0, 0, canvas.width, canvas.height).data;
        for (let i = 0; i < data.length; i += 4) {
          if (data[i + 3]! < 200) continue;
          if (near(data, i, [0xf2, 0x36, 0x45])) red += 1;
          else if (near(data, i, [0x08, 0x99, 0x81])) green += 1;
        }
      }
      return { red, green };
    }),
  );
}

const background = (selector: string) =>
  page.$eval(selector, (node) => getComputedStyle(node).backgroundColor);

/** The advanced view lives in the diagnostics panel when there is one, else in the settings panel. */
async function closeAdvancedSettings() {
  if (await page.isVisible('#diagnostics-panel')) await page.click('#diagnostics-close');
  else await page.click('#settings-close');
}

async function openAdvancedSettings() {
  if (!(await page.isVisible('#settings-panel'))) await page.click('#settings-btn');
  if (!(await page.isVisible('#set-source'))) await page.click('#diagnostics-open');
}

describe('settings, updates and templates', () => {
  it('offers the simulator’s 1.6.2 in the banner and opens its Linux installer in a new window', async () => {
    await page.goto(terminal.base);
    await waitForCells(1);
    await page.waitForSelector('#update-banner', { state: 'visible', timeout: 15_000 });
    expect(await page.textContent('#update-banner-title')).toBe('发现新版本 1.6.2');
    expect(await page.textContent('#update-banner-notes')).toBe(
      '新增多窗口模板分享，修复若干行情刷新问题。',
    );
    await page.waitForSelector('#splash-screen', { state: 'hidden' });
    await shot('settings-update-banner');

    const [popup] = await Promise.all([
      terminal.session.browser.waitForEvent('page'),
      page.click('#update-download'),
    ]);
    await popup.waitForURL(INSTALLER);
    expect(await popup.evaluate(() => [window.opener, document.referrer])).toEqual([null, '']);
    await popup.close();
    await page.waitForSelector('#update-banner', { state: 'hidden' });
    await openAdvancedSettings();
    expect(await page.textContent('#update-status')).toBe(
      '更新已在系统浏览器中打开，请完成下载和安装',
    );
    expect(await page.textContent('#update-current')).toBe(`当前版本 ${appVersion} · Linux`);
  });

  it('switches to light and green-up in every cell and panel, and a reload keeps it', async () => {
    await page.keyboard.press('Escape');
    await chooseLayout(page, 2);
    await waitForCells(2);
    // The chart paints on the next frames after its data arrive.
    let before = await candleColours();
    await expect
      .poll(async () => {
        before = await candleColours();
        return before.every(({ red, green }) => red + green > 200);
      })
      .toBe(true);
    await page.click('#settings-btn');
    await shot('settings-panel-dark');
    await page.click('#set-appearance [data-value="light"]');
    await page.click('#set-scheme [data-value="intl"]');
    expect(
      await page.$$eval('#settings-panel .segmented .active', (nodes) =>
        nodes.map((n) => n.textContent),
      ),
    ).toEqual(['白天', '绿涨红跌', '前复权']);
    await shot('settings-panel-light');
    await closeAdvancedSettings();
    expect(
      await page.$eval('html', (html) => [html.dataset.appearance, html.dataset.scheme]),
    ).toEqual(['light', 'intl']);
    expect(await page.getAttribute('meta[name="theme-color"]', 'content')).toBe('#eef2f7');
    expect(await background('#app-toolbar')).toBe('rgb(232, 237, 244)');
    expect(await background('#watchlist-panel')).toBe('rgb(247, 249, 252)');
    expect(await background('body')).toBe('rgb(238, 242, 247)');
    for (const cell of await page.$$('#grid > .cell'))
      expect(
        await cell.evaluate((node) => getComputedStyle(node).getPropertyValue('--cell-up').trim()),
      ).toBe('#089981');
    // The candles swap colours: what was drawn red is drawn green, and the other way round.
    const swapped = (colours: typeof before) =>
      colours.every(({ red, green }, slot) => {
        const was = before[slot]!;
        const tolerance = 0.3 * (was.red + was.green) + 50;
        return Math.abs(green - was.red) < tolerance && Math.abs(red - was.green) < tolerance;
      });
    let after = await candleColours();
    await expect
      .poll(async () => {
        after = await candleColours();
        return swapped(after);
      })
      .toBe(true);
    after.forEach(({ red, green }, slot) => {
      const was = before[slot]!;
      expect(red + green).toBeGreaterThan(200);
      expect(Math.abs(green - was.red)).toBeLessThan(0.3 * (was.red + was.green) + 50);
      expect(Math.abs(red - was.green)).toBeLessThan(0.3 * (was.red + was.green) + 50);
    });

    await page.reload();
    await waitForCells(2);
    expect(
      await page.$eval('html', (html) => [html.dataset.appearance, html.dataset.scheme]),
    ).toEqual(['light', 'intl']);
    expect(await background('#app-toolbar')).toBe('rgb(232, 237, 244)');
  });

  it('locks the data source to Tencent and every cell says so', async () => {
    await waitForCells(2);
    const sourceLabels = () =>
      page.$$eval('#grid > .cell .chart-source', (nodes) => nodes.map((n) => n.textContent));
    await page.waitForFunction(() =>
      [...document.querySelectorAll('#grid > .cell .chart-source')].every(
        (node) => node.textContent === '数据源 东方财富',
      ),
    );
    await openAdvancedSettings();
    expect(await page.textContent('#set-source-hint')).toBe('自动：当前在用 东方财富');
    await page.click('#set-source [data-value="tencent"]');
    expect(await page.textContent('#set-source-hint')).toBe('已锁定 腾讯行情');
    expect(await page.textContent('#set-source .active')).toBe('腾讯');
    await page.click('#set-poll [data-value="5000"]');
    expect(await page.textContent('#set-poll .active')).toBe('5秒');
    await shot('settings-advanced');
    await closeAdvancedSettings();
    await page.waitForFunction(
      () =>
        [...document.querySelectorAll('#grid > .cell .chart-source')].every(
          (node) => node.textContent === '数据源 腾讯行情',
        ),
      undefined,
      { timeout: 20_000 },
    );
    expect(await sourceLabels()).toEqual(['数据源 腾讯行情', '数据源 腾讯行情']);
    await openAdvancedSettings();
    await page.click('#set-source [data-value="auto"]');
    expect(await page.textContent('#set-source-hint')).toBe('自动：当前在用 腾讯行情');
    await closeAdvancedSettings();
  });

  it('saves a template and restores layout, securities and periods from it', async () => {
    await waitForCells(2);
    await page.click('#grid > .cell[data-index="1"] .cell-hud');
    await page.click('#period-group [data-period="day"]');
    await page.waitForFunction(
      () =>
        document.querySelector('#grid > .cell[data-index="1"] .chart-period')?.textContent ===
        '日线',
    );
    const saved = await waitForCells(2);
    if ((await page.getAttribute('#watchlist-panel', 'data-context-tab')) !== 'layout')
      await page.click('#layout-toggle');
    await page.click('#workspace-template-save');
    expect(await page.textContent('#toast')).toBe('请输入工作区模板名称');
    const name = '早盘 <b>双屏</b>';
    await page.fill('#workspace-template-name', name);
    await page.click('#workspace-template-save');
    expect(await page.textContent('#toast')).toBe(`已保存工作区模板：${name}`);
    expect(
      await page.$eval('#workspace-template-select', (s) => [
        s.children.length,
        s.querySelector('b'),
      ]),
    ).toEqual([1, null]);
    expect(await page.textContent('#workspace-template-select option:checked')).toBe(name);
    await shot('settings-template-saved');

    await chooseLayout(page, 4);
    await waitForCells(4);
    await page.evaluate(() =>
      localStorage.setItem(
        'korvane.cells.v1',
        JSON.stringify([
          { ticker: '600519', secid: '1.600519' },
          { ticker: '000300', secid: '1.000300' },
        ]),
      ),
    );
    await page.reload();
    const changed = await waitForCells(4);
    expect(changed.slice(0, 2).map(([ticker]) => ticker)).toEqual(['600519', '000300']);

    if ((await page.getAttribute('#watchlist-panel', 'data-context-tab')) !== 'layout')
      await page.click('#layout-toggle');
    await page.click('#workspace-template-apply');
    await page.waitForFunction(
      (text) => document.getElementById('toast')?.textContent === text,
      `已应用工作区模板：${name}`,
    );
    expect(await waitForCells(2)).toEqual(saved);
  });

  it('resets every program key after asking, and starts on the defaults', async () => {
    await page.evaluate(() => localStorage.setItem('other.app.key', 'keep'));
    await page.addInitScript(() => {
      (window as unknown as { keysAtStart: string[] }).keysAtStart = Object.keys(
        localStorage,
      ).filter((key) => key.startsWith('korvane.'));
    });
    await openAdvancedSettings();
    const question = new Promise<string>((done) =>
      page.once('dialog', (dialog) => {
        done(dialog.message());
        void dialog.accept();
      }),
    );
    await Promise.all([page.waitForEvent('load'), page.click('#settings-reset')]);
    expect(await question).toBe('清空自选、设置与窗口配置并重新加载？');
    expect(
      await page.evaluate(() => (window as unknown as { keysAtStart: string[] }).keysAtStart),
    ).toEqual([]);
    expect(await page.evaluate(() => localStorage.getItem('other.app.key'))).toBe('keep');
    expect(await waitForCells(1)).toEqual([['000001', '5分']]);
    expect(
      await page.$eval('html', (html) => [html.dataset.appearance, html.dataset.scheme]),
    ).toEqual(['dark', 'cn']);
    expect(await page.textContent('#workspace-template-select')).toBe('暂无模板');
    expect(terminal.pageErrors).toEqual([]);
  });
});
