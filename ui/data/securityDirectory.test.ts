import { describe, expect, it } from 'vitest';
import {
  createSecurityDirectory,
  listPageUrl,
  loadPinyinInitials,
  parseListPage,
  SECURITY_DIRECTORY_KEY,
} from './securityDirectory';
import { createSecurityLookup, type LookupUpdate } from './securityLookup';
import type { Security } from './types';

function memoryStore(data: Record<string, string> = {}) {
  return {
    data,
    getItem: (key: string) => data[key] ?? null,
    setItem: (key: string, value: string) => void (data[key] = value),
    removeItem: (key: string) => void delete data[key],
  };
}

const rows = [
  { f12: '600519', f13: 1, f14: '贵州茅台' },
  { f12: '000001', f13: 0, f14: '平安银行' },
  { f12: '600000', f13: 1, f14: '浦发银行' },
];

/** A list host with every row on pages of two. */
function listHost(all = rows) {
  const urls: string[] = [];
  const requestJson = async (url: string) => {
    urls.push(url);
    const page = Number(new URL(url).searchParams.get('pn'));
    const fs = new URL(url).searchParams.get('fs') ?? '';
    if (!fs.startsWith('m:1+t:2')) return { rc: 0, data: null };
    const slice = all.slice((page - 1) * 2, page * 2);
    return slice.length ? { rc: 0, data: { total: all.length, diff: slice } } : { data: null };
  };
  return { urls, requestJson };
}

const syncSchedule = (callback: () => void) => callback();
const fakeInitials = async () => (name: string) =>
  ({ 贵州茅台: 'GZMT', 平安银行: 'PAYH', 浦发银行: 'PFYH', 招商银行: 'ZSYH' })[name] ?? '';

describe('security list pages', () => {
  it.each([
    ['list', { data: { total: 3, diff: rows } }, 3, 3],
    ['object keyed "0","1"', { data: { total: 3, diff: { 0: rows[0], 1: rows[1] } } }, 3, 2],
    ['data null past the end', { data: null }, 0, 0],
    [
      'odd rows',
      {
        data: {
          total: 2,
          diff: [
            { f12: '7001', f13: 1, f14: 'x' },
            { f12: '600001', f13: 5, f14: 'y' },
            { f12: '600002', f13: 1, f14: '-' },
          ],
        },
      },
      2,
      0,
    ],
    ['text', 'oops', 0, 0],
  ])('%s', (_name, answer, total, count) => {
    const page = parseListPage(answer, '股票');
    expect([page.total, page.rows.length]).toEqual([total, count]);
  });

  it('asks the quote host for one board page', () => {
    expect(listPageUrl('m:1+t:2', 3)).toBe(
      'https://push2.eastmoney.com/api/qt/clist/get?pn=3&pz=100&po=1&np=1&fltt=2&fid=f12&fs=m%3A1%2Bt%3A2&fields=f12,f13,f14',
    );
  });
});

