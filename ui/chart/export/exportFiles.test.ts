import { describe, expect, it } from 'vitest';
import {
  barsToCsv,
  exportFileName,
  minutesToCsv,
  snapshotCaption,
  snapshotSize,
} from './exportFiles';

describe('file names', () => {
  it.each([
    ['600000', '5m', 'TAVRO_600000_5m_20240102.png'],
    ['', 'day', 'TAVRO_symbol_day_20240102.png'],
    ['  600000 ', '5 m/x', 'TAVRO_600000_5-m-x_20240102.png'],
    ['招商银行,A', '//', 'TAVRO_招商银行-A_period_20240102.png'],
    ['../etc/passwd', 'week', 'TAVRO_..-etc-passwd_week_20240102.png'],
  ])('%j at %j', (ticker, period, expected) => {
    expect(exportFileName({ ticker, period }, new Date(2024, 0, 2, 23, 59), 'png')).toBe(expected);
  });
});

describe('CSV', () => {
  const subject = { ticker: '600036', name: '招商银行', period: 'day' };

  it('writes a header, one line per bar with a finite timestamp and a final line feed', () => {
    const bars = Array.from({ length: 320 }, (_, i) => ({
      timestamp: Date.UTC(2024, 0, 2, 1, 35) + i * 60_000,
      open: 1,
      high: 2,
      low: 0.5,
      close: 1.5,
      volume: 10,
    }));
    const { text, rows } = barsToCsv(subject, [...bars, { timestamp: NaN, open: 1 }]);
    expect(rows).toBe(320);
    expect(text.split('\n')).toHaveLength(322);
    expect(text.endsWith('\n')).toBe(true);
    expect(text.split('\n')[0]).toBe(
      'symbol,name,period,time,timestamp,open,high,low,close,volume,turnover',
    );
    expect(text.split('\n')[1]).toBe(
      '600036,招商银行,day,2024-01-02T01:35:00.000Z,1704159300000,1,2,0.5,1.5,10,',
    );
  });

  it.each([
    ['招商银行,A', '"招商银行,A"'],
    ['say "hi"', '"say ""hi"""'],
    ['line\nbreak', '"line\nbreak"'],
    ['=HYPERLINK("x")', '"\'=HYPERLINK(""x"")"'],
    ['+1', "'+1"],
    ['-cmd', "'-cmd"],
    ['@SUM(A1)', "'@SUM(A1)"],
  ])('name %j is written as %s', (name, field) => {
    const { text } = barsToCsv({ ...subject, name }, [{ timestamp: 0, open: -1.25, close: null }]);
    expect(text.slice(text.indexOf('\n') + 1)).toBe(
      `600036,${field},day,1970-01-01T00:00:00.000Z,0,-1.25,,,,,\n`,
    );
  });
});

describe('minute CSV', () => {
  it('writes price, average, volume and amount of each minute point', () => {
    const minute = {
      timestamp: Date.UTC(2024, 0, 2, 1, 31),
      open: 10,
      high: 10.2,
      low: 10,
      close: 10.2,
      volume: 30,
      turnover: 30600,
      average: 10.15,
    };
    const { text, rows } = minutesToCsv(
      { ticker: '600036', name: '招商银行', period: 'intraday' },
      [
        minute,
        { timestamp: NaN, close: 1 },
        { timestamp: minute.timestamp + 60_000, close: 10.1, average: null },
      ],
    );
    expect(rows).toBe(2);
    expect(text).toBe(
      'symbol,name,period,time,timestamp,price,average,volume,amount\n' +
        '600036,招商银行,intraday,2024-01-02T01:31:00.000Z,1704159060000,10.2,10.15,30,30600\n' +
        '600036,招商银行,intraday,2024-01-02T01:32:00.000Z,1704159120000,10.1,,,\n',
    );
  });
});

describe('snapshot', () => {
  it.each([
    [3, 2],
    [0.5, 1],
    [undefined, 1],
    [1.5, 1.5],
  ])('device pixel ratio %s draws at %s', (dpr, ratio) => {
    expect(snapshotSize(800.4, 500.6, dpr)).toEqual({
      width: 800,
      height: 501,
      ratio,
      pixelWidth: Math.round(800 * ratio),
      pixelHeight: Math.round(543 * ratio),
    });
  });

  it('captions with the source, or the program name when the source is empty', () => {
    const at = new Date(2024, 0, 2, 9, 30, 5);
    const caption = snapshotCaption(
      { ticker: '600000', name: ' 浦发银行 ', period: '5m', periodLabel: '5分', source: '  ' },
      at,
    );
    expect(caption.title).toBe('600000 浦发银行');
    expect(caption.subtitle).toBe(`5分 · Tavro Korvane · ${at.toLocaleString('zh-CN')}`);
    expect(snapshotSize(0, 0, 1)).toMatchObject({ width: 1, height: 1 });
  });
});
