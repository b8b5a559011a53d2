// Fixed scenes drawn in Chromium and compared with the reference pictures beside this file
// (pictures/*.png), pixel by pixel with a small tolerance. A scene without a reference, or
// with KORVANE_UPDATE_PICTURES=1, writes its reference; a failing scene writes its picture
// and a diff (differing pixels in red) to build/pictures/.
import { existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { resolve } from 'node:path';
import type { Page } from 'playwright-core';
import { createServer, type ViteDevServer } from 'vite';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { launchChromium, type ChromiumSession } from '../../../tools/testkit/chromium';

const ROOT = resolve(import.meta.dirname, '../../..');
const REFERENCES = resolve(import.meta.dirname, 'pictures');
const FAILURES = resolve(ROOT, 'build/pictures');
// A pixel differs when a channel is off by more than this; a scene fails when more than
// this share of its pixels differ (text antialiasing may shift by a pixel).
const CHANNEL_TOLERANCE = 40;
const PIXEL_SHARE = 0.004;

interface SceneSetup {
  /** Charts in a row; each one's chart type, appearance and what is on it. */
  charts: {
    chartType?: string;
    appearance?: 'dark' | 'light';
    indicators?: boolean;
    heikin?: boolean;
    drawing?: boolean;
    /** A session view of `dates` with VOL, bars up to `minutes` slots in all. */
    session?: { dates: string[]; minutes: number };
  }[];
  width: number;
  height: number;
}

const SCENES: [string, SceneSetup, number][] = [
  ['candles-ma-vol-macd-dark', { charts: [{ indicators: true }], width: 420, height: 300 }, 1],
  ['heikin-ashi', { charts: [{ heikin: true }], width: 320, height: 180 }, 1],
  [
    'chart-types-light',
    {
      charts: ['candles', 'hollow', 'ohlc', 'line', 'area'].map((chartType) => ({
        chartType,
        appearance: 'light' as const,
      })),
      width: 220,
      height: 140,
    },
    1,
  ],
  ['drawings', { charts: [{ drawing: true }], width: 320, height: 200 }, 1],
  ['ratio-2', { charts: [{ indicators: true }], width: 300, height: 220 }, 2],
  [
    'intraday-half-day-light',
    {
      charts: [{ appearance: 'light', session: { dates: ['20261217'], minutes: 150 } }],
      width: 420,
      height: 280,
    },
    1,
  ],
  [
    'intraday-five-days-dark',
    {
      charts: [
        {
          session: {
            dates: ['20261211', '20261214', '20261215', '20261216', '20261217'],
            minutes: 4 * 241 + 100,
          },
        },
      ],
      width: 520,
      height: 280,
    },
    1,
  ],
];

let server: ViteDevServer;
const sessions = new Map<number, { session: ChromiumSession; page: Page }>();

beforeAll(async () => {
  server = await createServer({
    configFile: resolve(ROOT, 'vite.config.ts'),
    server: { port: 0, host: '127.0.0.1' },
    logLevel: 'silent',
  });
  await server.listen();
});

afterAll(async () => {
  for (const { session } of sessions.values()) await session.close();
  await server?.close();
});

async function pageAt(ratio: number): Promise<Page> {
  const open = sessions.get(ratio);
  if (open) return open.page;
  const session = await launchChromium({
    viewport: { width: 1200, height: 800 },
    args: [`--force-device-scale-factor=${ratio}`],
  });
  const page = await session.browser.newPage();
  await page.goto(`${server.resolvedUrls?.local[0] ?? ''}dev/chart-engine.html`);
  await page.waitForFunction(() => window.chartTest !== undefined);
  sessions.set(ratio, { session, page });
  return page;
}

/** Draws the scene and answers its picture as a PNG data URL (all canvases flattened). */
function drawScene(page: Page, setup: SceneSetup): Promise<string> {
  return page.evaluate(async (scene) => {
    const { engine, makeBars, buildChartStyles } = window.chartTest;
    engine.addOverlayTemplate({
      name: 'picture_note',
      totalStep: 3,
      needDefaultPointFigure: true,
      createPointFigures: ({ coordinates }) => {
        const [a, b] = coordinates;
        if (!a || !b) return [];
        return [
          { type: 'line', attrs: { coordinates: [a, b] } },
          { type: 'rect', attrs: { x: a.x, y: a.y, width: b.x - a.x, height: b.y - a.y } },
          {
            type: 'text',
            attrs: { x: b.x, y: b.y, text: '注 1.50', align: 'left', baseline: 'bottom' },
          },
        ];
      },
    });
    // A seeded 分时 walk around a previous close of 10, its running average and volumes.
    function sessionBars(session: { dates: string[]; minutes: number }) {
      const out: ReturnType<typeof makeBars> = [];
      let lots = 0;
      let yuan = 0;
      let before = 10;
      for (let i = 0; i < session.minutes; i += 1) {
        const date = session.dates[Math.floor(i / 241)]!;
        const slot = i % 241;
        const minute = slot <= 120 ? 570 + slot : 780 + slot - 120;
        const timestamp = new Date(
          Number(date.slice(0, 4)),
          Number(date.slice(4, 6)) - 1,
          Number(date.slice(6, 8)),
          Math.floor(minute / 60),
          minute % 60,
        ).getTime();
        const close = 10 + 0.12 * Math.sin(i / 23) + 0.05 * Math.sin(i / 4.7) - i / 4000;
        const volume = Math.round(800 + 600 * Math.abs(Math.sin(i / 9)) + (slot < 15 ? 2000 : 0));
        lots += volume;
        yuan += volume * close;
        out.push({
          timestamp,
          open: before,
          high: Math.max(before, close),
          low: Math.min(before, close),
          close,
          volume,
          average: yuan / lots,
        });
        before = close;
      }
      return out;
    }
    document.body.innerHTML = '';
    document.body.style.background = '#808080';
    const row = document.createElement('div');
    row.style.cssText = 'display:flex;position:absolute;left:0;top:0';
    document.body.append(row);
    const frames = () =>
      new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)));
    for (const chartSetup of scene.charts) {
      const area = document.createElement('div');
      const dark = chartSetup.appearance !== 'light';
      area.style.cssText = `width:${scene.width}px;height:${scene.height}px;background:${dark ? '#0f141e' : '#ffffff'}`;
      row.append(area);
      const handle = engine.createChart(area, {
        styles: buildChartStyles({
          appearance: chartSetup.appearance ?? 'dark',
          chartType: chartSetup.chartType,
        }),
        layout: { barSpaceLimit: { min: 2, max: 120 } },
      })!;
      let bars = chartSetup.session ? sessionBars(chartSetup.session) : makeBars(90);
      if (chartSetup.heikin) {
        // Heikin-Ashi bars as the cell hands them over.
        const out: typeof bars = [];
        for (const [i, bar] of bars.entries()) {
          const close = (bar.open + bar.high + bar.low + bar.close) / 4;
          const before = out[i - 1];
          const open = before ? (before.open + before.close) / 2 : (bar.open + bar.close) / 2;
          out.push({
            ...bar,
            open,
            close,
            high: Math.max(bar.high, open, close),
            low: Math.min(bar.low, open, close),
          });
        }
        bars = out;
      }
      const chart = handle.chart;
      chart.setBarSpace(6);
      chart.setOffsetRightDistance(20);
      chart.setPeriod({ type: 'minute', span: 5 });
      chart.setDataLoader({
        getBars: ({ callback }) => callback(bars, false),
        subscribeBar: () => undefined,
        unsubscribeBar: () => undefined,
      });
      chart.setSymbol({ ticker: '1.600000', pricePrecision: 2, volumePrecision: 0 });
      if (chartSetup.indicators) {
        chart.createIndicator({ name: 'MA', paneId: 'candle_pane', calcParams: [5, 10] }, true);
        chart.createIndicator({
          name: 'VOL',
          paneId: 'pane_indicator_0',
          shouldFormatBigNumber: true,
        });
        chart.createIndicator({ name: 'MACD', paneId: 'pane_indicator_1' });
        for (const id of ['pane_indicator_0', 'pane_indicator_1'])
          chart.setPaneOptions({ id, height: Math.round(scene.height / 5) });
      }
      if (chartSetup.session) {
        chart.setSessionView({ dates: chartSetup.session.dates, baseline: 10 });
        chart.createIndicator({ name: 'VOL', paneId: 'pane_indicator_0' });
        chart.setPaneOptions({ id: 'pane_indicator_0', height: Math.round(scene.height / 4) });
      }
      if (chartSetup.drawing)
        chart.createOverlay({
          name: 'picture_note',
          points: [
            { timestamp: bars[60]!.timestamp, value: bars[60]!.close },
            { timestamp: bars[80]!.timestamp, value: bars[75]!.low },
          ],
        });
    }
    await frames();
    await frames();
    const ratio = devicePixelRatio;
    const box = row.getBoundingClientRect();
    const out = document.createElement('canvas');
    out.width = Math.round(box.width * ratio);
    out.height = Math.round(box.height * ratio);
    const ctx = out.getContext('2d')!;
    for (const area of row.children) {
      const at = area.getBoundingClientRect();
      ctx.fillStyle = getComputedStyle(area).backgroundColor;
      ctx.fillRect((at.left - box.left) * ratio, 0, at.width * ratio, at.height * ratio);
      for (const canvas of area.querySelectorAll('canvas'))
        ctx.drawImage(
          canvas,
          (at.left - box.left + (parseFloat(canvas.style.left) || 0)) * ratio,
          0,
        );
    }
    return out.toDataURL('image/png');
  }, setup);
}

