// The compare tab in the whole terminal on the simulator: search, add, refuse at the limit,
// keep the list across a reload, remove.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import {
  startTerminal,
  waitForActivePrice,
  type TerminalSession,
} from '../../../tools/testkit/terminal';

let terminal: TerminalSession;

beforeAll(async () => {
  terminal = await startTerminal();
});

afterAll(async () => {
  await terminal?.close();
});

async function addByCode(code: string) {
  const { page } = terminal;
  await page.fill('#compare-search-input', code);
  await page.waitForSelector(`.compare-result-row:has(b:text-is("${code}"))`);
  await page.press('#compare-search-input', 'Enter');
}

const chips = () =>
  terminal.page.$$eval('#grid > .cell.active .chart-compare-chip', (nodes) =>
    nodes.map((node) => node.textContent ?? ''),
  );

describe('comparison picker', () => {
  it('adds two comparisons to the active cell, keeps them after a reload and refuses past three', async () => {
    const { page, base } = terminal;
    await page.goto(base);
    await waitForActivePrice(page);
    await page.click('.context-rail [data-context-tab="compare"]');
    expect(await page.textContent('#compare-scope')).toBe('000001 上证指数');
    expect(await page.textContent('#compare-count')).toBe('0/3');

    await addByCode('600519');
    await page.waitForSelector('.compare-selected-row:has-text("600519")');
    await addByCode('000858');
    await page.waitForSelector('.compare-selected-row:has-text("000858")');
    expect(await page.textContent('#compare-count')).toBe('2/3');
    await page.waitForFunction(
      () => document.querySelectorAll('#grid > .cell.active .chart-compare-chip').length === 2,
      undefined,
      {
        timeout: 30_000,
      },
    );
    expect((await chips()).join(' ')).toMatch(/贵州茅台|600519/);

    await page.reload();
    await waitForActivePrice(page);
    await page.click('.context-rail [data-context-tab="compare"]');
    expect(
      await page.$$eval('.compare-selected-row b', (nodes) =>
        nodes.map((node) => node.textContent),
      ),
    ).toEqual(['600519', '000858']);

    await addByCode('600036');
    await page.waitForSelector('.compare-selected-row:has-text("600036")');
    // At three the results stay but adding does nothing.
    await page.fill('#compare-search-input', '601318');
    await page.waitForSelector('.compare-result-row:has(b:text-is("601318"))');
    await page.press('#compare-search-input', 'Enter');
    await page.fill('#compare-search-input', 'zzzzzz');
    await page.waitForSelector('#compare-empty:not([hidden])');
    expect(await page.textContent('#compare-empty')).toBe('已达到 3 个对比标的上限');
    expect(await page.locator('.compare-selected-row').count()).toBe(3);

    await page.click('.compare-selected-row button[aria-label="移除 600519"]');
    await page.waitForFunction(
      () => document.querySelectorAll('.compare-selected-row').length === 2,
    );
    const stored = await page.evaluate(() => localStorage.getItem('korvane.comparisons.v1') ?? '');
    expect(stored).toContain('000858');
    expect(stored).not.toContain('600519');
    expect(terminal.pageErrors).toEqual([]);
  });
});
