// The chart engine in a real browser: one Chromium, one Vite dev server, the test page
// ui/dev/chart-engine.html, scenarios scripted through page.evaluate.
import { resolve } from 'node:path';
import type { Page } from 'playwright-core';
import { createServer, type ViteDevServer } from 'vite';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { launchChromium, type ChromiumSession } from '../../../tools/testkit/chromium';

let server: ViteDevServer;
let session: ChromiumSession;
let page: Page;

beforeAll(async () => {
  server = await createServer({
    configFile: resolve(import.meta.dirname, '../../../vite.config.ts'),
    server: { port: 0, host: '127.0.0.1' },
    logLevel: 'silent',
  });
  await server.listen();
  const base = server.resolvedUrls?.local[0] ?? '';
  session = await launchChromium({ viewport: { width: 900, height: 1000 } });
  page = await session.browser.newPage();
  await page.goto(`${base}dev/chart-engine.html`);
  await page.waitForFunction(() => window.chartTest !== undefined);
  // A two-point drawing for the placement tests.
  await page.evaluate(() =>
    window.chartTest.engine.addOverlayTemplate({
      name: 'test_segment',
      totalStep: 3,
      needDefaultPointFigure: true,
      createPointFigures: ({ coordinates }) =>
        coordinates.length > 1 ? [{ type: 'line', attrs: { coordinates } }] : [],
    }),
  );
});

afterAll(async () => {
  await session?.close();
  await server?.close();
});

/** A fresh chart in area `id` with a loader that records calls and answers on demand. */
async function setUpChart(id: string, options: { bars?: number; autoAnswer?: boolean } = {}) {
  await page.evaluate(
    ([areaId, count, autoAnswer]) => {
      const { engine, makeBars, buildChartStyles, state } = window.chartTest;
      (state[areaId] as { destroy(): void } | undefined)?.destroy();
      const handle = engine.createChart(document.getElementById(areaId), {
        styles: buildChartStyles(),
        layout: { barSpaceLimit: { min: 2, max: 120 } },
      })!;
      const record = {
        handle,
        destroy: () => handle.destroy(),
        calls: [] as string[],
        pending: [] as ((bars: unknown[], more?: unknown) => void)[],
        live: [] as ((bar: unknown) => void)[],
        bars: makeBars(count),
      };
      const loader = {
        getBars: ({
          type,
          callback,
        }: {
          type: string;
          callback: (bars: unknown[], more?: unknown) => void;
        }) => {
          record.calls.push(type);
          if (autoAnswer && type === 'init') callback(record.bars, false);
          else record.pending.push(callback);
        },
        subscribeBar: ({ callback }: { callback: (bar: unknown) => void }) => {
          record.calls.push('subscribe');
          record.live.push(callback);
        },
        unsubscribeBar: () => record.calls.push('unsubscribe'),
      };
      state[areaId] = record;
      state[`${areaId}-loader`] = loader;
      handle.chart.setPeriod({ type: 'minute', span: 5 });
      handle.chart.setDataLoader(loader as never);
      handle.chart.setSymbol({ ticker: '1.600000', pricePrecision: 2, volumePrecision: 0 });
    },
    [id, options.bars ?? 120, options.autoAnswer ?? true] as const,
  );
}

