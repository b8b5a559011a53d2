// The gateway as a real process in front of the market simulator: its answers, its refusals
// of bad input, one upstream poll per series whatever the number of streams, streams that go
// away or stop reading, and a clean stop.
import { connect } from 'node:net';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { openSse, startGateway, waitUntil, type GatewayProcess } from '../tools/testkit/gateway';
import { startMarketSim, type MarketSim } from '../tools/testkit/sim';

let sim: MarketSim;
let gateway: GatewayProcess;

const get = async (path: string, init: RequestInit = {}) => {
  const response = await fetch(`${gateway.url}${path}`, init);
  return { status: response.status, body: (await response.json()) as Record<string, unknown> };
};

beforeAll(async () => {
  sim = await startMarketSim({ clock: 'shift', seed: 7 });
  gateway = await startGateway(sim, [
    '--max-secids',
    '3',
    '--max-streams-per-client',
    '4',
    '--cache-ms',
    '200',
    '--heartbeat-ms',
    '300',
  ]);
}, 60_000);

afterAll(async () => {
  await gateway?.stop('SIGKILL');
  await sim?.stop();
});

describe('gateway answers', { timeout: 30_000 }, () => {
  it('probes, K-lines, quotes and snapshots carry their metadata', async () => {
    const ping = await get('/ping');
    expect(ping).toMatchObject({
      status: 200,
      body: { ok: true, capabilities: { stream: true, intraday: true, book: true, trades: true } },
    });
    const kline = await get('/kline?secid=1.600000&period=day&limit=5&adjust=qfq');
    expect(kline.status).toBe(200);
    expect(kline.body).toMatchObject({
      secid: '1.600000',
      period: 'day',
      source: 'eastmoney',
      stale: false,
      cacheAge: 0,
    });
    const bars = kline.body.bars as { timestamp: number; close: number }[];
    expect(bars).toHaveLength(5);
    expect(bars[4]!.timestamp).toBeGreaterThan(bars[0]!.timestamp);
    expect(typeof kline.body.updatedAt).toBe('number');
    const quote = await get('/quote?secid=0.000001');
    expect(quote.body).toMatchObject({ secid: '0.000001', ticker: '000001', stale: false });
    expect(Number.isFinite(quote.body.price)).toBe(true);
    const search = await get('/v2/search?q=600519&limit=5');
    expect(search.body).toMatchObject({
      results: [{ secid: '1.600519', ticker: '600519' }],
      stale: false,
    });
    const snapshot = await get('/v2/snapshot?secids=1.600000,0.000001');
    expect((snapshot.body.quotes as { secid: string }[]).map((q) => q.secid)).toEqual([
      '1.600000',
      '0.000001',
    ]);
  });

  it('serves the last good answer marked stale when upstream fails, and an error body when it has none', async () => {
    await get('/kline?secid=1.600036&period=60m&limit=3');
    await sim.control.fault({ kind: 'status', status: 503, route: 'eastmoney.kline' });
    await sim.control.fault({ kind: 'status', status: 503, route: 'tencent.mkline' });
    try {
      const stale = await waitUntil(async () => {
        const answer = await get('/kline?secid=1.600036&period=60m&limit=3');
        return answer.body.stale === true && answer;
      });
      expect(stale.status).toBe(200);
      expect(stale.body.bars).toHaveLength(3);
      const none = await get('/kline?secid=0.000002&period=60m&limit=3');
      expect(none.status).toBe(502);
      expect(none.body.error).toMatchObject({ code: 'UPSTREAM_UNAVAILABLE' });
      expect((none.body.attempts as { source: string }[]).map((a) => a.source).sort()).toEqual([
        'eastmoney',
        'tencent',
      ]);
    } finally {
      await sim.control.clear();
    }
  });

  it.each([
    ['/kline?secid=600000&period=day', 400, 'BAD_SECID'],
    ['/kline?secid=2.600000&period=day', 400, 'BAD_SECID'],
    ['/kline?secid=1.600000&period=2h', 400, 'BAD_PERIOD'],
    ['/kline?secid=1.600000', 400, 'MISSING_PARAMETER'],
    ['/kline?secid=1.600000&period=day&adjust=xx', 400, 'BAD_ADJUST'],
    ['/kline?secid=1.600000&period=day&limit=0', 400, 'OUT_OF_RANGE'],
    ['/kline?secid=1.600000&period=day&limit=1001', 400, 'OUT_OF_RANGE'],
    ['/kline?secid=1.600000&period=day&limit=-1', 400, 'BAD_NUMBER'],
    ['/kline?secid=1.600000&period=day&limit=1e3', 400, 'BAD_NUMBER'],
    ['/kline?secid=1.600000&period=day&end=20261340', 400, 'BAD_END'],
    ['/kline?secid=1.600000&period=day&x=1', 400, 'UNKNOWN_PARAMETER'],
    ['/kline?secid=1.600000&secid=0.000001&period=day', 400, 'DUPLICATE_PARAMETER'],
    ['/quote?secid=1.600000%00', 400, 'BAD_SECID'],
    ['/v2/snapshot?secids=1.600000,0.000001,1.600036,0.000002', 400, 'TOO_MANY_SECIDS'],
    ['/v2/snapshot?secids=1.600000,,', 400, 'BAD_SECID'],
    ['/v2/stream?secid=1.600000&period=5m&intervalMs=10', 400, 'OUT_OF_RANGE'],
    ['/v2/stream?secid=1.600000&period=5m&adjust=%E5%89%8D', 400, 'BAD_ADJUST'],
    [`/v2/search?q=${'a'.repeat(41)}`, 400, 'QUERY_TOO_LONG'],
    [`/kline?secid=1.600000&period=day&end=${'1'.repeat(5000)}`, 414, 'URL_TOO_LONG'],
    ['/ping?x=1', 400, 'UNKNOWN_PARAMETER'],
    ['/nothing', 404, 'NOT_FOUND'],
  ])('%s → %i %s, and the gateway stays up', async (path, status, code) => {
    const answer = await get(path);
    expect(answer.status).toBe(status);
    expect(answer.body).toMatchObject({ error: { code }, attempts: [] });
    expect(typeof (answer.body.error as { message: string }).message).toBe('string');
    expect((await get('/ping')).status).toBe(200);
  });

  it('answers HEAD on the stream route with its head alone: no stream, no upstream poll', async () => {
    await sim.control.clear();
    const response = await fetch(
      `${gateway.url}/v2/stream?secid=1.600016&period=5m&intervalMs=1000`,
      { method: 'HEAD' },
    );
    expect(response.status).toBe(200);
    expect(response.headers.get('content-type')).toContain('text/event-stream');
    expect(await response.text()).toBe('');
    const health = await get('/health');
    expect(health.body).toMatchObject({ streams: 0, feed: { groups: 0 } });
    expect((await sim.control.counters()).total).toBe(0);
  });

  it('refuses other methods with 405', async () => {
    expect(await get('/ping', { method: 'POST' })).toMatchObject({
      status: 405,
      body: { error: { code: 'METHOD_NOT_ALLOWED' } },
    });
  });
});

