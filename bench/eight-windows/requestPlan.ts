// The terminal's polling plan: how many requests a minute it makes by design, derived from the
// same constants the product polls with, so a poll nobody planned (a duplicate, a panel that
// fetches what another already holds) shows as a surplus over the plan.
//
// Every consumer asks for a quote every `askMs` and takes a cached one younger than its
// freshness; the shared quote cache (and its joining of requests in flight) makes each
// security cost one request per period of its most frequent consumer.
import { LIVE_QUOTE_FRESH_MS } from '../../ui/chart/cell/live';
import { NEWS_RELOAD_MS, quoteFreshness } from '../../ui/app/watchlist/research';
import { MARKET_TICKER_MS } from '../../ui/app/marketTicker/feature';
import {
  CLOSED_FRESHNESS_MS,
  OPEN_FRESHNESS_MS,
  OVERVIEW_INSTRUMENTS,
  sessionState,
} from '../../ui/data/overview';

const MINUTE_MS = 60_000;

export interface PlanInput {
  pollMs: number;
  /** The cells' securities; the first is the active cell. */
  cellSecids: readonly string[];
  watchlistSecids: readonly string[];
  /** Securities with an enabled alert. */
  alertSecids?: readonly string[];
  /** When the overview asks: which markets are open decides its freshness. */
  at: number;
  /** The details tab shows: the active security's book and trades are asked each poll. */
  detailsShown?: boolean;
}

export interface PlanRow {
  what: string;
  perMinute: number;
}

interface QuoteConsumer {
  what: string;
  askMs: number;
  freshnessMs: number;
}

/** How often a consumer's asks reach the network: the first ask whose cached quote is too old. */
export function refetchPeriod({
  askMs,
  freshnessMs,
}: Pick<QuoteConsumer, 'askMs' | 'freshnessMs'>) {
  return askMs * Math.max(1, Math.ceil(freshnessMs / askMs));
}

/** Each security's quote consumers, by the cadence and freshness they ask with. */
function quoteConsumers(input: PlanInput): Map<string, QuoteConsumer[]> {
  const { pollMs } = input;
  const consumers = new Map<string, QuoteConsumer[]>();
  const consume = (secid: string, consumer: QuoteConsumer) =>
    consumers.set(secid, [...(consumers.get(secid) ?? []), consumer]);
  const everyCycle = { askMs: pollMs, freshnessMs: quoteFreshness(pollMs) };

  const active = input.cellSecids[0];
  if (active) consume(active, { what: 'active quote', ...everyCycle });
  for (const secid of input.watchlistSecids) consume(secid, { what: 'watchlist', ...everyCycle });
  for (const secid of input.alertSecids ?? []) consume(secid, { what: 'alerts', ...everyCycle });
  // Each live answer refreshes the cell's day change from a quote at most a minute old.
  for (const secid of input.cellSecids)
    consume(secid, { what: 'cell day change', askMs: pollMs, freshnessMs: LIVE_QUOTE_FRESH_MS });
  for (const instrument of OVERVIEW_INSTRUMENTS) {
    const open = sessionState(instrument.session, input.at).open;
    consume(instrument.secid, {
      what: open ? 'overview (open)' : 'overview (closed)',
      askMs: MARKET_TICKER_MS,
      freshnessMs: open ? OPEN_FRESHNESS_MS : CLOSED_FRESHNESS_MS,
    });
  }
  return consumers;
}

export function requestPlan(input: PlanInput): { perMinute: number; rows: PlanRow[] } {
  const { pollMs } = input;
  const active = input.cellSecids[0];
  const byWhat = new Map<string, number>();
  const add = (what: string, perMinute: number) =>
    byWhat.set(what, (byWhat.get(what) ?? 0) + perMinute);
  const groups = new Set(input.cellSecids).size;
  if (groups > 0) add('bars (one group per cell)', groups * (MINUTE_MS / pollMs));
  for (const list of quoteConsumers(input).values()) {
    const first = list.reduce((a, b) => (refetchPeriod(b) < refetchPeriod(a) ? b : a));
    add(`quotes: ${first.what}`, MINUTE_MS / refetchPeriod(first));
  }
  if (active) add('news of the active security', MINUTE_MS / NEWS_RELOAD_MS);
  if (active && input.detailsShown) {
    add('book of the active security', MINUTE_MS / pollMs);
    add('trades of the active security', MINUTE_MS / pollMs);
  }

  const rows = [...byWhat].map(([what, perMinute]) => ({
    what,
    perMinute: Math.round(perMinute * 10) / 10,
  }));
  const perMinute = Math.ceil([...byWhat.values()].reduce((a, b) => a + b, 0));
  return { perMinute, rows };
}
