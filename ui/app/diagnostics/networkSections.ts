// The panel's two network diagnosis buttons: "运行诊断" under the connection settings,
// whose result stays folded until there is one, and "运行网络诊断" in the network path
// section, which shows its progress in the output.

import type { NetworkDiagnosisResult } from './networkDiagnosis';
import { errorMessage, type PanelNodes } from './panelNodes';

export type RunNetworkDiagnosis = () => Promise<NetworkDiagnosisResult>;

export async function runConnectionDiagnosis(
  { el, setText }: PanelNodes,
  run: RunNetworkDiagnosis,
): Promise<void> {
  const button = el<HTMLButtonElement>('diag-run');
  const output = el('diag-output');
  if (!button || !output || button.disabled) return;
  button.disabled = true;
  setText('diag-status', '正在检测行情源…');
  output.hidden = true;
  output.textContent = '';
  try {
    const result = await run();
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

export async function runNetworkPathDiagnosis(
  { el, setText }: PanelNodes,
  run: RunNetworkDiagnosis,
): Promise<void> {
  const button = el<HTMLButtonElement>('diag-net-run');
  const output = el('diag-net-output');
  if (!button || !output || button.disabled) return;
  button.disabled = true;
  output.hidden = false;
  output.textContent = '正在测试原生传输层、东方财富与腾讯兜底源…';
  setText('diag-net-status', '正在诊断…');
  try {
    const result = await run();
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
