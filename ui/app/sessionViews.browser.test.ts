// The 分时 and 五日 views in the whole terminal on the simulator: switching the active cell,
// the legend under the crosshair, a live minute, the CSV of the minute points, a reload and a
// workspace template keeping the period; 分时 on the Tencent source and through our gateway.
import { readFileSync, writeFileSync } from 'node:fs';
import { resolve } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import {
  ARTIFACTS,
  startTerminal,
  waitForActivePrice,
  type TerminalSession,
} from '../../tools/testkit/terminal';

let terminal: TerminalSession;
const ACTIVE = '#grid > .cell.active';

beforeAll(async () => {
  terminal = await startTerminal({ viewport: { width: 1400, height: 860 } });
  await terminal.page.goto(terminal.base);
  await waitForActivePrice(terminal.page);
});

afterAll(async () => {
  await terminal?.close();
});

/** The active cell's legend as [label, value] pairs. */
const legend = (page = terminal.page) =>
  page.$$eval(`${ACTIVE} .hud-legend-item`, (items) =>
    items.map((item) => [
      item.querySelector('.hud-legend-label')?.textContent ?? '',
      item.querySelector('b')?.textContent ?? '',
    ]),
  );

const legendValue = async (label: string, page = terminal.page) =>
  Number((await legend(page)).find(([name]) => name === label)?.[1]?.replace(/[+%手万]/g, ''));

async function choosePeriod(key: string, label: string, page = terminal.page) {
  await page.click(`#period-group [data-period="${key}"]`);
  await page.waitForFunction(
    ([selector, text]) =>
      document.querySelector(`${selector} .chart-period`)?.textContent === text &&
      document.querySelectorAll(`${selector} .hud-legend-item`).length === 5,
    [ACTIVE, label],
    { timeout: 30_000 },
  );
}

/** Whether the active cell shows its range bar and its navigation hint. */
const kLineControls = (page = terminal.page) =>
  page.$eval(ACTIVE, (cell) =>
    ['.chart-rangebar', '.chart-edge-hint'].map((selector) => {
      const control = cell.querySelector(selector);
      return !!control && getComputedStyle(control).display !== 'none';
    }),
  );

async function exportCsv() {
  const { page } = terminal;
  await page.click('#export-btn');
  const [download] = await Promise.all([
    page.waitForEvent('download'),
    page.click('#export-menu [data-export-action="csv"]'),
  ]);
  const lines = readFileSync(await download.path())
    .toString('utf8')
    .split('\n')
    .slice(0, -1);
  return { header: lines[0], rows: lines.slice(1).map((line) => line.split(',')) };
}

/** The simulator's own 分时 answer for the default security. */
async function trendsAnswer(): Promise<{ data: { trends: string[] } }> {
  const response = await terminal.sim.fetch(
    'https://push2his.eastmoney.com/api/qt/stock/trends2/get?secid=1.000001&ndays=1&iscr=0&iscca=0' +
      '&fields1=f1,f2,f3,f4,f5,f6,f7,f8,f9,f10,f11,f12,f13,f17&fields2=f51,f52,f53,f54,f55,f56,f57,f58',
  );
  return (await response.json()) as { data: { trends: string[] } };
}

