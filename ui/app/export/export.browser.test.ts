// Exports of the active chart in Chromium on the simulator: the downloads are read back and
// compared with what the chart holds.
import { readFileSync, writeFileSync } from 'node:fs';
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
  terminal = await startTerminal({ viewport: { width: 1400, height: 860 } });
  await terminal.page.goto(terminal.base);
  await waitForActivePrice(terminal.page);
});

afterAll(async () => {
  await terminal?.close();
});

async function exportAs(kind: 'png' | 'csv') {
  const { page } = terminal;
  await page.click('#export-btn');
  const [download] = await Promise.all([
    page.waitForEvent('download'),
    page.click(`#export-menu [data-export-action="${kind}"]`),
  ]);
  const path = await download.path();
  return { name: download.suggestedFilename(), bytes: readFileSync(path) };
}

const today = () => {
  const now = new Date();
  return `${now.getFullYear()}${String(now.getMonth() + 1).padStart(2, '0')}${String(now.getDate()).padStart(2, '0')}`;
};

describe('export', () => {
  it('CSV holds exactly the chart bars, announced by count', async () => {
    const { page } = terminal;
    const { name, bytes } = await exportAs('csv');
    expect(name).toBe(`TAVRO_000001_5m_${today()}.csv`);
    const lines = bytes.toString('utf8').split('\n');
    expect(lines.at(-1)).toBe('');
    expect(lines[0]).toBe('symbol,name,period,time,timestamp,open,high,low,close,volume,turnover');
    const rows = lines.slice(1, -1).map((line) => line.split(','));
    expect(rows.length).toBeGreaterThan(100);
    for (const row of rows) {
      expect(row.slice(0, 3)).toEqual(['000001', '上证指数', '5m']);
      expect(new Date(Number(row[4])).toISOString()).toBe(row[3]);
      const [open, high, low, close] = row.slice(5, 9).map(Number) as [
        number,
        number,
        number,
        number,
      ];
      expect(high).toBeGreaterThanOrEqual(Math.max(open, close, low));
    }
    const timestamps = rows.map((row) => Number(row[4]));
    expect([...timestamps].sort((a, b) => a - b)).toEqual(timestamps);
    await page.waitForFunction(
      (n) => document.body.textContent?.includes(`已导出 ${n} 根 K 线`),
      rows.length,
    );
    expect(await page.isHidden('#export-menu')).toBe(true);
  });

  it('PNG is the chart area plus the caption band at the display ratio', async () => {
    const { page } = terminal;
    const area = await page.$eval('#grid > .cell.active .cell-chart', (el) => {
      const box = el.getBoundingClientRect();
      return { width: Math.round(box.width), height: Math.round(box.height) };
    });
    const { name, bytes } = await exportAs('png');
    expect(name).toBe(`TAVRO_000001_5m_${today()}.png`);
    expect(bytes.subarray(1, 4).toString('latin1')).toBe('PNG');
    writeFileSync(resolve(ARTIFACTS, 'export-snapshot.png'), bytes);
    // IHDR: width and height as big-endian integers at bytes 16 and 20.
    expect([bytes.readUInt32BE(16), bytes.readUInt32BE(20)]).toEqual([
      area.width,
      area.height + 42,
    ]);
    await page.waitForFunction(() => document.body.textContent?.includes('当前图表快照已导出'));
    expect(terminal.pageErrors).toEqual([]);
  });
});
