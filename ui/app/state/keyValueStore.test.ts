import { describe, expect, it } from 'vitest';
import {
  createLocalStorageStore,
  createMemoryStore,
  pageStorage,
  readRecord,
  readText,
  removeProgramKeys,
  writeRecord,
  writeText,
  type StorageLike,
} from './keyValueStore';
import { createFakeStorage, createThrowingStore } from './testStores';

describe('createLocalStorageStore', () => {
  it('reads, writes, removes and lists the keys of the storage', () => {
    const storage = createFakeStorage({ other: 'x' });
    const kv = createLocalStorageStore(storage);
    kv.setItem('korvane.a.v1', '1');
    expect(kv.getItem('korvane.a.v1')).toBe('1');
    expect(kv.keys()).toEqual(['other', 'korvane.a.v1']);
    kv.removeItem('korvane.a.v1');
    expect(storage.getItem('korvane.a.v1')).toBeNull();
  });

  it.each([
    ['a storage whose every call throws', createThrowingStore() as unknown as StorageLike],
    ['no storage at all', null],
  ])('over %s reads nothing and ignores writes without throwing', (_, storage) => {
    const kv = createLocalStorageStore(storage);
    expect(() => kv.setItem('k', 'v')).not.toThrow();
    expect(() => kv.removeItem('k')).not.toThrow();
    expect(kv.getItem('k')).toBeNull();
    expect(kv.keys()).toEqual([]);
  });
});

describe('pageStorage', () => {
  it('gives the scope storage, or null when it is missing or touching it throws', () => {
    const storage = createFakeStorage();
    expect(pageStorage({ localStorage: storage })).toBe(storage);
    expect(pageStorage({})).toBeNull();
    const denied = Object.defineProperty({}, 'localStorage', {
      get() {
        throw new Error('SecurityError');
      },
    });
    expect(pageStorage(denied)).toBeNull();
  });
});

describe('readRecord', () => {
  it.each([
    ['an absent key', undefined, 'fallback'],
    ['empty text', '', 'fallback'],
    ['text that is not JSON', '{"a":', 'fallback'],
    ['a JSON object', '{"a":1}', { a: 1 }],
    ['a JSON list', '[1,"2"]', [1, '2']],
    // A parsed value of the wrong kind is the caller's to repair, not a fallback.
    ['JSON null', 'null', null],
  ])('gives for %s: %j', (_, text, expected) => {
    const kv = createMemoryStore(text === undefined ? {} : { 'korvane.x.v1': text });
    expect(readRecord(kv, 'korvane.x.v1', 'fallback')).toEqual(expected);
  });

  it('gives the fallback when the store cannot be read', () => {
    expect(readRecord(createThrowingStore(), 'korvane.x.v1', [])).toEqual([]);
    expect(readText(createThrowingStore(), 'korvane.x.v1')).toBeNull();
  });
});

describe('writeRecord and writeText', () => {
  it('write JSON and plain text that read back unchanged', () => {
    const kv = createMemoryStore();
    const value = { list: [1, 2], name: '上证指数', flag: false };
    writeRecord(kv, 'korvane.x.v1', value);
    writeText(kv, 'korvane.source.v1', 'tencent');
    expect(readRecord(kv, 'korvane.x.v1', null)).toEqual(value);
    expect(kv.getItem('korvane.source.v1')).toBe('tencent');
  });

  it('ignore a failed write: nothing throws and the earlier value stays', () => {
    const kv = createMemoryStore({ 'korvane.x.v1': '[1]' });
    const full = {
      ...kv,
      setItem: () => {
        throw new Error('QuotaExceededError');
      },
    };
    expect(() => writeRecord(full, 'korvane.x.v1', [2])).not.toThrow();
    expect(() => writeText(createThrowingStore(), 'korvane.x.v1', 'v')).not.toThrow();
    expect(readRecord(kv, 'korvane.x.v1', null)).toEqual([1]);
  });
});

describe('removeProgramKeys', () => {
  it('removes every key beginning with "korvane." and no other', () => {
    const kv = createMemoryStore({
      'korvane.a.v1': '1',
      'korvane.watchlist.collapsed.v1': '0',
      other: '2',
      korvane: '3',
    });
    removeProgramKeys(kv);
    expect(kv.keys()).toEqual(['other', 'korvane']);
    expect(() => removeProgramKeys(createThrowingStore())).not.toThrow();
  });
});
