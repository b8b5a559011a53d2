import { describe, expect, it } from 'vitest';
import type { BarPayload } from '../../data/barFeed';
import { defaultIndicatorConfig, type IndicatorConfig } from '../indicators/catalog';
import { heikinAshi } from '../heikinAshi';
import { LIVE_ROUND_MS, liveRoundOf } from '../engine/liveRound';
import { createChartCell } from './controller';
import type { BarStreamHandlers } from '../../data/barStream';
import { createSeriesSource, type StreamRequest, type StreamSeam } from '../../data/seriesSource';
import type { KlineRequest } from '../../data/types';
import type { CellSettings, ChartCellDeps } from './types';
import {
  bars,
  cellSettings,
  fakeCellDeps,
  fakeChart,
  fakeFeed,
  fakeTimers,
  fakeView,
  flush,
} from './testFakes';

// 10:00 China time on a Tuesday.
const MORNING = Date.UTC(2026, 11, 15, 2, 0);

function setup(
  options: {
    start?: number;
    answer?: ((secid: string, request: KlineRequest) => BarPayload | Error) | null;
    settings?: Partial<CellSettings>;
    gateway?: StreamSeam;
    quote?: { lastClose: number | null; changePct: number | null };
    index?: number;
    width?: number;
    resolveSecurity?: ChartCellDeps['resolveSecurity'];
    period?: string;
    chartType?: string;
  } = {},
) {
  const clock = fakeTimers(options.start ?? MORNING);
  const feed = fakeFeed();
  feed.answerWith(options.answer === undefined ? () => ({ bars: bars(320) }) : options.answer);
  const chart = fakeChart(options.width ?? 800);
  const view = fakeView({ width: options.width ?? 800, height: 500 });
  const settings = cellSettings(options.settings);
  const quotes: string[] = [];
  const symbols: string[] = [];
  const viewports: unknown[] = [];
  const cell = createChartCell(
    {
      index: options.index ?? 0,
      el: {},
      chartEl: {},
      ticker: '000001',
      secid: '1.000001',
      period: options.period ?? '5m',
      chartType: options.chartType ?? 'candles',
      onSymbolChange: (change) => symbols.push(`${change.ticker} ${change.secid} ${change.name}`),
      onViewportChange: (viewport) => viewports.push(viewport),
    },
    fakeCellDeps(
      { clock, feed, chart, view, settings },
      {
        bars: createSeriesSource({ feed: feed.feed, stream: options.gateway, now: clock.now }),
        getQuote: async (secid) => {
          quotes.push(secid);
          return { ...(options.quote ?? { lastClose: null, changePct: null }) } as never;
        },
        ...(options.resolveSecurity && { resolveSecurity: options.resolveSecurity }),
      },
    ),
  );
  return { cell, clock, feed, chart, view, settings, quotes, symbols, viewports };
}

async function loaded(options: Parameters<typeof setup>[0] = {}) {
  const t = setup(options);
  await flush();
  await flush();
  return t;
}

