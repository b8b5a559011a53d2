import { describe, expect, it } from 'vitest';
import { createMemoryStore, readRecord } from './keyValueStore';
import { createThrowingStore } from './testStores';
import {
  defaultWatchlist,
  normalizeWatchlistEntry,
  OLD_DEFAULT_TICKERS,
  readWatchlist,
  WATCHLIST_LIMIT,
  writeWatchlist,
  type WatchlistEntry,
} from './watchlist';

const KEY = 'korvane.watchlist.v1';

function read(stored: string | undefined): WatchlistEntry[] {
  return readWatchlist(createMemoryStore(stored === undefined ? {} : { [KEY]: stored }));
}

describe('normalizeWatchlistEntry', () => {
  it.each([
    [
      { ticker: ' 600000 ', name: ' 浦发银行 ', secid: ' 1.600000 ' },
      { ticker: '600000', name: '浦发银行', secid: '1.600000' },
    ],
    [
      { ticker: '600000', name: '600000' },
      { ticker: '600000', name: '' },
    ],
    [
      { ticker: '600000', name: 42, secid: '2.600000' },
      { ticker: '600000', name: '' },
    ],
    [
      { ticker: '600000', secid: '1.60000' },
      { ticker: '600000', name: '' },
    ],
    [{ ticker: '60000' }, undefined],
    [{ ticker: '60000a' }, undefined],
    [{ ticker: 600000 }, undefined],
    ['600000', undefined],
    [null, undefined],
  ])('%j → %j', (input, expected) => {
    expect(normalizeWatchlistEntry(input)).toEqual(expected);
  });
});

describe('readWatchlist', () => {
  const oldDefaults = OLD_DEFAULT_TICKERS.map((ticker) => ({ ticker }));

  it.each<[string, string | undefined, WatchlistEntry[]]>([
    ['an absent key', undefined, defaultWatchlist()],
    ['text that is not JSON', '[{', defaultWatchlist()],
    ['a stored empty list', '[]', []],
    ['a value that is not a list', '{"ticker":"600000"}', []],
    ['the six old default codes as bare texts', JSON.stringify(OLD_DEFAULT_TICKERS), []],
    ['the six old default codes as objects', JSON.stringify(oldDefaults), defaultWatchlist()],
    [
      'the old defaults in another order and with a repeat',
      JSON.stringify([...oldDefaults].reverse().concat([{ ticker: '513090' }])),
      defaultWatchlist(),
    ],
    [
      'five old defaults and another code',
      JSON.stringify([...oldDefaults.slice(0, 5), { ticker: '600000' }]),
      [...oldDefaults.slice(0, 5), { ticker: '600000' }].map((entry) => ({ ...entry, name: '' })),
    ],
    [
      'the old defaults plus one more',
      JSON.stringify([...oldDefaults, { ticker: '600000' }]),
      [...oldDefaults, { ticker: '600000' }].map((entry) => ({ ...entry, name: '' })),
    ],
  ])('reads %s', (_, stored, expected) => {
    expect(read(stored)).toEqual(expected);
  });

  it('drops invalid elements and repeated identities, the first staying', () => {
    const stored = [
      { ticker: '000001', name: '上证指数', secid: '1.000001' },
      { ticker: '000001', name: '平安银行' },
      { ticker: '000001', name: '重复', secid: ' 1.000001' },
      { ticker: '000001', name: '平安银行 2' },
      { ticker: 'abc' },
      7,
    ];
    expect(read(JSON.stringify(stored))).toEqual([
      { ticker: '000001', name: '上证指数', secid: '1.000001' },
      { ticker: '000001', name: '平安银行' },
    ]);
  });

  it('keeps the first readable entries up to the limit of a list stored too long', () => {
    const entries = Array.from({ length: 50_000 }, (_, i) => ({ ticker: String(100000 + i) }));
    const list = read(JSON.stringify([{ ticker: 'bad' }, ...entries]));
    expect(list).toHaveLength(WATCHLIST_LIMIT);
    expect(list[0]?.ticker).toBe('100000');
    expect(list.at(-1)?.ticker).toBe(String(100000 + WATCHLIST_LIMIT - 1));
  });

  it('gives the default list when the store cannot be read', () => {
    expect(readWatchlist(createThrowingStore())).toEqual(defaultWatchlist());
  });
});

describe('writeWatchlist', () => {
  it('round-trips a list, an empty list and the defaults', () => {
    const lists: WatchlistEntry[][] = [
      [
        { ticker: '600519', name: '贵州茅台', secid: '1.600519' },
        { ticker: '159915', name: '' },
      ],
      [],
      defaultWatchlist(),
    ];
    for (const list of lists) {
      const kv = createMemoryStore();
      writeWatchlist(kv, list);
      expect(readWatchlist(kv)).toEqual(list);
    }
  });

  it('writes only the fields of an entry', () => {
    const kv = createMemoryStore();
    writeWatchlist(kv, [{ ticker: '600519', name: '', extra: 1 } as WatchlistEntry]);
    expect(readRecord(kv, KEY, null)).toEqual([{ ticker: '600519', name: '' }]);
  });

  it('ignores an unavailable store', () => {
    expect(() => writeWatchlist(createThrowingStore(), defaultWatchlist())).not.toThrow();
  });
});
