// The gateway benchmark. Streams: CLIENTS stream clients spread over eight series, each read
// by a light parser; per poll (series and `updatedAt`) the time from the gateway's upstream
// answer to the last client, and the simulator's count of K-line requests against the
// expected 8 × 60000 / interval per minute. Throughput: keep-alive GETs of one cached /kline
// against the same K-line request answered by the simulator itself, same concurrency.
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { Agent, request } from 'node:http';
import { loadavg } from 'node:os';
import { resolve } from 'node:path';
import { it } from 'vitest';
import { startGateway } from '../../tools/testkit/gateway';
import { startMarketSim } from '../../tools/testkit/sim';

const ROOT = resolve(import.meta.dirname, '../..');
const RUN_MS = Number(process.env.KORVANE_BENCH_MS ?? 60_000);
const CLIENTS = 1000;
const INTERVAL_MS = 3000;
const SERIES = [
  '1.000001',
  '0.399001',
  '0.399006',
  '1.600519',
  '0.000858',
  '1.510300',
  '1.600036',
  '0.000333',
];
const THROUGHPUT_MS = 5000;
const CONCURRENCY = 8;
const GOALS = { ratio: 1, p99Ms: 50, rssMb: 150, overhead: 0.2 };

interface Delivery {
  series: string;
  updatedAt: number;
  at: number;
}

/** One stream client that only looks for the `updatedAt` of each bars event. */
function streamClient(url: string, agent: Agent, onBars: (d: Delivery) => void) {
  return new Promise<{ closed: () => boolean; close: () => void }>((done, fail) => {
    let closed = false;
    const req = request(url, { agent }, (response) => {
      if (response.statusCode !== 200) {
        fail(new Error(`stream answered ${response.statusCode}`));
        return;
      }
      let buffer = '';
      response.setEncoding('utf8');
      response.on('data', (chunk: string) => {
        const at = Date.now();
        buffer += chunk;
        let cut = buffer.indexOf('\n\n');
        while (cut >= 0) {
          const block = buffer.slice(0, cut);
          buffer = buffer.slice(cut + 2);
          if (block.startsWith('event: bars')) {
            const data = JSON.parse(block.slice(block.indexOf('data: ') + 6)) as {
              secid: string;
              updatedAt: number;
            };
            onBars({ series: data.secid, updatedAt: data.updatedAt, at });
          }
          cut = buffer.indexOf('\n\n');
        }
      });
      response.on('close', () => (closed = true));
      done({ closed: () => closed, close: () => req.destroy() });
    });
    req.on('error', fail);
    req.end();
  });
}

const percentile = (values: number[], p: number) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor((p / 100) * sorted.length))] ?? NaN;
};

function rssMb(pid: number): { rss: number; peak: number } {
  const status = readFileSync(`/proc/${pid}/status`, 'utf8');
  const kb = (key: string) => Number(new RegExp(`${key}:\\s+(\\d+)`).exec(status)?.[1] ?? NaN);
  return { rss: kb('VmRSS') / 1024, peak: kb('VmHWM') / 1024 };
}

/** Requests per second of GETs of one URL over kept-alive connections. */
async function throughput(url: string, headers: Record<string, string> = {}) {
  const agent = new Agent({ keepAlive: true, maxSockets: CONCURRENCY });
  const latencies: number[] = [];
  const end = Date.now() + THROUGHPUT_MS;
  const one = () =>
    new Promise<void>((done, fail) => {
      const started = performance.now();
      request(url, { agent, headers }, (response) => {
        response.resume();
        response.on('end', () => {
          latencies.push(performance.now() - started);
          done();
        });
      })
        .on('error', fail)
        .end();
    });
  const started = Date.now();
  await Promise.all(
    Array.from({ length: CONCURRENCY }, async () => {
      while (Date.now() < end) await one();
    }),
  );
  agent.destroy();
  const seconds = (Date.now() - started) / 1000;
  return {
    perSecond: latencies.length / seconds,
    meanMs: latencies.reduce((a, b) => a + b, 0) / latencies.length,
    p99Ms: percentile(latencies, 99),
  };
}