describe('first load and live subscription', () => {
  it('resolves, loads the first screen, then subscribes with the staggered first poll', async () => {
    const t = await loaded({ index: 3 });
    expect(t.feed.log).toEqual(['loadBars 1.000001', 'subscribeBars 1.000001']);
    expect(t.feed.loads[0]?.request).toMatchObject({
      secid: '1.000001',
      klt: 5,
      fqt: 1,
      limit: 320,
    });
    expect(t.feed.loads[0]?.options).toEqual({ priority: 'high' });
    expect(t.feed.subscriptions[0]?.options).toMatchObject({
      intervalMs: 3000,
      enabled: true,
      priority: 'high',
      initialDelayMs: 370,
    });
    expect(t.symbols).toEqual(['000001 1.000001 名称000001']);
    expect(t.view.shown.header).toMatchObject({
      code: '000001',
      name: '名称000001',
      exchange: 'SH',
      periodLabel: '5分',
    });
    expect(t.view.shown.badge?.label).toBe('实时');
    expect(t.view.shown.stream).toBe('rest');
  });

  it.each([
    ['bars', {}],
    ['a failed load', { answer: () => new Error('K线 请求失败') }],
    ['a failed resolution', { resolveSecurity: () => Promise.reject(new Error('证券查询失败')) }],
  ] as const)('keeps the chart area blank until its first answer: %s', async (_case, options) => {
    const t = setup(options);
    expect(t.view.shown.chartShown).toBe(false);
    await flush();
    await flush();
    expect(t.view.shown.chartShown).toBe(true);
  });

  it('keeps it blank while the first screen is still on its way', async () => {
    const t = await loaded({ answer: null });
    expect(t.view.shown.chartShown).toBe(false);
  });

  it.each([
    [320, true],
    [319, false],
  ])('a first screen of %i bars says more older bars: %s', async (count, more) => {
    const t = await loaded({ answer: () => ({ bars: bars(count) }) });
    expect(t.chart.more()).toEqual({ forward: more, backward: false });
  });

  it('drops the answer of a security the cell has left', async () => {
    const t = setup({ answer: null });
    await flush();
    await flush();
    void t.cell.setSymbol('600000');
    await flush();
    await flush();
    const [old, fresh] = t.feed.loads;
    expect(fresh?.request.secid).toBe('1.600000');
    old?.settle.resolve({ bars: bars(5) });
    await flush();
    expect(t.chart.data()).toEqual([]);
    fresh?.settle.resolve({ bars: bars(7) });
    await flush();
    expect(t.chart.data()).toHaveLength(7);
    expect(t.feed.open().map((s) => s.options.secid)).toEqual(['1.600000']);
  });

  it('rejects a ticker that is not six digits and keeps its security', async () => {
    const t = await loaded();
    await expect(t.cell.setSymbol('60000')).rejects.toThrow('请输入 6 位代码');
    expect(t.cell.state.secid).toBe('1.000001');
  });

  it('hands the chart only the newest bar of a live payload and keeps the rest in the history', async () => {
    const t = await loaded({ answer: () => ({ bars: bars(3) }), chartType: 'heikin' });
    const all = bars(5);
    t.feed.push({ bars: all.slice(2) });
    expect(t.chart.data().map((b) => b.timestamp)).toEqual(
      [0, 1, 2, 4].map((i) => all[i]?.timestamp),
    );
    // The Heikin-Ashi bar is built from the whole history, the skipped bar included.
    expect(t.chart.data().at(-1)?.open).toBeCloseTo(heikinAshi(all).at(-1)?.open ?? NaN);
    expect(t.view.shown.bar?.price).toBe(all[4]?.close.toFixed(2));
  });

  it('shows a live answer with the rest of its polling round, and drops it if the cell moved on meanwhile', async () => {
    const t = await loaded({ answer: () => ({ bars: bars(3) }) });
    // Another cell of the window that has not answered yet: the round waits for it a while.
    const other = liveRoundOf(t.clock.timers).join();
    const all = bars(5);
    t.feed.push({ bars: all.slice(3, 4) });
    expect(t.chart.data()).toHaveLength(3);
    t.clock.advance(LIVE_ROUND_MS);
    expect(t.chart.data().at(-1)?.timestamp).toBe(all[3]?.timestamp);
    // The next answer is still held when the cell takes another security.
    t.feed.push({ bars: all.slice(4) });
    void t.cell.setSymbol('600000');
    await flush();
    await flush();
    expect(t.cell.state.secid).toBe('1.600000');
    t.clock.advance(LIVE_ROUND_MS);
    expect(t.chart.data().map((bar) => bar.timestamp)).toEqual(
      all.slice(0, 3).map((bar) => bar.timestamp),
    );
    other.leave();
  });
});

