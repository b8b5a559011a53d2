// The header's texts: the security line, the prices of the current bar and the day change.
import { sessionPeriodOf } from '../../base/periods';
import { exchangeOf } from '../../data/eastmoney';
import { changeClass, formatPrice, formatSigned, formatSignedPercent } from '../../data/format';
import type { ChartBar } from '../engine/types';
import { viewPeriodOf } from '../periods';
import { chartTypeOf } from '../styles';
import type { BarFieldsView, CellState, HeaderView } from './types';

export function headerView(state: CellState): HeaderView {
  const name = state.name && state.name !== state.ticker ? state.name : '';
  return {
    code: state.ticker,
    name,
    title: `${state.ticker} ${state.name}`,
    periodLabel: viewPeriodOf(state.period).label,
    sessionView: sessionPeriodOf(state.period) !== undefined,
    chartTypeLabel: chartTypeOf(state.chartType).shortLabel,
    exchange: exchangeOf(state.secid),
  };
}

/** The bar at `index` against the close of the bar before it; nothing shows "--". */
export function barFieldsView(
  bars: readonly ChartBar[],
  index: number | null,
  decimal: number,
): BarFieldsView {
  const at = index === null ? bars.length - 1 : index;
  const bar = bars[at];
  const previous = at > 0 ? bars[at - 1] : undefined;
  const change = bar && previous ? bar.close - previous.close : null;
  const pct = change !== null && previous && previous.close !== 0 ? change / previous.close : null;
  return {
    open: formatPrice(bar?.open, decimal),
    high: formatPrice(bar?.high, decimal),
    low: formatPrice(bar?.low, decimal),
    price: formatPrice(bar?.close, decimal),
    change: formatSigned(change, decimal),
    barPct: formatSignedPercent(pct),
    changeClass: changeClass(change ?? 0),
  };
}

export function dayChangeView(pct: number | null): {
  text: string;
  changeClass: 'up' | 'down' | 'flat';
} {
  return { text: formatSignedPercent(pct), changeClass: changeClass(pct ?? 0) };
}
