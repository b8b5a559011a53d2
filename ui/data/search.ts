// Security search: from a typed code, name or pinyin initials to a ranked list of
// `Security` records. The program's gateway is asked first where one answers search;
// otherwise Eastmoney's suggestion service. Results are cached for a minute per text and
// limit, and one search per key is in flight at a time.

import { eastmoneySearchHost, eastmoneySearchToken } from './config';
import { exchangeOf, isSecid } from './eastmoney';
import { member } from './jsonValues';
import { requestJson as pipelineRequest, type RequestJson } from './request';
import type { Security } from './types';

export const SEARCH_CACHE_MS = 60_000;
export const SEARCH_LABEL = '证券搜索';
export const DEFAULT_SEARCH_LIMIT = 20;
export const MAX_SEARCH_LIMIT = 30;
export const MAX_QUERY_LENGTH = 40;
const SEARCH_TIMEOUT_MS = 4500;

/** The gateway's search; undefined (or a rejection) means "no gateway answer". */
export type GatewaySearch = (
  text: string,
  limit: number,
) => Promise<readonly Security[] | undefined>;

export interface SecuritySearchDeps {
  requestJson?: RequestJson;
  now?: () => number;
  gatewaySearch?: GatewaySearch;
}

export function clampSearchLimit(limit: unknown): number {
  const value = typeof limit === 'number' && Number.isFinite(limit) ? Math.trunc(limit) : 0;
  if (value === 0) return DEFAULT_SEARCH_LIMIT;
  return Math.min(MAX_SEARCH_LIMIT, Math.max(1, value));
}

/** The trimmed query, or null when it asks for nothing (empty or too long). */
export function searchText(text: unknown): string | null {
  const trimmed = String(text ?? '').trim();
  return trimmed === '' || trimmed.length > MAX_QUERY_LENGTH ? null : trimmed;
}

export const searchCacheKey = (text: string, limit: number): string =>
  `${text.toLocaleLowerCase('zh-CN')}:${limit}`;

const trimmed = (value: unknown): string => (typeof value === 'string' ? value.trim() : '');

/** "ETF", "指数", "股票", or the service's type name ("其他" without one). */
export function securityKind(name: string, typeName: string, classify: string): string {
  if (name.toUpperCase().includes('ETF') || typeName.toUpperCase().includes('ETF')) return 'ETF';
  const both = `${typeName} ${classify}`;
  if (/指数|index/i.test(both)) return '指数';
  if (/股票|stock/i.test(both)) return '股票';
  return typeName || '其他';
}

/** The usable entries of a suggestion answer, in answer order, at most `limit`. */
export function parseSuggestions(answer: unknown, limit: number): Security[] {
  const entries = member(member(answer, 'QuotationCodeTable'), 'Data');
  if (!Array.isArray(entries)) return [];
  const max = clampSearchLimit(limit);
  const taken = new Set<string>();
  const out: Security[] = [];
  for (const entry of entries) {
    if (out.length >= max) break;
    const secid = trimmed(member(entry, 'QuoteID'));
    const code = trimmed(member(entry, 'Code'));
    const name = trimmed(member(entry, 'Name'));
    if (!isSecid(secid) || !/^\d{6}$/.test(code) || name === '' || taken.has(secid)) continue;
    taken.add(secid);
    out.push({
      ticker: code,
      secid,
      name,
      pinyin: trimmed(member(entry, 'PinYin')),
      kind: securityKind(
        name,
        trimmed(member(entry, 'SecurityTypeName')),
        trimmed(member(entry, 'Classify')),
      ),
      exchange: exchangeOf(secid),
    });
  }
  return out;
}

/** The query's two forms that ranking compares with. */
export interface RankQuery {
  text: string;
  /** Without white space, upper-cased: compared with pinyin initials. */
  compact: string;
}

export function rankQuery(text: string): RankQuery {
  const t = text.trim();
  return { text: t, compact: t.replace(/\s+/g, '').toUpperCase() };
}