describe('security resolution', () => {
  it.each([
    [new Error('证券查询失败'), '证券查询失败'],
    ['not an error', '找不到标的 000001'],
  ])(
    'a failed resolution (%s) shows "%s", draws nothing and still reports',
    async (error, line) => {
      const t = await loaded({ resolveSecurity: () => Promise.reject(error) });
      expect(t.view.shown.error).toBe(line);
      // Only the first screen asked for while resolving; the chart never takes it.
      expect(t.feed.loads).toHaveLength(1);
      expect(t.chart.handle.chart.getDataList()).toEqual([]);
      expect(t.symbols).toEqual(['000001 1.000001 ']);
    },
  );

  it('asks for the first screen while resolving and hands it to the chart once resolved', async () => {
    let resolve: (value: {
      ticker: string;
      secid: string;
      name: string;
      decimal: number;
    }) => void = () => undefined;
    const t = setup({ resolveSecurity: () => new Promise((done) => (resolve = done)) });
    await flush();
    expect(t.feed.loads).toHaveLength(1);
    expect(t.chart.handle.chart.getDataList()).toEqual([]);
    resolve({ ticker: '000001', secid: '1.000001', name: '上证指数', decimal: 2 });
    await flush();
    await flush();
    expect(t.feed.loads).toHaveLength(1);
    expect(t.chart.handle.chart.getDataList().length).toBeGreaterThan(0);
  });

  it('shows price indicators with the resolved decimals without creating them again', async () => {
    const t = await loaded();
    const ma = t.chart.handle.chart.getIndicators().find((i) => i.name === 'MA')!;
    const vol = t.chart.handle.chart.getIndicators().find((i) => i.name === 'VOL')!;
    // Created with the cell's 3 decimals before the security (2 decimals) was known, then
    // given 2: created again, they would have come with 2 and no such call.
    expect(t.chart.calls).toContain(`precision ${ma.id} 2`);
    expect([ma.precision, vol.precision]).toEqual([2, 0]);
    expect(t.chart.calls.filter((call) => call.startsWith('precision'))).toHaveLength(1);
  });

  it('drops a resolution that a newer security overtook', async () => {
    const answers: ((value: {
      ticker: string;
      secid: string;
      name: string;
      decimal: number;
    }) => void)[] = [];
    const t = setup({ resolveSecurity: () => new Promise((resolve) => answers.push(resolve)) });
    void t.cell.setSymbol('600000');
    answers[1]?.({ ticker: '600000', secid: '1.600000', name: '浦发银行', decimal: 2 });
    answers[0]?.({ ticker: '000001', secid: '1.000001', name: '上证指数', decimal: 2 });
    await flush();
    expect(t.symbols).toEqual(['600000 1.600000 浦发银行']);
    expect(t.cell.state.name).toBe('浦发银行');
  });
});

describe('paging back', () => {
  it('answers older bars found by the stepped end dates and keeps them in the history', async () => {
    const first = bars(320);
    const older = bars(10, (first[0]?.timestamp ?? 0) - 10 * 86_400_000, 86_400_000);
    const ends: string[] = [];
    const t = await loaded({
      answer: (_secid, request) => {
        if (request.end === undefined) return { bars: first };
        ends.push(request.end);
        return { bars: ends.length < 3 ? first.slice(0, 2) : older };
      },
    });
    const answer = await t.chart.older();
    expect(ends).toHaveLength(3);
    expect(answer).toEqual({ bars: older, more: { forward: true, backward: false } });
  });
});

describe('failures and retries', () => {
  it('shows the failure, backs off 1800…15000 ms, and a click restarts at 1800', async () => {
    const t = await loaded({ answer: () => Object.assign(new Error('K线 请求失败'), {}) });
    expect(t.view.shown.error).toBe('K线 请求失败');
    expect(t.view.shown.badge).toMatchObject({ state: 'error', label: '连接失败' });
    const retries = () => t.clock.scheduled().filter((ms) => ms >= 1800 && ms !== 30_000);
    for (let i = 0; i < 5; i += 1) {
      const before = t.chart.loads();
      t.clock.advance(retries().at(-1) as number);
      expect(t.chart.loads()).toBe(before + 1);
      await flush();
    }
    expect(retries()).toEqual([1800, 3600, 7200, 14400, 15000, 15000]);
    t.view.handlers().errorClick();
    expect(t.view.shown.error).toBe('正在重新连接行情…');
    await flush();
    expect(retries().at(-1)).toBe(1800);
  });

  it('a network failure reads as the interruption notice', async () => {
    const t = await loaded({
      answer: () => Object.assign(new Error('x'), { isNetworkError: true }),
    });
    expect(t.view.shown.error).toBe('行情连接中断，正在自动重试；也可点击此处立即重试');
  });

  it('live poll failures show from the second one on and clear with the next good poll', async () => {
    const t = await loaded();
    t.feed.fail(1, new Error('HTTP 502'));
    expect(t.view.shown.error).toBe('');
    expect(t.view.shown.badge?.label).toBe('重连中');
    t.feed.fail(2, new Error('HTTP 502'));
    expect(t.view.shown.error).toBe('HTTP 502');
    t.feed.push({ bars: bars(1), stale: false });
    expect(t.view.shown.error).toBe('');
    expect(t.view.shown.badge?.label).toBe('实时');
  });

  it('a live payload after a failed load reloads at once', async () => {
    const t = await loaded({ answer: () => new Error('boom') });
    const before = t.chart.loads();
    t.feed.answerWith(() => ({ bars: bars(5) }));
    t.feed.push({ bars: bars(1) });
    expect(t.chart.loads()).toBe(before + 1);
  });
});

