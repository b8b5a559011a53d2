// The 分时 line, the order book and the latest trades through the same road as K-lines:
// the gateway first when one is configured and up, then the direct source that worked
// last, failing over to the other. Each direct source is one request per call (plus, for
// Tencent's five days, a daily K-line for the oldest day's previous close).

import {
  eastmoneyHistoryHost,
  eastmoneyQuoteHost,
  tencentProxyHost,
  tencentQuoteHost,
  tencentWebHost,
} from './config';
import { dateKey, isSecid } from './eastmoney';
import {
  MAX_INTRADAY_DAYS,
  parseEastmoneyIntraday,
  parseTencentFiveDays,
  parseTencentIntraday,
  type IntradayDay,
  type IntradayPayload,
} from './intraday';
import type { OrderBookPayload, TradesPayload } from './gatewayRequests';
import {
  EASTMONEY_BOOK_FIELDS,
  parseEastmoneyBook,
  parseEastmoneyTrades,
  parseTencentBook,
  parseTencentTrades,
  type OrderBook,
  type Trade,
} from './orderBook';
import { requestJson as pipelineRequest, type RequestJson, type RequestOptions } from './request';
import {
  createTencentProvider,
  fetchTencentKlines,
  fetchTencentQuoteList,
  toTencentCode,
  tryTencentEndpoints,
  type TencentProvider,
} from './tencent';
import { member } from './jsonValues';
import type { SourceKey } from './types';

export interface DetailSource {
  intraday(secid: string, days: number, options?: RequestOptions): Promise<IntradayDay[]>;
  orderBook(secid: string, options?: RequestOptions): Promise<OrderBook>;
  trades(secid: string, count: number, options?: RequestOptions): Promise<Trade[]>;
}

/** The gateway's side of these fetches; undefined sends the caller to the direct sources. */
export interface DetailGateway {
  configured(): boolean;
  intraday?(secid: string, days: number): Promise<IntradayPayload | undefined>;
  orderBook?(secid: string): Promise<OrderBookPayload | undefined>;
  trades?(secid: string, count: number): Promise<TradesPayload | undefined>;
}

export const INTRADAY_LABEL = '分时';
export const BOOK_LABEL = '五档盘口';
export const TRADES_LABEL = '逐笔成交';
const TENCENT_INTRADAY_LABEL = '腾讯分时';
export const DEFAULT_TRADE_COUNT = 20;
const MAX_TRADE_COUNT = 200;

/** 1 to 5 sessions; anything else asks for one. */
export function intradayDays(days: unknown): number {
  const n = Math.floor(Number(days));
  return n >= 1 && n <= MAX_INTRADAY_DAYS ? n : 1;
}

export function tradeCount(count: unknown): number {
  const n = Math.floor(Number(count));
  return n >= 1 ? Math.min(n, MAX_TRADE_COUNT) : DEFAULT_TRADE_COUNT;
}

export function eastmoneyIntradayUrl(secid: string, days: number): string {
  const query = [
    `secid=${encodeURIComponent(secid)}`,
    'fields1=f1,f2,f3,f4,f5,f6,f7,f8,f9,f10,f11,f12,f13,f17',
    'fields2=f51,f52,f53,f54,f55,f56,f57,f58',
    'iscr=0',
    'iscca=0',
    `ndays=${days}`,
  ];
  return `${eastmoneyHistoryHost}/api/qt/stock/trends2/get?${query.join('&')}`;
}

export function eastmoneyBookUrl(secid: string): string {
  return `${eastmoneyQuoteHost}/api/qt/stock/get?secid=${encodeURIComponent(secid)}&fields=${EASTMONEY_BOOK_FIELDS}`;
}

export function eastmoneyTradesUrl(secid: string, count: number): string {
  return `${eastmoneyQuoteHost}/api/qt/stock/details/get?secid=${encodeURIComponent(secid)}&fields1=f1,f2,f3,f4&fields2=f51,f52,f53,f54,f55&pos=-${count}`;
}

/** Today's session (minute/query) or five (day/query), on the three Tencent hosts in order. */
export function tencentIntradayUrls(code: string, days: number): string[] {
  const path = days > 1 ? 'day/query' : 'minute/query';
  return [
    `${tencentProxyHost}/ifzqgtimg/appstock/app/${path}?code=${code}`,
    `${tencentQuoteHost}/appstock/app/${path}?code=${code}`,
    `${tencentWebHost}/appstock/app/${path}?code=${code}`,
  ];
}

