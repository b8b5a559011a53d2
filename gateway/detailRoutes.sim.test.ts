// The gateway's intraday, book and trades answers as a real process in front of the market
// simulator, read by the terminal's own gateway client: one upstream request per security
// however many clients ask at once, and refusals of bad input.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { startGateway, type GatewayProcess } from '../tools/testkit/gateway';
import { startMarketSim, type MarketSim } from '../tools/testkit/sim';
import { createMarketGateway } from '../ui/data/marketGateway';

let sim: MarketSim;
let gateway: GatewayProcess;

const get = async (path: string) => {
  const response = await fetch(`${gateway.url}${path}`);
  return { status: response.status, body: (await response.json()) as Record<string, unknown> };
};

beforeAll(async () => {
  sim = await startMarketSim({ clock: '2026-12-15T10:30:20+08:00', seed: 7 });
  gateway = await startGateway(sim, ['--cache-ms', '5000']);
}, 60_000);

afterAll(async () => {
  await gateway?.stop('SIGKILL');
  await sim?.stop();
});

describe('gateway intraday, book and trades', { timeout: 30_000 }, () => {
  it('the terminal client reads all three, with the gateway metadata', async () => {
    const client = createMarketGateway({ baseUrl: gateway.url });
    const five = await client.intraday!('1.600519', 5);
    expect(five).toMatchObject({ secid: '1.600519', source: 'eastmoney', stale: false });
    expect(five!.days.map((d) => d.date)).toEqual([
      '20261209',
      '20261210',
      '20261211',
      '20261214',
      '20261215',
    ]);
    expect(five!.days[0]!.points).toHaveLength(241);
    const book = await client.orderBook!('1.600519');
    expect(book!.bids).toHaveLength(5);
    expect(book!.bids[0]!.price).toBeLessThan(book!.asks[0]!.price);
    const trades = await client.trades!('1.600519', 20);
    expect(trades!.trades).toHaveLength(20);
    expect(client.health()).toBe('up');
  });

  it('many clients asking for one security at once cost one upstream request', async () => {
    await sim.control.clear();
    const answers = await Promise.all(
      Array.from({ length: 6 }, () => get('/v2/book?secid=0.000001')),
    );
    expect(answers.every((a) => a.status === 200)).toBe(true);
    await Promise.all(Array.from({ length: 4 }, () => get('/v2/intraday?secid=0.000001&days=1')));
    const counters = await sim.control.counters();
    expect(counters.routes['eastmoney.quote']).toBe(1);
    expect(counters.routes['eastmoney.trends']).toBe(1);
  });

  it.each([
    ['/v2/intraday?secid=600000', 'BAD_SECID'],
    ['/v2/intraday?secid=1.600000&days=6', 'OUT_OF_RANGE'],
    ['/v2/book?secid=1.600000&x=1', 'UNKNOWN_PARAMETER'],
    ['/v2/trades?secid=1.600000&count=0', 'OUT_OF_RANGE'],
    ['/v2/trades', 'MISSING_PARAMETER'],
  ])('%s → 400 %s', async (path, code) => {
    const answer = await get(path);
    expect(answer.status).toBe(400);
    expect(answer.body).toMatchObject({ error: { code } });
  });
});
