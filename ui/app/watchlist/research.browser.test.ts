// The research views in Chromium on the market simulator: search by pinyin initials into the
// active cell, the watchlist's add, reorder, remove and reload, the quote panel following
// the polls, news, the data window, the ticker strip, and search staying useful while the
// suggestion service is faulted (the local directory answers).
import { resolve } from 'node:path';
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { MarketSim } from '../../../tools/testkit/sim';
import { ARTIFACTS, startTerminal, type TerminalSession } from '../../../tools/testkit/terminal';

let terminal: TerminalSession;
let sim: MarketSim;
let page: Page;
let base: string;
let pageErrors: string[];

beforeAll(async () => {
  terminal = await startTerminal();
  ({ sim, page, base, pageErrors } = terminal);
});

afterAll(async () => {
  await terminal?.close();
});

const rowIds = () =>
  page.$$eval('#wl-list .wl-row', (rows) => rows.map((row) => (row as HTMLElement).dataset.ticker));

async function rowAction(secid: string, act: string) {
  const row = page.locator(`#wl-list .wl-row[data-ticker="${secid}"]`);
  await row.hover();
  await row.locator(`[data-act="${act}"]`).click();
}

/** Types a search in the add field and waits for a suggestion naming `name`. */
async function searchFor(text: string, name: string) {
  await page.fill('#wl-input', '');
  await page.fill('#wl-input', text);
  const suggestion = page.locator('#wl-suggest .wl-suggestion', { hasText: name }).first();
  await suggestion.waitFor({ timeout: 10_000 });
  return suggestion;
}

