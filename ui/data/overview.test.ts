import { describe, expect, it } from 'vitest';
import { createMarketOverview, OVERVIEW_INSTRUMENTS, overviewOrder } from './overview';
import type { QuoteSnapshot } from './types';

const china = (iso: string) => Date.parse(`${iso}+08:00`);
const groupsAt = (time: number) => [
  ...new Set(overviewOrder(OVERVIEW_INSTRUMENTS, time).map((e) => e.instrument.group)),
];

describe('overview order and sessions', () => {
  it.each([
    [
      'Wednesday 10:00 China time (futures trade)',
      '2026-12-16T10:00:00',
      ['A股', '亚太', '商品', '欧美'],
    ],
    ['Wednesday 22:00 in July', '2026-07-15T22:00:00', ['欧美', '商品', 'A股', '亚太']],
    ['Saturday 12:00 in July', '2026-07-18T12:00:00', ['A股', '亚太', '欧美', '商品']],
    [
      'Tuesday 16:30 (Hong Kong closed, Tokyo closed)',
      '2026-12-15T16:30:00',
      ['商品', 'A股', '亚太', '欧美'],
    ],
  ])('%s', (_name, iso, groups) => {
    expect(groupsAt(china(iso))).toEqual(groups);
  });

  it('labels sessions and keeps the list order inside a group', () => {
    const order = overviewOrder(OVERVIEW_INSTRUMENTS, china('2026-12-16T10:00:00'));
    expect(order.slice(0, 5).map((e) => [e.instrument.key, e.session.label])).toEqual([
      ['sh', '盘中'],
      ['sz', '盘中'],
      ['chinext', '盘中'],
      ['star', '盘中'],
      ['hk', '盘中'],
    ]);
    expect(order.find((e) => e.instrument.key === 'us')?.session).toEqual({
      open: false,
      label: '休市',
    });
    expect(OVERVIEW_INSTRUMENTS).toHaveLength(13);
  });
});

describe('fetchMarketOverview', () => {
  const quote = (secid: string): QuoteSnapshot =>
    ({ secid, ticker: secid, name: secid, decimal: 2, price: 1, changePct: 0.01 }) as QuoteSnapshot;

  it('asks at low priority with freshness by session, and rests a failed instrument', async () => {
    let time = china('2026-12-16T10:00:00');
    const asked: [string, number, unknown][] = [];
    const failing = new Set(['100.HSI']);
    const overview = createMarketOverview({
      now: () => time,
      // The largest share taken off: the shortest rest, 60 s.
      random: () => 1,
      getQuote: async (secid, freshness, options) => {
        asked.push([secid, freshness, options]);
        if (failing.has(secid)) throw new Error('行情快照请求失败');
        return quote(secid);
      },
    });
    const first = await overview.fetchMarketOverview(time);
    expect(first).toHaveLength(13);
    expect(first.find((e) => e.key === 'hk')?.quote).toBeNull();
    expect(first.find((e) => e.key === 'sh')).toMatchObject({
      label: '上证',
      name: '上证指数',
      quote: { secid: '1.000001' },
    });
    expect(asked.find(([secid]) => secid === '1.000001')).toEqual([
      '1.000001',
      8000,
      { priority: 'low', timeout: 4000, retries: 0 },
    ]);
    expect(asked.find(([secid]) => secid === '100.DJIA')?.[1]).toBe(60_000);

    asked.length = 0;
    time += 59_999;
    await overview.fetchMarketOverview(time);
    expect(asked.some(([secid]) => secid === '100.HSI')).toBe(false);
    time += 1;
    failing.clear();
    const later = await overview.fetchMarketOverview(time);
    expect(later.find((e) => e.key === 'hk')?.quote?.secid).toBe('100.HSI');
  });

  it('rests an instrument longer after repeated failures, jittered', async () => {
    let time = 0;
    const asked: number[] = [];
    const overview = createMarketOverview({
      now: () => time,
      random: () => 0,
      instruments: OVERVIEW_INSTRUMENTS.slice(4, 5),
      getQuote: async () => {
        asked.push(time);
        throw new Error('行情快照请求失败');
      },
    });
    for (let step = 0; step < 8; step += 1) {
      await overview.fetchMarketOverview(time);
      time += 15_000;
    }
    // Random 0 takes nothing off: 75 s after the first failure, then 150 s.
    expect(asked).toEqual([0, 75_000]);
  });
});
