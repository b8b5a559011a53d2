// The gateway benchmark, one instance. Streams: 1,000 stream clients spread over eight
// series; per poll (series and `updatedAt`) the time from the gateway's upstream answer to the
// last client, and the simulator's count of K-line requests against the expected
// 8 × 60000 / interval per minute. Throughput: wrk's keep-alive GETs of one cached /kline
// against a bare Node server answering the same bytes from memory, same concurrency, best of
// three alternating rounds each.
import { it } from 'vitest';
import { atLeast, atMost, writeBenchResult } from '../goals';
import { startGateway } from '../../tools/testkit/gateway';
import { startMarketSim } from '../../tools/testkit/sim';
import {
  bareServer,
  klineRequestsIn,
  newDeliveries,
  openClients,
  percentile,
  rssMb,
  SERIES,
  wrk,
} from './load';

const RUN_MS = Number(process.env.KORVANE_BENCH_MS ?? 60_000);
const CLIENTS = 1000;
const INTERVAL_MS = 3000;
const THROUGHPUT_S = 3;
const THROUGHPUT_ROUNDS = 3;
const CONCURRENCY = 8;

/** wrk against one cached /kline of the gateway and against a bare server with the same bytes. */
async function measureThroughput(gatewayUrl: string) {
  const klineUrl = `${gatewayUrl}/kline?secid=1.600519&period=day&limit=320&adjust=qfq`;
  const body = Buffer.from(await (await fetch(klineUrl)).arrayBuffer());
  // Alternating rounds, the best of each: on a shared machine a round can lose half its
  // speed to a neighbour, and alternation keeps either side from having the quiet moments.
  const bare = await bareServer(body);
  const rounds: {
    gateway: Awaited<ReturnType<typeof wrk>>;
    bare: Awaited<ReturnType<typeof wrk>>;
  }[] = [];
  for (let round = 0; round < THROUGHPUT_ROUNDS; round += 1)
    rounds.push({
      gateway: await wrk(klineUrl, CONCURRENCY, THROUGHPUT_S),
      bare: await wrk(bare.url, CONCURRENCY, THROUGHPUT_S),
    });
  bare.child.kill();
  const best = (side: 'gateway' | 'bare') =>
    rounds.map((round) => round[side]).sort((a, b) => b.perSecond - a.perSecond)[0]!;
  return { body, viaGateway: best('gateway'), fromMemory: best('bare'), rounds };
}

it('gateway: 1,000 streams over eight series, and cached /kline against a bare server', async () => {
  const sim = await startMarketSim({ clock: 'shift' });
  const gateway = await startGateway(sim, [
    '--max-streams-per-client',
    String(CLIENTS),
    '--heartbeat-ms',
    '15000',
  ]);
  try {
    const deliveries = newDeliveries();
    const clients = await openClients(
      CLIENTS,
      (secid) =>
        `${gateway.url}/v2/stream?secid=${secid}&period=5m&adjust=qfq&intervalMs=${INTERVAL_MS}`,
      deliveries,
    );
    // Let every group settle into its cadence, then measure a whole window.
    await new Promise((done) => setTimeout(done, INTERVAL_MS + 500));
    await sim.control.clear();
    deliveries.counting = true;
    const windowStart = Date.now();
    await new Promise((done) => setTimeout(done, RUN_MS));
    deliveries.counting = false;
    const windowMs = Date.now() - windowStart;
    const counters = await sim.control.counters();
    const memory = rssMb(gateway.child.pid as number);
    const health = (await (await fetch(`${gateway.url}/health`)).json()) as {
      droppedStreams: number;
    };
    const stillOpen = clients.filter((client) => client.open()).length;
    for (const client of clients) client.close();

    const perClient = CLIENTS / SERIES.length;
    const polls = [...deliveries.polls.values()];
    const complete = polls.filter((poll) => poll.count === perClient);
    const lastClientMs = complete.map((poll) => poll.last - poll.updatedAt);
    const upstreamPerMinute = (klineRequestsIn(counters.routes) * 60_000) / windowMs;
    const expectedPerMinute = (SERIES.length * 60_000) / INTERVAL_MS;

    const { body, viaGateway, fromMemory, rounds } = await measureThroughput(gateway.url);

    const p99 = percentile(lastClientMs, 99);
    const dropped = CLIENTS - stillOpen;
    writeBenchResult(
      'gateway',
      [
        atMost(
          'gateway: upstream K-line requests per minute, 1,000 streams (8 series)',
          upstreamPerMinute,
          expectedPerMinute,
          '/min',
          expectedPerMinute,
          1,
        ),
        atMost('gateway: bar latency to the last of 1,000 clients p99', p99, 50, 'ms'),
        atMost('gateway: resident memory with 1,000 streams', memory.peak, 150, 'MB'),
        atMost('gateway: stream clients dropped', dropped, 0, 'clients'),
        atLeast(
          'gateway: cached /kline requests per second (c=8) vs bare Node server',
          viaGateway.perSecond,
          5000,
          'req/s',
          fromMemory.perSecond,
        ),
        atLeast(
          'gateway: cached /kline throughput / bare Node server',
          viaGateway.perSecond / fromMemory.perSecond,
          0.7,
          'x',
        ),
      ],
      {
        clients: CLIENTS,
        series: SERIES.length,
        intervalMs: INTERVAL_MS,
        windowMs,
        upstream: { perMinute: upstreamPerMinute, expectedPerMinute },
        latencyToLastClientMs: {
          p50: percentile(lastClientMs, 50),
          p99,
          max: Math.max(...lastClientMs),
        },
        polls: { seen: polls.length, reachedEveryClient: complete.length },
        memoryMb: memory,
        dropped: { clientsClosed: dropped, gatewayDropped: health.droppedStreams },
        kline: { gateway: viaGateway, bareNode: fromMemory, rounds, bytes: body.length },
      },
    );
    const f = (n: number, d = 1) => n.toFixed(d);
    console.log(
      [
        'measure                               ours        goal / baseline   ratio',
        `upstream K-line requests per minute   ${f(upstreamPerMinute).padEnd(11)} ${f(expectedPerMinute).padEnd(17)} ${f(upstreamPerMinute / expectedPerMinute, 2)}`,
        `bar latency to last client p99 (ms)   ${f(p99).padEnd(11)} ≤ 50`,
        `polls reaching all ${perClient} clients        ${complete.length} of ${polls.length}`,
        `gateway RSS (MB) now / peak           ${f(memory.rss)} / ${f(memory.peak)}  ≤ 150`,
        `clients dropped                       ${dropped} (gateway cut ${health.droppedStreams})   0`,
        `/kline req/s, cached (vs bare Node)   ${f(viaGateway.perSecond, 0).padEnd(11)} ${f(fromMemory.perSecond, 0).padEnd(17)} ${f(viaGateway.perSecond / fromMemory.perSecond, 2)} (≥ 5000, ≥ 0.7×)`,
        `/kline mean ms (vs bare Node)         ${f(viaGateway.meanMs, 2).padEnd(11)} ${f(fromMemory.meanMs, 2)}`,
      ].join('\n'),
    );
  } finally {
    await gateway.stop('SIGTERM');
    await sim.stop();
  }
});
