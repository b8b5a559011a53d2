// The indicator panel in the whole terminal on the simulator: a global addition reaches every
// cell without its own set, a per-cell set stays apart and survives a reload, bad parameter
// text is normalised in the field and in the chart, and no cell loads its bars again.
import { resolve } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import {
  ARTIFACTS,
  chooseLayout,
  startTerminal,
  waitForCellPrices,
  type TerminalSession,
} from '../../../tools/testkit/terminal';

let terminal: TerminalSession;

beforeAll(async () => {
  terminal = await startTerminal();
});

afterAll(async () => {
  await terminal?.close();
});

const cell = (slot: number) => `#grid > .cell[data-index="${slot}"]`;

/** The indicator legend of a cell, shown while the pointer rests in its chart's corner. */
async function legendLabels(slot: number): Promise<string[]> {
  const { page } = terminal;
  const box = await page.locator(`${cell(slot)} .cell-chart`).boundingBox();
  if (!box) throw new Error(`cell ${slot} has no chart`);
  await page.mouse.move(box.x + box.width - 4, box.y + box.height - 4);
  await page.mouse.move(box.x + 40, box.y + 40);
  const legend = page.locator(`${cell(slot)} .hud-legend:not([hidden])`);
  await legend.waitFor();
  return legend.locator('.hud-legend-label').allTextContents();
}

/** Waits until the cell's legend shows the label; returns all its labels. */
async function waitForLabel(slot: number, label: string): Promise<string[]> {
  await expect.poll(() => legendLabels(slot), { timeout: 10_000 }).toContain(label);
  return legendLabels(slot);
}

const klineLoads = async () =>
  (await terminal.sim.control.counters()).routes['eastmoney.kline'] ?? 0;

const ownSets = () =>
  terminal.page.evaluate(() =>
    Object.keys(JSON.parse(localStorage.getItem('korvane.cellIndicators.v1') ?? '{}') as object),
  );

async function openPanel(): Promise<void> {
  const { page } = terminal;
  await page.click('#indicator-btn');
  await page.waitForSelector('#indicator-panel:not([hidden])');
}

async function closePanel(): Promise<void> {
  await terminal.page.keyboard.press('Escape');
  await terminal.page.waitForSelector('#indicator-panel', { state: 'hidden' });
}

const periodField = (n: number) => `#indicator-editor .ind-param-input[data-index="${n}"]`;
const paramNote = (n: number) =>
  `#indicator-editor .ind-param:has(.ind-param-input[data-index="${n}"]) .ind-param-note`;

describe('indicator panel', () => {
  it('edits the global set and a per-cell set, normalising bad parameters', async () => {
    const { page, base } = terminal;
    await page.goto(base);
    // Without live polling every K-line request is a history load.
    await page.evaluate(() =>
      localStorage.setItem('korvane.settings.v1', JSON.stringify({ live: false })),
    );
    await page.reload();
    await chooseLayout(page, 4);
    await waitForCellPrices(page, 4);
    const loadsBefore = await klineLoads();

    // Added globally: every cell without its own set gets the RSI pane.
    await openPanel();
    expect(await page.evaluate(() => document.activeElement?.id)).toBe('indicator-search');
    await page.keyboard.type('rsi');
    await page.keyboard.press('Enter');
    await page.waitForSelector('#indicator-list .ind-row.is-added.is-selected[data-key="RSI"]');
    expect(await page.textContent('#indicator-editor h3')).toBe('RSI 相对强弱');
    await closePanel();
    for (const slot of [0, 1, 2, 3]) await waitForLabel(slot, 'RSI RSI1');

    // The window scope: the first change gives the active cell its own set.
    await openPanel();
    await page.selectOption('#indicator-scope', 'window');
    expect(await page.textContent('#indicator-scope-hint')).toBe(
      '只影响当前图表窗口，其他窗口继续使用全局默认',
    );
    expect(await page.isVisible('#indicator-use-global')).toBe(true);
    await page.click('#indicator-list .ind-row[data-key="MA"] .ind-main');
    await page.fill(periodField(0), '7');
    await page.waitForFunction(() =>
      localStorage.getItem('korvane.cellIndicators.v1')?.includes('"0"'),
    );
    expect(await ownSets()).toEqual(['0']);

    // Bad text: a negative period is clamped, 5000 is the upper bound, letters restore.
    await page.fill(periodField(1), '-3');
    await page.locator(periodField(1)).press('Enter');
    expect(await page.inputValue(periodField(1))).toBe('1');
    expect(await page.textContent(paramNote(1))).toBe('超出范围 1–1000，按 1 生效');
    await page.fill(periodField(3), '5000');
    await page.locator(periodField(3)).press('Tab');
    expect(await page.inputValue(periodField(3))).toBe('1000');
    await page.fill(periodField(2), '12abc');
    expect(await page.textContent(paramNote(2))).toBe('请输入数字');
    await page.locator(periodField(2)).press('Tab');
    expect(await page.inputValue(periodField(2))).toBe('20');
    expect(await page.textContent(paramNote(2))).toBe('不是数字，已恢复为 20');
    expect(await page.textContent('#indicator-list .ind-row[data-key="MA"] .ind-sub')).toBe(
      '7 · 1 · 20 · 1000',
    );
    expect(await page.locator('#indicator-editor .ind-color-text b').allTextContents()).toEqual([
      'MA7',
      'MA1',
      'MA20',
      'MA1000',
    ]);
    await page.screenshot({ path: resolve(ARTIFACTS, 'indicator-panel.png') });
    await closePanel();

    const own = await waitForLabel(0, 'MA7');
    expect(own).toContain('MA1');
    expect(own.some((label) => /NaN|undefined/.test(label))).toBe(false);
    expect(await legendLabels(1)).toContain('MA5');
    expect(await legendLabels(1)).not.toContain('MA7');
    // Indicators changed, the bars stayed: not one K-line request since the layout loaded.
    expect(await klineLoads()).toBe(loadsBefore);

    // The cell's own set survives a reload; "恢复全局" returns it to the global set.
    await page.reload();
    await waitForCellPrices(page, 4);
    expect(await ownSets()).toEqual(['0']);
    await waitForLabel(0, 'MA7');
    await openPanel();
    expect(await page.inputValue('#indicator-scope')).toBe('global');
    await page.selectOption('#indicator-scope', 'window');
    await page.click('#indicator-use-global');
    expect(await ownSets()).toEqual([]);
    await closePanel();
    await waitForLabel(0, 'MA5');
    expect(await legendLabels(0)).toContain('RSI RSI1');

    // "管理指标" in the settings panel closes it and opens this one.
    await page.click('#settings-btn');
    await page.click('#open-indicators');
    await page.waitForSelector('#indicator-panel:not([hidden])');
    expect(await page.isHidden('#settings-panel')).toBe(true);
    await closePanel();
    expect(terminal.pageErrors).toEqual([]);
  });
});