describe('gateway streams', { timeout: 30_000 }, () => {
  it('two streams of one series make one upstream request per poll', async () => {
    await sim.control.clear();
    const url = `${gateway.url}/v2/stream?secid=1.600519&period=5m&adjust=qfq&intervalMs=1000`;
    const [a, b] = await Promise.all([openSse(url), openSse(url)]);
    expect(a.status).toBe(200);
    await a.waitFor('ready');
    await Promise.all([a.waitFor('bars', 4), b.waitFor('bars', 3), a.waitFor('heartbeat')]);
    a.close();
    b.close();
    await waitUntil(async () => ((await get('/health')).body.streams === 0 ? true : undefined));
    const counters = await sim.control.counters();
    const polls = counters.routes['eastmoney.kline'] ?? 0;
    const aBars = a.events.filter((e) => e.event === 'bars');
    // Each poll reached both streams with one upstream request; none of the others asked.
    expect(polls).toBe(new Set(aBars.map((e) => (e.data as { updatedAt: number }).updatedAt)).size);
    expect(counters.total).toBe(polls);
    expect(aBars[0]!.data).toMatchObject({
      secid: '1.600519',
      period: '5m',
      source: 'eastmoney',
      stale: false,
    });
  });

  it('a client gone mid-stream releases its subscription; one that never reads does not hold up the others', async () => {
    const url = `${gateway.url}/v2/stream?secid=0.000858&period=15m&intervalMs=1000`;
    const leaving = await openSse(url);
    await leaving.waitFor('bars');
    leaving.response.destroy();
    await waitUntil(async () => {
      const { body } = await get('/health');
      return body.streams === 0 && (body.feed as { groups: number }).groups === 0;
    });

    const silent = connect(gateway.port, '127.0.0.1');
    silent.pause();
    silent.write(
      `GET /v2/stream?secid=0.000858&period=15m&intervalMs=1000 HTTP/1.1\r\nhost: x\r\n\r\n`,
    );
    const reader = await openSse(url);
    await reader.waitFor('bars', 3);
    expect((await get('/health')).body.streams).toBe(2);
    silent.destroy();
    reader.close();
  });

  it('bounds the streams of one client with a 429 and its error body', async () => {
    const url = `${gateway.url}/v2/stream?secid=1.600000&period=day&intervalMs=60000`;
    const open = await Promise.all([1, 2, 3, 4].map(() => openSse(url)));
    const refused = await get('/v2/stream?secid=1.600000&period=day&intervalMs=60000');
    expect(refused).toMatchObject({
      status: 429,
      body: { error: { code: 'TOO_MANY_STREAMS_PER_CLIENT' } },
    });
    for (const client of open) client.close();
  });

  it('keeps its connections under a low open-file limit, answering every one past the bound', async () => {
    const own = await startGateway(sim, [], 0, ['prlimit', '--nofile=160:160']);
    try {
      expect(own.ready).toMatchObject({ openFiles: 160, maxConnections: 80 });
      const sockets = Array.from({ length: 120 }, () => connect(own.port, '127.0.0.1'));
      const answers = await Promise.all(
        sockets.map(
          (socket) =>
            new Promise<string>((done) => {
              let text = '';
              socket.setEncoding('utf8');
              socket.write('GET /ping HTTP/1.1\r\nhost: x\r\n\r\n');
              socket.on('data', (chunk: string) => {
                text += chunk;
                if (text.includes('\r\n\r\n')) done(text.slice(0, 12));
              });
              socket.on('error', () => done('error'));
              socket.on('close', () => done(text.slice(0, 12) || 'closed'));
            }),
        ),
      );
      const counts = answers.reduce<Record<string, number>>(
        (all, first) => ({ ...all, [first]: (all[first] ?? 0) + 1 }),
        {},
      );
      expect(counts).toEqual({ 'HTTP/1.1 200': 80, 'HTTP/1.1 503': 40 });
      for (const socket of sockets) socket.destroy();
    } finally {
      await own.stop('SIGKILL');
    }
  });

  it('stops cleanly on SIGTERM, ending open streams', async () => {
    const own = await startGateway(sim);
    const stream = await openSse(`${own.url}/v2/stream?secid=1.600000&period=5m`);
    await stream.waitFor('ready');
    expect(await own.stop('SIGTERM')).toBe(0);
    await stream.ended;
  });
});
