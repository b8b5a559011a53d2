// The watchlist in memory: its operations, each saving the whole list and then calling the
// listeners with a copy. Entries are the same security when their identity (the secid when
// present, else the ticker) is equal.

import { createListenerList } from '../../base/listeners';
import { securityKey } from '../../chart/comparison';
import { toSecid } from '../../data/eastmoney';
import type { KeyValueStore } from './keyValueStore';
import {
  normalizeWatchlistEntry,
  readWatchlist,
  writeWatchlist,
  type WatchlistEntry,
} from './watchlist';

export const BAD_CODE_MESSAGE = '请输入 6 位代码';

export interface WatchlistStore {
  listWatchlist(): WatchlistEntry[];
  /** True when appended; false when the security was there (its name then updated). */
  addToWatchlist(ticker: string, name?: string, secid?: string): boolean;
  removeFromWatchlist(ticker: string, secid?: string): void;
  moveInWatchlist(ticker: string, step: -1 | 1, secid?: string): void;
  renameInWatchlist(ticker: string, name: string, secid?: string): void;
  onWatchlistChange(listener: (list: WatchlistEntry[]) => void): () => void;
}

const copy = (list: readonly WatchlistEntry[]): WatchlistEntry[] => list.map((e) => ({ ...e }));

/** An entry given by ticker (and maybe secid): a given secid must be the entry's own. */
function matches(entry: WatchlistEntry, ticker: string, secid?: string): boolean {
  if (entry.ticker !== ticker.trim()) return false;
  const wanted = secid?.trim();
  return !wanted || toSecid(entry.ticker, entry.secid) === wanted;
}

export function createWatchlistStore(kv: KeyValueStore, initial?: readonly WatchlistEntry[]) {
  let list: WatchlistEntry[] = copy(initial ?? readWatchlist(kv));
  const listeners = createListenerList<WatchlistEntry[]>((error) =>
    console.error('[korvane] watchlist listener failed', error),
  );

  function save(): void {
    writeWatchlist(kv, list);
    listeners.fire(copy(list));
  }

  const store: WatchlistStore = {
    listWatchlist: () => copy(list),
    addToWatchlist(ticker, name = '', secid) {
      const entry = normalizeWatchlistEntry({ ticker, name, secid });
      if (!entry) throw Object.assign(new Error(BAD_CODE_MESSAGE), { isInputError: true });
      const known = list.find((e) => securityKey(e) === securityKey(entry));
      if (known) {
        if (entry.name !== '') known.name = entry.name;
        save();
        return false;
      }
      list.push(entry);
      save();
      return true;
    },
    removeFromWatchlist(ticker, secid) {
      const kept = list.filter((entry) => !matches(entry, ticker, secid));
      if (kept.length === list.length) return;
      list = kept;
      save();
    },
    moveInWatchlist(ticker, step, secid) {
      const from = list.findIndex((entry) => matches(entry, ticker, secid));
      const to = from + step;
      if (from < 0 || to < 0 || to >= list.length) return;
      const [entry] = list.splice(from, 1) as [WatchlistEntry];
      list.splice(to, 0, entry);
      save();
    },
    renameInWatchlist(ticker, name, secid) {
      const text = String(name ?? '').trim();
      if (text === '') return;
      const entry = list.find((e) => matches(e, ticker, secid));
      const stored = text === entry?.ticker ? '' : text;
      if (!entry || entry.name === stored) return;
      entry.name = stored;
      save();
    },
    onWatchlistChange: (listener) => listeners.add(listener),
  };
  return store;
}
