// The local security directory: every A-share stock, ETF and index the quote host lists
// (walked page by page once a China-time day, at low priority) plus every security the
// user has met (search results, watchlist, cells). It answers searches by code prefix,
// name substring and pinyin initials without the network, so search keeps working when
// the suggestion service is down, slow or answering in a changed format. It lives in the
// key-value store with the date of its last list walk.

import { chinaTimeParts } from './clock';
import { exchangeOf, isSecid } from './eastmoney';
import { member } from './jsonValues';
import { requestJson as pipelineRequest, type RequestJson } from './request';
import { clampSearchLimit, rankQuery, scoreKeys, searchText } from './search';
import { LIST_BOARDS, walkListBoard } from './securityList';
import type { KeyValueStore } from './source';
import type { Security } from './types';

export { LIST_BOARDS, LIST_PAGE_SIZE, listPageUrl, parseListPage } from './securityList';

export const SECURITY_DIRECTORY_KEY = 'korvane.securityDirectory.v1';
/** Far above the market's size (about 7,000 listed); a broken answer cannot fill the store. */
export const MAX_DIRECTORY_SIZE = 20_000;
const SAVE_DELAY_MS = 800;
/** A ticker that merely contains the text is no directory match (too many of them). */
const TICKER_CONTAINS_SCORE = 6;

/** Upper-case pinyin initials of a name (other characters kept as they are). */
export type InitialsOf = (name: string) => string;

export interface SecurityDirectoryDeps {
  store?: KeyValueStore | null;
  requestJson?: RequestJson;
  now?: () => number;
  /** Defaults to pinyin-pro, loaded on first need. */
  loadInitials?: () => Promise<InitialsOf>;
  schedule?: (callback: () => void, ms: number) => unknown;
}

export interface SecurityDirectory {
  size(): number;
  /** Ranked like the service's answers, without "ticker contains" matches. */
  search(text: string, limit?: number): Security[];
  /** Adds or renames securities the user has met; entries without pinyin get it computed. */
  remember(securities: readonly Partial<Security>[]): Promise<void>;
  /** Walks the security list unless it was walked today (China time); resolves with the size. */
  refreshFromList(): Promise<number>;
  /** The date of the last list walk, "YYYY-MM-DD", or "" when never. */
  listDate(): string;
}

interface Entry {
  security: Security;
  /** Precomputed for the per-keystroke scan. */
  pinyinKey: string;
}

export async function loadPinyinInitials(): Promise<InitialsOf> {
  const { pinyin } = await import('pinyin-pro');
  return (name) =>
    pinyin(name.normalize('NFKC'), {
      pattern: 'first',
      toneType: 'none',
      type: 'array',
      nonZh: 'consecutive',
      v: true,
    })
      .join('')
      .replace(/\s+/g, '')
      .toUpperCase();
}

export function chinaDate(time: number): string {
  const { year, month, day } = chinaTimeParts(time);
  return `${year}-${String(month).padStart(2, '0')}-${String(day).padStart(2, '0')}`;
}

type StoredRow = [ticker: string, secid: string, name: string, pinyin: string, kind: string];

function readStored(store: KeyValueStore | null): { date: string; rows: StoredRow[] } {
  try {
    const parsed: unknown = JSON.parse(store?.getItem(SECURITY_DIRECTORY_KEY) ?? 'null');
    const date = member(parsed, 'date');
    const rows = member(parsed, 'rows');
    return {
      date: typeof date === 'string' ? date : '',
      rows: Array.isArray(rows) ? (rows as StoredRow[]) : [],
    };
  } catch {
    return { date: '', rows: [] };
  }
}

function storedSecurity(row: unknown): Security | null {
  if (!Array.isArray(row)) return null;
  const [ticker, secid, name, pinyin, kind] = row.map((v) =>
    typeof v === 'string' ? v.trim() : '',
  );
  if (!ticker || !/^\d{6}$/.test(ticker) || !isSecid(secid) || !name) return null;
  return {
    ticker,
    secid,
    name,
    pinyin: pinyin ?? '',
    kind: kind || '股票',
    exchange: exchangeOf(secid),
  };
}

function storedRow(security: Security): StoredRow {
  return [security.ticker, security.secid, security.name, security.pinyin, security.kind];
}

const trimmed = (value: unknown): string => String(value ?? '').trim();

/** The ticker, id and name of a met security, when they name a real one of its own. */
function metIdentity(input: Partial<Security>): Pick<Security, 'ticker' | 'secid' | 'name'> | null {
  const ticker = trimmed(input.ticker);
  const secid = trimmed(input.secid);
  const name = trimmed(input.name);
  if (!/^\d{6}$/.test(ticker) || !isSecid(secid) || !secid.endsWith(ticker)) return null;
  if (name === '' || name === ticker) return null;
  return { ticker, secid, name };
}