function eastmoneyDetails(requestJson: RequestJson): DetailSource {
  return {
    async intraday(secid, days, options = {}) {
      const answer = await requestJson(eastmoneyIntradayUrl(secid, days), {
        ...options,
        label: INTRADAY_LABEL,
      });
      return parseEastmoneyIntraday(answer).slice(-days);
    },
    async orderBook(secid, options = {}) {
      const answer = await requestJson(eastmoneyBookUrl(secid), { ...options, label: BOOK_LABEL });
      return parseEastmoneyBook(secid, answer);
    },
    async trades(secid, count, options = {}) {
      const answer = await requestJson(eastmoneyTradesUrl(secid, count), {
        ...options,
        label: TRADES_LABEL,
      });
      return parseEastmoneyTrades(answer, count);
    },
  };
}

type TencentParts = Pick<
  TencentProvider,
  'fetchTencentKlines' | 'fetchTencentQuoteList' | 'tryTencentEndpoints'
>;

function unsupported(): Error {
  return Object.assign(new Error('腾讯数据源只支持 A 股代码'), { isSourceUnsupported: true });
}

function tencentDetails(provider: TencentParts): DetailSource {
  // The oldest of five days has no previous close in the answer: the daily close before it.
  async function dailyCloses(secid: string, options: RequestOptions) {
    try {
      const bars = await provider.fetchTencentKlines(
        { secid, klt: 101, fqt: 0, limit: 10 },
        options,
      );
      return (date: string) => {
        const before = bars.filter((b) => dateKey(b.timestamp) < date);
        return before.length > 0 ? before[before.length - 1]!.close : null;
      };
    } catch {
      return () => null;
    }
  }

  return {
    async intraday(secid, days, options = {}) {
      const code = toTencentCode(secid);
      if (!code) throw unsupported();
      const answer = await provider.tryTencentEndpoints(
        tencentIntradayUrls(code, days),
        TENCENT_INTRADAY_LABEL,
        (a) => member(member(a, 'data'), code) !== undefined,
        options,
      );
      if (days === 1) return parseTencentIntraday(answer, code);
      const base = await dailyCloses(secid, options);
      return parseTencentFiveDays(answer, code, base).slice(-days);
    },
    async orderBook(secid, options) {
      return parseTencentBook(secid, await provider.fetchTencentQuoteList(secid, options));
    },
    async trades(secid, count, options) {
      return parseTencentTrades(await provider.fetchTencentQuoteList(secid, options), count);
    },
  };
}

/** Both services on a given pipeline; without one, the program's own providers. */
export function directDetailSources(
  requestJson?: RequestJson,
  now?: () => number,
): Record<SourceKey, DetailSource> {
  if (!requestJson) {
    return {
      eastmoney: eastmoneyDetails(pipelineRequest),
      tencent: tencentDetails({ fetchTencentKlines, fetchTencentQuoteList, tryTencentEndpoints }),
    };
  }
  const tencent = createTencentProvider(now ? { requestJson, now } : { requestJson });
  return { eastmoney: eastmoneyDetails(requestJson), tencent: tencentDetails(tencent) };
}

export interface DetailFetchDeps {
  withSource<T>(operation: (key: SourceKey) => Promise<T>): Promise<T>;
  /** The program's own by default. */
  sources?: Record<SourceKey, DetailSource> | undefined;
  gateway: DetailGateway;
  labels: Readonly<Record<SourceKey, string>>;
}

export interface DetailFetches {
  fetchIntraday(secid: string, days?: number, options?: RequestOptions): Promise<IntradayPayload>;
  fetchOrderBook(secid: string, options?: RequestOptions): Promise<OrderBookPayload>;
  fetchTrades(secid: string, count?: number, options?: RequestOptions): Promise<TradesPayload>;
}

export function createDetailFetches(deps: DetailFetchDeps): DetailFetches {
  const { withSource, gateway, labels } = deps;
  const sources = deps.sources ?? directDetailSources();
  const viaGateway = (secid: string) => gateway.configured() && isSecid(secid);

  return {
    async fetchIntraday(secid, days = 1, options = {}) {
      const n = intradayDays(days);
      if (viaGateway(secid) && gateway.intraday) {
        const payload = await gateway.intraday(secid, n);
        if (payload) return payload;
      }
      return withSource(async (key) => ({
        secid,
        days: await sources[key].intraday(secid, n, options),
        source: labels[key],
      }));
    },
    async fetchOrderBook(secid, options = {}) {
      if (viaGateway(secid) && gateway.orderBook) {
        const payload = await gateway.orderBook(secid);
        if (payload) return payload;
      }
      return withSource(async (key) => ({
        ...(await sources[key].orderBook(secid, options)),
        source: labels[key],
      }));
    },
    async fetchTrades(secid, count = DEFAULT_TRADE_COUNT, options = {}) {
      const n = tradeCount(count);
      if (viaGateway(secid) && gateway.trades) {
        const payload = await gateway.trades(secid, n);
        if (payload) return payload;
      }
      return withSource(async (key) => ({
        secid,
        trades: await sources[key].trades(secid, n, options),
        source: labels[key],
      }));
    },
  };
}
