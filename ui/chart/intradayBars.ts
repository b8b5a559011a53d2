// The 分时 line as bars a chart engine draws: one bar per minute of every session, oldest
// first. The open is the minute before's price, so the volume pane colours each minute by
// its move; the running average rides along for the average line.
import type { IntradayDay } from '../data/intraday';
import type { ChartBar } from './engine/types';

export function intradayBars(days: readonly IntradayDay[]): ChartBar[] {
  const bars: ChartBar[] = [];
  for (const day of days) {
    let before: number | null = day.previousClose;
    for (const point of day.points) {
      const open = before ?? point.price;
      bars.push({
        timestamp: point.timestamp,
        open,
        high: Math.max(open, point.price),
        low: Math.min(open, point.price),
        close: point.price,
        volume: point.volume,
        turnover: point.amount,
        average: point.average,
      });
      before = point.price;
    }
  }
  return bars;
}