/** 0 (exact ticker) to 8 (pinyin contains); 9 means no match. */
export function scoreSecurity(
  security: Pick<Security, 'ticker' | 'name' | 'pinyin'>,
  query: RankQuery,
): number {
  return scoreKeys(
    security.ticker,
    security.name,
    (security.pinyin ?? '').replace(/\s+/g, '').toUpperCase(),
    query,
  );
}

/** `scoreSecurity` for a pinyin already without white space and upper-cased. */
export function scoreKeys(ticker: string, name: string, pinyin: string, query: RankQuery): number {
  const { text, compact } = query;
  if (ticker === text) return 0;
  if (name === text) return 1;
  if (pinyin !== '' && pinyin === compact) return 2;
  if (ticker.startsWith(text)) return 3;
  if (name.startsWith(text)) return 4;
  if (compact !== '' && pinyin.startsWith(compact)) return 5;
  if (ticker.includes(text)) return 6;
  if (name.includes(text)) return 7;
  if (compact !== '' && pinyin.includes(compact)) return 8;
  return 9;
}

/** Matches only, best first; equal scores keep their order. An empty query changes nothing. */
export function rankSecurities<T extends Security>(list: readonly T[], text: string): T[] {
  const query = rankQuery(text);
  if (query.text === '') return [...list];
  return list
    .map((security, index) => ({ security, index, score: scoreSecurity(security, query) }))
    .filter((entry) => entry.score < 9)
    .sort((a, b) => a.score - b.score || a.index - b.index)
    .map((entry) => entry.security);
}

export function suggestionUrl(text: string, limit: number): string {
  const query = new URLSearchParams([
    ['input', text],
    ['type', '14'],
    ['token', eastmoneySearchToken],
    ['count', String(limit)],
  ]);
  return `${eastmoneySearchHost}/api/suggest/get?${query.toString()}`;
}

export interface SecuritySearch {
  searchSecurities(text: string, limit?: number): Promise<Security[]>;
}

export function createSecuritySearch(deps: SecuritySearchDeps = {}): SecuritySearch {
  const requestJson = deps.requestJson ?? pipelineRequest;
  const now = deps.now ?? Date.now;
  const cache = new Map<string, { at: number; results: Security[] }>();
  const inFlight = new Map<string, Promise<Security[]>>();

  async function askGateway(text: string, limit: number): Promise<Security[] | undefined> {
    if (!deps.gatewaySearch) return undefined;
    try {
      const answer = await deps.gatewaySearch(text, limit);
      return Array.isArray(answer) ? rankSecurities(answer, text).slice(0, limit) : undefined;
    } catch {
      return undefined;
    }
  }

  async function search(text: string, limit: number, key: string): Promise<Security[]> {
    const results =
      (await askGateway(text, limit)) ??
      rankSecurities(
        parseSuggestions(
          await requestJson(suggestionUrl(text, limit), {
            timeout: SEARCH_TIMEOUT_MS,
            retries: 1,
            label: SEARCH_LABEL,
          }),
          limit,
        ),
        text,
      );
    cache.set(key, { at: now(), results });
    return results;
  }

  function searchSecurities(
    text: string,
    limit: number = DEFAULT_SEARCH_LIMIT,
  ): Promise<Security[]> {
    const query = searchText(text);
    if (query === null) return Promise.resolve([]);
    const max = clampSearchLimit(limit);
    const key = searchCacheKey(query, max);
    const cached = cache.get(key);
    if (cached && now() - cached.at < SEARCH_CACHE_MS) return Promise.resolve([...cached.results]);
    const pending = inFlight.get(key);
    if (pending) return pending.then((results) => [...results]);
    const started = search(query, max, key).finally(() => inFlight.delete(key));
    inFlight.set(key, started);
    return started.then((results) => [...results]);
  }

  return { searchSecurities };
}

let programSearch = createSecuritySearch();

/** Sets up the program's search once at start-up: with the gateway's search, when there is one. */
export function configureSecuritySearch(deps: SecuritySearchDeps): SecuritySearch {
  programSearch = createSecuritySearch(deps);
  return programSearch;
}

export const searchSecurities: SecuritySearch['searchSecurities'] = (text, limit) =>
  programSearch.searchSecurities(text, limit);
