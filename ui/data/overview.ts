// The market overview: thirteen instruments of the Chinese, Asian and American markets and
// three commodities, their latest quotes and whether their market trades now, in the order
// of the ticker strip (open groups first). Quotes go at low priority; an instrument whose
// quote failed is left alone for a while (at least a minute, doubling after repeated
// failures, jittered) so a market that does not answer costs nothing.

import { isFuturesSessionOpen, isSessionOpen, type SessionRule } from './clock';
import type { RequestOptions } from './request';
import { createBackoffGate, type BackoffGate, type BackoffPolicy } from './backoff';
import type { QuoteSnapshot } from './types';

const WEEKDAYS = [1, 2, 3, 4, 5] as const;
export const OVERVIEW_FAILURE_MS = 60_000;
/** The first failure rests an instrument 60–75 s (a fifth at most is taken off at random). */
const OVERVIEW_BACKOFF: BackoffPolicy = {
  baseMs: OVERVIEW_FAILURE_MS / 1.6,
  capMs: 600_000,
  jitter: 0.2,
};
export const OPEN_FRESHNESS_MS = 8000;
export const CLOSED_FRESHNESS_MS = 60_000;
const OVERVIEW_REQUEST: RequestOptions = { priority: 'low', timeout: 4000, retries: 0 };

export type OverviewSession = SessionRule | 'futures';

export const SESSION_RULES = {
  ashare: {
    timeZone: 'Asia/Shanghai',
    weekdays: WEEKDAYS,
    ranges: [
      [570, 690],
      [780, 900],
    ],
  },
  hongKong: {
    timeZone: 'Asia/Hong_Kong',
    weekdays: WEEKDAYS,
    ranges: [
      [570, 720],
      [780, 960],
    ],
  },
  korea: { timeZone: 'Asia/Seoul', weekdays: WEEKDAYS, ranges: [[540, 930]] },
  japan: {
    timeZone: 'Asia/Tokyo',
    weekdays: WEEKDAYS,
    ranges: [
      [540, 690],
      [750, 930],
    ],
  },
  unitedStates: { timeZone: 'America/New_York', weekdays: WEEKDAYS, ranges: [[570, 960]] },
} as const satisfies Record<string, SessionRule>;

export interface OverviewInstrument {
  key: string;
  label: string;
  name: string;
  secid: string;
  group: string;
  session: OverviewSession;
}

const { ashare, hongKong, korea, japan, unitedStates } = SESSION_RULES;

export const OVERVIEW_INSTRUMENTS: readonly OverviewInstrument[] = [
  { key: 'sh', label: '上证', name: '上证指数', secid: '1.000001', group: 'A股', session: ashare },
  { key: 'sz', label: '深证', name: '深证成指', secid: '0.399001', group: 'A股', session: ashare },
  {
    key: 'chinext',
    label: '创业板',
    name: '创业板指',
    secid: '0.399006',
    group: 'A股',
    session: ashare,
  },
  {
    key: 'star',
    label: '科创板',
    name: '科创50',
    secid: '1.000688',
    group: 'A股',
    session: ashare,
  },
  {
    key: 'hk',
    label: '恒生',
    name: '恒生指数',
    secid: '100.HSI',
    group: '亚太',
    session: hongKong,
  },
  {
    key: 'kr',
    label: 'KOSPI',
    name: '韩国KOSPI',
    secid: '100.KS11',
    group: '亚太',
    session: korea,
  },
  {
    key: 'jp',
    label: '日经225',
    name: '日经225',
    secid: '100.N225',
    group: '亚太',
    session: japan,
  },
  {
    key: 'us',
    label: '道琼斯',
    name: '道琼斯工业指数',
    secid: '100.DJIA',
    group: '欧美',
    session: unitedStates,
  },
  {
    key: 'nasdaq',
    label: '纳斯达克',
    name: '纳斯达克综合指数',
    secid: '100.NDX',
    group: '欧美',
    session: unitedStates,
  },
  {
    key: 'sp500',
    label: '标普500',
    name: '标普500指数',
    secid: '100.SPX',
    group: '欧美',
    session: unitedStates,
  },
  {
    key: 'commodity',
    label: 'CRB',
    name: '路透CRB商品指数',
    secid: '100.CRB',
    group: '商品',
    session: 'futures',
  },
  {
    key: 'oil',
    label: 'WTI原油',
    name: 'NYMEX原油',
    secid: '102.CL00Y',
    group: '商品',
    session: 'futures',
  },
  {
    key: 'gold',
    label: 'COMEX金',
    name: 'COMEX黄金',
    secid: '101.GC00Y',
    group: '商品',
    session: 'futures',
  },
];