describe('connection badge over time', () => {
  it('turns "实时" into "午休" at 11:30 without new data', async () => {
    const t = await loaded({ start: Date.UTC(2026, 11, 15, 3, 29, 45) });
    expect(t.view.shown.badge?.label).toBe('实时');
    expect(t.view.shown.session?.label).toBe('早盘交易中');
    t.clock.advance(30_000);
    expect(t.view.shown.badge?.label).toBe('午休');
    expect(t.view.shown.session).toEqual({ state: 'break', label: '午间休市' });
  });

  it('says how old the last price is while the feed fails, and the time again once live', async () => {
    const t = await loaded();
    expect(t.view.shown.badge?.updatedText).toMatch(/^更新 \d\d:\d\d:\d\d$/);
    t.feed.fail(1, new Error('HTTP 502'));
    expect(t.view.shown.badge?.updatedText).toBe('更新 1 分钟内');
    t.clock.advance(3 * 60_000);
    t.feed.fail(9, new Error('HTTP 502'));
    expect(t.view.shown.badge?.updatedText).toBe('更新 3 分钟前');
    t.feed.push({ bars: bars(1), stale: false });
    expect(t.view.shown.badge?.updatedText).toMatch(/^更新 \d\d:\d\d:\d\d$/);
  });
});

describe('gateway stream', () => {
  function gateway(url: string | undefined) {
    const asked: StreamRequest[] = [];
    const opened: { handlers: BarStreamHandlers; closed: boolean }[] = [];
    return {
      asked,
      opened,
      seam: {
        streamUrl: async (request: StreamRequest) => {
          asked.push(request);
          return url;
        },
        openBarStream(_url: string, handlers: BarStreamHandlers) {
          const record = { handlers, closed: false };
          opened.push(record);
          return {
            close: () => void (record.closed = true),
            state: { transport: 'sse' as const, failures: 0, closed: false },
          };
        },
      },
    };
  }

  it('stays on the feed when no stream URL comes back', async () => {
    const g = gateway(undefined);
    const t = await loaded({ gateway: g.seam });
    expect(g.asked).toEqual([{ secid: '1.000001', period: '5m', adjust: 'qfq', intervalMs: 3000 }]);
    expect(t.cell.getStreamState()).toEqual({ transport: 'rest', connection: null });
    expect(t.feed.open()).toHaveLength(1);
  });

  it('switches to the stream, shows reconnecting after two failures and falls back to polling', async () => {
    const g = gateway('https://gw.example/v2/stream');
    const t = await loaded({ gateway: g.seam });
    await flush();
    const stream = g.opened[0];
    expect(t.feed.open()).toHaveLength(0);
    stream?.handlers.onReady({});
    expect(t.view.shown.stream).toBe('sse');
    expect(t.view.shown.badge?.sourceText).toBe('数据源 gateway-sse');
    stream?.handlers.onError(new Error('x'), 1, 'transport');
    expect(t.view.shown.badge?.label).toBe('实时');
    stream?.handlers.onError(new Error('x'), 2, 'transport');
    expect(t.view.shown.badge?.label).toBe('重连中');
    stream?.handlers.onDegraded({});
    expect(t.view.shown.error).toBe('行情流暂不可用（upstream），正在自动回退');
    stream?.handlers.onFallback(2);
    expect(stream?.closed).toBe(true);
    expect(t.view.shown.stream).toBe('rest-fallback');
    expect(t.feed.open()).toHaveLength(1);
  });

  it('with live off asks for no stream and keeps a paused subscription until settings turn it on', async () => {
    const g = gateway('https://gw.example/v2/stream');
    const t = await loaded({ gateway: g.seam, settings: { live: false } });
    expect(g.asked).toEqual([]);
    expect(t.feed.open()[0]?.options.enabled).toBe(false);
    t.settings.live = true;
    t.cell.applySettings();
    expect(t.feed.open()[0]?.updates.at(-1)).toEqual({ enabled: true, intervalMs: 3000 });
  });
});

