// Exporting the active chart: a captioned PNG of what its chart area shows, or the bars it
// holds as CSV, handed to the platform's saving under a generated name. Every outcome ends
// in exactly one notice, and a failure never changes the chart.

import {
  CAPTION_HEIGHT,
  SNAPSHOT_COLOURS,
  barsToCsv,
  exportFileName,
  minutesToCsv,
  snapshotCaption,
  snapshotSize,
  type ExportBar,
} from '../../chart/export/exportFiles';
import { isSessionPeriodKey, viewPeriodOf } from '../../chart/periods';
import type { Appearance } from '../state/settings';

export type ExportKind = 'png' | 'csv';

/** The active cell as the export sees it. */
export interface ExportCell {
  ticker: string;
  name: string;
  period: string;
  bars(): readonly ExportBar[];
  /** The chart area, whose canvases are the chart's drawing layers. */
  chartArea(): HTMLElement | null;
  /** The text of the cell's source field. */
  sourceText(): string;
}

export interface ExportDeps {
  doc: Document;
  activeCell(): ExportCell | undefined;
  appearance(): Appearance;
  devicePixelRatio(): number | undefined;
  save(data: Blob, fileName: string): void;
  closeMenu(): void;
  showToast(text: string): void;
  now(): Date;
}

class ExportFailure extends Error {}

const FONT_STACK = '-apple-system, BlinkMacSystemFont, "PingFang SC", sans-serif';

function drawSnapshot(deps: ExportDeps, cell: ExportCell, at: Date): HTMLCanvasElement {
  const area = cell.chartArea();
  if (!area) throw new ExportFailure('图表尚未就绪');
  const box = area.getBoundingClientRect();
  const size = snapshotSize(box.width, box.height, deps.devicePixelRatio());
  const canvas = deps.doc.createElement('canvas');
  canvas.width = size.pixelWidth;
  canvas.height = size.pixelHeight;
  const context = canvas.getContext('2d');
  if (!context) throw new ExportFailure('无法创建图表快照');
  const colours = SNAPSHOT_COLOURS[deps.appearance() === 'light' ? 'light' : 'dark'];
  context.scale(size.ratio, size.ratio);
  context.fillStyle = colours.background;
  context.fillRect(0, 0, size.width, size.height + CAPTION_HEIGHT);
  const caption = snapshotCaption(
    { ...cell, periodLabel: viewPeriodOf(cell.period).label, source: cell.sourceText() },
    at,
  );
  context.textBaseline = 'alphabetic';
  context.fillStyle = colours.title;
  context.font = `600 13px ${FONT_STACK}`;
  context.fillText(caption.title, 12, 18);
  context.fillStyle = colours.subtitle;
  context.font = `10.5px ${FONT_STACK}`;
  context.fillText(caption.subtitle, 12, 33);
  for (const layer of area.querySelectorAll('canvas')) {
    const rect = layer.getBoundingClientRect();
    if (rect.width === 0 || rect.height === 0) continue;
    context.drawImage(
      layer,
      rect.left - box.left,
      rect.top - box.top + CAPTION_HEIGHT,
      rect.width,
      rect.height,
    );
  }
  return canvas;
}

function encodePng(canvas: HTMLCanvasElement): Promise<Blob> {
  return new Promise((resolve, reject) => {
    canvas.toBlob((blob) => {
      if (blob && blob.size > 0) resolve(blob);
      else reject(new ExportFailure('图表快照编码失败'));
    }, 'image/png');
  });
}

async function runExport(
  deps: ExportDeps,
  cell: ExportCell,
  kind: ExportKind,
  at: Date,
): Promise<string> {
  if (kind === 'png') {
    const blob = await encodePng(drawSnapshot(deps, cell, at));
    deps.save(blob, exportFileName(cell, at, 'png'));
    return '当前图表快照已导出';
  }
  const minutes = isSessionPeriodKey(cell.period);
  const { text, rows } = (minutes ? minutesToCsv : barsToCsv)(cell, cell.bars());
  if (rows === 0) return minutes ? '当前图表还没有可导出的分时数据' : '当前图表还没有可导出的 K 线';
  deps.save(new Blob([text], { type: 'text/csv;charset=utf-8' }), exportFileName(cell, at, 'csv'));
  return minutes ? `已导出 ${rows} 个分时数据点` : `已导出 ${rows} 根 K 线`;
}

/** `exportActiveChart`. */
export function createChartExport(deps: ExportDeps): (kind: ExportKind) => Promise<void> {
  return async (kind) => {
    const cell = deps.activeCell();
    if (!cell) {
      deps.showToast('当前没有可导出的图表');
      return;
    }
    deps.closeMenu();
    const at = deps.now();
    try {
      deps.showToast(await runExport(deps, cell, kind, at));
    } catch (error) {
      const message = error instanceof Error ? error.message : '';
      deps.showToast(message || '导出失败');
    }
  };
}

/**
 * Hands a file to the runtime's download: the browser saves it, the desktop host asks where
 * with its save dialog. The address is released once the download has taken it.
 */
export function saveThroughDownload(doc: Document, data: Blob, fileName: string): void {
  const url = URL.createObjectURL(data);
  const link = doc.createElement('a');
  link.href = url;
  link.download = fileName;
  link.hidden = true;
  doc.body.append(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(url), 60_000);
}
