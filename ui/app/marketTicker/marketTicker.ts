// The market ticker strip's content: one tick per overview instrument, and whether the strip
// must be rebuilt (only when the order of instruments changed).

import { changeClass, formatPrice, formatSignedPercent, type ChangeClass } from '../../data/format';
import type { OverviewEntry } from '../../data/overview';

export interface Tick {
  key: string;
  label: string;
  session: 'open' | 'closed';
  sessionLabel: string;
  tooltip: string;
  price: string;
  change: string;
  changeClass: ChangeClass;
}

export function tickOf(entry: OverviewEntry): Tick {
  const { quote } = entry;
  const decimals =
    typeof quote?.decimal === 'number' && Number.isFinite(quote.decimal) ? quote.decimal : 2;
  return {
    key: entry.key,
    label: entry.label,
    session: entry.session.open ? 'open' : 'closed',
    sessionLabel: entry.session.label,
    tooltip: `${entry.name} · ${entry.session.label}`,
    price: quote ? formatPrice(quote.price, decimals) : '--',
    change: quote ? formatSignedPercent(quote.changePct) : '--',
    changeClass: changeClass(quote?.changePct ?? 0),
  };
}

export interface TickerView {
  /** False when the strip's track is missing. */
  hasTrack(): boolean;
  rebuild(ticks: readonly Tick[]): void;
  update(ticks: readonly Tick[]): void;
}

export function createTickerRenderer(view: TickerView) {
  let lastKeys: string | null = null;
  return function renderMarketTicker(entries: readonly OverviewEntry[]): void {
    if (entries.length === 0 || !view.hasTrack()) return;
    const ticks = entries.map(tickOf);
    const keys = ticks.map((t) => t.key).join(',');
    if (keys !== lastKeys) {
      view.rebuild(ticks);
      lastKeys = keys;
    }
    view.update(ticks);
  };
}
