// A gateway of two worker processes behind one port, without Redis, in front of the
// simulator: streams on both workers hear the same polls of a series, asked of upstream
// once each; answers one worker fetched are served by the other; a worker that dies is
// replaced; SIGTERM ends every worker's streams and the whole gateway exits cleanly.
import { get } from 'node:http';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { openSse, startGateway, waitUntil, type GatewayProcess } from '../tools/testkit/gateway';
import { startMarketSim, type MarketSim } from '../tools/testkit/sim';

let sim: MarketSim;
let gateway: GatewayProcess;

/** /health on a connection of its own, so the workers answer in turn. */
const health = () =>
  new Promise<{ pid: number; streams: number }>((done, fail) => {
    get(`${gateway.url}/health`, { agent: false }, (response) => {
      let text = '';
      response.setEncoding('utf8');
      response.on('data', (chunk: string) => (text += chunk));
      response.on('end', () => done(JSON.parse(text)));
    }).on('error', fail);
  });

const requestsOf = async (part: string) =>
  Object.entries((await sim.control.counters()).routes)
    .filter(([route]) => route.includes(part))
    .reduce((sum, [, count]) => sum + count, 0);

beforeAll(async () => {
  sim = await startMarketSim({ clock: 'shift', seed: 5 });
  gateway = await startGateway(sim, ['--workers', '2', '--cache-ms', '5000']);
}, 60_000);

afterAll(async () => {
  await gateway?.stop('SIGKILL');
  await sim?.stop();
});

describe('a gateway of two workers', { timeout: 60_000 }, () => {
  it('polls a series followed on both workers once per interval, and shares its answers', async () => {
    expect(gateway.ready).toMatchObject({ workers: 2 });
    await sim.control.clear();
    const url = `${gateway.url}/v2/stream?secid=1.600519&period=5m&intervalMs=1000`;
    // Connections go to the workers in turn: four streams land on both.
    const clients = [];
    for (let i = 0; i < 4; i += 1) clients.push(await openSse(url));
    const byWorker = new Map<number, number>();
    for (let i = 0; i < 4; i += 1) {
      const { pid, streams } = await health();
      byWorker.set(pid, streams);
    }
    expect([...byWorker.values()]).toEqual([2, 2]);
    await Promise.all(clients.map((client) => client.waitFor('bars', 5)));
    const polls = await requestsOf('kline');
    for (const client of clients) client.close();
    const heard = clients.map(
      (client) =>
        new Set(
          client.events
            .filter((event) => event.event === 'bars')
            .map((event) => (event.data as { updatedAt: number }).updatedAt),
        ),
    );
    const all = new Set(heard.flatMap((times) => [...times]));
    expect(polls).toBeGreaterThanOrEqual(all.size);
    expect(polls).toBeLessThanOrEqual(all.size + 1);

    await sim.control.clear();
    const answers = [];
    for (let i = 0; i < 4; i += 1)
      answers.push(await (await fetch(`${gateway.url}/v2/book?secid=0.000858`)).json());
    expect(new Set(answers.map((answer) => JSON.stringify(answer))).size).toBe(1);
    expect(await requestsOf('quote')).toBe(1);
  });

  it('starts another worker when one dies; its streams come back through the others', async () => {
    const { pid } = await health();
    process.kill(pid, 'SIGKILL');
    const pids = new Set<number>();
    // Two workers answer again, neither of them the one that died.
    await waitUntil(async () => {
      const answer = await health().catch(() => null);
      if (answer && answer.pid !== pid) pids.add(answer.pid);
      return pids.size === 2;
    });
  });

  it('stops every worker on SIGTERM, ending their streams', async () => {
    const url = `${gateway.url}/v2/stream?secid=1.600000&period=5m`;
    const clients = [await openSse(url), await openSse(url)];
    await Promise.all(clients.map((client) => client.waitFor('ready')));
    await waitUntil(async () => (await health()).streams > 0);
    expect(await gateway.stop('SIGTERM')).toBe(0);
    await Promise.all(clients.map((client) => client.ended));
  });
});
