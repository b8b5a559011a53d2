import { describe, expect, it } from 'vitest';
import { createMemoryStore } from './keyValueStore';
import { WATCHLIST_LIMIT } from './watchlist';
import { createWatchlistStore, WATCHLIST_FULL_MESSAGE } from './watchlistStore';

const KEY = 'korvane.watchlist.v1';

function setup(list: unknown[] = []) {
  const kv = createMemoryStore({ [KEY]: JSON.stringify(list) });
  let writes = 0;
  const counting = {
    ...kv,
    setItem: (key: string, value: string) => {
      writes += 1;
      kv.setItem(key, value);
    },
  };
  const store = createWatchlistStore(counting);
  const seen: string[][] = [];
  store.onWatchlistChange((entries) => seen.push(entries.map((e) => e.secid ?? e.ticker)));
  return { store, kv, seen, writes: () => writes };
}

const stored = (kv: { getItem(key: string): string | null }) => JSON.parse(kv.getItem(KEY) ?? '[]');

describe('watchlist store', () => {
  it('adds a trimmed code once; a repeat saves the looked-up name and says false', () => {
    const t = setup();
    expect(t.store.addToWatchlist('600519 ', '贵州茅台', '1.600519')).toBe(true);
    expect(t.store.addToWatchlist('600519', '茅台', '1.600519')).toBe(false);
    expect(t.store.addToWatchlist('600519', '', '1.600519')).toBe(false);
    expect(stored(t.kv)).toEqual([{ ticker: '600519', name: '茅台', secid: '1.600519' }]);
    expect(t.seen).toHaveLength(3);
    expect(() => t.store.addToWatchlist('60051')).toThrow('请输入 6 位代码');
    // 0.000001 and 1.000001 are different securities.
    expect(t.store.addToWatchlist('000001', '平安银行', '0.000001')).toBe(true);
    expect(t.store.addToWatchlist('000001', '上证指数', '1.000001')).toBe(true);
  });

  it('refuses a new security when full, with a notice, but still renames a known one', () => {
    const full = Array.from({ length: WATCHLIST_LIMIT }, (_, i) => ({
      ticker: String(100000 + i),
      name: '',
    }));
    const t = setup(full);
    expect(() => t.store.addToWatchlist('600519', '贵州茅台', '1.600519')).toThrow(
      WATCHLIST_FULL_MESSAGE,
    );
    expect(t.writes()).toBe(0);
    expect(t.store.addToWatchlist('100000', '改名')).toBe(false);
    expect(stored(t.kv)).toHaveLength(WATCHLIST_LIMIT);
    expect(stored(t.kv)[0]).toEqual({ ticker: '100000', name: '改名' });
    t.store.removeFromWatchlist('100001');
    expect(t.store.addToWatchlist('600519', '贵州茅台', '1.600519')).toBe(true);
  });

  it('removes every entry of a ticker without a secid, only the secid with one', () => {
    const t = setup([
      { ticker: '000001', name: '平安银行', secid: '0.000001' },
      { ticker: '000001', name: '上证指数', secid: '1.000001' },
      { ticker: '600000', name: '' },
    ]);
    t.store.removeFromWatchlist('000001', '1.000001');
    expect(t.seen.at(-1)).toEqual(['0.000001', '600000']);
    t.store.removeFromWatchlist('000001');
    expect(t.seen.at(-1)).toEqual(['600000']);
    const before = t.writes();
    t.store.removeFromWatchlist('999999');
    expect(t.writes()).toBe(before);
  });

  it('moves by one place and does nothing at the ends', () => {
    const t = setup([{ ticker: '600000' }, { ticker: '600036' }, { ticker: '600519' }]);
    t.store.moveInWatchlist('600000', -1);
    t.store.moveInWatchlist('600519', 1);
    t.store.moveInWatchlist('123456', 1);
    expect(t.writes()).toBe(0);
    t.store.moveInWatchlist('600519', -1);
    expect(t.store.listWatchlist().map((e) => e.ticker)).toEqual(['600000', '600519', '600036']);
  });

  it('renames only on a change and never to an empty name', () => {
    const t = setup([{ ticker: '600519', name: '贵州茅台', secid: '1.600519' }]);
    t.store.renameInWatchlist('600519', ' 贵州茅台 ');
    t.store.renameInWatchlist('600519', '  ');
    t.store.renameInWatchlist('600519', '茅台', '0.600519');
    expect(t.writes()).toBe(0);
    t.store.renameInWatchlist('600519', '茅台', '1.600519');
    expect(stored(t.kv)[0].name).toBe('茅台');
  });

  it('calls listeners in order with copies until removed', () => {
    const t = setup();
    const order: string[] = [];
    const stop = t.store.onWatchlistChange((list) => {
      order.push('second');
      list.length = 0;
    });
    t.store.onWatchlistChange(() => order.push('third'));
    t.store.addToWatchlist('600519');
    stop();
    t.store.addToWatchlist('600036');
    expect(order).toEqual(['second', 'third', 'third']);
    expect(t.seen).toEqual([['600519'], ['600519', '600036']]);
  });
});