describe('chart type, period and adjustment', () => {
  it.each([
    ['hollow', false],
    ['heikin', true],
  ])('switching candles to %s reloads: %s', async (type, reloads) => {
    const t = await loaded();
    const before = t.chart.loads();
    expect(t.cell.setChartType(type)).toBe(true);
    expect(t.chart.loads() > before).toBe(reloads);
    expect(t.cell.setChartType(type)).toBe(false);
  });

  it('draws Heikin-Ashi bars for heikin and keeps the raw bars in the header', async () => {
    const t = await loaded({ chartType: 'heikin', answer: () => ({ bars: bars(3) }) });
    const raw = bars(3);
    expect(t.chart.data()[0]?.open).toBeCloseTo(((raw[0]?.open ?? 0) + (raw[0]?.close ?? 0)) / 2);
    expect(t.view.shown.bar?.price).toBe(raw[2]?.close.toFixed(2));
  });

  it('a new period reloads with its code, a new adjustment through settings as well', async () => {
    const t = await loaded();
    t.cell.setPeriod('day');
    await flush();
    expect(t.feed.loads.at(-1)?.request).toMatchObject({ klt: 101, fqt: 1 });
    t.settings.adjust = 2;
    t.cell.applySettings();
    await flush();
    expect(t.feed.loads.at(-1)?.request).toMatchObject({ klt: 101, fqt: 2 });
    expect(t.cell.state.fqt).toBe(2);
  });
});

describe('day change and the last-price colour', () => {
  const lastLine = (t: { chart: ReturnType<typeof fakeChart> }) =>
    (t.chart.styles.at(-1) as { candle: { priceMark: { last: { line: { color?: string } } } } })
      .candle.priceMark.last.line.color;

  it('a quote change of 0 without a previous close leaves the rule colour', async () => {
    const t = await loaded({ quote: { lastClose: null, changePct: 0 }, period: 'week' });
    expect(lastLine(t)).toBeUndefined();
    expect(t.view.shown.dayChange).toBe('0.00%');
  });

  it('a rise over the previous close colours the mark up and a scheme change repaints it', async () => {
    const t = await loaded({ quote: { lastClose: 9, changePct: 0.01 } });
    expect(lastLine(t)).toBe('#f23645');
    const loads = t.chart.loads();
    t.settings.scheme = 'intl';
    t.cell.applySettings();
    expect(lastLine(t)).toBe('#089981');
    expect(t.chart.loads()).toBe(loads);
  });
});

describe('indicators', () => {
  it('stacks main overlays and numbers the sub-panes, sized for the chart area', async () => {
    const t = await loaded();
    expect(t.chart.indicators.map((i) => `${i.name}@${i.paneId}`)).toEqual([
      'MA@candle_pane',
      'VOL@pane_indicator_0',
      'MACD@pane_indicator_1',
    ]);
    // Two sub-panes in a 500 px area.
    expect(t.chart.paneOptions.get('pane_indicator_0')).toBe(115);
    expect(t.cell.listIndicators().map((i) => i.name)).toEqual(['MA', 'VOL', 'MACD']);
  });

  it('a new set replaces the indicators, keeps the comparison series and loads no bars', async () => {
    const t = await loaded({ answer: () => ({ bars: bars(3) }) });
    t.cell.setComparisons(['600000']);
    await flush();
    expect(t.chart.indicators.some((i) => i.name === 'TAVRO_COMPARE')).toBe(true);
    const loads = t.feed.loads.length;
    t.settings.indicators = { main: [], panes: [defaultIndicatorConfig('RSI') as IndicatorConfig] };
    t.cell.refreshIndicators();
    expect(t.chart.indicators.map((i) => i.name)).toEqual(['RSI', 'TAVRO_COMPARE']);
    expect(t.feed.loads).toHaveLength(loads);
  });
});

