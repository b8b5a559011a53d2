// The diagnostics panel ("应用诊断"): six live cards, the full snapshot with its copy
// button, the performance baseline and the two network diagnosis buttons. It also holds
// the low-frequency settings and the update section, which their own module renders into
// the mount points given here.

import type { Timers } from '../timers';
import { isCancelled, formatBaseline, BASELINE_MS, type BaselineRun } from './baseline';
import { diagnosticsCards } from './cards';
import { formatMb } from './formats';
import type { NetworkDiagnosisResult } from './networkDiagnosis';
import { formatDiagnostics, type DiagnosticsReport } from './report';
import type { BaselineOptions } from './baseline';

export const REFRESH_MS = 1000;
export const NETWORK_HINT = '会测试原生传输层、东方财富与腾讯兜底源。';
export const BASELINE_HINT = '8 窗口下建议跑满 60 秒，记录首屏、请求数、FPS、内存与长任务。';

/** Where the settings module renders its controls: the connection controls at the top, the
 * update and local-data sections at the end. */
export interface SettingsMounts {
  connection: HTMLElement;
  update: HTMLElement;
}

export interface DiagnosticsPanelDeps {
  doc: Document;
  timers: Timers;
  collect(): DiagnosticsReport;
  /** Resets the frame-rate statistics and starts a baseline with the current context. */
  startBaseline(options: BaselineOptions): BaselineRun;
  startSampler(): void;
  stopSampler(): void;
  /** Asks for figures that take a round trip (the host's memory reading). */
  refreshMeasurements(): void;
  runNetworkDiagnosis(): Promise<NetworkDiagnosisResult>;
  copyText(text: string): Promise<void>;
  showToast(text: string): void;
  /** Closes the settings panel, the mobile side sheet, the objects and the alerts panels. */
  closeOtherPanels(): void;
  renderSettings(mounts: SettingsMounts): void;
  isMobile(): boolean;
  setMobileChart(): void;
}

export interface DiagnosticsPanel {
  wire(): void;
  wireNetworkButton(): void;
  open(): void;
  close(): void;
  isOpen(): boolean;
  refresh(writeSnapshot?: boolean): void;
}

const MARKUP = `
<header class="diag-head">
  <h2 id="diagnostics-title">应用诊断</h2>
  <button type="button" id="diagnostics-close" class="tool-btn" title="关闭">×</button>
</header>
<div class="diag-body">
  <div class="diag-cards">
    <div class="diag-card"><span class="diag-label">版本</span><b id="diag-version"></b><small id="diag-platform"></small></div>
    <div class="diag-card"><span class="diag-label">窗口</span><b id="diag-windows"></b><small id="diag-layout"></small></div>
    <div class="diag-card"><span class="diag-label">FPS</span><b id="diag-fps"></b><small id="diag-fps-note"></small></div>
    <div class="diag-card"><span class="diag-label">内存</span><b id="diag-memory"></b><small id="diag-memory-note"></small></div>
    <div class="diag-card"><span class="diag-label">网络</span><b id="diag-network"></b><small id="diag-network-note"></small></div>
    <div class="diag-card"><span class="diag-label">请求</span><b id="diag-requests"></b><small id="diag-requests-note"></small></div>
  </div>
  <section class="diag-section">
    <h3>数据连接</h3>
    <p class="diag-note">低频设置，不进入日常图表设置</p>
    <div id="diag-settings-mount" class="diag-mount"></div>
    <h4>网络诊断</h4>
    <p class="diag-note">行情连不上时运行并复制结果</p>
    <div class="diag-actions"><button type="button" id="diag-run" class="diag-btn">运行诊断</button></div>
    <p id="diag-status" class="diag-status" role="status"></p>
    <pre id="diag-output" class="diag-output" hidden></pre>
  </section>
  <section class="diag-section">
    <h3>完整快照</h3>
    <div class="diag-actions">
      <button type="button" id="diag-refresh" class="diag-btn">刷新</button>
      <button type="button" id="diag-copy" class="diag-btn primary">复制报告</button>
    </div>
    <pre id="diag-snapshot" class="diag-output" tabindex="0"></pre>
  </section>
  <section class="diag-section">
    <h3>性能基线</h3>
    <div class="diag-actions"><button type="button" id="diag-baseline" class="diag-btn">开始 60 秒采样</button></div>
    <p id="diag-baseline-status" class="diag-status" role="status"></p>
    <pre id="diag-baseline-output" class="diag-output" hidden></pre>
  </section>
  <section class="diag-section">
    <h3>网络通路</h3>
    <div class="diag-actions"><button type="button" id="diag-net-run" class="diag-btn">运行网络诊断</button></div>
    <p id="diag-net-status" class="diag-status" role="status"></p>
    <pre id="diag-net-output" class="diag-output" hidden></pre>
  </section>
  <div id="diag-update-mount" class="diag-mount"></div>
</div>`;

