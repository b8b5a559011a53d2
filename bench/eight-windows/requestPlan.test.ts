import { describe, expect, it } from 'vitest';
import { refetchPeriod, requestPlan } from './requestPlan';

// Wednesday 10:00 China time: Asia and the futures trade, New York does not.
const CHINA_MORNING = Date.parse('2026-12-16T10:00:00+08:00');
// Saturday noon China time: every market is closed.
const SATURDAY = Date.parse('2026-12-19T12:00:00+08:00');

describe('the polling plan', () => {
  it('counts a cached quote once per period of its most frequent consumer', () => {
    expect(refetchPeriod({ askMs: 3000, freshnessMs: 2750 })).toBe(3000);
    expect(refetchPeriod({ askMs: 3000, freshnessMs: 60_000 })).toBe(60_000);
    expect(refetchPeriod({ askMs: 15_000, freshnessMs: 8000 })).toBe(15_000);
  });

  it('adds bars, cycle quotes, day-change quotes, the overview and news', () => {
    const plan = requestPlan({
      pollMs: 3000,
      cellSecids: ['1.000001', '1.600519'],
      watchlistSecids: ['1.000001', '0.399001'],
      at: CHINA_MORNING,
    });
    const row = (what: string) => plan.rows.find((r) => r.what === what)?.perMinute ?? 0;
    expect(row('bars (one group per cell)')).toBe(40);
    // 1.000001 is both the active quote and a watchlist entry: one request per cycle.
    expect(row('quotes: active quote') + row('quotes: watchlist')).toBe(40);
    // 600519 only has its cell's minute-old day change.
    expect(row('quotes: cell day change')).toBe(1);
    // Open instruments not otherwise quoted every 15 s (399006, 000688, HK, Korea, Japan and
    // the three futures), the three New York indices once a minute.
    expect(row('quotes: overview (open)')).toBe(32);
    expect(row('quotes: overview (closed)')).toBe(3);
    expect(plan.perMinute).toBe(Math.ceil(40 + 40 + 1 + 32 + 3 + 0.2));
  });

  it('adds one book and one trades request per poll only while the details tab shows', () => {
    const input = { pollMs: 5000, cellSecids: ['1.600519'], watchlistSecids: [], at: SATURDAY };
    const hidden = requestPlan(input);
    const shown = requestPlan({ ...input, detailsShown: true });
    const row = (what: string) => shown.rows.find((r) => r.what === what)?.perMinute;
    expect(row('book of the active security')).toBe(12);
    expect(row('trades of the active security')).toBe(12);
    expect(shown.perMinute - hidden.perMinute).toBe(24);
    expect(requestPlan({ ...input, cellSecids: [], detailsShown: true }).rows).not.toContainEqual(
      expect.objectContaining({ what: 'book of the active security' }),
    );
  });

  it('asks closed markets once a minute', () => {
    const plan = requestPlan({ pollMs: 5000, cellSecids: [], watchlistSecids: [], at: SATURDAY });
    expect(plan.rows).toEqual([{ what: 'quotes: overview (closed)', perMinute: 13 }]);
  });
});