export interface SessionState {
  open: boolean;
  label: '盘中' | '休市';
}

export interface OverviewEntry extends Omit<OverviewInstrument, 'session'> {
  session: SessionState;
  quote: QuoteSnapshot | null;
}

export function sessionState(session: OverviewSession, time: number): SessionState {
  const open = session === 'futures' ? isFuturesSessionOpen(time) : isSessionOpen(time, session);
  return { open, label: open ? '盘中' : '休市' };
}

/** Open groups first, each part in list order; instruments keep their order in a group. */
export function overviewOrder(
  instruments: readonly OverviewInstrument[],
  time: number,
): { instrument: OverviewInstrument; session: SessionState }[] {
  const groups: string[] = [];
  for (const { group } of instruments) if (!groups.includes(group)) groups.push(group);
  const withSession = instruments.map((instrument) => ({
    instrument,
    session: sessionState(instrument.session, time),
  }));
  const isOpen = (group: string) =>
    withSession.some((entry) => entry.instrument.group === group && entry.session.open);
  const ordered = [...groups.filter(isOpen), ...groups.filter((g) => !isOpen(g))];
  return ordered.flatMap((group) => withSession.filter((e) => e.instrument.group === group));
}

export interface MarketOverviewDeps {
  getQuote(secid: string, freshnessMs: number, options: RequestOptions): Promise<QuoteSnapshot>;
  now?: () => number;
  random?: () => number;
  instruments?: readonly OverviewInstrument[];
}

export function createMarketOverview(deps: MarketOverviewDeps) {
  const now = deps.now ?? Date.now;
  const instruments = deps.instruments ?? OVERVIEW_INSTRUMENTS;
  const gates = new Map<string, BackoffGate>();

  const gateOf = (secid: string): BackoffGate => {
    let gate = gates.get(secid);
    if (!gate) {
      gate = createBackoffGate(() => OVERVIEW_BACKOFF, {
        now,
        ...(deps.random ? { random: deps.random } : {}),
      });
      gates.set(secid, gate);
    }
    return gate;
  };

  async function quoteOf(secid: string, open: boolean): Promise<QuoteSnapshot | null> {
    const gate = gateOf(secid);
    if (!gate.due()) return null;
    try {
      const quote = await deps.getQuote(
        secid,
        open ? OPEN_FRESHNESS_MS : CLOSED_FRESHNESS_MS,
        OVERVIEW_REQUEST,
      );
      gate.succeeded();
      return quote;
    } catch {
      gate.failed();
      return null;
    }
  }

  /** Never fails: an instrument without a quote carries `quote` null. */
  async function fetchMarketOverview(time: number = now()): Promise<OverviewEntry[]> {
    const ordered = overviewOrder(instruments, time);
    const quotes = await Promise.all(
      ordered.map(({ instrument, session }) => quoteOf(instrument.secid, session.open)),
    );
    return ordered.map(({ instrument, session }, index) => {
      const { session: _rule, ...fields } = instrument;
      return { ...fields, session, quote: quotes[index] ?? null };
    });
  }

  return { fetchMarketOverview };
}
