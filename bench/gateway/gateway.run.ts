// The gateway benchmark, one gateway. Streams: 1,000 stream clients spread over eight
// series; per poll (series and `updatedAt`) the time from the gateway's upstream answer to
// the last client, beside the gateway's own fan-out time and the CPU of either side, and the
// simulator's count of K-line requests against the expected 8 × 60000 / interval per
// minute. Throughput: wrk's keep-alive GETs of one cached /kline against a bare Node server
// answering the same bytes from memory, same concurrency, best of three alternating rounds
// each. The same runs again with the gateway's two worker processes behind its one port.
import { it } from 'vitest';
import { atLeast, atMost, writeBenchResult, type Goal } from '../goals';
import { startGateway } from '../../tools/testkit/gateway';
import { startMarketSim, type MarketSim } from '../../tools/testkit/sim';
import { bareServer, wrk } from './load';
import { runStreams, type StreamFigures } from './streamRun';

const RUN_MS = Number(process.env.KORVANE_BENCH_MS ?? 60_000);
const CLIENTS = 1000;
const INTERVAL_MS = 3000;
const THROUGHPUT_S = 3;
const THROUGHPUT_ROUNDS = 3;
const CONCURRENCY = 8;
const WORKERS = 2;

type Throughput = Awaited<ReturnType<typeof measureThroughput>>;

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
  return { bytes: body.length, viaGateway: best('gateway'), fromMemory: best('bare'), rounds };
}

/** One gateway (with `--workers` when given) in front of the simulator: streams, then wrk. */
async function measureGateway(sim: MarketSim, extraArgs: string[]) {
  const gateway = await startGateway(sim, [
    '--max-streams-per-client',
    String(CLIENTS),
    '--heartbeat-ms',
    '15000',
    ...extraArgs,
  ]);
  try {
    const streams = await runStreams({
      url: gateway.url,
      pid: gateway.child.pid as number,
      sim,
      clients: CLIENTS,
      intervalMs: INTERVAL_MS,
      runMs: RUN_MS,
    });
    return { streams, kline: await measureThroughput(gateway.url) };
  } finally {
    await gateway.stop('SIGTERM');
  }
}

function goalsOf(label: string, streams: StreamFigures, kline: Throughput): Goal[] {
  const { upstreamPerMinute: perMinute, expectedPerMinute: expected } = streams;
  const { viaGateway, fromMemory } = kline;
  return [
    atMost(
      `${label}: upstream K-line requests per minute, 1,000 streams (8 series)`,
      perMinute,
      expected,
      '/min',
      expected,
      1,
    ),
    atMost(
      `${label}: bar latency to the last of 1,000 clients p99`,
      streams.latencyToLastClientMs.p99,
      50,
      'ms',
    ),
    atMost(`${label}: resident memory with 1,000 streams`, streams.memoryMb.peak, 150, 'MB'),
    atMost(`${label}: stream clients dropped`, streams.dropped.clientsClosed, 0, 'clients'),
    atLeast(
      `${label}: cached /kline requests per second (c=8) vs bare Node server`,
      viaGateway.perSecond,
      5000,
      'req/s',
      fromMemory.perSecond,
    ),
    atLeast(
      `${label}: cached /kline throughput / bare Node server`,
      viaGateway.perSecond / fromMemory.perSecond,
      0.7,
      'x',
    ),
  ];
}

function printed(label: string, { streams, kline }: { streams: StreamFigures; kline: Throughput }) {
  const f = (n: number | null, d = 1) => (n === null ? 'n/a' : n.toFixed(d));
  const { latencyToLastClientMs: latency, cpuShareOfOneCore: cpu } = streams;
  const { viaGateway, fromMemory } = kline;
  return [
    `${label}                               ours        goal / baseline   ratio`,
    `upstream K-line requests per minute   ${f(streams.upstreamPerMinute).padEnd(11)} ${f(streams.expectedPerMinute).padEnd(17)} ${f(streams.upstreamPerMinute / streams.expectedPerMinute, 2)}`,
    `bar latency to last client p99 (ms)   ${f(latency.p99).padEnd(11)} ≤ 50 (p50 ${f(latency.p50)})`,
    `  of it the gateway's fan-out p99     ${f(streams.gatewayFanOutMs.p99)}`,
    `  bench clients' loop delay p99       ${f(streams.benchClientLoopDelayMs.p99)}`,
    `CPU share of one core gateway/clients ${f(cpu.gateway, 2)} / ${f(cpu.benchClients, 2)}`,
    `polls reaching all clients            ${streams.polls.reachedEveryClient} of ${streams.polls.seen}`,
    `gateway RSS peak (MB)                 ${f(streams.memoryMb.peak)}  ≤ 150`,
    `clients dropped                       ${streams.dropped.clientsClosed} (gateway cut ${streams.dropped.gatewayDropped})   0`,
    `/kline req/s, cached (vs bare Node)   ${f(viaGateway.perSecond, 0).padEnd(11)} ${f(fromMemory.perSecond, 0).padEnd(17)} ${f(viaGateway.perSecond / fromMemory.perSecond, 2)} (≥ 5000, ≥ 0.7×)`,
    `/kline mean ms (vs bare Node)         ${f(viaGateway.meanMs, 2).padEnd(11)} ${f(fromMemory.meanMs, 2)}`,
  ].join('\n');
}

it('gateway: 1,000 streams over eight series, and cached /kline against a bare server', async () => {
  const sim = await startMarketSim({ clock: 'shift' });
  try {
    const alone = await measureGateway(sim, []);
    console.log(printed('gateway', alone));
    const workers = await measureGateway(sim, ['--workers', String(WORKERS)]);
    console.log(printed(`gateway ×${WORKERS} workers`, workers));
    writeBenchResult(
      'gateway',
      [
        ...goalsOf('gateway', alone.streams, alone.kline),
        ...goalsOf(`gateway --workers ${WORKERS}`, workers.streams, workers.kline),
      ],
      {
        clients: CLIENTS,
        intervalMs: INTERVAL_MS,
        oneProcess: alone,
        workers: { count: WORKERS, ...workers },
      },
    );
  } finally {
    await sim.stop();
  }
});