/** A security the user has met, checked and completed from what is known; pinyin may be missing. */
function metSecurity(
  input: Partial<Security>,
  knownOf: (secid: string) => Security | undefined,
): (Omit<Security, 'pinyin'> & { pinyin?: string }) | null {
  const identity = metIdentity(input);
  if (!identity) return null;
  const { secid, name } = identity;
  const known = knownOf(secid);
  const kind = trimmed(input.kind) || known?.kind || '股票';
  const pinyin = known && known.name === name && !input.pinyin ? known.pinyin : input.pinyin;
  return { ...identity, kind, exchange: exchangeOf(secid), ...(pinyin ? { pinyin } : {}) };
}

/** Ranked like the service's answers, without "ticker contains" matches. */
function searchEntries(entries: Iterable<Entry>, text: string, limit?: number): Security[] {
  const query = searchText(text);
  if (query === null) return [];
  const max = clampSearchLimit(limit);
  const ranked = rankQuery(query);
  const found: { security: Security; score: number }[] = [];
  for (const { security, pinyinKey } of entries) {
    const score = scoreKeys(security.ticker, security.name, pinyinKey, ranked);
    if (score < 9 && score !== TICKER_CONTAINS_SCORE) found.push({ security, score });
  }
  found.sort((a, b) => a.score - b.score || (a.security.ticker < b.security.ticker ? -1 : 1));
  return found.slice(0, max).map((entry) => ({ ...entry.security }));
}

export function createSecurityDirectory(deps: SecurityDirectoryDeps = {}): SecurityDirectory {
  const store = deps.store ?? null;
  const requestJson = deps.requestJson ?? pipelineRequest;
  const now = deps.now ?? Date.now;
  const schedule = deps.schedule ?? ((callback, ms) => setTimeout(callback, ms));
  const entries = new Map<string, Entry>();
  let initials: Promise<InitialsOf> | null = null;
  let saveQueued = false;
  let walking: Promise<number> | null = null;

  const stored = readStored(store);
  let date = stored.date;
  for (const row of stored.rows) {
    const security = storedSecurity(row);
    if (security) put(security);
  }

  function put(security: Security): boolean {
    const known = entries.get(security.secid);
    if (!known && entries.size >= MAX_DIRECTORY_SIZE) return false;
    if (
      known &&
      known.security.name === security.name &&
      known.security.pinyin === security.pinyin &&
      known.security.kind === security.kind
    )
      return false;
    entries.set(security.secid, {
      security,
      pinyinKey: security.pinyin.replace(/\s+/g, '').toUpperCase(),
    });
    return true;
  }

  function save(): void {
    if (saveQueued) return;
    saveQueued = true;
    schedule(() => {
      saveQueued = false;
      const rows = [...entries.values()].map((entry) => storedRow(entry.security));
      try {
        store?.setItem(SECURITY_DIRECTORY_KEY, JSON.stringify({ date, rows }));
      } catch {
        // A full store keeps the directory in memory only for this run.
      }
    }, SAVE_DELAY_MS);
  }

  const initialsOf = (): Promise<InitialsOf> =>
    (initials ??= (deps.loadInitials ?? loadPinyinInitials)());

  async function withPinyin(security: Omit<Security, 'pinyin'> & { pinyin?: string }) {
    const pinyin = security.pinyin?.trim() || (await initialsOf())(security.name);
    return { ...security, pinyin };
  }

  async function remember(securities: readonly Partial<Security>[]): Promise<void> {
    let changed = false;
    for (const input of securities) {
      const met = metSecurity(input, (secid) => entries.get(secid)?.security);
      if (met) changed = put(await withPinyin(met)) || changed;
    }
    if (changed) save();
  }

  async function walkList(): Promise<number> {
    let walked = 0;
    for (const board of LIST_BOARDS) {
      try {
        const toInitials = await initialsOf();
        await walkListBoard(requestJson, board, (rows) => {
          for (const row of rows) {
            const known = entries.get(row.secid)?.security;
            const pinyin = known && known.name === row.name ? known.pinyin : toInitials(row.name);
            put({ ...row, pinyin });
          }
        });
        walked += 1;
      } catch {
        // One board's failure leaves the others and the stored rows in place.
      }
    }
    if (walked === LIST_BOARDS.length) date = chinaDate(now());
    save();
    return entries.size;
  }

  function refreshFromList(): Promise<number> {
    if (date === chinaDate(now())) return Promise.resolve(entries.size);
    walking ??= walkList().finally(() => {
      walking = null;
    });
    return walking;
  }

  return {
    size: () => entries.size,
    search: (text, limit) => searchEntries(entries.values(), text, limit),
    remember,
    refreshFromList,
    listDate: () => date,
  };
}
