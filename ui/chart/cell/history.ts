// Paging back into older history: the service answers by end date, and a gap (a holiday,
// a suspension) may leave a page without anything older, so the end moves back in
// widening steps before the cell concludes there is nothing left.
import type { BarPayload } from '../../data/barFeed';
import { dateKey } from '../../data/eastmoney';
import type { Bar, Fqt, Klt, KlineRequest } from '../../data/types';
import { HISTORY_SCREEN_BARS } from '../periods';

const ATTEMPTS = 5;

export interface OlderBars {
  bars: Bar[];
  more: boolean;
}

/**
 * Bars older than `timestamp`: ends the day before, then 4, 8, 16 and 32 days before it;
 * the first page with anything older wins. An empty page means the start of the history.
 */
export async function fetchOlderBars(
  fetchBars: (request: KlineRequest) => Promise<BarPayload>,
  series: { secid: string; klt: Klt; fqt: Fqt },
  timestamp: number,
): Promise<OlderBars> {
  let end = dateKey(timestamp, -1);
  for (let attempt = 0; attempt < ATTEMPTS; attempt += 1) {
    const payload = await fetchBars({ ...series, limit: HISTORY_SCREEN_BARS, end });
    const bars = Array.isArray(payload?.bars) ? payload.bars : [];
    const older = bars.filter((bar) => bar.timestamp < timestamp);
    if (older.length > 0) return { bars: older, more: true };
    if (bars.length === 0) break;
    end = dateKey(timestamp, -(2 ** (attempt + 2)));
  }
  return { bars: [], more: false };
}
