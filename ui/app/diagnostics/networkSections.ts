// The panel's two network diagnosis buttons: "运行诊断" under the connection settings,
// whose result stays folded until there is one, and "运行网络诊断" in the network path
// section, which shows its progress in the output.

import type { NetworkDiagnosisResult } from './networkDiagnosis';
import { errorMessage, type PanelNodes } from './panelNodes';

export type RunNetworkDiagnosis = () => Promise<NetworkDiagnosisResult>;

interface DiagnosisSection {
  button: string;
  output: string;
  status: string;
  /** The status while the diagnosis runs. */
  working: string;
  /** The output while it runs; null folds it away until the result. */
  progress: string | null;
  ok: string;
  bad: string;
  failure(error: unknown): string;
}

export const CONNECTION_DIAGNOSIS: DiagnosisSection = {
  button: 'diag-run',
  output: 'diag-output',
  status: 'diag-status',
  working: '正在检测行情源…',
  progress: null,
  ok: '至少一个行情入口可用。点开下方结果可全选复制。',
  bad: '东方财富与腾讯均不可用，请把下方结果发给维护者。',
  failure: (error) => `诊断失败：${error instanceof Error ? error.message : String(error)}`,
};

export const NETWORK_PATH_DIAGNOSIS: DiagnosisSection = {
  button: 'diag-net-run',
  output: 'diag-net-output',
  status: 'diag-net-status',
  working: '正在诊断…',
  progress: '正在测试原生传输层、东方财富与腾讯兜底源…',
  ok: '至少一个行情入口可用，可复制结果发给维护者。',
  bad: '东方财富与腾讯均不可用，请复制结果发给维护者。',
  failure: (error) => errorMessage(error, '诊断失败'),
};

/** Runs the diagnosis from the section's button; a click while one runs is ignored. */
export async function runDiagnosisSection(
  { el, setText }: PanelNodes,
  section: DiagnosisSection,
  run: RunNetworkDiagnosis,
): Promise<void> {
  const button = el<HTMLButtonElement>(section.button);
  const output = el(section.output);
  if (!button || !output || button.disabled) return;
  button.disabled = true;
  setText(section.status, section.working);
  output.hidden = section.progress === null;
  output.textContent = section.progress ?? '';
  try {
    const result = await run();
    output.textContent = result.report;
    output.hidden = false;
    setText(section.status, result.ok ? section.ok : section.bad);
  } catch (error) {
    setText(section.status, section.failure(error));
  } finally {
    button.disabled = false;
  }
}
