// The keyboard paths of the terminal on the simulator: the command palette (layouts, periods,
// maximise, settings), the drawing keys beside a focused field, and the Escape chain.
import { resolve } from 'node:path';
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import {
  ARTIFACTS,
  startTerminal,
  waitForActivePrice,
  type TerminalSession,
} from '../../../tools/testkit/terminal';

const DRAWINGS = 'korvane.drawings.v1';

let terminal: TerminalSession;
let page: Page;

beforeAll(async () => {
  terminal = await startTerminal({ viewport: { width: 1400, height: 860 } });
  page = terminal.page;
  await page.goto(terminal.base);
  await waitForActivePrice(page);
  await page.waitForSelector('#splash-screen', { state: 'hidden', timeout: 8000 });
});

afterAll(async () => {
  await terminal?.close();
});

const focusedId = () => page.evaluate(() => document.activeElement?.id ?? '');
const drawingCount = () =>
  page.evaluate((key) => {
    const store = JSON.parse(localStorage.getItem(key) ?? '{}') as Record<
      string,
      { list: unknown[] }
    >;
    return Object.values(store).reduce((sum, entry) => sum + entry.list.length, 0);
  }, DRAWINGS);

async function waitForDrawings(count: number) {
  await page.waitForFunction(
    ([key, n]) => {
      const store = JSON.parse(localStorage.getItem(key as string) ?? '{}') as Record<
        string,
        { list: unknown[] }
      >;
      return Object.values(store).reduce((sum, entry) => sum + entry.list.length, 0) === n;
    },
    [DRAWINGS, count],
  );
}

/** Opens the palette with Ctrl+K, types the query and runs the first command with Enter. */
async function runCommand(query: string) {
  await page.keyboard.press('Control+k');
  await page.waitForSelector('#command-palette:not([hidden])');
  await page.waitForFunction(() => document.activeElement?.id === 'command-input');
  await page.keyboard.type(query);
  await page.keyboard.press('Enter');
  await page.waitForSelector('#command-palette', { state: 'hidden' });
}

describe('keyboard paths', () => {
  it('keeps Backspace and Ctrl+K working in the watchlist field without deleting a drawing', async () => {
    const chart = await page.locator('#grid > .cell.active .cell-chart').boundingBox();
    if (!chart) throw new Error('no chart area');
    await page.click('#drawing-rail [data-draw-key="horizontal"]');
    await page.mouse.move(chart.x + chart.width * 0.4, chart.y + chart.height * 0.3, { steps: 3 });
    await page.mouse.click(chart.x + chart.width * 0.4, chart.y + chart.height * 0.3);
    await waitForDrawings(1);
    await page.waitForSelector('#drawing-inspector:not([hidden])');

    await page.click('[data-context-tab="watchlist"]');
    await page.click('#wl-input');
    await page.keyboard.type('600');
    await page.keyboard.press('Backspace');
    expect(await page.inputValue('#wl-input')).toBe('60');
    await page.keyboard.press('Delete');
    expect(await drawingCount()).toBe(1);

    await page.keyboard.press('Control+k');
    await page.waitForFunction(() => document.activeElement?.id === 'command-input');
    expect(await page.locator('.command-item').count()).toBe(12);
    await page.screenshot({ path: resolve(ARTIFACTS, 'command-palette.png') });
    await page.keyboard.press('Escape');
    await page.waitForSelector('#command-palette', { state: 'hidden' });
    expect(await focusedId()).toBe('wl-input');
    expect(await page.isVisible('#drawing-inspector')).toBe(true);
    await page.fill('#wl-input', '');

    // Away from any field, Backspace takes the selected drawing.
    await page.evaluate(() => (document.activeElement as HTMLElement | null)?.blur());
    await page.keyboard.press('Backspace');
    await waitForDrawings(0);
    expect(await page.textContent('#toast')).toBe('已删除选中对象，可用 ⌘Z 撤销');
    await page.keyboard.press('Control+z');
    await waitForDrawings(1);
    expect(await page.textContent('#toast')).toBe('已撤销画线操作');
  });

  it('switches to 8 cells and sets the active cell’s period from the palette', async () => {
    await runCommand('8 窗口');
    await page.waitForFunction(
      () =>
        document.getElementById('grid')?.dataset.layout === '8' &&
        document.querySelectorAll('#grid > .cell').length === 8,
    );
    await runCommand('周线');
    await page.waitForFunction(
      () => document.querySelector('#grid > .cell.active .chart-period')?.textContent === '周线',
    );
    expect(await page.textContent('#period-group .active')).toBe('周线');
    expect(
      await page.$$eval('#grid > .cell:not(.active) .chart-period', (nodes) =>
        nodes.map((node) => node.textContent),
      ),
    ).not.toContain('周线');
  });

  it('closes the settings panel with the first Escape and restores the cell with the second', async () => {
    await runCommand('全屏当前窗口');
    await page.waitForSelector('#grid.maximized');
    await runCommand('打开设置');
    await page.waitForFunction(() => !document.getElementById('settings-panel')?.hidden);

    await page.keyboard.press('Escape');
    await page.waitForFunction(() => document.getElementById('settings-panel')?.hidden);
    expect(await page.getAttribute('#grid', 'class')).toContain('maximized');
    await page.keyboard.press('Escape');
    await page.waitForSelector('#grid:not(.maximized)');
    expect(terminal.pageErrors).toEqual([]);
  });
});
