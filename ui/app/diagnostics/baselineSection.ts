// The panel's performance baseline section: one run at a time, its countdown and live
// figures while it samples, the formatted result at the end, and cancellation when the
// panel closes.

import {
  formatBaseline,
  isCancelled,
  BASELINE_MS,
  type BaselineOptions,
  type BaselineRun,
} from './baseline';
import { formatMb } from './formats';
import { errorMessage, type PanelNodes } from './panelNodes';

export interface BaselineSection {
  start(): void;
  /** Cancels a run in progress; nothing when none runs. */
  cancel(): void;
}

function sampleDuration(button: HTMLElement): number {
  // Tests shorten the run through the button's data attribute; the panel itself never sets it.
  const override = Number(button.dataset.sampleMs);
  return Number.isFinite(override) && override > 0 ? override : BASELINE_MS;
}

export function createBaselineSection(
  nodes: PanelNodes,
  startBaseline: (options: BaselineOptions) => BaselineRun,
): BaselineSection {
  const { el, setText } = nodes;
  let baseline: BaselineRun | null = null;

  function startRun(button: HTMLButtonElement, output: HTMLElement): BaselineRun | null {
    let run: BaselineRun;
    try {
      run = startBaseline({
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
      return null;
    }
    return run;
  }

  function start(): void {
    const button = el<HTMLButtonElement>('diag-baseline');
    const output = el('diag-baseline-output');
    if (baseline || !button || !output) return;
    button.disabled = true;
    output.hidden = false;
    output.textContent = '采样中…';
    setText('diag-baseline-status', '采样中… 请保持窗口在前台，避免系统休眠。');
    const run = startRun(button, output);
    if (!run) return;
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

  function cancel(): void {
    if (!baseline) return;
    baseline.cancel();
    baseline = null;
    const button = el<HTMLButtonElement>('diag-baseline');
    if (button) button.disabled = false;
    setText('diag-baseline-status', '采样已取消。');
  }

  return { start, cancel };
}