it('gateway: 1,000 streams over eight series, and cached /kline against the simulator', async () => {
  const sim = await startMarketSim({ clock: 'shift' });
  const gateway = await startGateway(sim, [
    '--max-streams-per-client',
    String(CLIENTS),
    '--heartbeat-ms',
    '15000',
  ]);
  try {
    const agent = new Agent({ keepAlive: false, maxSockets: Infinity });
    const deliveries = new Map<string, { count: number; last: number; updatedAt: number }>();
    let counting = false;
    const onBars = (d: Delivery) => {
      if (!counting) return;
      const key = `${d.series}|${d.updatedAt}`;
      const seen = deliveries.get(key) ?? { count: 0, last: 0, updatedAt: d.updatedAt };
      seen.count += 1;
      seen.last = Math.max(seen.last, d.at);
      deliveries.set(key, seen);
    };
    const clients = [];
    for (let i = 0; i < CLIENTS; i += 1) {
      const secid = SERIES[i % SERIES.length] as string;
      clients.push(
        await streamClient(
          `${gateway.url}/v2/stream?secid=${secid}&period=5m&adjust=qfq&intervalMs=${INTERVAL_MS}`,
          agent,
          onBars,
        ),
      );
    }
    // Let every group settle into its cadence, then measure a whole window.
    await new Promise((done) => setTimeout(done, INTERVAL_MS + 500));
    await sim.control.clear();
    counting = true;
    const windowStart = Date.now();
    await new Promise((done) => setTimeout(done, RUN_MS));
    counting = false;
    const windowMs = Date.now() - windowStart;
    const counters = await sim.control.counters();
    const memory = rssMb(gateway.child.pid as number);
    const health = (await (await fetch(`${gateway.url}/health`)).json()) as {
      streams: number;
      droppedStreams: number;
    };
    const stillOpen = clients.filter((client) => !client.closed()).length;
    for (const client of clients) client.close();

    const perClient = CLIENTS / SERIES.length;
    const polls = [...deliveries.values()];
    const complete = polls.filter((poll) => poll.count === perClient);
    const lastClientMs = complete.map((poll) => poll.last - poll.updatedAt);
    // Source selection may have turned to Tencent on the way: every K-line route counts.
    const klineRequests = Object.entries(counters.routes)
      .filter(([route]) => route.includes('kline'))
      .reduce((sum, [, count]) => sum + count, 0);
    const upstreamPerMinute = (klineRequests * 60_000) / windowMs;
    const expectedPerMinute = (SERIES.length * 60_000) / INTERVAL_MS;

    const klinePath = '/kline?secid=1.600519&period=day&limit=320&adjust=qfq';
    await fetch(`${gateway.url}${klinePath}`);
    const viaGateway = await throughput(`${gateway.url}${klinePath}`);
    const direct = await throughput(
      `http://127.0.0.1:${sim.httpPort}/api/qt/stock/kline/get?secid=1.600519&klt=101&fqt=1&lmt=320&end=20500101&fields1=f1,f2,f3,f4,f5,f6&fields2=f51,f52,f53,f54,f55,f56,f57,f58,f59,f60,f61`,
      { host: 'push2his.eastmoney.com' },
    );

    const result = {
      clients: CLIENTS,
      series: SERIES.length,
      intervalMs: INTERVAL_MS,
      windowMs,
      upstream: {
        perMinute: upstreamPerMinute,
        expectedPerMinute,
        ratio: upstreamPerMinute / expectedPerMinute,
      },
      latencyToLastClientMs: {
        p50: percentile(lastClientMs, 50),
        p99: percentile(lastClientMs, 99),
        max: Math.max(...lastClientMs),
      },
      polls: { seen: polls.length, reachedEveryClient: complete.length },
      memoryMb: memory,
      dropped: { clientsClosed: CLIENTS - stillOpen, gatewayDropped: health.droppedStreams },
      kline: {
        gatewayPerSecond: viaGateway.perSecond,
        simulatorPerSecond: direct.perSecond,
        gatewayMeanMs: viaGateway.meanMs,
        simulatorMeanMs: direct.meanMs,
        addedCost: viaGateway.meanMs / direct.meanMs - 1,
      },
      goals: GOALS,
    };
    mkdirSync(resolve(ROOT, 'build/bench'), { recursive: true });
    writeFileSync(
      resolve(ROOT, 'build/bench/gateway.json'),
      `${JSON.stringify(result, null, 2)}\n`,
    );
    const f = (n: number, d = 1) => n.toFixed(d);
    console.log(
      [
        'measure                               ours        goal / baseline   ratio',
        `upstream K-line requests per minute   ${f(upstreamPerMinute).padEnd(11)} ${f(expectedPerMinute).padEnd(17)} ${f(result.upstream.ratio, 2)}`,
        `bar latency to last client p99 (ms)   ${f(result.latencyToLastClientMs.p99).padEnd(11)} ≤ ${GOALS.p99Ms}`,
        `  p50 / max (ms)                      ${f(result.latencyToLastClientMs.p50)} / ${f(result.latencyToLastClientMs.max)}`,
        `polls reaching all ${perClient} clients        ${complete.length} of ${polls.length}`,
        `gateway RSS (MB) now / peak           ${f(memory.rss)} / ${f(memory.peak)}  ≤ ${GOALS.rssMb}`,
        `clients dropped                       ${CLIENTS - stillOpen} (gateway cut ${health.droppedStreams})   0`,
        `/kline req/s, cached (vs simulator)   ${f(viaGateway.perSecond, 0).padEnd(11)} ${f(direct.perSecond, 0).padEnd(17)} ${f(viaGateway.perSecond / direct.perSecond, 2)}`,
        `machine load average                 ${loadavg()
          .map((n) => f(n))
          .join(' ')} (2 cores shared)`,
        `/kline mean ms (vs simulator)         ${f(viaGateway.meanMs, 2).padEnd(11)} ${f(direct.meanMs, 2).padEnd(17)} ${f(viaGateway.meanMs / direct.meanMs, 2)} (added ≤ ${GOALS.overhead * 100} %)`,
      ].join('\n'),
    );
  } finally {
    await gateway.stop('SIGTERM');
    await sim.stop();
  }
});
