// The diagnostics panel inside the real desktop host under Xvfb, on the market simulator
// with every Eastmoney route answering 503: the cards fill (memory measured by the host),
// the network diagnosis lists the native attempts and names Eastmoney in its conclusion,
// the copied report is what the desktop clipboard holds, and a short baseline reports.
import { appVersion } from '../../../ui/data/buildConfig';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { afterAll, beforeAll, expect, it } from 'vitest';
import { startMarketSim, type MarketSim } from '../../../tools/testkit/sim';
import { hostBinary, runHost } from '../../../tools/testkit/host';

interface Seen {
  host: string | null;
  panelShown: boolean;
  cardsAtOpen: Record<string, string>;
  cards: Record<string, string>;
  memoryCardState: string;
  report: string;
  status: string;
  toast: string;
  snapshot: string;
  baseline: string;
}

let sim: MarketSim;
let dataHome: string;

beforeAll(async () => {
  sim = await startMarketSim({ clock: 'shift' });
  dataHome = mkdtempSync(join(tmpdir(), 'korvane-host-diag-'));
});

afterAll(async () => {
  await sim?.stop();
  if (dataHome) rmSync(dataHome, { recursive: true, force: true });
});

it.skipIf(!hostBinary)(
  'diagnoses the faulted Eastmoney routes, copies the report to the clipboard and samples a baseline',
  async () => {
    await sim.control.fault({ kind: 'status', host: '*.eastmoney.com', status: 503 });
    await sim.control.fault({ kind: 'status', host: 'push2.eastmoney.com', status: 503 });
    // Xvfb has no GPU: WebKit's DMA-BUF renderer then never completes a frame, so the page's
    // frame callbacks stall; the shared-memory renderer paints frames as a desktop does.
    const run = await runHost(
      hostBinary as string,
      resolve(import.meta.dirname, 'diagnostics_probe.js'),
      {
        ...sim.hostEnv(),
        WEBKIT_DISABLE_DMABUF_RENDERER: '1',
        XDG_DATA_HOME: dataHome,
        XDG_CACHE_HOME: join(dataHome, 'cache'),
      },
    );
    expect(run.line.startsWith('PROBE {'), `${run.line}\n${run.stderr.slice(-2000)}`).toBe(true);
    const seen = JSON.parse(run.line.slice('PROBE '.length)) as Seen;
    expect(seen.host).toBe('desktop');
    expect(seen.panelShown).toBe(true);
    expect(seen.cardsAtOpen['diag-fps']).toBe('采样中');
    expect(seen.cards['diag-version']).toBe(appVersion);
    expect(seen.cards['diag-platform']).toBe('Tavro Korvane 桌面版 · linux');
    expect(seen.cards['diag-fps']).toMatch(/^\d+$/);
    // WebKit reports no heap: the host's reading of the web process, labelled as such.
    expect(seen.cards['diag-memory']).toMatch(/^[\d.]+ MB$/);
    expect(seen.cards['diag-memory-note']).toContain('网页进程常驻内存（宿主测量）');

    const report = seen.report.split('\n');
    expect(report[0]).toMatch(/^平台：Tavro Korvane 桌面版 \(.*\)$/);
    expect(report).toContain(`原生传输层 · v${appVersion} · linux`);
    expect(report).toContain('系统代理：未检测到');
    expect(report).toContain('系统 DNS：127.0.0.1');
    expect(report).toContain('候选路径（按顺序试到成功即停）：');
    const attempts = report.filter((line) => /^ {2}[✔✘] /.test(line));
    expect(attempts.length).toBeGreaterThan(0);
    expect(attempts.length).toBeLessThanOrEqual(12);
    expect(attempts.every((line) => line.startsWith('  ✘ ') && line.endsWith(' · HTTP 503'))).toBe(
      true,
    );
    expect(report).toContainEqual(
      expect.stringMatching(/^WebView 东方财富：✘ 失败 · HTTP 503 · \d+ 字节 · \d+ms$/),
    );
    expect(report).toContainEqual(
      expect.stringMatching(/^WebView 腾讯代理：✔ 成功 · HTTP 200 · \d+ 字节 · \d+ms$/),
    );
    expect(report.at(-1)).toBe('结论：东方财富不可用，但腾讯代理可用，应用会切换到腾讯行情。');
    expect(seen.status).toBe('至少一个行情入口可用。点开下方结果可全选复制。');

    expect(seen.toast).toBe('诊断报告已复制');
    expect(run.clipboard?.split('\n')).toEqual(seen.snapshot.split('\n'));
    expect(seen.snapshot).toContain(
      '内存：不可用（运行环境未公开 JS 内存） · 网页进程常驻内存（宿主测量）',
    );
    expect(seen.snapshot).toMatch(/\n主线程卡顿（计时器漂移估计）：\d+ 个/);

    const baseline = seen.baseline.split('\n');
    expect(baseline[0]).toBe('Tavro Korvane · 8 窗口性能基线');
    expect(baseline).toContainEqual(
      expect.stringMatching(/^FPS：平均 [\d.]+ · 最低 \d+ · 最高 \d+$/),
    );
    expect(baseline).toContainEqual(
      expect.stringMatching(/^内存：不可用.*起始 [\d.]+ MB → 结束 [\d.]+ MB/),
    );
    expect(run.status).toBe(0);
  },
);
