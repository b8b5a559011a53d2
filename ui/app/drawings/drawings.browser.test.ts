// Drawing on the terminal in Chromium against the market simulator: placing with the rail
// and the tool menu, moving a point, undo and redo, the text-note dialog, the objects
// panel, keyboard delete, drawings kept per security and period across a reload, and two
// cells kept apart. Leaves a screenshot of every template in test-artifacts/.
import { resolve } from 'node:path';
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { ARTIFACTS, startTerminal, type TerminalSession } from '../../../tools/testkit/terminal';
import { DRAWING_TOOLS } from '../../chart/drawings/tools';

const STORE = 'korvane.drawings.v1';
const XSS = '<img src=x onerror="window.__noteRan=1">';

let terminal: TerminalSession;
let page: Page;
let pageErrors: string[];

beforeAll(async () => {
  terminal = await startTerminal({ viewport: { width: 1400, height: 860 } });
  ({ page, pageErrors } = terminal);
  page.on('dialog', (dialog) => void dialog.accept());
  await page.goto(terminal.base);
  await waitForCells(1);
});

afterAll(async () => {
  await terminal?.close();
});

async function waitForCells(count: number) {
  await page.waitForFunction(
    (n) => {
      const cells = [...document.querySelectorAll('#grid > .cell')];
      return (
        cells.length === n &&
        cells.every((c) => c.querySelector('.hud-price')?.textContent !== '--')
      );
    },
    count,
    { timeout: 30_000 },
  );
  await page.waitForSelector('#splash-screen', { state: 'hidden', timeout: 8000 });
  // The stored drawings are put on the chart in the task after the one that drew the first
  // screen (and showed the price): a task queued now runs after it.
  await page.evaluate(() => new Promise((done) => setTimeout(done, 0)));
}

type Stored = Record<
  string,
  {
    at: number;
    list: {
      name: string;
      visible: boolean;
      points: { timestamp: number; value: number }[];
      extendData?: { text?: string };
    }[];
  }
>;
const stored = () =>
  page.evaluate((key) => JSON.parse(localStorage.getItem(key) ?? '{}') as Stored, STORE);
const keyOf = (slot: number) =>
  page.evaluate((s) => {
    const cell = document.querySelector(`#grid > .cell[data-index="${s}"]`);
    return cell?.querySelector('.hud-code')?.textContent ?? '';
  }, slot);

/** A point of the candle pane of a cell, as fractions of its chart area. */
async function at(slot: number, fx: number, fy: number) {
  const box = await page.locator(`#grid > .cell[data-index="${slot}"] .cell-chart`).boundingBox();
  if (!box) throw new Error('no chart area');
  return { x: box.x + box.width * fx, y: box.y + box.height * fy };
}

async function clickPoints(slot: number, points: [number, number][]) {
  // No pause between the clicks: quick clicks at different places are each a point.
  for (const [fx, fy] of points) {
    const { x, y } = await at(slot, fx, fy);
    await page.mouse.move(x, y, { steps: 3 });
    await page.mouse.click(x, y);
  }
}

async function chooseTool(label: string) {
  await page.click('#draw-toggle');
  await page.click(`#draw-menu .menu-item:has-text("${label}")`);
}

const objectLabels = () =>
  page.$$eval('#objects-panel .objects-row[data-drawing-id] .objects-label', (nodes) =>
    nodes.map((n) => n.textContent),
  );

async function waitForStored(predicate: (s: Stored) => boolean) {
  for (let i = 0; i < 50; i += 1) {
    if (predicate(await stored())) return stored();
    await page.waitForTimeout(100);
  }
  throw new Error(`store never matched: ${JSON.stringify(await stored())}`);
}