describe('research views', () => {
  it('searches by pinyin initials into the active cell and keeps a watchlist across reloads', async () => {
    await page.goto(base);
    await page.waitForSelector('#wl-list .wl-row');
    expect(await page.textContent('#wl-count')).toBe('8');
    // The read-only symbol field opens the symbol search dialog.
    await page.click('#symbol-input');
    await page.waitForSelector('#symbol-search-dialog:not([hidden])');
    await page.keyboard.press('Escape');

    const maotai = await searchFor('gzmt', '贵州茅台');
    await maotai.click();
    await page.waitForFunction(
      () => document.querySelector('#grid .cell.active .hud-code')?.textContent === '600519',
      undefined,
      { timeout: 15_000 },
    );

    await page.fill('#wl-input', '60051');
    await page.press('#wl-input', 'Enter');
    expect(await page.textContent('#wl-tip')).toBe('请输入 6 位代码');
    await page.fill('#wl-input', '600519 ');
    await page.press('#wl-input', 'Enter');
    await page.waitForFunction(
      () => document.getElementById('wl-tip')?.textContent === '已添加 贵州茅台',
    );
    expect(await page.inputValue('#wl-input')).toBe('');
    expect((await rowIds()).at(-1)).toBe('1.600519');
    await page.waitForSelector('#wl-list .wl-row.shown[data-ticker="1.600519"]');
    await page.waitForFunction(
      () =>
        document.querySelector('#wl-list .wl-row[data-ticker="1.600519"] .wl-price')
          ?.textContent !== '--',
    );

    await rowAction('1.600519', 'up');
    await rowAction('1.000001', 'del');
    const order = await rowIds();
    expect(order.slice(-2)).toEqual(['1.600519', '1.000852']);
    expect(order).not.toContain('1.000001');

    await page.screenshot({ path: resolve(ARTIFACTS, 'research-watchlist.png') });
    await page.reload();
    await page.waitForSelector('#wl-list .wl-row');
    expect(await rowIds()).toEqual(order);
  });

  it('shows a rail tooltip beside the sidebar, never over the open panel', async () => {
    await page.click('.context-rail [data-context-tab="details"]');
    // A click hides the tip; the pointer comes back to show it again.
    await page.mouse.move(0, 0);
    await page.hover('.context-rail [data-context-tab="details"]');
    await page.waitForSelector('#context-rail-tip:not([hidden])');
    const seen = await page.evaluate(() => {
      const tip = document.getElementById('context-rail-tip') as HTMLElement;
      const views = document.querySelector('.context-views') as HTMLElement;
      const button = document.querySelector('.context-rail [data-context-tab="details"]');
      return {
        text: tip.textContent,
        title: button?.getAttribute('title') ?? null,
        tipRight: tip.getBoundingClientRect().right,
        viewsLeft: views.getBoundingClientRect().left,
      };
    });
    expect(seen).toMatchObject({ text: '详情与资讯', title: null });
    expect(seen.tipRight).toBeLessThanOrEqual(seen.viewsLeft);
    await page.mouse.move(0, 0);
    await page.waitForSelector('#context-rail-tip', { state: 'hidden' });
  });

  it('shows the quote panel following the polls, the news and the data window', async () => {
    await page.click('.context-rail [data-context-tab="details"]');
    expect(await page.textContent('#context-title')).toBe('详情');
    expect(await page.textContent('#context-subtitle')).toBe('报价与当前标的资讯');
    await page.waitForFunction(() => document.getElementById('q-code')?.textContent === '600519');
    await page.waitForFunction(() => document.getElementById('q-price')?.textContent !== '--');
    const first = await page.textContent('#q-price');
    expect(await page.textContent('#q-name')).toBe('贵州茅台');
    await page.waitForFunction(
      (before) => document.getElementById('q-price')?.textContent !== before,
      first,
      { timeout: 30_000 },
    );
    await page.waitForSelector('#wl-news-list .news-item a.news-title[target="_blank"]');
    // Outside the desktop host the news come from Tencent.
    expect(await page.textContent('#wl-news-source')).toBe('腾讯');
    await page.screenshot({ path: resolve(ARTIFACTS, 'research-details.png') });

    await page.click('.context-rail [data-context-tab="data"]');
    await page.waitForFunction(() =>
      (document.getElementById('data-window-symbol')?.textContent ?? '').startsWith(
        '600519 贵州茅台',
      ),
    );
    expect(await page.textContent('#dw-close')).not.toBe('--');
    expect(await page.textContent('#dw-source')).not.toMatch(/^数据源/);
  });

  it('fills the ticker strip with two copies of the thirteen instruments', async () => {
    await page.waitForFunction(
      () =>
        document.querySelectorAll('#market-ticker-track .market-tick').length === 26 &&
        [...document.querySelectorAll('.market-tick-price')].some((n) => n.textContent !== '--'),
      undefined,
      { timeout: 20_000 },
    );
    const hidden = await page.$$eval('.market-ticker-sequence', (seqs) =>
      seqs.map((s) => s.getAttribute('aria-hidden')),
    );
    expect(hidden).toEqual([null, 'true']);
    // One step of the scroll per two pixels of a sequence, whatever the prices' widths.
    await page.waitForFunction(() => {
      const track = document.getElementById('market-ticker-track') as HTMLElement;
      const steps = /^steps\((\d+)/.exec(getComputedStyle(track).animationTimingFunction);
      return steps && Math.abs(Number(steps[1]) - track.offsetWidth / 4) <= 1;
    });
    expect(await page.getAttribute('.market-tick[data-market-key="gold"]', 'title')).toMatch(
      /^COMEX黄金 · (盘中|休市)$/,
    );
    // A hidden window stops the scroll; shown again, it goes on.
    const playStateWhen = (state: DocumentVisibilityState) =>
      page.evaluate((visibility) => {
        Object.defineProperty(document, 'visibilityState', {
          configurable: true,
          get: () => visibility,
        });
        document.dispatchEvent(new Event('visibilitychange'));
        const track = document.getElementById('market-ticker-track') as HTMLElement;
        return getComputedStyle(track).animationPlayState;
      }, state);
    expect(await playStateWhen('hidden')).toBe('paused');
    expect(await playStateWhen('visible')).toBe('running');
    await page
      .locator('#market-ticker')
      .screenshot({ path: resolve(ARTIFACTS, 'research-ticker.png') });
  });

  it('finds securities in the local directory while the suggestion service is faulted', async () => {
    // The directory walks the security list a few seconds after start and stores it.
    await page.waitForFunction(
      () => (localStorage.getItem('korvane.securityDirectory.v1') ?? '').includes('浦发银行'),
      undefined,
      { timeout: 30_000 },
    );
    await page.click('.context-rail [data-context-tab="watchlist"]');
    const faults = [
      { kind: 'jsonp', text: 'pfyh' },
      {
        kind: 'status',
        status: 200,
        body: '{"QuotationCodeTable":{"Data":[],"Status":0,"Message":"成功"}}',
        text: '浦发',
      },
      { kind: 'status', status: 503, body: 'Service Unavailable', text: '60000' },
    ];
    for (const { text, ...rule } of faults) {
      await sim.control.clear();
      await sim.control.fault({ ...rule, route: 'eastmoney.search' } as never);
      await searchFor(text, '浦发银行');
      // The service was asked and failed; the directory's answer stays.
      await page.waitForSelector('#wl-suggest[aria-busy="false"]');
      expect(
        await page.locator('#wl-suggest .wl-suggestion', { hasText: '浦发银行' }).count(),
      ).toBe(1);
      const counters = await sim.control.counters();
      expect(counters.routes['eastmoney.search'] ?? 0, rule.kind).toBeGreaterThan(0);
    }
    await sim.control.clear();

    // Opened from the directory's answer; its news services answer HTML error pages.
    await sim.control.fault({ kind: 'html', route: 'tencent.news' });
    await (await searchFor('pfyh', '浦发银行')).click();
    await page.click('.context-rail [data-context-tab="details"]');
    await page.waitForFunction(() => document.getElementById('q-code')?.textContent === '600000');
    await page.waitForFunction(
      () => document.getElementById('wl-news-list')?.textContent === '该标的暂无资讯',
    );
    expect(await page.textContent('#wl-news-source')).toBe('最新');
    await sim.control.clear();
    expect(pageErrors).toEqual([]);
  });
});
