// The intraday line, the order book and the trades of both services over real HTTPS against
// the market simulator: both parsers must read the same session out of the two answer shapes.

import { afterAll, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { marketSimBinary, startMarketSim, type MarketSim } from '../../tools/testkit/sim';
import { directDetailSources } from './marketDetail';
import { createRequestPipeline, type FetchLike } from './request';
import { createSourceSelection, directSources } from './source';

function simulatorAbsent(): boolean {
  try {
    marketSimBinary();
    return false;
  } catch {
    return true;
  }
}

describe.skipIf(simulatorAbsent())('intraday line, book and trades against the simulator', () => {
  let sim: MarketSim;

  beforeAll(async () => {
    sim = await startMarketSim({ clock: '2026-12-15T10:30:20+08:00' });
  }, 60_000);
  afterAll(async () => {
    await sim?.stop();
  });
  beforeEach(async () => {
    await sim.control.clear();
  });

  function selection(mode: 'eastmoney' | 'tencent' | 'auto') {
    const pipeline = createRequestPipeline({
      fetch: sim.fetch as unknown as FetchLike,
      hostInvoke: () => null,
      isAndroidShell: () => false,
      random: () => 0,
    });
    const chosen = createSourceSelection({
      sources: directSources(pipeline.requestJson),
      details: directDetailSources(pipeline.requestJson),
    });
    chosen.setSourceMode(mode);
    return chosen;
  }

  it('both services give the same session: one point per minute so far, ending at the quote', async () => {
    const em = await selection('eastmoney').fetchIntraday('0.000001', 1);
    const tx = await selection('tencent').fetchIntraday('0.000001', 1);
    const quote = await selection('eastmoney').fetchQuote('0.000001');
    for (const payload of [em, tx]) {
      const [day] = payload.days;
      expect(day!.date).toBe('20261215');
      // 09:30, 09:31 … 10:30 and the running minute stamped 10:31.
      expect(day!.points).toHaveLength(62);
      expect(day!.points.at(-1)!.price).toBe(quote.price);
      expect(day!.previousClose).toBe(quote.lastClose);
    }
    const pick = (p: { price: number; volume: number }) => [p.price, p.volume];
    expect(tx.days[0]!.points.map(pick)).toEqual(em.days[0]!.points.map(pick));
    expect(tx.source).toBe('腾讯行情');
  });

  it('five sessions oldest first, complete days of 241 minutes on both services', async () => {
    const em = await selection('eastmoney').fetchIntraday('1.600519', 5);
    const tx = await selection('tencent').fetchIntraday('1.600519', 5);
    for (const payload of [em, tx]) {
      expect(payload.days.map((d) => d.date)).toEqual([
        '20261209',
        '20261210',
        '20261211',
        '20261214',
        '20261215',
      ]);
      expect(payload.days.slice(0, 4).every((d) => d.points.length === 241)).toBe(true);
    }
    expect(tx.days.map((d) => d.previousClose)).toEqual(em.days.map((d) => d.previousClose));
    const volumes = (days: typeof em.days) =>
      days.map((d) => d.points.reduce((s, p) => s + p.volume, 0));
    expect(volumes(tx.days)).toEqual(volumes(em.days));
  });

  it('the same book and latest trades from both services; an index has an empty book', async () => {
    const emBook = await selection('eastmoney').fetchOrderBook('1.600519');
    const txBook = await selection('tencent').fetchOrderBook('1.600519');
    expect(emBook.bids.every((l) => l !== null && l.volume > 0)).toBe(true);
    expect(emBook.bids[0]!.price).toBeLessThan(emBook.asks[0]!.price);
    const levels = (b: typeof emBook) => [
      b.bids,
      b.asks,
      b.outerVolume,
      b.innerVolume,
      b.bidAskDiff,
    ];
    expect(levels(txBook)).toEqual(levels(emBook));

    const emTrades = await selection('eastmoney').fetchTrades('1.600519', 20);
    const txTrades = await selection('tencent').fetchTrades('1.600519', 20);
    expect(emTrades.trades).toHaveLength(20);
    expect(emTrades.trades.at(-1)!.price).toBe(
      (await selection('eastmoney').fetchQuote('1.600519')).price,
    );
    // Tencent's quote list carries only the latest few.
    expect(txTrades.trades).toEqual(emTrades.trades.slice(-txTrades.trades.length));

    const index = await selection('eastmoney').fetchOrderBook('1.000001');
    expect([...index.bids, ...index.asks].every((l) => l === null)).toBe(true);
  });

  it('fails over to Tencent when Eastmoney answers 503, one request per host tried', async () => {
    await sim.control.fault({ kind: 'status', route: 'eastmoney.trends', status: 503 });
    const payload = await selection('auto').fetchIntraday('0.000001', 1);
    expect(payload.source).toBe('腾讯行情');
    const counters = await sim.control.counters();
    expect(counters.routes['tencent.minute']).toBe(1);
  });
});