describe('ChartEngine', () => {
  it('reloads on every setSymbol and setDataLoader, on setPeriod only when it differs', async () => {
    await setUpChart('chart-a');
    const calls = await page.evaluate(() => {
      const record = window.chartTest.state['chart-a'] as {
        handle: { chart: import('./chartEngine').ChartEngineChart };
        calls: string[];
      };
      const { chart } = record.handle;
      const loader = window.chartTest.state['chart-a-loader'];
      const marks: string[][] = [];
      const mark = () =>
        marks.push(record.calls.splice(0).filter((c) => c !== 'forward' && c !== 'backward'));
      mark();
      chart.setSymbol({ ticker: '1.600000', pricePrecision: 2, volumePrecision: 0 });
      mark();
      chart.setPeriod({ type: 'minute', span: 5 });
      mark();
      chart.setPeriod({ type: 'day', span: 1 });
      mark();
      chart.setDataLoader(loader as never);
      mark();
      return { marks, length: chart.getDataList().length };
    });
    expect(calls.marks).toEqual([
      ['init', 'subscribe'],
      ['unsubscribe', 'init', 'subscribe'],
      [],
      ['unsubscribe', 'init', 'subscribe'],
      ['unsubscribe', 'init', 'subscribe'],
    ]);
    expect(calls.length).toBe(120);
  });

  it('drops late answers and live bars of an earlier load, and merges live bars by time', async () => {
    await setUpChart('chart-a', { autoAnswer: false });
    const result = await page.evaluate(() => {
      type Record_ = {
        handle: { chart: import('./chartEngine').ChartEngineChart };
        pending: ((bars: unknown[], more?: unknown) => void)[];
        live: ((bar: unknown) => void)[];
        bars: { timestamp: number; close: number }[];
      };
      const record = window.chartTest.state['chart-a'] as Record_;
      const { chart } = record.handle;
      const stale = record.pending.shift()!;
      chart.setSymbol({ ticker: '0.000001' });
      const fresh = record.pending.shift()!;
      stale(record.bars.slice(0, 5), false);
      const afterStale = chart.getDataList().length;
      fresh(record.bars, false);
      fresh(record.bars.slice(0, 3), false);
      const afterFresh = chart.getDataList().length;
      const live = record.live.at(-1)!;
      const newest = record.bars.at(-1)!;
      live({ ...newest, timestamp: newest.timestamp - 300_000, close: 1 });
      const olderIgnored = chart.getDataList().at(-2)!.close !== 1;
      live({ ...newest, close: 99 });
      const replaced = chart.getDataList().at(-1)!.close;
      live({ ...newest, timestamp: newest.timestamp + 300_000, close: 50 });
      const appended = chart.getDataList().length;
      chart.resetData();
      const afterReset = record.pending.length;
      live({ ...newest, timestamp: newest.timestamp + 600_000, close: 7 });
      return {
        afterStale,
        afterFresh,
        olderIgnored,
        replaced,
        appended,
        afterReset,
        final: chart.getDataList().length,
      };
    });
    expect(result).toEqual({
      afterStale: 0,
      afterFresh: 120,
      olderIgnored: true,
      replaced: 99,
      appended: 121,
      afterReset: 1,
      final: 0,
    });
  });

  it('asks for older bars at the oldest bar while the last answer allows more, and puts them first', async () => {
    await setUpChart('chart-a', { autoAnswer: false });
    const result = await page.evaluate(() => {
      const record = window.chartTest.state['chart-a'] as {
        handle: { chart: import('./chartEngine').ChartEngineChart };
        calls: string[];
        pending: ((bars: unknown[], more?: unknown) => void)[];
        bars: { timestamp: number }[];
      };
      const { chart } = record.handle;
      record.calls.length = 0;
      record.pending.shift()!(record.bars.slice(100), { forward: true, backward: false });
      const afterInit = [...record.calls].sort();
      record.pending.shift()!(record.bars.slice(90, 100), false);
      const list = chart.getDataList();
      return {
        afterInit,
        length: list.length,
        first: list[0]!.timestamp === record.bars[90]!.timestamp,
        calls: record.calls,
      };
    });
    expect(result.afterInit).toEqual(['forward', 'subscribe']);
    expect(result).toMatchObject({ length: 30, first: true, calls: ['forward', 'subscribe'] });
  });

  it('turns the value-axis automatic range back on at resets and pans the range by dragging while off', async () => {
    await setUpChart('chart-a', { bars: 120 });
    // The value axis has a range to hold only once the first frame has drawn the bars.
    await page.waitForFunction(() => {
      const { chart } = (
        window.chartTest.state['chart-a'] as {
          handle: { chart: import('./chartEngine').ChartEngineChart };
        }
      ).handle;
      return chart.getYAxes('candle_pane')[0]!.getRange().to > 0;
    });
    const flags = await page.evaluate(() => {
      const { chart } = (
        window.chartTest.state['chart-a'] as {
          handle: { chart: import('./chartEngine').ChartEngineChart };
        }
      ).handle;
      const loader = window.chartTest.state['chart-a-loader'];
      const axis = () => chart.getYAxes('candle_pane')[0]!;
      const seen: boolean[] = [axis().getAutoCalcTickFlag(), axis().isInCandle()];
      const offThen = (reset: () => void) => {
        axis().setAutoCalcTickFlag(false);
        reset();
        seen.push(axis().getAutoCalcTickFlag());
      };
      offThen(() => chart.setPeriod({ type: 'minute', span: 5 }));
      offThen(() => chart.setSymbol({ ticker: '1.600000' }));
      offThen(() => chart.setDataLoader(loader as never));
      offThen(() => chart.setPeriod({ type: 'minute', span: 15 }));
      axis().setAutoCalcTickFlag(false);
      const size = chart.getSize('candle_pane')!;
      return { seen, range: axis().getRange(), height: size.height };
    });
    expect(flags.seen).toEqual([true, true, false, true, true, true]);
    const box = (await page.locator('#chart-a').boundingBox())!;
    await page.mouse.move(box.x + 300, box.y + 100);
    await page.mouse.down();
    await page.mouse.move(box.x + 300, box.y + 160, { steps: 4 });
    await page.mouse.up();
    const after = await page.evaluate(() => {
      const { chart } = (
        window.chartTest.state['chart-a'] as {
          handle: { chart: import('./chartEngine').ChartEngineChart };
        }
      ).handle;
      return chart.getYAxes('candle_pane')[0]!.getRange();
    });
    const span = flags.range.to - flags.range.from;
    const expected = (60 / flags.height) * span;
    expect(after.from - flags.range.from).toBeCloseTo(expected, 2);
    expect(after.to - flags.range.to).toBeCloseTo(expected, 2);
  });

  it('ignores bar spaces outside the limits and keeps the right edge', async () => {
    await setUpChart('chart-a', { bars: 300 });
    const ranges = await page.evaluate(() => {
      const { chart } = (
        window.chartTest.state['chart-a'] as {
          handle: { chart: import('./chartEngine').ChartEngineChart };
        }
      ).handle;
      chart.scrollToRealTime(0);
      const before = chart.getVisibleRange();
      chart.setBarSpace(1);
      const tooSmall = chart.getVisibleRange();
      chart.setBarSpace(121);
      const tooLarge = chart.getVisibleRange();
      chart.setBarSpace(3);
      const applied = chart.getVisibleRange();
      return {
        before,
        tooSmall,
        tooLarge,
        applied,
        limits: chart.getLayoutOptions().barSpaceLimit,
      };
    });
    expect(ranges.tooSmall).toEqual(ranges.before);
    expect(ranges.tooLarge).toEqual(ranges.before);
    expect(ranges.applied.from).toBeLessThan(ranges.before.from);
    expect(ranges.applied.to).toBe(300);
    expect(ranges.limits).toEqual({ min: 2, max: 120 });
  });

  it('scrolls and zooms every chart from Shift with the arrows, plus and minus, not while typing', async () => {
    await setUpChart('chart-a', { bars: 300 });
    await setUpChart('chart-b', { bars: 300 });
    const ranges = () =>
      page.evaluate(() =>
        ['chart-a', 'chart-b'].map((id) => {
          const { chart } = (
            window.chartTest.state[id] as {
              handle: { chart: import('./chartEngine').ChartEngineChart };
            }
          ).handle;
          const { realFrom, realTo } = chart.getVisibleRange();
          return { to: realTo, bars: realTo - realFrom };
        }),
      );
    await page.evaluate(() => (document.activeElement as HTMLElement | null)?.blur());
    const start = await ranges();
    await page.keyboard.press('Shift+ArrowLeft');
    await page.keyboard.press('Shift+ArrowLeft');
    const older = await ranges();
    await page.keyboard.press('Shift+ArrowRight');
    const newer = await ranges();
    await page.keyboard.press('Shift+Equal');
    const zoomedIn = await ranges();
    await page.keyboard.press('Shift+Minus');
    await page.keyboard.press('Shift+NumpadSubtract');
    const zoomedOut = await ranges();
    const typed = await page.evaluateHandle(() => {
      const input = document.createElement('input');
      document.body.append(input);
      input.focus();
      return input;
    });
    await page.keyboard.press('Shift+ArrowLeft');
    await page.keyboard.press('Shift+Equal');
    const whileTyping = await ranges();
    await typed.evaluate((input) => input.remove());
    for (const [i, before] of start.entries()) {
      expect(older[i]!.to).toBe(before.to - 6);
      expect(newer[i]!.to).toBe(before.to - 3);
      expect(zoomedIn[i]!.bars).toBeLessThan(newer[i]!.bars);
      expect(zoomedOut[i]!.bars).toBeGreaterThan(zoomedIn[i]!.bars);
      expect(whileTyping[i]).toEqual(zoomedOut[i]);
    }
  });

  it('replaces or stacks indicators, calculates them, and removes every one with its panes', async () => {
    await setUpChart('chart-a', { bars: 60 });
    await page.waitForFunction(
      () =>
        (
          window.chartTest.state['chart-a'] as {
            handle: { chart: import('./chartEngine').ChartEngineChart };
          }
        ).handle.chart.getDataList().length === 60,
    );
    const result = await page.evaluate(async () => {
      const { chart } = (
        window.chartTest.state['chart-a'] as {
          handle: { chart: import('./chartEngine').ChartEngineChart };
        }
      ).handle;
      chart.createIndicator({ name: 'MA', calcParams: [5], paneId: 'candle_pane' }, true);
      chart.createIndicator({ name: 'MA', calcParams: [3], paneId: 'candle_pane' }, false);
      chart.createIndicator({ name: 'VOL', paneId: 'pane_indicator_0' });
      chart.createIndicator({ name: 'MACD', paneId: 'pane_indicator_1' });
      chart.createIndicator(
        { name: 'TAVRO_COMPARE', paneId: 'candle_pane', extendData: { series: [] } },
        true,
      );
      const unknown = chart.createIndicator({ name: 'NOPE', paneId: 'candle_pane' });
      // The engine calculates indicators on a later frame.
      while (chart.getIndicators().some((i) => i.result.length < chart.getDataList().length))
        await new Promise(requestAnimationFrame);
      const indicators = chart
        .getIndicators()
        .map((i) => ({ name: i.name, paneId: i.paneId, rows: i.result.length }));
      const ma = chart.getIndicators().find((i) => i.name === 'MA')!;
      const closes = chart.getDataList().map((b) => b.close);
      const expectedMa = (closes[0]! + closes[1]! + closes[2]!) / 3;
      const panesBefore = [
        chart.getSize('pane_indicator_0'),
        chart.getSize('pane_indicator_1'),
      ].map(Boolean);
      const removed = chart.removeIndicator();
      const panesAfter = [chart.getSize('pane_indicator_0'), chart.getSize('pane_indicator_1')].map(
        Boolean,
      );
      return {
        indicators,
        unknown: unknown ?? null,
        maRow: [ma.result[1]?.ma1 ?? null, ma.result[2]?.ma1],
        expectedMa,
        panesBefore,
        removed,
        panesAfter,
        left: chart.getIndicators().length,
      };
    });
    expect(result.indicators).toEqual([
      { name: 'MA', paneId: 'candle_pane', rows: 60 },
      { name: 'TAVRO_COMPARE', paneId: 'candle_pane', rows: 60 },
      { name: 'VOL', paneId: 'pane_indicator_0', rows: 60 },
      { name: 'MACD', paneId: 'pane_indicator_1', rows: 60 },
    ]);
    expect(result.unknown).toBeNull();
    expect(result.maRow[0]).toBeNull();
    expect(result.maRow[1]).toBeCloseTo(result.expectedMa, 10);
    expect(result.panesBefore).toEqual([true, true]);
    expect(result.removed).toBe(true);
    expect(result.panesAfter).toEqual([false, false]);
    expect(result.left).toBe(0);
  });

  it('lists an overlay being placed last with only its placed points; removing all cancels it', async () => {
    await setUpChart('chart-a', { bars: 60 });
    await page.evaluate(() => {
      const { chart } = (
        window.chartTest.state['chart-a'] as {
          handle: { chart: import('./chartEngine').ChartEngineChart };
        }
      ).handle;
      chart.createOverlay({
        name: 'test_segment',
        points: [
          { timestamp: chart.getDataList()[3]!.timestamp, value: 10 },
          { timestamp: chart.getDataList()[9]!.timestamp, value: 11 },
        ],
      });
      chart.createOverlay({ name: 'test_segment' });
    });
    const box = (await page.locator('#chart-a').boundingBox())!;
    await page.mouse.move(box.x + 300, box.y + 150);
    await page.mouse.click(box.x + 300, box.y + 150);
    await page.mouse.move(box.x + 420, box.y + 200);
    const listing = await page.evaluate(() => {
      const { chart } = (
        window.chartTest.state['chart-a'] as {
          handle: { chart: import('./chartEngine').ChartEngineChart };
        }
      ).handle;
      const overlays = chart.getOverlays().map((o) => ({ name: o.name, points: o.points.length }));
      const missing = [
        chart.createOverlay({ name: 'no_such_tool' }) ?? null,
        chart.overrideOverlay({ id: 'nope', visible: false }),
      ];
      const removed = chart.removeOverlay();
      return { overlays, missing, removed, after: chart.getOverlays().length };
    });
    expect(listing.overlays).toEqual([
      { name: 'test_segment', points: 2 },
      { name: 'test_segment', points: 1 },
    ]);
    expect(listing.missing).toEqual([null, false]);
    expect(listing.removed).toBe(true);
    expect(listing.after).toBe(0);
  });

  it('takes quick clicks at different places as points and a quick second click at one place as a double click', async () => {
    await setUpChart('chart-a', { bars: 60 });
    const place = () =>
      page.evaluate(() => {
        const { state } = window.chartTest;
        const events = (state.events ??= []) as string[];
        const { chart } = (
          state['chart-a'] as {
            handle: { chart: import('./chartEngine').ChartEngineChart };
          }
        ).handle;
        chart.createOverlay({
          name: 'test_segment',
          onDrawEnd: ({ overlay }) => events.push(`placed ${overlay.points.length}`),
          onDoubleClick: () => events.push('double click'),
        });
      });
    const box = (await page.locator('#chart-a').boundingBox())!;
    const click = (x: number, y: number) => page.mouse.click(box.x + x, box.y + y);
    await place();
    await click(300, 150);
    await click(420, 200);
    // A new placement right after: its first click at the last click's place is a point too.
    await place();
    await click(420, 200);
    await click(520, 120);
    await page.mouse.dblclick(box.x + 360, box.y + 175);
    expect(await page.evaluate(() => window.chartTest.state.events)).toEqual([
      'placed 2',
      'placed 2',
      'double click',
    ]);
  });

  it('paints the drawings again when they or the scale change, not when only the crosshair moves', async () => {
    await setUpChart('chart-a', { bars: 60 });
    await page.evaluate(() => {
      const { state, engine } = window.chartTest;
      state.paints = 0;
      engine.addOverlayTemplate({
        name: 'test_magenta',
        totalStep: 3,
        needDefaultPointFigure: true,
        createPointFigures: ({ coordinates }) => {
          state.paints = (state.paints as number) + 1;
          return coordinates.length > 1
            ? [{ type: 'line', attrs: { coordinates }, styles: { color: '#ff00ff', size: 3 } }]
            : [];
        },
      });
      const { chart } = (
        state['chart-a'] as { handle: { chart: import('./chartEngine').ChartEngineChart } }
      ).handle;
      const bars = chart.getDataList();
      const value = bars[45]!.close;
      state.drawingId = chart.createOverlay({
        name: 'test_magenta',
        points: [
          { timestamp: bars[30]!.timestamp, value },
          { timestamp: bars[50]!.timestamp, value },
        ],
      });
    });
    /** After two frames: the paints so far and the leftmost magenta column of the chart. */
    const look = () =>
      page.evaluate(async () => {
        for (let i = 0; i < 2; i += 1)
          await new Promise((done) => requestAnimationFrame(() => setTimeout(done, 0)));
        let left = Infinity;
        for (const canvas of document.querySelectorAll<HTMLCanvasElement>('#chart-a canvas')) {
          const { data, width } = canvas
            .getContext('2d')!
            .getImageData(0, 0, canvas.width, canvas.height);
          for (let i = 0; i < data.length; i += 4)
            if (data[i]! > 200 && data[i + 1]! < 80 && data[i + 2]! > 200)
              left = Math.min(left, (i / 4) % width);
        }
        return { paints: window.chartTest.state.paints as number, left };
      });
    const drawn = await look();
    expect(drawn.left).toBeLessThan(Infinity);
    const box = (await page.locator('#chart-a').boundingBox())!;
    for (const [x, y] of [
      [100, 60],
      [260, 90],
      [420, 140],
    ] as const)
      await page.mouse.move(box.x + x, box.y + y);
    expect(await look()).toEqual(drawn);

    const act = (what: 'scroll' | 'hide') =>
      page.evaluate((action) => {
        const { state } = window.chartTest;
        const { chart } = (
          state['chart-a'] as { handle: { chart: import('./chartEngine').ChartEngineChart } }
        ).handle;
        if (action === 'scroll') chart.scrollByDistance(-60);
        else chart.overrideOverlay({ id: state.drawingId as string, visible: false });
      }, what);
    await act('scroll');
    const scrolled = await look();
    expect(scrolled.paints).toBeGreaterThan(drawn.paints);
    expect(scrolled.left).not.toBe(drawn.left);
    await act('hide');
    expect((await look()).left).toBe(Infinity);
  });

  it('mirrors the crosshair without echo, extrapolates beyond the newest bar and reports the pointer leaving', async () => {
    await setUpChart('chart-a', { bars: 40 });
    await setUpChart('chart-b', { bars: 40 });
    await page.evaluate(() => {
      const { state } = window.chartTest;
      const chartOf = (id: string) =>
        (state[id] as { handle: { chart: import('./chartEngine').ChartEngineChart } }).handle.chart;
      const a = chartOf('chart-a');
      const b = chartOf('chart-b');
      for (const chart of [a, b]) {
        chart.setOffsetRightDistance(300);
        chart.scrollToRealTime(0);
      }
      const seen = { a: [] as unknown[], b: [] as unknown[] };
      state.seen = seen;
      a.subscribeAction('onCrosshairChange', (record) => {
        seen.a.push(record);
        b.executeAction('onCrosshairChange', record as { timestamp: number });
      });
      b.subscribeAction('onCrosshairChange', (record) => seen.b.push(record));
    });
    const pane = (await page.locator('#chart-a').boundingBox())!;
    await page.mouse.move(pane.x + 380, pane.y + 120);
    await page.mouse.move(pane.x + 700, pane.y + 130);
    await page.mouse.move(pane.x + pane.width + 20, pane.y + pane.height + 20);
    const seen = await page.evaluate(() => {
      const { state } = window.chartTest;
      const a = (
        state['chart-a'] as { handle: { chart: import('./chartEngine').ChartEngineChart } }
      ).handle.chart;
      return {
        seen: state.seen as {
          a: { dataIndex: number; timestamp: number; kLineData: { timestamp: number } }[];
          b: unknown[];
        },
        newest: a.getDataList().at(-1)!.timestamp,
      };
    });
    expect(seen.seen.a.length).toBeGreaterThanOrEqual(3);
    expect(seen.seen.b).toEqual([]);
    const inside = seen.seen.a[0]!;
    expect(inside.kLineData.timestamp).toBe(inside.timestamp);
    // Leaving the chart reports a crosshair without bar or time.
    expect(seen.seen.a.at(-1)).toEqual({});
    const beyond = seen.seen.a.at(-2)!;
    expect(beyond.dataIndex).toBe(39);
    expect(beyond.kLineData.timestamp).toBe(seen.newest);
    expect(beyond.timestamp).toBeGreaterThan(seen.newest);
    expect((beyond.timestamp - seen.newest) % 300_000).toBe(0);
  });

  it('draws the first candle in the flat colour even when it closed above its open', async () => {
    await page.evaluate(() => {
      const { engine, buildChartStyles, state } = window.chartTest;
      (state['chart-b'] as { destroy(): void }).destroy();
      const handle = engine.createChart(document.getElementById('chart-b'), {
        styles: buildChartStyles(),
      })!;
      state['chart-b'] = { destroy: () => handle.destroy() };
      const start = Date.UTC(2026, 0, 5, 1, 30);
      // The first candle opens at 10 and closes at 12; the rest sit far above it.
      const bars = [{ timestamp: start, open: 10, high: 12, low: 10, close: 12, volume: 1 }];
      for (let i = 1; i < 20; i++)
        bars.push({
          timestamp: start + i * 300_000,
          open: 20,
          high: 21,
          low: 20,
          close: 21,
          volume: 1,
        });
      handle.chart.setBarSpace(12);
      handle.chart.setPeriod({ type: 'minute', span: 5 });
      handle.chart.setDataLoader({
        getBars: ({ callback }) => callback(bars, false),
        subscribeBar: () => {},
        unsubscribeBar: () => {},
      });
      handle.chart.setSymbol({ ticker: '1.600000' });
    });
    // Painted once the flat colour shows in the lower quarter, where only the first candle is.
    await page.waitForFunction(() => {
      const canvas = document.querySelector('#chart-b canvas') as HTMLCanvasElement;
      const { width, height } = canvas;
      const data = canvas
        .getContext('2d')!
        .getImageData(0, Math.floor(height * 0.75), width, Math.floor(height * 0.2)).data;
      for (let i = 0; i < data.length; i += 4)
        if (data[i] === 0x8b && data[i + 1] === 0x96 && data[i + 2] === 0xab) return true;
      return false;
    });
    const colours = await page.evaluate(() => {
      const { chart: _unused } = { chart: null };
      const canvas = document.querySelector('#chart-b canvas') as HTMLCanvasElement;
      const context = canvas.getContext('2d')!;
      const { width, height } = canvas;
      // The lower quarter holds only the first candle (prices 10-12 of a 10-21 range).
      const data = context.getImageData(
        0,
        Math.floor(height * 0.75),
        width,
        Math.floor(height * 0.2),
      ).data;
      const counts: Record<string, number> = {};
      for (let i = 0; i < data.length; i += 4) {
        if (data[i + 3] !== 255) continue;
        const hex = `#${[data[i], data[i + 1], data[i + 2]].map((v) => v!.toString(16).padStart(2, '0')).join('')}`;
        counts[hex] = (counts[hex] ?? 0) + 1;
      }
      return counts;
    });
    expect(colours['#8b96ab'] ?? 0).toBeGreaterThan(20);
    expect(colours['#f23645'] ?? 0).toBe(0);
    expect(colours['#089981'] ?? 0).toBe(0);
  });

  it('lays the chart out again for a new size or pane height, and not for the same ones', async () => {
    const result = await page.evaluate(async () => {
      const { engine, makeBars, buildChartStyles, state } = window.chartTest;
      (state['chart-b'] as { destroy(): void } | undefined)?.destroy();
      const area = document.getElementById('chart-b') as HTMLElement;
      const handle = engine.createChart(area, { styles: buildChartStyles() })!;
      state['chart-b'] = { destroy: () => handle.destroy() };
      const { chart } = handle;
      chart.setPeriod({ type: 'minute', span: 5 });
      chart.setDataLoader({
        getBars: ({ callback }) => callback(makeBars(60), false),
        subscribeBar: () => undefined,
        unsubscribeBar: () => undefined,
      });
      chart.setSymbol({ ticker: '1.600000', pricePrecision: 2, volumePrecision: 0 });
      chart.createIndicator({ name: 'VOL' });
      const frames = () =>
        new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)));
      await frames();
      const pane = chart.getIndicators().find((i) => i.name === 'VOL')!.paneId;
      let cleared = 0;
      const clearRect = CanvasRenderingContext2D.prototype.clearRect;
      CanvasRenderingContext2D.prototype.clearRect = function (...args) {
        if (area.contains(this.canvas)) cleared += 1;
        return clearRect.apply(this, args);
      };
      const repaints = async (step: () => void) => {
        cleared = 0;
        step();
        await frames();
        return cleared;
      };
      try {
        const height = chart.getSize(pane)!.height;
        const width = chart.getSize('candle_pane')!.width;
        const same = await repaints(() => {
          chart.resize();
          chart.setPaneOptions({ id: pane, height, minHeight: 30 });
          chart.setPaneOptions({ id: pane, height });
        });
        const taller = await repaints(() =>
          chart.setPaneOptions({ id: pane, height: height + 20 }),
        );
        const narrower = await repaints(() => {
          area.style.width = `${area.clientWidth - 40}px`;
          chart.resize();
        });
        return {
          same,
          taller,
          narrower,
          heights: [height, chart.getSize(pane)!.height],
          widths: [width, chart.getSize('candle_pane')!.width],
        };
      } finally {
        CanvasRenderingContext2D.prototype.clearRect = clearRect;
        area.style.width = '';
      }
    });
    expect(result.same).toBe(0);
    expect(result.taller).toBeGreaterThan(0);
    expect(result.heights[1]).toBe(result.heights[0]! + 20);
    expect(result.narrower).toBeGreaterThan(0);
    expect(result.widths[1]).toBe(result.widths[0]! - 40);
  });

  it('leaves the canvases of a chart without bars untouched, resized or not, and clears them once when its bars go', async () => {
    await setUpChart('chart-a', { autoAnswer: false });
    const result = await page.evaluate(async () => {
      const { state } = window.chartTest;
      const record = state['chart-a'] as {
        handle: { chart: { resize(): void; resetData(): void } };
        pending: ((bars: unknown[], more?: unknown) => void)[];
        bars: unknown[];
      };
      const area = document.getElementById('chart-a') as HTMLElement;
      const frames = () =>
        new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)));
      const touched: string[] = [];
      const proto = CanvasRenderingContext2D.prototype;
      const originals = { clearRect: proto.clearRect, setTransform: proto.setTransform };
      for (const name of ['clearRect', 'setTransform'] as const) {
        proto[name] = function (this: CanvasRenderingContext2D, ...args: never[]) {
          if (area.contains(this.canvas)) touched.push(name);
          return (originals[name] as (...a: never[]) => unknown).apply(this, args);
        } as never;
      }
      const height = area.style.height;
      try {
        await frames();
        area.style.height = '333px';
        record.handle.chart.resize();
        await frames();
        const whileEmpty = touched.length;
        record.pending.shift()?.(record.bars, false);
        await frames();
        const drawn = touched.length > whileEmpty;
        touched.length = 0;
        record.handle.chart.resetData();
        await frames();
        const clearsWhenEmptied = touched.filter((name) => name === 'clearRect').length;
        touched.length = 0;
        record.handle.chart.resize();
        await frames();
        return { whileEmpty, drawn, clearsWhenEmptied, afterwards: touched.length };
      } finally {
        Object.assign(proto, originals);
        area.style.height = height;
      }
    });
    expect(result).toEqual({ whileEmpty: 0, drawn: true, clearsWhenEmptied: 3, afterwards: 0 });
  });
  it('repaints only the label canvas when the countdown text changes, and nothing for an unchanged bar', async () => {
    const result = await page.evaluate(async () => {
      const { engine, makeBars, buildChartStyles, state } = window.chartTest;
      (state['chart-b'] as { destroy(): void } | undefined)?.destroy();
      const area = document.getElementById('chart-b') as HTMLElement;
      let tick: (() => void) | null = null;
      let countdown = '04:59';
      const handle = engine.createChart(area, {
        styles: buildChartStyles(),
        formatter: { formatExtendText: (r) => (r.type === 'last_price' ? countdown : '') },
        ticker: {
          subscribe: (listener) => {
            tick = () => listener(Date.now());
            return () => (tick = null);
          },
        },
      })!;
      state['chart-b'] = { destroy: () => handle.destroy() };
      const bars = makeBars(80);
      let live: ((bar: (typeof bars)[number]) => void) | null = null;
      handle.chart.setPeriod({ type: 'minute', span: 5 });
      handle.chart.setDataLoader({
        getBars: ({ callback }) => callback(bars, false),
        subscribeBar: ({ callback }) => (live = callback),
        unsubscribeBar: () => undefined,
      });
      handle.chart.setSymbol({ ticker: '1.600000', pricePrecision: 2, volumePrecision: 0 });
      handle.chart.createIndicator({ name: 'MA', paneId: 'candle_pane', calcParams: [5] }, true);
      const frames = () =>
        new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)));
      await frames();
      const cleared: HTMLCanvasElement[] = [];
      const clearRect = CanvasRenderingContext2D.prototype.clearRect;
      CanvasRenderingContext2D.prototype.clearRect = function (...args) {
        if (area.contains(this.canvas)) cleared.push(this.canvas);
        return clearRect.apply(this, args);
      };
      const [base, label] = area.querySelectorAll('canvas');
      const pixels = (canvas: HTMLCanvasElement) =>
        canvas.getContext('2d')!.getImageData(0, 0, canvas.width, canvas.height).data;
      const changed = (a: Uint8ClampedArray, b: Uint8ClampedArray) => a.some((v, i) => v !== b[i]);
      /** The canvases cleared by a step, whether it changed the base canvas and the label's left edge. */
      const step = async (change: () => void) => {
        const before = [pixels(base!), pixels(label!)] as const;
        cleared.length = 0;
        change();
        await frames();
        return {
          cleared: cleared.length,
          base: changed(before[0], pixels(base!)),
          label: changed(before[1], pixels(label!)) ? label!.offsetLeft : null,
        };
      };
      try {
        return {
          changed: await step(() => {
            countdown = '04:58';
            tick?.();
          }),
          same: await step(() => tick?.()),
          unchangedBar: await step(() => live?.({ ...bars.at(-1)! })),
          newBar: await step(() => live?.({ ...bars.at(-1)!, close: 99 })),
          axisLeft: handle.chart.getSize('candle_pane')!.width,
          stopped: (handle.destroy(), tick === null),
        };
      } finally {
        CanvasRenderingContext2D.prototype.clearRect = clearRect;
      }
    });
    // The countdown changes only the small label canvas over the value axis.
    expect(result.changed).toEqual({ cleared: 1, base: false, label: result.axisLeft });
    expect(result.same).toEqual({ cleared: 0, base: false, label: null });
    expect(result.unchangedBar).toEqual({ cleared: 0, base: false, label: null });
    expect(result.newBar.cleared).toBeGreaterThan(0);
    expect(result.stopped).toBe(true);
  });
  it('repaints only the newest bar column and the last-price rows when only the newest bar changes', async () => {
    const result = await page.evaluate(async () => {
      const { engine, makeBars, buildChartStyles, state } = window.chartTest;
      (state['chart-b'] as { destroy(): void } | undefined)?.destroy();
      const area = document.getElementById('chart-b') as HTMLElement;
      const handle = engine.createChart(area, {
        styles: buildChartStyles(),
        layout: { barSpaceLimit: { min: 2, max: 120 } },
      })!;
      state['chart-b'] = { destroy: () => handle.destroy() };
      const { chart } = handle;
      const bars = makeBars(120);
      let live: ((bar: (typeof bars)[number]) => void) | null = null;
      chart.setBarSpace(10);
      chart.setOffsetRightDistance(80);
      chart.setPeriod({ type: 'minute', span: 5 });
      chart.setDataLoader({
        getBars: ({ callback }) => callback(bars, false),
        subscribeBar: ({ callback }) => (live = callback),
        unsubscribeBar: () => undefined,
      });
      chart.setSymbol({ ticker: '1.600000', pricePrecision: 2, volumePrecision: 0 });
      chart.createIndicator({ name: 'MA', paneId: 'candle_pane', calcParams: [5] }, true);
      chart.createIndicator({ name: 'VOL', paneId: 'pane_indicator_0' });
      const frames = () =>
        new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)));
      await frames();
      const base = area.querySelector('canvas') as HTMLCanvasElement;
      const pixels = () => base.getContext('2d')!.getImageData(0, 0, base.width, base.height).data;
      const before = pixels();
      const range = chart.getYAxes('candle_pane')[0]!.getRange();
      const last = bars.at(-1)!;
      // A new close between the bar's open and close: no value range moves.
      const close = (last.open + last.close) / 2;
      live!({ ...last, close });
      await frames();
      const after = pixels();
      const ratio = base.width / area.clientWidth;
      const { width: plot, height } = chart.getSize('candle_pane')!;
      const rowOf = (value: number) =>
        height - ((value - range.from) / (range.to - range.from)) * height;
      // Newest bar 8 bars plus half a bar from the plot's right edge; the bar before it too.
      const columnLeft = plot - 80 - 2 * 10 - 1;
      const inRows = (y: number) =>
        [last.close, close].some((value) => y >= rowOf(value) - 13 && y <= rowOf(value) + 33);
      let changed = 0;
      let outside = 0;
      for (let i = 0; i < after.length; i += 4) {
        if (after.slice(i, i + 4).every((v, k) => v === before[i + k])) continue;
        changed += 1;
        const x = (i / 4) % base.width;
        const y = Math.floor(i / 4 / base.width);
        if (!(x / ratio >= columnLeft || inRows(y / ratio))) outside += 1;
      }
      return { changed, outside, sameRange: chart.getYAxes('candle_pane')[0]!.getRange() };
    });
    expect(result.changed).toBeGreaterThan(0);
    expect(result.outside).toBe(0);
  });

  it('shows a day on the fixed session axis, fills its minutes in place, and gives the candle view back', async () => {
    await page.evaluate(async () => {
      const { engine, buildChartStyles, state } = window.chartTest;
      (state['chart-a'] as { destroy(): void } | undefined)?.destroy();
      const area = document.getElementById('chart-a') as HTMLElement;
      const handle = engine.createChart(area, {
        styles: buildChartStyles(),
        layout: { barSpaceLimit: { min: 2, max: 120 } },
      })!;
      const { chart } = handle;
      // 100 minutes from 09:30 on 2026-12-17 around a previous close of 10.
      const minute = (i: number) => {
        const close = 10 + 0.1 * Math.sin(i / 7);
        const before = i === 0 ? 10 : 10 + 0.1 * Math.sin((i - 1) / 7);
        return {
          timestamp: new Date(2026, 11, 17, 9, 30 + i).getTime(),
          open: before,
          high: Math.max(before, close),
          low: Math.min(before, close),
          close,
          volume: 500 + i,
          average: 10 + 0.05 * Math.sin(i / 7),
        };
      };
      const bars = Array.from({ length: 100 }, (_, i) => minute(i));
      const record = {
        destroy: () => handle.destroy(),
        chart,
        minute,
        live: null as ((bar: unknown) => void) | null,
        crosshair: [] as unknown[],
      };
      state['chart-a'] = record;
      chart.setPeriod({ type: 'minute', span: 1 });
      chart.setDataLoader({
        getBars: ({ callback }) => callback(bars, false),
        subscribeBar: ({ callback }) => (record.live = callback as (bar: unknown) => void),
        unsubscribeBar: () => undefined,
      });
      chart.setSymbol({ ticker: '1.600000', pricePrecision: 2, volumePrecision: 0 });
      chart.createIndicator({ name: 'VOL', paneId: 'pane_indicator_0' });
      chart.subscribeAction('onCrosshairChange', (data) => record.crosshair.push(data));
    });
    type Record = {
      chart: import('./chartEngine').ChartEngineChart;
      minute(i: number): { timestamp: number; close: number };
      live(bar: unknown): void;
      crosshair: { timestamp: number; kLineData?: { timestamp: number } }[];
    };
    /**
     * Runs `step(record, arg)` in the page (after painting a marker pixel into the bottom left
     * corner when asked), waits two frames, answers a hash of the picture, that corner and the
     * visible range.
     */
    const after = (step: (record: Record, arg: unknown) => void, arg?: unknown, marker = false) =>
      page.evaluate(
        async ([source, given, mark]) => {
          const record = window.chartTest.state['chart-a'] as Record;
          const base = document.querySelector('#chart-a canvas') as HTMLCanvasElement;
          const ctx = base.getContext('2d')!;
          if (mark) {
            ctx.save();
            ctx.setTransform(1, 0, 0, 1, 0, 0);
            ctx.fillStyle = '#ff00ff';
            ctx.fillRect(0, base.height - 1, 1, 1);
            ctx.restore();
          }
          new Function('record', 'arg', `(${source as string})(record, arg)`)(record, given);
          await new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)));
          const data = ctx.getImageData(0, 0, base.width, base.height).data;
          // The picture as a hash: equal pictures, equal hashes.
          let picture = 2166136261;
          for (const byte of data) picture = Math.imul(picture ^ byte, 16777619);
          return {
            picture,
            corner: Array.from(data.slice((base.height - 1) * base.width * 4).slice(0, 4)),
            range: record.chart.getVisibleRange(),
          };
        },
        [step.toString(), arg, marker] as const,
      );
    const view = { dates: ['20261217'], baseline: 10 };

    const candles = await after(() => null);
    const session = await after((r, v) => r.chart.setSessionView(v as typeof view), view);
    expect(session.range).toMatchObject({ from: 0, to: 100 });
    expect(session.picture).not.toEqual(candles.picture);

    // Over the 101st minute (still empty): its time and no values; over the 50th: that bar.
    const box = (await page.locator('#chart-a').boundingBox())!;
    const { width } = await page.evaluate(
      () => (window.chartTest.state['chart-a'] as Record).chart.getSize('candle_pane')!,
    );
    const slotX = async (slot: number) => {
      const axes = await page.evaluate(() => {
        const record = window.chartTest.state['chart-a'] as Record;
        return record.chart.getDom('candle_pane')!.getBoundingClientRect().left;
      });
      return axes + ((slot + 0.5) * width) / 241;
    };
    await page.mouse.move(await slotX(49), box.y + 100);
    await page.mouse.move(await slotX(150), box.y + 120);
    const seen = await page.evaluate(() => (window.chartTest.state['chart-a'] as Record).crosshair);
    const expected = (slot: number) =>
      new Date(2026, 11, 17, slot <= 120 ? 9 : 13, slot <= 120 ? 30 + slot : slot - 120).getTime();
    expect(seen[0]!.kLineData?.timestamp).toBe(expected(49));
    expect(seen[0]!.timestamp).toBe(expected(49));
    expect(seen.at(-1)!.kLineData).toBeUndefined();
    expect(seen.at(-1)!.timestamp).toBe(expected(150));
    await page.mouse.move(box.x + box.width + 10, box.y + box.height + 10);

    // A marker painted at the bottom left corner survives a new minute (only its column is painted)
    // but not a minute that moves the value range (everything is painted). Its volume keeps
    // within the volume pane's range.
    const calm = await after(
      (r) => r.live({ ...r.minute(100), close: 10.01, volume: 1 }),
      null,
      true,
    );
    expect(calm.corner).toEqual([255, 0, 255, 255]);
    expect(calm.range).toMatchObject({ from: 0, to: 101 });
    const jump = await after((r) => r.live({ ...r.minute(101), close: 11 }), null, true);
    expect(jump.corner).not.toEqual([255, 0, 255, 255]);

    // Back to candles: the same picture and range as before for the same bars.
    const fresh = await after((r) => {
      r.chart.setSessionView(null);
      r.chart.resetData();
    });
    expect(fresh.range).toEqual(candles.range);
    expect(fresh.picture).toEqual(candles.picture);
  });
});
