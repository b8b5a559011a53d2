// The diagnostics panel in Chromium on the market simulator: the cards fill and refresh,
// both network diagnoses write their report with a conclusion (also with the Eastmoney
// routes faulted), the copied report is what the clipboard holds, and a shortened
// baseline reports its figures. One browser for the file.
import { appVersion } from '../../data/buildConfig';
import { resolve } from 'node:path';
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { MarketSim } from '../../../tools/testkit/sim';
import { updatePlatform } from '../update/updateCheck';
import {
  ARTIFACTS,
  startTerminal,
  waitForActivePrice,
  type TerminalSession,
} from '../../../tools/testkit/terminal';

let terminal: TerminalSession;
let sim: MarketSim;
let page: Page;

beforeAll(async () => {
  terminal = await startTerminal({ viewport: { width: 1440, height: 900 } });
  ({ sim, page } = terminal);
  await terminal.session.browser.grantPermissions(['clipboard-read', 'clipboard-write'], {
    origin: new URL(terminal.base).origin,
  });
  await page.goto(terminal.base);
  await waitForActivePrice(page);
});

afterAll(async () => {
  await terminal?.close();
});

const text = (selector: string) => page.$eval(selector, (el) => el.textContent ?? '');

const CARD_IDS = [
  'diag-version',
  'diag-platform',
  'diag-windows',
  'diag-fps',
  'diag-fps-note',
  'diag-memory',
  'diag-network',
  'diag-requests',
  'diag-snapshot',
];

/** Opens the panel through the settings panel's footer link; the cards as first shown. */
function openPanel() {
  return page.evaluate((ids) => {
    document.getElementById('settings-btn')?.click();
    document.getElementById('diagnostics-open')?.click();
    return {
      shown: !(document.getElementById('diagnostics-panel') as HTMLElement).hidden,
      settingsShown: !(document.getElementById('settings-panel') as HTMLElement).hidden,
      pollControl: Boolean(document.querySelector('#diag-settings-mount #set-poll')),
      cards: Object.fromEntries(
        ids.map((id) => [id, document.getElementById(id)?.textContent ?? '']),
      ),
    };
  }, CARD_IDS);
}