describe('分时 and 五日 cells', () => {
  it('shows 分时 with its legend, reads a minute under the crosshair and exports the minutes', async () => {
    const { page } = terminal;
    await choosePeriod('intraday', '分时');
    expect(await page.textContent('#period-group .active')).toBe('分时');
    expect(await kLineControls()).toEqual([false, false]);
    expect((await legend()).map(([label]) => label)).toEqual([
      '价格',
      '均价',
      '涨跌',
      '涨幅',
      '成交量',
    ]);
    // Two minutes under the crosshair (the simulator's session is half an hour to an hour old, so
    // the line fills at least the first eighth of the axis): each change is against one close.
    const box = (await page.locator(`${ACTIVE} .cell-chart`).boundingBox())!;
    const bases: number[] = [];
    for (const x of [0.085, 0.11]) {
      const before = JSON.stringify(await legend());
      await page.mouse.move(box.x + box.width * x, box.y + box.height * 0.3);
      await page.waitForFunction(
        ([selector, text]) =>
          JSON.stringify(
            [...document.querySelectorAll(`${selector} .hud-legend-item`)].map((item) => [
              item.querySelector('.hud-legend-label')?.textContent ?? '',
              item.querySelector('b')?.textContent ?? '',
            ]),
          ) !== text,
        [ACTIVE, before],
      );
      const price = await legendValue('价格');
      const change = await legendValue('涨跌');
      const pct = await legendValue('涨幅');
      bases.push(price - change);
      expect(pct).toBeCloseTo((change / (price - change)) * 100, 1);
    }
    expect(bases[0]).toBeCloseTo(bases[1]!, 2);
    writeFileSync(resolve(ARTIFACTS, 'session-intraday.png'), await page.screenshot());
    await page.mouse.move(box.x + box.width + 40, box.y - 40);

    const { header, rows } = await exportCsv();
    expect(header).toBe('symbol,name,period,time,timestamp,price,average,volume,amount');
    expect(rows.length).toBeGreaterThan(1);
    expect(rows.length).toBeLessThanOrEqual(241);
    const times = rows.map((row) => Number(row[4]));
    expect(times.every((t, k) => k === 0 || t - times[k - 1]! >= 60_000)).toBe(true);
    await page.waitForFunction(
      (n) => document.body.textContent?.includes(`已导出 ${n} 个分时数据点`),
      rows.length,
    );
  });

  it('draws a live minute as it arrives', async () => {
    const { page, sim } = terminal;
    const answer = await trendsAnswer();
    const last = answer.data.trends.at(-1)!.split(',');
    const stamp = new Date(`${last[0]!.replace(' ', 'T')}:00`);
    stamp.setMinutes(stamp.getMinutes() + 2);
    const two = (n: number) => String(n).padStart(2, '0');
    const minute = `${last[0]!.slice(0, 10)} ${two(stamp.getHours())}:${two(stamp.getMinutes())}`;
    const price = (Number(last[2]) * 1.01).toFixed(2);
    answer.data.trends.push(
      [minute, price, price, price, price, '5000', '1000000', last[7]].join(),
    );
    await sim.control.fault({
      kind: 'status',
      status: 200,
      route: 'eastmoney.trends',
      body: JSON.stringify(answer),
    });
    // The canned answer would stand in for every later 分时 and 五日 request.
    try {
      await page.waitForFunction(
        ([selector, text]) =>
          document.querySelector(`${selector} .hud-legend-item b`)?.textContent === text,
        [ACTIVE, price],
        { timeout: 20_000 },
      );
      expect(await page.textContent(`${ACTIVE} .hud-price`)).toBe(price);
    } finally {
      await sim.control.clear();
    }
  });

  it('shows 五日 as five sessions, keeps it over a reload and notes volume-only indicators', async () => {
    const { page } = terminal;
    const fiveDays = page.waitForResponse((response) => response.url().includes('ndays=5'));
    await choosePeriod('fiveday', '五日');
    await fiveDays;
    await page.evaluate(() => new Promise((done) => requestAnimationFrame(done)));
    const { rows } = await exportCsv();
    const dates = new Set(rows.map((row) => row[3]!.slice(0, 10)));
    expect(dates.size).toBe(5);
    expect(rows.every((row) => row[2] === 'fiveday')).toBe(true);

    await page.reload();
    await waitForActivePrice(page);
    expect(await page.textContent(`${ACTIVE} .chart-period`)).toBe('五日');
    await page.click('#indicator-btn');
    expect(await page.textContent('#indicator-session-notice')).toBe(
      '分时与五日图只显示成交量，其他指标在 K 线周期中显示',
    );
    await page.keyboard.press('Escape');
  });

  it('restores a 分时 cell from a workspace template', async () => {
    const { page } = terminal;
    await choosePeriod('intraday', '分时');
    if ((await page.getAttribute('#watchlist-panel', 'data-context-tab')) !== 'layout')
      await page.click('#layout-toggle');
    await page.fill('#workspace-template-name', '分时模板');
    await page.click('#workspace-template-save');
    await page.click('#period-group [data-period="day"]');
    await page.waitForFunction(
      (selector) => document.querySelector(`${selector} .chart-period`)?.textContent === '日线',
      ACTIVE,
    );
    expect(await kLineControls()).toEqual([true, true]);
    await page.click('#workspace-template-apply');
    await page.waitForFunction(
      (selector) => document.querySelector(`${selector} .chart-period`)?.textContent === '分时',
      ACTIVE,
    );
    expect(await page.textContent('#period-group .active')).toBe('分时');
    expect(terminal.pageErrors).toEqual([]);
  });
});

/** Locks the terminal to the Tencent source in the advanced settings. */
async function lockTencent({ page }: TerminalSession) {
  if (!(await page.isVisible('#settings-panel'))) await page.click('#settings-btn');
  if (!(await page.isVisible('#set-source'))) await page.click('#diagnostics-open');
  await page.click('#set-source [data-value="tencent"]');
  if (await page.isVisible('#diagnostics-panel')) await page.click('#diagnostics-close');
  else await page.click('#settings-close');
}

/** A cold gateway may miss the page's first probe: warm it and load the page again. */
async function useWarmGateway({ page, gateway }: TerminalSession) {
  await fetch(`${gateway!.url}/v2/intraday?secid=1.000001&days=1`);
  await page.reload();
  await waitForActivePrice(page);
}

const SOURCES = [
  {
    name: 'locked to Tencent',
    gateway: false,
    prepare: lockTencent,
    answers: (url: string) => url.includes('/minute/query'),
  },
  {
    name: 'through our gateway',
    gateway: true,
    prepare: useWarmGateway,
    answers: (url: string) => url.includes('/v2/intraday'),
  },
];

describe.each(SOURCES)('分时 $name', ({ gateway, prepare, answers }) => {
  let own: TerminalSession;

  beforeAll(async () => {
    own = await startTerminal({ viewport: { width: 1400, height: 860 }, gateway });
    await own.page.goto(own.base);
    await waitForActivePrice(own.page);
  });

  afterAll(async () => {
    await own?.close();
  });

  it('draws the minutes of the session', async () => {
    const { page } = own;
    await prepare(own);
    const answered = page.waitForResponse((response) => answers(response.url()) && response.ok());
    await choosePeriod('intraday', '分时', page);
    await answered;
    // The legend reads the newest minute the chart holds.
    expect(await legendValue('价格', page)).toBeGreaterThan(0);
    expect(await legendValue('成交量', page)).toBeGreaterThanOrEqual(0);
    expect(own.pageErrors).toEqual([]);
  });
});