describe('security directory', () => {
  it('walks the list once a China day, stores it with its date and answers from the store', async () => {
    const store = memoryStore();
    const host = listHost();
    let time = Date.UTC(2026, 11, 15, 2); // 10:00 China time
    const directory = createSecurityDirectory({
      store,
      requestJson: host.requestJson,
      now: () => time,
      loadInitials: fakeInitials,
      schedule: syncSchedule,
    });
    expect(await directory.refreshFromList()).toBe(3);
    expect(directory.listDate()).toBe('2026-12-15');
    const asked = host.urls.length;
    time += 10 * 3_600_000; // 20:00, same China day
    await directory.refreshFromList();
    expect(host.urls).toHaveLength(asked);

    const stored = JSON.parse(store.data[SECURITY_DIRECTORY_KEY] ?? '{}');
    expect(stored.date).toBe('2026-12-15');
    const again = createSecurityDirectory({
      store,
      requestJson: host.requestJson,
      loadInitials: fakeInitials,
      now: () => time,
    });
    expect(again.size()).toBe(3);
    expect(again.search('gzmt').map((s) => s.name)).toEqual(['贵州茅台']);
    time += 5 * 3_600_000; // next China day
    await again.refreshFromList();
    expect(host.urls.length).toBeGreaterThan(asked);
  });

  it('keeps its rows and its old date when a board fails', async () => {
    const store = memoryStore();
    const directory = createSecurityDirectory({
      store,
      requestJson: async () => {
        throw new Error('行情请求失败');
      },
      loadInitials: fakeInitials,
      schedule: syncSchedule,
    });
    await directory.remember([{ ticker: '600036', secid: '1.600036', name: '招商银行' }]);
    expect(await directory.refreshFromList()).toBe(1);
    expect(directory.listDate()).toBe('');
  });

  it.each([
    ['6005', ['600519']],
    ['600', ['600000', '600519']],
    ['0001', []],
    ['茅台', ['600519']],
    ['银行', ['000001', '600000']],
    ['pa', ['000001']],
    ['gzmt', ['600519']],
    ['GZ', ['600519']],
    ['', []],
  ])('finds %s by code prefix, name or pinyin: %o', async (text, tickers) => {
    const host = listHost();
    const directory = createSecurityDirectory({
      requestJson: host.requestJson,
      loadInitials: fakeInitials,
      schedule: syncSchedule,
    });
    await directory.refreshFromList();
    expect(directory.search(text).map((s) => s.ticker)).toEqual(tickers);
  });

  it('remembers securities the user met, renames them and skips invalid ones', async () => {
    const store = memoryStore();
    const directory = createSecurityDirectory({
      store,
      loadInitials: fakeInitials,
      schedule: syncSchedule,
    });
    await directory.remember([
      { ticker: '600036', secid: '1.600036', name: '招商银行' },
      { ticker: '600036', secid: '0.600037', name: 'mismatch' },
      { ticker: '12345', secid: '1.12345', name: 'x' },
      { ticker: '600000', secid: '1.600000', name: '600000' },
    ]);
    expect(directory.search('zsyh')).toMatchObject([
      { ticker: '600036', pinyin: 'ZSYH', kind: '股票' },
    ]);
    await directory.remember([
      { ticker: '600036', secid: '1.600036', name: '招行', pinyin: 'ZH', kind: '股票' },
    ]);
    expect(directory.search('zh').map((s) => s.name)).toEqual(['招行']);
    expect(JSON.parse(store.data[SECURITY_DIRECTORY_KEY] ?? '{}').rows).toHaveLength(1);
  });

  it('gets pinyin initials from pinyin-pro', async () => {
    const initials = await loadPinyinInitials();
    expect(['贵州茅台', '沪深300ETF', '万科Ａ', '重庆啤酒'].map(initials)).toEqual([
      'GZMT',
      'HS300ETF',
      'WKA',
      'CQPJ',
    ]);
  });
});

describe('lookup: service first, directory within 50 ms', () => {
  const maotai: Security = {
    ticker: '600519',
    secid: '1.600519',
    name: '贵州茅台',
    pinyin: 'GZMT',
    kind: '股票',
    exchange: 'SH',
  };
  const wuliangye: Security = {
    ticker: '000858',
    secid: '0.000858',
    name: '五粮液',
    pinyin: 'WLY',
    kind: '股票',
    exchange: 'SZ',
  };

  async function setup() {
    const directory = createSecurityDirectory({
      loadInitials: fakeInitials,
      schedule: syncSchedule,
    });
    await directory.remember([maotai]);
    const timers: (() => void)[] = [];
    let answer: { resolve(list: Security[]): void; reject(error: unknown): void } | null = null;
    const lookup = createSecurityLookup({
      directory,
      searchSecurities: () =>
        new Promise((resolve, reject) => {
          answer = { resolve, reject };
        }),
      schedule: (callback) => timers.push(callback),
      cancel: () => undefined,
    });
    const updates: LookupUpdate[] = [];
    const cancel = lookup('gzmt', 10, (update) => updates.push(update));
    return { timers, answer: () => answer!, updates, cancel, directory };
  }

  it('shows the directory when the service is slow, then merges with the service first', async () => {
    const t = await setup();
    t.timers[0]?.();
    expect(t.updates).toEqual([{ results: [maotai], done: false, error: null }]);
    t.answer().resolve([wuliangye, maotai]);
    await Promise.resolve();
    expect(t.updates[1]).toEqual({ results: [wuliangye, maotai], done: true, error: null });
  });

  it('answers from the directory with the error when the service fails', async () => {
    const t = await setup();
    const error = new Error('证券搜索数据格式错误');
    t.answer().reject(error);
    await new Promise((r) => setTimeout(r, 0));
    t.timers[0]?.();
    expect(t.updates).toEqual([{ results: [maotai], done: true, error }]);
  });

  it('says nothing after being cancelled', async () => {
    const t = await setup();
    t.cancel();
    t.timers[0]?.();
    t.answer().resolve([]);
    await Promise.resolve();
    expect(t.updates).toEqual([]);
  });
});