describe('diagnostics panel', () => {
  it('fills the six cards, refreshes them every second and writes the snapshot', async () => {
    const opened = await openPanel();
    expect(opened).toMatchObject({ shown: true, settingsShown: false, pollControl: true });
    expect(opened.cards).toMatchObject({
      'diag-version': appVersion,
      'diag-platform': '浏览器 · linux',
      'diag-fps': '采样中',
      'diag-fps-note': '首次采样约 1 秒',
      'diag-network': '在线',
    });
    expect(opened.cards['diag-windows']).toMatch(/^\d 个$/);
    expect(opened.cards['diag-memory']).toMatch(/ MB$/);
    expect(opened.cards['diag-requests']).toMatch(/\/分$/);
    expect(opened.cards['diag-snapshot']).toContain('Tavro Korvane · 应用诊断');
    // The next refreshes bring the first frame-rate sample.
    await page.waitForFunction(() =>
      /^\d+$/.test(document.getElementById('diag-fps')?.textContent ?? ''),
    );
    expect(await text('#diag-fps-note')).toMatch(/^最低 \d+ · 最高 \d+$/);
    await page.screenshot({ path: resolve(ARTIFACTS, 'diagnostics-cards-chromium.png') });
  });

  it('runs both network diagnoses; with Eastmoney faulted its probe fails and Tencent carries the conclusion', async () => {
    await page.click('#diag-run');
    await page.waitForSelector('#diag-output', { state: 'visible', timeout: 25_000 });
    const healthy = await text('#diag-output');
    expect(healthy).toContain('原生传输层：当前环境没有（浏览器或非 Tavro Korvane 桌面版 壳）');
    expect(healthy).toMatch(/WebView 东方财富：✔ 成功 · HTTP 200 · \d+ 字节 · \d+ms/);
    expect(healthy.split('\n').at(-1)).toBe('结论：腾讯代理可用，应用可正常取数。');
    expect(await text('#diag-status')).toBe('至少一个行情入口可用。点开下方结果可全选复制。');

    await sim.control.fault({ kind: 'status', host: '*.eastmoney.com', status: 503 });
    await sim.control.fault({ kind: 'status', host: 'push2.eastmoney.com', status: 503 });
    await sim.control.fault({ kind: 'reset', host: 'proxy.finance.qq.com' });
    try {
      await page.click('#diag-net-run');
      await page.waitForFunction(
        () => document.getElementById('diag-net-status')?.textContent !== '正在诊断…',
        null,
        { timeout: 25_000 },
      );
      const faulted = await text('#diag-net-output');
      expect(faulted).toContain('WebView 东方财富：✘ 失败 · HTTP 503');
      expect(faulted.split('\n').at(-1)).toBe(
        '结论：东方财富与腾讯代理均不可用，请检查网络或代理。',
      );
      expect(await text('#diag-net-status')).toBe('东方财富与腾讯均不可用，请复制结果发给维护者。');
    } finally {
      await sim.control.clear();
    }
  });

  it('copies the report: the clipboard holds the snapshot text', async () => {
    await page.click('#diag-copy');
    await page.waitForFunction(
      () => document.getElementById('toast')?.textContent === '诊断报告已复制',
    );
    const copied = await page.evaluate(() => navigator.clipboard.readText());
    expect(copied).toBe(await text('#diag-snapshot'));
    expect(copied.split('\n')[0]).toBe('Tavro Korvane · 应用诊断');
    expect(copied).toMatch(/\n内存：已用 [\d.]+ MB \/ 上限 [\d.]+ MB\n/);
    // The platform group is the one the update check asks the manifest for.
    const pageNavigator = await page.evaluate(() => ({
      userAgent: window.navigator.userAgent,
      platform: window.navigator.platform,
    }));
    const group = updatePlatform({ androidShell: false, navigator: pageNavigator });
    expect(copied).toContain(`\n更新平台分组：${group} · `);
  });

  it('runs a shortened baseline, counts one click once, and cancels on closing', async () => {
    await page.$eval(
      '#diag-baseline',
      (button) => ((button as HTMLElement).dataset.sampleMs = '2500'),
    );
    await page.click('#diag-baseline');
    await page.click('#diag-baseline', { force: true });
    expect(await page.$eval('#diag-baseline', (b) => (b as HTMLButtonElement).disabled)).toBe(true);
    await page.waitForFunction(
      () =>
        document.getElementById('diag-baseline-status')?.textContent === '采样完成，可复制报告。',
      null,
      { timeout: 10_000 },
    );
    const lines = (await text('#diag-baseline-output')).split('\n');
    expect(lines[0]).toBe('Tavro Korvane · 8 窗口性能基线');
    expect(lines[1]).toMatch(/（\d+\.\ds）$/);
    expect(lines).toContainEqual(expect.stringMatching(/^FPS：平均 [\d.]+ · 最低 \d+ · 最高 \d+$/));
    expect(lines).toContainEqual(expect.stringMatching(/^内存：起始 [\d.]+ MB → 结束 [\d.]+ MB/));
    expect(lines).toContainEqual(
      expect.stringMatching(/^长任务：\d+ 个 · 累计 \d+ms · 最长 \d+ms · 占采样 [\d.]+%$/),
    );
    await page.screenshot({ path: resolve(ARTIFACTS, 'diagnostics-panel-chromium.png') });

    await page.$eval(
      '#diag-baseline',
      (button) => ((button as HTMLElement).dataset.sampleMs = '60000'),
    );
    await page.click('#diag-baseline');
    await page.keyboard.press('Escape');
    await page.waitForSelector('#diagnostics-panel', { state: 'hidden' });
    expect(await text('#diag-baseline-status')).toBe('采样已取消。');
    expect(await page.$eval('#diag-baseline', (b) => (b as HTMLButtonElement).disabled)).toBe(
      false,
    );

    // The automation hook runs the same baseline.
    const result = await page.evaluate(async () => {
      const hook = (
        window as unknown as {
          __TAVRO_DIAGNOSTICS__: {
            baseline(ms: number): Promise<{ durationMs: number; fps: { samples: number } }>;
            format(r: unknown): string;
            collect(): unknown;
          };
        }
      ).__TAVRO_DIAGNOSTICS__;
      const baseline = await hook.baseline(1500);
      return { baseline, text: hook.format(hook.collect()) };
    });
    expect(result.baseline.durationMs).toBeGreaterThanOrEqual(1500);
    expect(result.text.split('\n')[0]).toBe('Tavro Korvane · 应用诊断');
  });
});
