import { describe, expect, it } from 'vitest';
import { onSessionAxis, slotTimestamp, type IntradayDay } from '../../data/intraday';
import type { IntradayFeedPayload, IntradaySubscriberOptions } from '../../data/intradayFeed';
import { createChartCell } from './controller';
import { sessionLegendEntries } from './sessionLegend';
import { timeOfDayOnSessions } from './sessionSync';
import {
  cellSettings,
  fakeCellDeps,
  fakeChart,
  fakeFeed,
  fakeTimers,
  fakeView,
  flush,
} from './testFakes';

const OPEN = 9 * 60 + 30;

/** A session whose minutes from 09:30 have these prices (volume 10 each). */
function day(date: string, previousClose: number, prices: number[]): IntradayDay {
  const rows = prices.map((price, k) => ({
    minuteOfDay: OPEN + k,
    price,
    average: price - 0.05,
    volume: 10,
    amount: price * 1000,
  }));
  return { date, previousClose, points: onSessionAxis(date, rows, previousClose) };
}

const payload = (days: IntradayDay[]): IntradayFeedPayload => ({
  secid: '1.600000',
  days,
  source: 'eastmoney',
  receivedAt: 0,
});

function setup(period: string, answer: (days: number) => IntradayDay[] | Error) {
  const clock = fakeTimers(Date.UTC(2026, 11, 15, 2, 0));
  const feed = fakeFeed();
  feed.answerWith(() => ({ bars: [] }));
  const chart = fakeChart();
  const view = fakeView();
  const fetches: string[] = [];
  const subscriptions: { options: IntradaySubscriberOptions; open: boolean }[] = [];
  const settings = cellSettings();
  const cell = createChartCell(
    { index: 1, el: {}, chartEl: {}, ticker: '600000', period, chartType: 'candles' },
    fakeCellDeps(
      { clock, feed, chart, view, settings },
      {
        intraday: {
          async fetchIntraday(secid, days, options) {
            fetches.push(`${secid} ${days} ${options.priority}`);
            const result = answer(days);
            if (result instanceof Error) throw result;
            return payload(result);
          },
          feed: {
            subscribeIntraday(options) {
              const entry = { options, open: true };
              subscriptions.push(entry);
              return {
                refresh: async () => undefined,
                update: () => {},
                close: () => void (entry.open = false),
              };
            },
          },
        },
      },
    ),
  );
  const push = (days: IntradayDay[]) =>
    subscriptions
      .filter((s) => s.open)
      .at(-1)
      ?.options.onData?.(payload(days));
  return { cell, chart, view, feed, fetches, subscriptions, push, clock };
}

async function settled<T>(t: T): Promise<T> {
  await flush();
  await flush();
  return t;
}

const TODAY = '20261215';
const YESTERDAY = '20261214';