describe('drawings on the terminal', () => {
  // One tool after another without pauses: each tool's first click comes soon after the
  // last click of the one before.
  it('draws every template from the menu; Delete removes the selected one', async () => {
    const points: Record<number, [number, number][]> = {
      1: [[0.45, 0.2]],
      2: [
        [0.3, 0.28],
        [0.62, 0.12],
      ],
      3: [
        [0.3, 0.28],
        [0.55, 0.12],
        [0.45, 0.32],
      ],
    };
    for (const tool of DRAWING_TOOLS.filter((t) => t.template)) {
      await chooseTool(tool.label);
      await clickPoints(0, points[tool.points ?? 1] ?? []);
      if (tool.key === 'text') {
        await page.fill('#text-note-dialog input', `文字标注 · ${tool.label}`);
        await page.keyboard.press('Enter');
      }
      await page.mouse.move(10, 10);
      // Placed and selected (a drawing still being placed is listed too, unselected).
      await page.waitForFunction(
        () =>
          document.querySelectorAll('#objects-panel .objects-row[data-drawing-id]').length === 1 &&
          document.querySelector('#objects-panel .objects-row.is-selected[data-drawing-id]'),
      );
      await page
        .locator('#grid > .cell[data-index="0"]')
        .screenshot({ path: resolve(ARTIFACTS, `drawing-${tool.key}.png`) });
      await page.keyboard.press('Delete');
      await page.waitForSelector('#objects-empty', { state: 'visible' });
    }
    expect(await page.textContent('#toast')).toBe('已删除选中对象，可用 ⌘Z 撤销');
    await waitForStored((s) => Object.keys(s).length === 0);
  });

  it('draws a trend line and a Fibonacci with two clicks each, moves a point, undoes and redoes', async () => {
    await page.click('#drawing-rail [data-draw-key="trend"]');
    expect(await page.getAttribute('#drawing-rail [data-draw-key="trend"]', 'aria-pressed')).toBe(
      'true',
    );
    expect(await page.textContent('#toast')).toBe('点击两点，画一条无限延伸的趋势线');
    await clickPoints(0, [
      [0.3, 0.3],
      [0.6, 0.12],
    ]);
    await page.click('#drawing-rail [data-draw-key="fibonacci"]');
    await clickPoints(0, [
      [0.5, 0.32],
      [0.75, 0.1],
    ]);
    const key =
      Object.keys(await waitForStored((s) => Object.values(s)[0]?.list.length === 2))[0] ?? '';
    expect(key).toMatch(/^1\.\d{6}\|5m$/);
    expect(await objectLabels()).toEqual(['趋势线', '斐波那契回撤']);
    expect(await page.isVisible('#drawing-inspector')).toBe(true);
    const before = (await stored())[key]?.list[0]?.points[0];

    const from = await at(0, 0.3, 0.3);
    await page.mouse.move(from.x, from.y, { steps: 4 });
    await page.mouse.down();
    await page.mouse.move(from.x - 80, from.y + 40, { steps: 6 });
    await page.mouse.up();
    const moved = (
      await waitForStored((s) => s[key]?.list[0]?.points[0]?.timestamp !== before?.timestamp)
    )[key]?.list[0]?.points[0];
    expect(moved?.timestamp).toBeLessThan(before?.timestamp ?? 0);
    expect(moved?.value).toBeLessThan(before?.value ?? 0);

    await page.mouse.click(5, 400);
    await page.keyboard.press('Control+z');
    expect(await page.textContent('#toast')).toBe('已撤销画线操作');
    expect((await stored())[key]?.list[0]?.points[0]).toEqual(before);
    await page.keyboard.press('Control+Shift+z');
    expect((await stored())[key]?.list[0]?.points[0]).toEqual(moved);
    await page.click('#rail-undo');
    await page.click('#rail-undo');
    expect((await stored())[key]?.list.map((r) => r.name)).toEqual(['straightLine']);
    await page.click('#objects-redo');
    expect((await stored())[key]?.list).toHaveLength(2);
  });

  it('runs the text-note dialog: 40 characters, Escape cancels, Enter places, text stays text', async () => {
    await page.click('#drawing-rail [data-draw-key="text"]');
    await clickPoints(0, [[0.2, 0.15]]);
    await page.waitForSelector('#text-note-dialog');
    expect(await page.textContent('#text-note-dialog h3')).toBe('添加文字');
    await page.keyboard.type('涨'.repeat(45));
    expect(await page.inputValue('#text-note-dialog input')).toHaveLength(40);
    expect(await page.textContent('.text-note-count')).toBe('40/40');
    await page.keyboard.press('Escape');
    expect(await page.$('#text-note-dialog')).toBeNull();
    await page.waitForFunction(
      () => document.querySelectorAll('#objects-panel .objects-row[data-drawing-id]').length === 2,
    );

    await page.click('#drawing-rail [data-draw-key="text"]');
    await clickPoints(0, [[0.2, 0.15]]);
    await page.fill('#text-note-dialog input', XSS);
    await page.keyboard.press('Enter');
    await page.waitForFunction(
      () => document.querySelectorAll('#objects-panel .objects-row[data-drawing-id]').length === 3,
    );
    expect(await objectLabels()).toEqual(['趋势线', '斐波那契回撤', XSS]);
    expect(await page.$('#objects-panel img, #drawing-inspector img')).toBeNull();
    expect(await page.textContent('#drawing-inspector h3')).toBe(XSS);
    expect(await page.evaluate(() => (window as { __noteRan?: number }).__noteRan)).toBeUndefined();
    await waitForStored((s) => Object.values(s)[0]?.list[2]?.extendData?.text === XSS);
  });

  it('lists, hides and removes in the objects panel; a reload finds them on the same key only', async () => {
    const row = async (label: string) => {
      const ids = await page.$$eval('#objects-panel .objects-row[data-drawing-id]', (rows) =>
        rows.map((r) => [
          r.querySelector('.objects-label')?.textContent,
          (r as HTMLElement).dataset.drawingId,
        ]),
      );
      return `#objects-panel [data-drawing-id="${ids.find(([text]) => text === label)?.[1]}"]`;
    };
    await page.click(`${await row('趋势线')} [title="隐藏对象"]`);
    expect(
      await page.textContent('#objects-panel .objects-row[data-drawing-id] [title="显示对象"]'),
    ).toBe('○');
    await page.click(`${await row('斐波那契回撤')} [title="删除对象"]`);
    expect(await objectLabels()).toEqual(['趋势线', XSS]);
    const saved = await waitForStored((s) => Object.values(s)[0]?.list.length === 2);
    expect(Object.values(saved)[0]?.list.map((r) => r.visible)).toEqual([false, true]);

    await page.reload();
    await waitForCells(1);
    await page.click('#objects-btn');
    await page.waitForFunction(
      () => document.querySelectorAll('#objects-panel .objects-row[data-drawing-id]').length === 2,
    );
    expect(await objectLabels()).toEqual(['趋势线', XSS]);
    expect(await page.textContent('#objects-context')).toMatch(/ · 5m$/);

    await page.click('#period-group [data-period="day"]');
    await page.waitForFunction(
      () =>
        document.querySelector('#objects-empty') &&
        !(document.querySelector('#objects-empty') as HTMLElement).hidden,
      undefined,
      { timeout: 15_000 },
    );
    await page.click('#period-group [data-period="5m"]');
    await page.waitForFunction(
      () => document.querySelectorAll('#objects-panel .objects-row[data-drawing-id]').length === 2,
      undefined,
      { timeout: 15_000 },
    );
    expect(pageErrors).toEqual([]);
  });

  it('keeps the drawings of two cells apart', async () => {
    await page.click('#layout-toggle');
    await page.click('#layout-options [data-layout="2"]');
    await waitForCells(2);
    const [first, second] = [await keyOf(0), await keyOf(1)];
    expect(first).not.toBe(second);
    await page.click('#grid > .cell[data-index="1"] .cell-hud');
    await page.click('#drawing-rail [data-draw-key="rectangle"]');
    await clickPoints(1, [
      [0.3, 0.1],
      [0.6, 0.3],
    ]);
    const all = await waitForStored((s) => Object.keys(s).length === 2);
    const entries = Object.entries(all).map(([k, v]) => [
      k.split('|')[0]?.split('.')[1],
      v.list.map((r) => r.name),
    ]);
    expect(entries).toEqual(
      expect.arrayContaining([
        [first, ['straightLine', 'textNote']],
        [second, ['rectangleShape']],
      ]),
    );
    await page.screenshot({ path: resolve(ARTIFACTS, 'drawings-two-cells.png') });
    expect(pageErrors).toEqual([]);
  });
});