describe('view', () => {
  it('setRange("7D") marks 5D and answers false; silent applies 5D', async () => {
    const t = await loaded();
    expect(t.cell.setRange('7D')).toBe(false);
    expect(t.view.shown.range).toBe('5D');
    expect(t.cell.setRange('7D', { silent: true })).toBe(true);
    expect(t.chart.calls).toContain('realTime');
  });

  it.each([
    ['day', '6M'],
    ['5m', '5D'],
  ])('a %s chart without width falls back to %s for its default view', async (period, range) => {
    const t = await loaded({ period, width: 0 });
    t.clock.advance(0);
    expect(t.view.shown.range).toBe(range);
    expect(t.chart.calls).not.toContain('realTime');
  });

  it('mirrors another cell: crosshair without echo, time, and a visible range', async () => {
    const t = await loaded({ answer: () => ({ bars: bars(100) }) });
    const list = t.chart.data();
    t.cell.syncCrosshair(Number.NaN);
    t.cell.syncCrosshair(list[5]?.timestamp ?? 0);
    t.cell.syncVisibleRange(list[10]?.timestamp ?? 0, list[49]?.timestamp ?? 0);
    expect(t.chart.calls.slice(-3)).toEqual([
      `crosshair ${list[5]?.timestamp}`,
      `barSpace ${(800 / 39).toFixed(2)}`,
      `scrollTo ${list[49]?.timestamp}`,
    ]);
  });

  it('reports the viewport and the navigation state when the visible range changes', async () => {
    const t = await loaded({ answer: () => ({ bars: bars(10) }) });
    const time = (i: number) => t.chart.data()[i]?.timestamp;
    t.chart.setRange({ from: 0, to: 9 });
    expect(t.view.shown.nav).toEqual({ atStart: true, atLatest: true });
    t.chart.setRange({ from: 2, to: 7 });
    expect(t.view.shown.nav).toEqual({ atStart: false, atLatest: false });
    expect(t.viewports.at(-1)).toEqual({ from: time(2), to: time(7), center: time(4) });
  });

  it.each([
    ['a click without movement returns the axis to automatic', 0, false, 'auto', true],
    ['a drag that moved the range keeps it manual', 30, true, 'manual', false],
    ['a move without a range change is still a click', 30, false, 'auto', true],
  ])('%s', async (_name, dy, rangeMoved, mode, auto) => {
    const t = await loaded();
    t.view.drag().down(100, 0, 'mouse');
    expect(t.view.shown.priceAxis).toBe('drag-ready');
    expect(t.chart.axis.auto).toBe(false);
    if (rangeMoved) t.chart.axis.from += 0.5;
    t.view.drag().up(100 + dy);
    expect(t.view.shown.priceAxis).toBe(mode);
    expect(t.chart.axis.auto).toBe(auto);
  });

  it('touch pointers leave the axis alone', async () => {
    const t = await loaded();
    t.view.drag().down(100, 0, 'touch');
    expect(t.chart.axis.auto).toBe(true);
  });

  it('resizes 140 ms after the last size change', async () => {
    let onSize = () => {};
    const clock = fakeTimers(MORNING);
    const chart = fakeChart();
    createChartCell(
      { index: 0, el: {}, chartEl: {}, ticker: '000001' },
      {
        createChart: () => chart.handle,
        bars: createSeriesSource({ feed: fakeFeed().feed }),
        getQuote: async () => ({}) as never,
        resolveSecurity: async () => {
          throw new Error('找不到');
        },
        getSettings: () => cellSettings(),
        now: clock.now,
        timers: clock.timers,
        observeSize: (_el, change) => {
          onSize = change;
          return () => {};
        },
        createView: () => fakeView().view,
      },
    );
    onSize();
    clock.advance(100);
    onSize();
    clock.advance(100);
    expect(chart.calls.filter((c) => c === 'resize')).toHaveLength(0);
    clock.advance(40);
    expect(chart.calls.filter((c) => c === 'resize')).toHaveLength(1);
  });
});