describe('the 分时 view of a cell', () => {
  it('loads the minute line on the session axis with volume only, and follows the live minutes', async () => {
    const t = await settled(setup('intraday', () => [day(TODAY, 10, [10.1, 10.2, 10.15])]));
    expect(t.fetches).toEqual(['1.600000 1 high']);
    expect(t.feed.log).toEqual([]);
    expect(t.chart.calls).toContain(`session ${TODAY} 10`);
    expect(t.chart.data().map((bar) => bar.close)).toEqual([10.1, 10.2, 10.15]);
    expect(t.chart.indicators.map((i) => `${i.name} ${i.paneId}`)).toEqual([
      'VOL pane_indicator_0',
    ]);
    expect(t.view.shown.header?.periodLabel).toBe('分时');
    expect(t.subscriptions[0]?.options).toMatchObject({
      secid: '1.600000',
      days: 1,
      intervalMs: 3000,
      enabled: true,
      initialDelayMs: 290,
    });
    expect(t.view.shown.legend?.map((e) => `${e.label} ${e.value}`)).toEqual([
      '价格 10.15',
      '均价 10.10',
      '涨跌 +0.15',
      '涨幅 +1.50%',
      '成交量 10手',
    ]);
    // The minute under the crosshair, then the newest again once the crosshair is gone.
    const first = t.chart.data()[0]!;
    t.chart.actions.get('onCrosshairChange')?.({ timestamp: first.timestamp, kLineData: first });
    expect(t.view.shown.legend?.[0]?.value).toBe('10.10');
    t.chart.actions.get('onCrosshairChange')?.({});
    expect(t.view.shown.legend?.[0]?.value).toBe('10.15');

    // The last minute changes and a new one arrives: both reach the chart, nothing reloads.
    const loads = t.chart.loads();
    t.push([day(TODAY, 10, [10.1, 10.2, 10.25, 9.9])]);
    expect(t.chart.data().map((bar) => bar.close)).toEqual([10.1, 10.2, 10.25, 9.9]);
    expect(t.chart.loads()).toBe(loads);
    expect(t.view.shown.legend?.[3]?.value).toBe('-1.00%');

    // A new session loads the view again from the answer that announced it.
    t.push([day('20261216', 9.9, [9.95])]);
    await settled(null);
    expect(t.chart.calls).toContain('session 20261216 9.9');
    expect(t.chart.data().map((bar) => bar.close)).toEqual([9.95]);
    expect(t.fetches).toHaveLength(1);
  });

  it('switches to 五日 and back to K-lines', async () => {
    const t = await settled(
      setup('intraday', (days) =>
        days === 5
          ? [day(YESTERDAY, 9.8, [9.9, 10]), day(TODAY, 10, [10.1])]
          : [day(TODAY, 10, [10.1])],
      ),
    );
    t.cell.setPeriod('fiveday');
    await settled(null);
    expect(t.fetches).toEqual(['1.600000 1 high', '1.600000 5 high']);
    expect(t.chart.calls).toContain(`session ${YESTERDAY} ${TODAY} 9.8`);
    expect(t.chart.data()).toHaveLength(3);
    expect(t.subscriptions.filter((s) => s.open).map((s) => s.options.days)).toEqual([5]);

    t.cell.setPeriod('day');
    await settled(null);
    expect(t.chart.calls).toContain('candles');
    expect(t.feed.log).toEqual(['loadBars 1.600000', 'subscribeBars 1.600000']);
    expect(t.subscriptions.some((s) => s.open)).toBe(false);
    expect(t.chart.indicators.map((i) => i.name)).toEqual(['MA', 'VOL', 'MACD']);
  });

  it('shows a failed load in the error line and loads again on the first live answer', async () => {
    let fail = true;
    const t = await settled(
      setup('intraday', () => (fail ? new Error('分时接口异常') : [day(TODAY, 10, [10.1])])),
    );
    expect(t.view.shown.error).toBe('分时接口异常');
    fail = false;
    t.clock.advance(1800);
    await settled(null);
    expect(t.chart.data().map((bar) => bar.close)).toEqual([10.1]);
    expect(t.view.shown.error).toBe('');
  });

  it('follows another cell’s crosshair by time of day and ignores ranges', async () => {
    const t = await settled(setup('intraday', () => [day(TODAY, 10, [10.1, 10.2])]));
    const at = (date: string, h: number, m: number) =>
      new Date(+date.slice(0, 4), +date.slice(4, 6) - 1, +date.slice(6), h, m).getTime();
    t.cell.syncCrosshair(at('20261201', 10, 30));
    expect(t.chart.calls.at(-1)).toBe(`crosshair ${at(TODAY, 10, 30)}`);
    expect(t.cell.setRange('1D')).toBe(false);
    const before = t.chart.calls.length;
    t.cell.syncTime(at(TODAY, 10, 0));
    t.cell.syncVisibleRange(at(TODAY, 10, 0), at(TODAY, 11, 0));
    expect(t.chart.calls).toHaveLength(before);
  });
});

describe('timeOfDayOnSessions', () => {
  const local = (date: string, h: number, m: number) =>
    new Date(+date.slice(0, 4), +date.slice(4, 6) - 1, +date.slice(6), h, m).getTime();
  const dates = [YESTERDAY, TODAY];
  it.each([
    [
      'a minute of a shown session stays on it',
      local(YESTERDAY, 14, 5),
      slotTimestamp(YESTERDAY, 185),
    ],
    ['another day lands on the newest session', local('20261101', 9, 31), slotTimestamp(TODAY, 1)],
    ['the opening print', local('20261101', 9, 30), slotTimestamp(TODAY, 0)],
    ['13:00 is the lunch join, not a slot', local(TODAY, 13, 0), null],
    ['before the open', local(TODAY, 9, 0), null],
    ['after the close', local(TODAY, 15, 1), null],
    ['no time', NaN, null],
  ])('%s', (_name, time, expected) => {
    expect(timeOfDayOnSessions(time, dates)).toBe(expected);
  });

  it('has nothing to follow without sessions', () => {
    expect(timeOfDayOnSessions(local(TODAY, 10, 0), [])).toBeNull();
  });
});

describe('sessionLegendEntries', () => {
  const colors = { up: 'red', down: 'green' };
  const bar = (close: number, open: number, volume?: number) => ({
    timestamp: 0,
    open,
    high: close,
    low: close,
    close,
    volume,
    average: 10.004,
  });
  it.each([
    [
      'above the previous close, a falling minute',
      bar(10.5, 10.6, 12345),
      10,
      ['10.50 red', '10.00 #e0a94a', '+0.50 red', '+5.00% red', '1.23万手 green'],
    ],
    [
      'at the previous close',
      bar(10, 9.9, 0),
      10,
      ['10.00 grey', '10.00 #e0a94a', '0.00 grey', '0.00% grey', '0手 red'],
    ],
    [
      'no previous close: no change',
      bar(9.5, 9.5, 3),
      null,
      ['9.50 grey', '10.00 #e0a94a', '-- grey', '-- grey', '3手 red'],
    ],
    ['no minute at all', undefined, 10, ['-- grey', '-- #e0a94a', '-- grey', '-- grey', '-- red']],
  ])('%s', (_name, minute, base, expected) => {
    const entries = sessionLegendEntries({ bar: minute, base, decimal: 2, colors, flat: 'grey' });
    expect(entries.map((e) => e.label)).toEqual(['价格', '均价', '涨跌', '涨幅', '成交量']);
    expect(entries.map((e) => `${e.value} ${e.color}`)).toEqual(expected);
  });
});
