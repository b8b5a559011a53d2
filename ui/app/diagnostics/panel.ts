// The diagnostics panel ("应用诊断"): six live cards, the full snapshot with its copy
// button, the performance baseline and the two network diagnosis buttons. It also holds
// the low-frequency settings and the update section, which their own module renders into
// the mount points given here.

import type { Timers } from '../../base/timers';
import type { BaselineOptions, BaselineRun } from './baseline';
import { createBaselineSection } from './baselineSection';
import { diagnosticsCards } from './cards';
import type { NetworkDiagnosisResult } from './networkDiagnosis';
import {
  CONNECTION_DIAGNOSIS,
  NETWORK_PATH_DIAGNOSIS,
  runDiagnosisSection,
} from './networkSections';
import { panelNodes, type PanelNodes } from './panelNodes';
import { formatDiagnostics, type DiagnosticsReport } from './report';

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

/** Each live card's value, note and warning state from the report. */
function paintCards({ el, setText }: PanelNodes, report: DiagnosticsReport): void {
  for (const card of diagnosticsCards(report)) {
    const value = el(card.id);
    if (!value) continue;
    value.textContent = card.value;
    setText(card.noteId, card.note);
    const box = value.closest('.diag-card');
    box?.classList.toggle('warn', card.state === 'warn');
    box?.classList.toggle('bad', card.state === 'bad');
  }
}

export function createDiagnosticsPanel(deps: DiagnosticsPanelDeps): DiagnosticsPanel {
  const { doc, timers } = deps;
  let open = false;
  let refreshTimer: unknown = null;
  const nodes = panelNodes(doc);
  const { el, setText } = nodes;
  const baseline = createBaselineSection(nodes, deps.startBaseline);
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
    paintCards(nodes, report);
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
    baseline.cancel();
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
      onClick('diag-baseline', baseline.start);
      onClick('diag-net-run', () =>
        runDiagnosisSection(nodes, NETWORK_PATH_DIAGNOSIS, deps.runNetworkDiagnosis),
      );
    },
    wireNetworkButton() {
      onClick('diag-run', () =>
        runDiagnosisSection(nodes, CONNECTION_DIAGNOSIS, deps.runNetworkDiagnosis),
      );
    },
    open: openPanel,
    close: closePanel,
    isOpen: () => open,
    refresh,
  };
}