describe('header under the pointer', () => {
  it('shows the legend only in the top-left corner and the crosshair bar in the header', async () => {
    const t = await loaded({ answer: () => ({ bars: bars(4) }) });
    const [first, second] = t.chart.data();
    t.chart.indicators[0]!.figures = [{ key: 'ma1', title: 'MA5: ', type: 'line' }];
    t.chart.indicators[0]!.result = [{ ma1: 1 }, { ma1: 2 }, { ma1: 3 }, { ma1: 4 }];
    t.view.handlers().pointer({ x: 300, y: 20 });
    expect(t.view.shown.legend).toBeNull();
    t.view.handlers().pointer({ x: 200, y: 100 });
    expect(t.view.shown.legend?.[0]).toMatchObject({ label: 'MA5', value: '4.00' });
    t.chart.actions.get('onCrosshairChange')?.({ timestamp: second?.timestamp, kLineData: second });
    expect(t.view.shown.legend?.[0]?.value).toBe('2.00');
    expect(t.view.shown.bar).toMatchObject({
      price: second?.close.toFixed(2),
      change: `+${((second?.close ?? 0) - (first?.close ?? 0)).toFixed(2)}`,
    });
    t.chart.actions.get('onCrosshairChange')?.({});
    expect(t.view.shown.bar?.price).toBe(t.chart.data().at(-1)?.close.toFixed(2));
    t.view.handlers().pointer(null);
    expect(t.view.shown.legend).toBeNull();
  });
});

describe('comparisons', () => {
  it('shows "加载中" until a comparison has closes, then its change since the start', async () => {
    const t = await loaded({ answer: () => ({ bars: bars(3) }) });
    t.feed.answerWith(null);
    expect(t.cell.setComparisons(['600000', '000001', 'bad'])).toEqual([
      { ticker: '600000', color: '#e2b653' },
    ]);
    expect(t.view.shown.chips.map((c) => c.text)).toEqual(['加载中']);
    const load = t.feed.loads.at(-1);
    expect(load?.request.secid).toBe('1.600000');
    load?.settle.resolve({ bars: bars(3).map((b, i) => ({ ...b, close: 10 + i * 0.25 })) });
    await flush();
    expect(t.view.shown.chips[0]).toMatchObject({ text: '+5.00%', changeClass: 'up' });
    expect(t.chart.indicators.some((i) => i.name === 'TAVRO_COMPARE')).toBe(true);
  });
});

describe('destroy', () => {
  it('leaves no timer, subscription, listener or chart behind', async () => {
    const t = await loaded({ answer: () => new Error('down') });
    t.cell.setComparisons(['600000']);
    t.feed.answerWith(() => ({ bars: bars(5) }));
    await flush();
    t.cell.scrollOlder();
    expect(t.clock.pending()).toBeGreaterThan(1);
    t.cell.destroy();
    expect(t.clock.pending()).toBe(0);
    expect(t.feed.open()).toHaveLength(0);
    expect(t.view.wired()).toBe(0);
    expect(t.chart.destroyed()).toBe(true);
    expect(t.cell.chart).toBeNull();
    const loads = t.feed.loads.length;
    t.cell.setPeriod('day');
    await t.cell.setSymbol('600000');
    expect(t.feed.loads.length).toBe(loads);
  });

  it('drops a first screen that arrives after destroy', async () => {
    const t = setup({ answer: null });
    await flush();
    await flush();
    t.cell.destroy();
    t.feed.loads[0]?.settle.resolve({ bars: bars(5) });
    await flush();
    expect(t.chart.data()).toEqual([]);
    expect(t.feed.subscriptions).toHaveLength(0);
    expect(t.clock.pending()).toBe(0);
  });

  it('a cell without a chart says so and does nothing else', () => {
    const view = fakeView();
    const cell = createChartCell(
      { index: 0, el: {}, chartEl: {}, ticker: '000001' },
      {
        createChart: () => null,
        bars: createSeriesSource({ feed: fakeFeed().feed }),
        getQuote: async () => ({}) as never,
        resolveSecurity: async () => ({ ticker: '', secid: '', name: '', decimal: 2 }),
        getSettings: () => cellSettings(),
        createView: () => view.view,
      },
    );
    expect(view.shown.error).toBe('图表初始化失败');
    expect(cell.chart).toBeNull();
    expect(cell.setChartType('hollow')).toBe(false);
  });
});
