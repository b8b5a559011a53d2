// The symbol search dialog in the whole terminal on the simulator: typing a code at the page
// opens it with the first key, Enter shows the security, and it heads the recent list after
// a reload.
import { resolve } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import {
  ARTIFACTS,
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

const activeCode = () =>
  terminal.page.textContent('#grid > .cell.active .hud-code').then((text) => text ?? '');

describe('symbol search dialog', () => {
  it('opens on a typed code, switches the active cell and remembers it', async () => {
    const { page, base } = terminal;
    await page.goto(base);
    await waitForActivePrice(page);
    expect(await activeCode()).not.toBe('600519');
    await page.evaluate(() => (document.activeElement as HTMLElement | null)?.blur());

    await page.keyboard.press('6');
    await page.waitForSelector('#symbol-search-dialog:not([hidden])');
    expect(await page.inputValue('#symbol-search-input')).toBe('6');
    expect(await page.evaluate(() => document.activeElement?.id)).toBe('symbol-search-input');
    await page.keyboard.type('00519');
    await page.waitForSelector('.symbol-result-row .symbol-result-code:text-is("600519")');
    await page.screenshot({ path: resolve(ARTIFACTS, 'symbol-search-typed.png') });
    await page.keyboard.press('Enter');
    await page.waitForSelector('#symbol-search-dialog', { state: 'hidden' });
    await page.waitForFunction(
      () => document.querySelector('#grid > .cell.active .hud-code')?.textContent === '600519',
      undefined,
      { timeout: 15_000 },
    );
    expect(await page.isHidden('#symbol-search-mask')).toBe(true);

    await page.reload();
    await waitForActivePrice(page);
    await page.click('#symbol-input');
    await page.waitForSelector('#symbol-search-dialog:not([hidden])');
    expect(await page.inputValue('#symbol-search-input')).toBe('');
    await page.waitForSelector('.symbol-result-row');
    const first = page.locator('.symbol-result-row').first();
    expect(await first.locator('.symbol-result-code').textContent()).toBe('600519');
    expect(await first.getAttribute('class')).toContain('active');
    expect(await page.textContent('#symbol-search-empty')).toBe('');
    await page.screenshot({ path: resolve(ARTIFACTS, 'symbol-search-recent.png') });

    await page.keyboard.press('Escape');
    await page.waitForSelector('#symbol-search-dialog', { state: 'hidden' });
    expect(await page.inputValue('#symbol-input')).toBe('');
    expect(terminal.pageErrors).toEqual([]);
  });
});