/** Share of differing pixels and a diff picture, worked out in the page. */
function compare(page: Page, actual: string, reference: string) {
  return page.evaluate(
    async ([a, b, tolerance]) => {
      const load = async (url: string) => {
        const image = new Image();
        image.src = url;
        await image.decode();
        const canvas = document.createElement('canvas');
        canvas.width = image.width;
        canvas.height = image.height;
        const ctx = canvas.getContext('2d')!;
        ctx.drawImage(image, 0, 0);
        return { canvas, ctx, data: ctx.getImageData(0, 0, image.width, image.height) };
      };
      const [now, ref] = [await load(a), await load(b)];
      if (now.canvas.width !== ref.canvas.width || now.canvas.height !== ref.canvas.height)
        return { share: 1, diff: a, size: `${now.canvas.width}x${now.canvas.height}` };
      const diff = now.ctx.createImageData(now.data.width, now.data.height);
      let differing = 0;
      for (let i = 0; i < now.data.data.length; i += 4) {
        let off = false;
        for (let c = 0; c < 3; c += 1)
          if (Math.abs(now.data.data[i + c]! - ref.data.data[i + c]!) > tolerance) off = true;
        if (off) differing += 1;
        diff.data.set(
          off
            ? [255, 0, 0, 255]
            : [now.data.data[i]! / 3, now.data.data[i + 1]! / 3, now.data.data[i + 2]! / 3, 255],
          i,
        );
      }
      now.ctx.putImageData(diff, 0, 0);
      return {
        share: differing / (now.data.data.length / 4),
        diff: now.canvas.toDataURL('image/png'),
        size: '',
      };
    },
    [actual, reference, CHANNEL_TOLERANCE] as const,
  );
}

const pngBytes = (dataUrl: string) => Buffer.from(dataUrl.split(',')[1] ?? '', 'base64');

describe('chart pictures', () => {
  it.each(SCENES)('%s', async (name, setup, ratio) => {
    const page = await pageAt(ratio);
    const actual = await drawScene(page, setup);
    const file = resolve(REFERENCES, `${name}.png`);
    if (!existsSync(file) || process.env.KORVANE_UPDATE_PICTURES === '1') {
      writeFileSync(file, pngBytes(actual));
      return;
    }
    const reference = `data:image/png;base64,${readFileSync(file).toString('base64')}`;
    const result = await compare(page, actual, reference);
    if (result.share > PIXEL_SHARE) {
      mkdirSync(FAILURES, { recursive: true });
      writeFileSync(resolve(FAILURES, `${name}.actual.png`), pngBytes(actual));
      writeFileSync(resolve(FAILURES, `${name}.diff.png`), pngBytes(result.diff));
    }
    expect(
      result.share,
      `${name}: see build/pictures/${name}.diff.png ${result.size}`,
    ).toBeLessThanOrEqual(PIXEL_SHARE);
  });
});