function errorMessage(error: unknown, fallback: string): string {
  if (error instanceof Error && error.message) return error.message;
  if (typeof error === 'string' && error) return error;
  return fallback;
}

export function createDiagnosticsPanel(deps: DiagnosticsPanelDeps): DiagnosticsPanel {
  const { doc, timers } = deps;
  let open = false;
  let refreshTimer: unknown = null;
  let baseline: BaselineRun | null = null;

  const el = <T extends HTMLElement = HTMLElement>(id: string): T | null =>
    doc.getElementById(id) as T | null;
  const setText = (id: string, text: string): void => {
    const node = el(id);
    if (node) node.textContent = text;
  };
  const panel = (): HTMLElement | null => el('diagnostics-panel');

  function build(): void {
    const root = panel();
    if (!root || root.querySelector('#diag-snapshot')) return;
    root.setAttribute('aria-label', '应用诊断页');
    root.setAttribute('aria-labelledby', 'diagnostics-title');
    root.innerHTML = MARKUP;
    setText('diag-status', NETWORK_HINT);
    setText('diag-net-status', NETWORK_HINT);
    setText('diag-baseline-status', BASELINE_HINT);
  }

  function refresh(writeSnapshot = false): void {
    if (!open) return;
    deps.refreshMeasurements();
    const report = deps.collect();
    for (const card of diagnosticsCards(report)) {
      const value = el(card.id);
      if (!value) continue;
      value.textContent = card.value;
      setText(card.noteId, card.note);
      const box = value.closest('.diag-card');
      box?.classList.toggle('warn', card.state === 'warn');
      box?.classList.toggle('bad', card.state === 'bad');
    }
    const snapshot = el('diag-snapshot');
    if (snapshot && (writeSnapshot || !snapshot.textContent))
      snapshot.textContent = formatDiagnostics(report);
  }

  function show(flag: boolean): void {
    const root = panel();
    const mask = el('diagnostics-mask');
    if (root) root.hidden = !flag;
    if (mask) mask.hidden = !flag;
  }

  function openPanel(): void {
    build();
    deps.closeOtherPanels();
    deps.renderSettings({
      connection: el('diag-settings-mount') as HTMLElement,
      update: el('diag-update-mount') as HTMLElement,
    });
    show(true);
    open = true;
    deps.startSampler();
    refresh(true);
    if (refreshTimer === null) refreshTimer = timers.setInterval(() => refresh(false), REFRESH_MS);
    if (deps.isMobile()) deps.setMobileChart();
  }

  function closePanel(): void {
    if (!open) return;
    open = false;
    show(false);
    if (refreshTimer !== null) timers.clearInterval(refreshTimer);
    refreshTimer = null;
    if (baseline) {
      baseline.cancel();
      baseline = null;
      const button = el<HTMLButtonElement>('diag-baseline');
      if (button) button.disabled = false;
      setText('diag-baseline-status', '采样已取消。');
    }
    deps.stopSampler();
  }

  async function copyReport(): Promise<void> {
    const text = formatDiagnostics(deps.collect());
    setText('diag-snapshot', text);
    try {
      await deps.copyText(text);
      deps.showToast('诊断报告已复制');
    } catch {
      deps.showToast('复制失败，请长按选择文本');
    }
  }

  function sampleDuration(button: HTMLElement): number {
    // Tests shorten the run through the button's data attribute; the panel itself never sets it.
    const override = Number(button.dataset.sampleMs);
    return Number.isFinite(override) && override > 0 ? override : BASELINE_MS;
  }

  function startBaseline(): void {
    const button = el<HTMLButtonElement>('diag-baseline');
    const output = el('diag-baseline-output');
    if (baseline || !button || !output) return;
    button.disabled = true;
    output.hidden = false;
    output.textContent = '采样中…';
    setText('diag-baseline-status', '采样中… 请保持窗口在前台，避免系统休眠。');
    let run: BaselineRun;
    try {
      run = deps.startBaseline({
        durationMs: sampleDuration(button),
        onTick(tick) {
          if (baseline !== run) return;
          const seconds = Math.ceil(tick.remainingMs / 1000);
          setText('diag-baseline-status', `采样中… 剩余 ${seconds} 秒`);
          output.textContent = [
            `采样中… 剩余 ${seconds}s`,
            `FPS：${tick.fps ?? '--'} · 内存：${formatMb(tick.memoryUsed)}`,
            `本次采样请求：${tick.requests} · 长任务：${tick.longTasks}`,
          ].join('\n');
        },
      });
    } catch (error) {
      setText('diag-baseline-status', errorMessage(error, '采样失败'));
      button.disabled = false;
      return;
    }
    baseline = run;
    run.result
      .then((result) => {
        if (isCancelled(result)) {
          setText('diag-baseline-status', '采样已取消。');
          return;
        }
        output.textContent = formatBaseline(result);
        setText('diag-baseline-status', '采样完成，可复制报告。');
      })
      .catch((error: unknown) => setText('diag-baseline-status', errorMessage(error, '采样失败')))
      .finally(() => {
        if (baseline === run) baseline = null;
        button.disabled = false;
      });
  }

  async function runDiagnosis(): Promise<void> {
    const button = el<HTMLButtonElement>('diag-run');
    const output = el('diag-output');
    if (!button || !output || button.disabled) return;
    button.disabled = true;
    setText('diag-status', '正在检测行情源…');
    output.hidden = true;
    output.textContent = '';
    try {
      const result = await deps.runNetworkDiagnosis();
      output.textContent = result.report;
      output.hidden = false;
      setText(
        'diag-status',
        result.ok
          ? '至少一个行情入口可用。点开下方结果可全选复制。'
          : '东方财富与腾讯均不可用，请把下方结果发给维护者。',
      );
    } catch (error) {
      setText('diag-status', `诊断失败：${error instanceof Error ? error.message : String(error)}`);
    } finally {
      button.disabled = false;
    }
  }

  async function runNetworkPath(): Promise<void> {
    const button = el<HTMLButtonElement>('diag-net-run');
    const output = el('diag-net-output');
    if (!button || !output || button.disabled) return;
    button.disabled = true;
    output.hidden = false;
    output.textContent = '正在测试原生传输层、东方财富与腾讯兜底源…';
    setText('diag-net-status', '正在诊断…');
    try {
      const result = await deps.runNetworkDiagnosis();
      output.textContent = result.report;
      setText(
        'diag-net-status',
        result.ok
          ? '至少一个行情入口可用，可复制结果发给维护者。'
          : '东方财富与腾讯均不可用，请复制结果发给维护者。',
      );
    } catch (error) {
      setText('diag-net-status', errorMessage(error, '诊断失败'));
    } finally {
      button.disabled = false;
    }
  }

  const onClick = (id: string, action: () => unknown) =>
    el(id)?.addEventListener('click', () => void action());

  return {
    wire() {
      build();
      onClick('diagnostics-close', closePanel);
      onClick('diagnostics-mask', closePanel);
      onClick('diag-refresh', () => {
        refresh(true);
        deps.showToast('诊断快照已刷新');
      });
      onClick('diag-copy', copyReport);
      onClick('diag-baseline', startBaseline);
      onClick('diag-net-run', runNetworkPath);
    },
    wireNetworkButton() {
      onClick('diag-run', runDiagnosis);
    },
    open: openPanel,
    close: closePanel,
    isOpen: () => open,
    refresh,
  };
}
