// The details tab's 五档 book and 逐笔 trades in Chromium on the market simulator: filled for a
// stock and refreshed with the polls while the tab shows, no requests for them once another
// tab shows, and the empty state of an index.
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

const texts = (selector: string) =>
  page.$$eval(selector, (nodes) => nodes.map((node) => node.textContent ?? ''));

async function showInActiveCell(search: string, name: string, code: string) {
  await page.click('.context-rail [data-context-tab="watchlist"]');
  await page.fill('#wl-input', search);
  const suggestion = page.locator('#wl-suggest .wl-suggestion', { hasText: name }).first();
  await suggestion.waitFor({ timeout: 10_000 });
  await suggestion.click();
  await page.waitForFunction(
    (wanted) => document.querySelector('#grid .cell.active .hud-code')?.textContent === wanted,
    code,
    { timeout: 15_000 },
  );
}

const route = async (name: string) => (await sim.control.counters()).routes[name] ?? 0;

describe('book and trades in the details tab', () => {
  it('shows the five levels each side and the latest twenty trades, refreshed each poll', async () => {
    await page.goto(base);
    await page.waitForSelector('#wl-list .wl-row');
    await showInActiveCell('gzmt', '贵州茅台', '600519');
    await page.click('.context-rail [data-context-tab="details"]');
    await page.waitForFunction(
      () => document.querySelectorAll('#q-trades-list .q-trade').length === 20,
      undefined,
      { timeout: 20_000 },
    );
    expect(await texts('#q-book .q-book-label')).toEqual([
      '卖五',
      '卖四',
      '卖三',
      '卖二',
      '卖一',
      '买一',
      '买二',
      '买三',
      '买四',
      '买五',
    ]);
    const prices = (await texts('#q-book .q-book-price')).map(Number);
    expect(prices.every(Number.isFinite)).toBe(true);
    // Asks above bids, each side ordered away from the last price.
    expect([...prices].sort((a, b) => b - a)).toEqual(prices);
    expect(await page.isHidden('#q-book-empty')).toBe(true);
    expect(await page.textContent('#q-outer')).toMatch(/手$/);
    expect(await page.textContent('#q-ratio')).toMatch(/%$/);
    const priceClasses = await page.$$eval('#q-book .q-book-price', (nodes) =>
      nodes.map((n) => ['up', 'down', 'flat'].filter((c) => n.classList.contains(c)).length),
    );
    expect(priceClasses.every((n) => n === 1)).toBe(true);
    const sides = await texts('#q-trades-list .q-trade-side');
    expect(sides.every((side) => ['B', 'S', ''].includes(side))).toBe(true);
    const buyClass = await page.$$eval('#q-trades-list .q-trade-side', (nodes) =>
      nodes.filter((n) => n.textContent === 'B').every((n) => n.classList.contains('up')),
    );
    expect(buyClass).toBe(true);
    await page.screenshot({ path: resolve(ARTIFACTS, 'details-book-trades.png') });

    // Each poll asks for the book (a quote answer) and the trades once more.
    const before = await route('eastmoney.details');
    await expect
      .poll(() => route('eastmoney.details'), { timeout: 20_000, interval: 250 })
      .toBeGreaterThan(before);
  });

  it('asks for neither once another tab shows', async () => {
    await page.click('.context-rail [data-context-tab="watchlist"]');
    // A poll may be on its way when the tab changes: count from the next quote answer on.
    const startQuotes = await route('eastmoney.quote');
    await expect
      .poll(() => route('eastmoney.quote'), { timeout: 20_000, interval: 250 })
      .toBeGreaterThan(startQuotes);
    const details = await route('eastmoney.details');
    // Three or more polls: the active quote and the watchlist's eight each time.
    const quotes = await route('eastmoney.quote');
    await expect
      .poll(() => route('eastmoney.quote'), { timeout: 60_000, interval: 250 })
      .toBeGreaterThan(quotes + 27);
    expect(await route('eastmoney.details')).toBe(details);
  });

  it('an index has no book and no trades: "--" and "暂无数据"', async () => {
    await showInActiveCell('000001', '上证指数', '000001');
    await page.click('.context-rail [data-context-tab="details"]');
    await page.waitForSelector('#q-book-empty:not([hidden])', { timeout: 20_000 });
    expect(new Set(await texts('#q-book .q-book-price'))).toEqual(new Set(['--']));
    expect(await texts('#q-trades-list li')).toEqual(['暂无数据']);
    expect(pageErrors).toEqual([]);
  });
});
