// Two gateways sharing work through a real Redis on loopback, in front of the simulator:
// one upstream poll per interval for a series both follow, answers fetched by one served
// warm by the other, the series taken over when its leaseholder is killed, and each polling
// alone while Redis is away, sharing again once it is back, with no client dropped.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import {
  openSse,
  startGateway,
  waitUntil,
  type GatewayProcess,
  type SseClient,
} from '../tools/testkit/gateway';
import { startRedis, type RedisProcess } from '../tools/testkit/redis';
import { startMarketSim, type MarketSim } from '../tools/testkit/sim';

const INTERVAL = 1000;
let sim: MarketSim;
let redis: RedisProcess;
let gateways: GatewayProcess[] = [];

interface Health {
  shared?: boolean;
  sharedSeries?: { series: number; polled: number; leader: number };
}
const health = async (gateway: GatewayProcess) =>
  (await (await fetch(`${gateway.url}/health`)).json()) as Health;

const start = () =>
  startGateway(sim, ['--redis', redis.url, '--heartbeat-ms', '500', '--cache-ms', '5000']);

const streamOf = (gateway: GatewayProcess, secid: string) =>
  openSse(`${gateway.url}/v2/stream?secid=${secid}&period=5m&intervalMs=${INTERVAL}`);

const barTimes = (client: SseClient) =>
  client.events
    .filter((event) => event.event === 'bars')
    .map((event) => (event.data as { updatedAt: number }).updatedAt);

/** The longest wait between two upstream answers a client received, from `from` on. */
const longestGap = (client: SseClient, from: number) => {
  const times = [...new Set(barTimes(client))].filter((t) => t >= from);
  return Math.max(0, ...times.slice(1).map((t, i) => t - times[i]!));
};

const klineRequests = async () =>
  Object.entries((await sim.control.counters()).routes)
    .filter(([route]) => route.includes('kline'))
    .reduce((sum, [, count]) => sum + count, 0);

beforeAll(async () => {
  sim = await startMarketSim({ clock: 'shift', seed: 11 });
  redis = await startRedis();
  gateways = [await start(), await start()];
  await waitUntil(async () => (await Promise.all(gateways.map(health))).every((h) => h.shared));
}, 60_000);

afterAll(async () => {
  await Promise.all(gateways.map((gateway) => gateway.stop('SIGKILL')));
  await redis?.stop();
  await sim?.stop();
});

describe('gateways sharing work through Redis', { timeout: 60_000 }, () => {
  it('poll a series both follow once per interval, and serve each other warm answers', async () => {
    const [a, b] = gateways as [GatewayProcess, GatewayProcess];
    await sim.control.clear();
    const kline = '/kline?secid=1.600000&period=day&limit=5';
    const first = await (await fetch(`${a.url}${kline}`)).json();
    const second = await (await fetch(`${b.url}${kline}`)).json();
    expect(second).toEqual(first);
    expect(await klineRequests()).toBe(1);

    await sim.control.clear();
    const clients = [await streamOf(a, '1.600519'), await streamOf(b, '1.600519')];
    await Promise.all(clients.map((client) => client.waitFor('bars', 5)));
    const polls = await klineRequests();
    for (const client of clients) client.close();
    // Both heard the same polls; upstream was asked once for each (the one in flight aside).
    const heard = new Set(clients.flatMap(barTimes));
    expect(polls).toBeGreaterThanOrEqual(heard.size);
    expect(polls).toBeLessThanOrEqual(heard.size + 1);
    expect(new Set(barTimes(clients[0]!)).size).toBeGreaterThanOrEqual(4);
    expect(barTimes(clients[1]!).slice(-3)).toEqual(barTimes(clients[0]!).slice(-3));
  });

  it.each([
    ['/v2/intraday?secid=0.000651&days=2', 'eastmoney.trends'],
    ['/v2/book?secid=0.000651', 'eastmoney.quote'],
    ['/v2/trades?secid=0.000651&count=30', 'eastmoney.details'],
  ])('serve each other %s warm: one upstream request for both', async (path, route) => {
    const [a, b] = gateways as [GatewayProcess, GatewayProcess];
    await sim.control.clear();
    const answers = [];
    for (const gateway of [a, b]) {
      const body = (await (await fetch(`${gateway.url}${path}`)).json()) as object;
      answers.push({ ...body, cacheAge: 0 });
    }
    expect(answers[1]).toEqual(answers[0]);
    expect(answers[0]).toMatchObject({ stale: false, source: 'eastmoney' });
    expect((await sim.control.counters()).routes[route]).toBe(1);
  });

  it('hands a series over when its leaseholder is killed; the other instance’s clients keep receiving', async () => {
    const clients = await Promise.all(gateways.map((gateway) => streamOf(gateway, '0.000858')));
    await Promise.all(clients.map((client) => client.waitFor('bars', 2)));
    const healths = await Promise.all(gateways.map(health));
    const leaderIndex = healths.findIndex((h) => h.sharedSeries?.leader === 1);
    expect(leaderIndex).toBeGreaterThanOrEqual(0);
    const survivor = gateways[1 - leaderIndex]!;
    const client = clients[1 - leaderIndex]!;
    const killedAt = Date.now();
    await gateways[leaderIndex]!.stop('SIGKILL');
    const seen = barTimes(client).length;
    await client.waitFor('bars', seen + 4);
    expect((await health(survivor)).sharedSeries).toMatchObject({ leader: 1, polled: 1 });
    // Two intervals by design (a unit test holds that exactly); a slack for a loaded machine.
    expect(longestGap(client, killedAt - 2 * INTERVAL)).toBeLessThan(3 * INTERVAL);
    for (const open of clients) open.close();
    gateways[leaderIndex] = await start();
  });

  it('poll alone while Redis is away and share again once it is back, dropping no client', async () => {
    const clients = await Promise.all(gateways.map((gateway) => streamOf(gateway, '1.510300')));
    await Promise.all(clients.map((client) => client.waitFor('bars', 2)));

    await redis.stop();
    await waitUntil(async () => {
      const all = await Promise.all(gateways.map(health));
      return all.every((h) => h.shared === false && h.sharedSeries?.polled === 1);
    });
    const counts = clients.map((client) => barTimes(client).length);
    await Promise.all(clients.map((client, i) => client.waitFor('bars', counts[i]! + 3)));

    await redis.start();
    await waitUntil(async () => {
      const all = await Promise.all(gateways.map(health));
      const leaders = all.reduce((sum, h) => sum + (h.sharedSeries?.leader ?? 0), 0);
      const polled = all.reduce((sum, h) => sum + (h.sharedSeries?.polled ?? 0), 0);
      return all.every((h) => h.shared) && leaders === 1 && polled === 1;
    });
    const again = clients.map((client) => barTimes(client).length);
    await Promise.all(clients.map((client, i) => client.waitFor('bars', again[i]! + 3)));
    for (const client of clients) {
      expect(client.response.destroyed).toBe(false);
      client.close();
    }
  });
});
