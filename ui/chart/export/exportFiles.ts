// What an export writes: the generated file name, the CSV text of a chart's bars (or of the
// minute points of a 分时 / 五日 view) and the size of a captioned snapshot. Pure functions;
// the page does the drawing and saving.

export interface ExportBar {
  timestamp: number;
  open?: number | null;
  high?: number | null;
  low?: number | null;
  close?: number | null;
  volume?: number | null;
  turnover?: number | null;
  /** The running average price of a minute point. */
  average?: number | null;
}

export interface ExportSubject {
  ticker: string;
  name: string;
  period: string;
}

/** Runs of anything but letters, digits, "_", ".", "-" and CJK ideographs become one "-". */
export function cleanFileNamePart(value: string, fallback: string): string {
  const cleaned = String(value ?? '')
    .trim()
    .replace(/[^A-Za-z0-9_.\-\u4e00-\u9fff]+/g, '-')
    .replace(/^-+|-+$/g, '');
  return cleaned === '' ? fallback : cleaned;
}

const twoDigits = (value: number): string => String(value).padStart(2, '0');

/** "TAVRO_{symbol}_{period}_{YYYYMMDD}.{ext}" with the local date of `at`. */
export function exportFileName(
  subject: Pick<ExportSubject, 'ticker' | 'period'>,
  at: Date,
  ext: 'png' | 'csv',
): string {
  const date = `${at.getFullYear()}${twoDigits(at.getMonth() + 1)}${twoDigits(at.getDate())}`;
  const symbol = cleanFileNamePart(subject.ticker, 'symbol');
  const period = cleanFileNamePart(subject.period, 'period');
  return `TAVRO_${symbol}_${period}_${date}.${ext}`;
}

export const CSV_COLUMNS = [
  'symbol',
  'name',
  'period',
  'time',
  'timestamp',
  'open',
  'high',
  'low',
  'close',
  'volume',
  'turnover',
] as const;

const number = (value: number | null | undefined): string =>
  typeof value === 'number' && Number.isFinite(value) ? String(value) : '';

function quoted(field: string): string {
  return /[",\n\r]/.test(field) ? `"${field.replace(/"/g, '""')}"` : field;
}

/**
 * Text that came from outside (a security's name) must stay text in a spreadsheet: a leading
 * "=", "+", "-", "@" (or tab/carriage return) would make it a formula, so it gets a quote mark.
 */
export function textField(value: string): string {
  const text = String(value ?? '');
  return quoted(/^[=+\-@\t\r]/.test(text) ? `'${text}` : text);
}

/** Header, one line per bar with a finite timestamp, every line ended. */
function csvOf(
  subject: ExportSubject,
  bars: readonly ExportBar[],
  columns: readonly string[],
  values: (bar: ExportBar) => (number | null | undefined)[],
): { text: string; rows: number } {
  const lines = [columns.join(',')];
  const prefix = [textField(subject.ticker), textField(subject.name), textField(subject.period)];
  for (const bar of bars) {
    if (!Number.isFinite(bar.timestamp)) continue;
    const time = [new Date(bar.timestamp).toISOString(), String(bar.timestamp)];
    lines.push([...prefix, ...time, ...values(bar).map(number)].join(','));
  }
  return { text: `${lines.join('\n')}\n`, rows: lines.length - 1 };
}

/** The CSV of a chart's bars. */
export const barsToCsv = (subject: ExportSubject, bars: readonly ExportBar[]) =>
  csvOf(subject, bars, CSV_COLUMNS, (bar) => [
    bar.open,
    bar.high,
    bar.low,
    bar.close,
    bar.volume,
    bar.turnover,
  ]);

export const MINUTE_CSV_COLUMNS = [
  'symbol',
  'name',
  'period',
  'time',
  'timestamp',
  'price',
  'average',
  'volume',
  'amount',
] as const;

/** The CSV of the minute points of a session view (the bars it draws them with). */
export const minutesToCsv = (subject: ExportSubject, bars: readonly ExportBar[]) =>
  csvOf(subject, bars, MINUTE_CSV_COLUMNS, (bar) => [
    bar.close,
    bar.average,
    bar.volume,
    bar.turnover,
  ]);

export const CAPTION_HEIGHT = 42;

export interface SnapshotSize {
  width: number;
  height: number;
  ratio: number;
  pixelWidth: number;
  pixelHeight: number;
}

/** The chart area (at least 1 px each way) plus the caption band, drawn at a ratio of 1..2. */
export function snapshotSize(
  chartWidth: number,
  chartHeight: number,
  devicePixelRatio: number | undefined,
): SnapshotSize {
  const width = Math.max(1, Math.round(chartWidth) || 0);
  const height = Math.max(1, Math.round(chartHeight) || 0);
  const dpr =
    typeof devicePixelRatio === 'number' && Number.isFinite(devicePixelRatio)
      ? devicePixelRatio
      : 1;
  const ratio = Math.min(2, Math.max(1, dpr));
  return {
    width,
    height,
    ratio,
    pixelWidth: Math.round(width * ratio),
    pixelHeight: Math.round((height + CAPTION_HEIGHT) * ratio),
  };
}

export const SNAPSHOT_COLOURS = {
  dark: { background: '#0b1016', title: '#eef2f8', subtitle: '#7f8ba0' },
  light: { background: '#f5f7fb', title: '#1e293b', subtitle: '#64748b' },
} as const;

export function snapshotCaption(
  subject: ExportSubject & { periodLabel: string; source: string },
  at: Date,
): { title: string; subtitle: string } {
  const source = subject.source.trim() || 'Tavro Korvane';
  return {
    title: `${subject.ticker.trim()} ${subject.name.trim()}`.trim(),
    subtitle: `${subject.periodLabel} · ${source} · ${at.toLocaleString('zh-CN')}`,
  };
}
