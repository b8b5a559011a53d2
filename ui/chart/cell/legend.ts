// The indicator legend in the cell's top-left corner: one entry per value of the bar under
// the crosshair (or the newest bar), coloured like the figure that draws it.
import { finite } from '../../base/numbers';
import { formatBigNumber, formatPrice } from '../../data/format';
import {
  CANDLE_PANE_ID,
  type ChartBar,
  type IndicatorInstance,
  type IndicatorRow,
} from '../engine/types';
import { INDICATOR_PALETTE } from '../indicators/catalog';
import type { LegendEntry } from './types';

const MAX_ENTRIES = 28;

function paletteColor(j: number): string {
  return INDICATOR_PALETTE[j % INDICATOR_PALETTE.length] as string;
}

function figureName(indicator: IndicatorInstance, key: string, title: string | undefined): string {
  if (indicator.name === 'VOL' && key === 'volume') return 'VOL';
  const name = (title ?? '').replace(/[:：\s]+$/u, '').trim();
  return name || key;
}

function valueText(indicator: IndicatorInstance, value: number | undefined): string {
  if (!finite(value)) return '--';
  if (indicator.series === 'volume' || indicator.shouldFormatBigNumber)
    return formatBigNumber(value);
  if (indicator.series === 'price') return formatPrice(value, indicator.precision);
  const precision = finite(indicator.precision)
    ? Math.max(0, Math.min(6, Math.trunc(indicator.precision)))
    : 2;
  if (precision === 0 && Math.abs(value) >= 10000) return formatBigNumber(value);
  return value.toFixed(precision);
}

/**
 * Bars rise with the candle when their record knows it (open and close), else with their
 * sign. Volume rows carry no prices of their own, so they take the candle's.
 */
function barRises(
  indicator: IndicatorInstance,
  row: IndicatorRow,
  candle: ChartBar | undefined,
  value: number,
): boolean {
  const open = finite(row.open)
    ? row.open
    : indicator.series === 'volume'
      ? candle?.open
      : undefined;
  const close = finite(row.close)
    ? row.close
    : indicator.series === 'volume'
      ? candle?.close
      : undefined;
  if (finite(open) && finite(close)) return close >= open;
  return value >= 0;
}

export interface LegendColors {
  up: string;
  down: string;
}

/** The rows a legend reads: the cursor's, clamped to the indicator's results, or the newest. */
function rowIndex(indicator: IndicatorInstance, cursorIndex: number | null): number {
  const last = indicator.result.length - 1;
  return cursorIndex === null ? last : Math.max(0, Math.min(last, cursorIndex));
}

interface FigureContext {
  indicator: IndicatorInstance;
  row: IndicatorRow;
  candle: ChartBar | undefined;
  colors: LegendColors;
}

/** Lines take their own colour (or the palette's by line number), bars rise or fall. */
function figureColor(
  context: FigureContext,
  type: string | undefined,
  lineIndex: number,
  value: number,
): string {
  const { indicator, row, candle, colors } = context;
  if ((type ?? 'line') === 'line')
    return indicator.styles?.lines?.[lineIndex]?.color ?? paletteColor(lineIndex);
  if (type === 'bar') return barRises(indicator, row, candle, value) ? colors.up : colors.down;
  return paletteColor(lineIndex);
}

/** The entries of one indicator, one per figure with a value in the row. */
function indicatorEntries(context: FigureContext): LegendEntry[] {
  const { indicator, row } = context;
  const prefix = indicator.paneId === CANDLE_PANE_ID ? '' : indicator.shortName || indicator.name;
  const entries: LegendEntry[] = [];
  let lines = 0;
  for (const figure of indicator.figures ?? []) {
    const lineIndex = lines;
    if ((figure.type ?? 'line') === 'line') lines += 1;
    const value = row[figure.key];
    if (!finite(value)) continue;
    const name = figureName(indicator, figure.key, figure.title);
    entries.push({
      label: prefix && prefix !== name ? `${prefix} ${name}` : name,
      value: valueText(indicator, value),
      color: figureColor(context, figure.type, lineIndex, value),
    });
  }
  return entries;
}

export function legendEntries(
  indicators: readonly IndicatorInstance[],
  bars: readonly ChartBar[],
  cursorIndex: number | null,
  colors: LegendColors,
): LegendEntry[] {
  const entries: LegendEntry[] = [];
  for (const indicator of indicators) {
    if (indicator.visible === false || !indicator.result || indicator.result.length === 0) continue;
    const index = rowIndex(indicator, cursorIndex);
    const row = indicator.result[index] ?? {};
    entries.push(...indicatorEntries({ indicator, row, candle: bars[index], colors }));
    if (entries.length >= MAX_ENTRIES) return entries.slice(0, MAX_ENTRIES);
  }
  return entries;
}
