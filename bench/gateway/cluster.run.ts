// The gateway benchmark, three instances sharing work through Redis behind HAProxy (the
// repository's gateway/cluster/haproxy.cfg): 3,000 stream clients over eight series through
// the balancer. Upstream K-line requests per minute against one instance's 8 × 60000 /
// interval, bar latency from the upstream answer to the last client, and, with one instance
// SIGKILLed halfway, that its clients come back through the balancer (reconnecting as an
// event stream does) and that no series goes silent for longer than two intervals.
import { spawn } from 'node:child_process';
import { createServer } from 'node:net';
import { monitorEventLoopDelay } from 'node:perf_hooks';
import { resolve } from 'node:path';
import { it } from 'vitest';
import { atMost, writeBenchResult } from '../goals';
import { startGateway, waitUntil, type GatewayProcess } from '../../tools/testkit/gateway';
import { startRedis } from '../../tools/testkit/redis';
import { startMarketSim } from '../../tools/testkit/sim';
import {
  klineRequestsIn,
  newDeliveries,
  openClients,
  percentile,
  rssMb,
  SERIES,
  type PollSeen,
} from './load';

const ROOT = resolve(import.meta.dirname, '../..');
const RUN_MS = Number(process.env.KORVANE_BENCH_MS ?? 60_000);
const CLIENTS = 3000;
const INSTANCES = 3;
const INTERVAL_MS = 3000;
/** The reconnection delay the gateway's streams advertise (`retry:`). */
const RECONNECT_MS = 3000;

const freePort = () =>
  new Promise<number>((done) => {
    const server = createServer().listen(0, '127.0.0.1', () => {
      const { port } = server.address() as { port: number };
      server.close(() => done(port));
    });
  });

/** Per series, the longest wait between two of its polls that any client heard, and when it began. */
function silences(polls: { series: string; updatedAt: number }[], from: number, to: number) {
  return SERIES.map((series) => {
    const times = [
      from,
      ...polls
        .filter((poll) => poll.series === series)
        .map((poll) => poll.updatedAt)
        .sort((a, b) => a - b),
      to,
    ];
    let longest = { series, ms: 0, after: 0 };
    times.slice(1).forEach((t, i) => {
      if (t - times[i]! > longest.ms) longest = { series, ms: t - times[i]!, after: times[i]! };
    });
    return longest;
  });
}

/** The market simulator, Redis, the gateways and HAProxy in front of them, on free ports. */
async function startCluster() {
  const sim = await startMarketSim({ clock: 'shift' });
  const redis = await startRedis();
  const args = [
    '--redis',
    redis.url,
    '--max-streams',
    String(CLIENTS),
    '--max-streams-per-client',
    String(CLIENTS),
  ];
  const gateways: GatewayProcess[] = [];
  for (let i = 0; i < INSTANCES; i += 1) gateways.push(await startGateway(sim, args));
  const port = await freePort();
  const balancer = spawn('haproxy', ['-db', '-f', resolve(ROOT, 'gateway/cluster/haproxy.cfg')], {
    stdio: ['ignore', 'ignore', 'inherit'],
    env: {
      ...process.env,
      KORVANE_CLUSTER_BIND: '127.0.0.1',
      KORVANE_CLUSTER_PORT: String(port),
      ...Object.fromEntries(
        gateways.map((g, i) => [`KORVANE_GATEWAY_PORT_${i + 1}`, String(g.port)]),
      ),
    },
  });
  const stop = async () => {
    balancer.kill();
    await Promise.all(gateways.map((gateway) => gateway.stop('SIGTERM')));
    await redis.stop();
    await sim.stop();
  };
  return { sim, gateways, url: `http://127.0.0.1:${port}`, stop };
}

/** The instance polling the most series. */
async function busiestInstance(gateways: GatewayProcess[]): Promise<number> {
  const leaders = await Promise.all(
    gateways.map(async (gateway) => {
      const health = (await (await fetch(`${gateway.url}/health`)).json()) as {
        sharedSeries?: { leader: number };
      };
      return health.sharedSeries?.leader ?? 0;
    }),
  );
  return leaders.indexOf(Math.max(...leaders));
}

interface ClusterRun {
  polls: PollSeen[];
  klineRequests: number;
  /** The simulator's requests by route: a turn to Tencent shows here. */
  upstreamRoutes: Record<string, number>;
  windowStart: number;
  windowMs: number;
  killedAt: number;
  victim: number;
  stillOpen: number;
  reconnected: number;
  memory: ReturnType<typeof rssMb>[];
  /** The bench's own clients: CPU share of one core and event-loop delay p99 (ms). */
  benchClients: { cpuShare: number; loopDelayP99Ms: number };
  /** The surviving instances' fan-out p99 from their /health (upstream answer to last write). */
  fanOutP99Ms: number[];
}

function report(run: ClusterRun): void {
  const { polls, windowStart, windowMs, killedAt, reconnected, memory } = run;
  const lastClientMs = polls.map((poll) => poll.last - poll.updatedAt);
  const upstreamPerMinute = (run.klineRequests * 60_000) / windowMs;
  const expectedPerMinute = (SERIES.length * 60_000) / INTERVAL_MS;
  const p99 = percentile(lastClientMs, 99);
  const perSeries = silences(polls, windowStart, windowStart + windowMs);
  const silence = Math.max(...perSeries.map((one) => one.ms));
  const dropped = CLIENTS - run.stillOpen;
  writeBenchResult(
    'gateway-cluster',
    [
      atMost(
        'gateway ×3: upstream K-line requests per minute, 3,000 streams (vs one instance’s plan)',
        upstreamPerMinute,
        expectedPerMinute,
        '/min',
        expectedPerMinute,
        1,
      ),
      atMost('gateway ×3: bar latency to the last of 3,000 clients p99', p99, 100, 'ms'),
      atMost('gateway ×3: stream clients dropped (one instance killed)', dropped, 0, 'clients'),
      atMost(
        'gateway ×3: longest silence of a series (one instance killed)',
        silence,
        2 * INTERVAL_MS,
        'ms',
      ),
    ],
    {
      clients: CLIENTS,
      instances: INSTANCES,
      intervalMs: INTERVAL_MS,
      windowMs,
      killedAfterMs: killedAt - windowStart,
      reconnectedClients: reconnected,
      upstream: { perMinute: upstreamPerMinute, expectedPerMinute, routes: run.upstreamRoutes },
      latencyToLastClientMs: {
        p50: percentile(lastClientMs, 50),
        p99,
        max: Math.max(...lastClientMs),
      },
      polls: polls.length,
      // When each series' longest silence began, from the kill (negative: before it).
      silences: perSeries.map((one) => ({ ...one, after: one.after - killedAt })),
      memoryMb: memory,
      gatewayFanOutP99Ms: run.fanOutP99Ms,
      benchClients: run.benchClients,
    },
  );
  const f = (n: number, d = 1) => n.toFixed(d);
  console.log(
    [
      `three gateways behind HAProxy, ${CLIENTS} streams, instance ${run.victim + 1} killed after ${f((killedAt - windowStart) / 1000)} s`,
      `upstream K-line requests per minute   ${f(upstreamPerMinute)} (one instance's plan ${f(expectedPerMinute)}, ratio ${f(upstreamPerMinute / expectedPerMinute, 2)})`,
      `bar latency to last client p99 (ms)   ${f(p99)} (≤ 100)`,
      `  of it the instances' fan-out p99    ${run.fanOutP99Ms.map((ms) => f(ms)).join(' / ')}`,
      `  bench clients' CPU / loop delay p99 ${f(run.benchClients.cpuShare, 2)} core / ${f(run.benchClients.loopDelayP99Ms)} ms`,
      `clients dropped / reconnected         ${dropped} / ${reconnected}`,
      `longest silence of a series (ms)      ${f(silence, 0)} (≤ ${2 * INTERVAL_MS})`,
      `instance RSS (MB)                     ${memory.map((m) => f(m.peak)).join(' / ')}`,
    ].join('\n'),
  );
}

it('gateway cluster: 3,000 streams through HAProxy over three instances, one killed halfway', async () => {
  const { sim, gateways, url, stop } = await startCluster();
  try {
    await waitUntil(async () => (await fetch(`${url}/ping`).catch(() => null))?.ok);
    const deliveries = newDeliveries();
    const clients = await openClients(
      CLIENTS,
      (secid) => `${url}/v2/stream?secid=${secid}&period=5m&adjust=qfq&intervalMs=${INTERVAL_MS}`,
      deliveries,
      RECONNECT_MS,
    );
    await new Promise((done) => setTimeout(done, INTERVAL_MS + 500));
    await sim.control.clear();
    const loopDelay = monitorEventLoopDelay({ resolution: 10 });
    loopDelay.enable();
    const clientCpu = process.cpuUsage();
    deliveries.counting = true;
    const windowStart = Date.now();
    await new Promise((done) => setTimeout(done, RUN_MS / 2));
    // The instance polling the most series goes, with a third of the streams.
    const victim = await busiestInstance(gateways);
    const killedAt = Date.now();
    await gateways[victim]!.stop('SIGKILL');
    await new Promise((done) => setTimeout(done, windowStart + RUN_MS - Date.now()));
    deliveries.counting = false;
    loopDelay.disable();
    const windowMs = Date.now() - windowStart;
    const cpu = process.cpuUsage(clientCpu);
    const benchClients = {
      cpuShare: (cpu.user + cpu.system) / 1000 / windowMs,
      loopDelayP99Ms: loopDelay.percentile(99) / 1e6,
    };
    const fanOutP99Ms = await Promise.all(
      gateways
        .filter((_, i) => i !== victim)
        .map(async (gateway) => {
          const health = (await (await fetch(`${gateway.url}/health`)).json()) as {
            fanOut: { p99Ms: number };
          };
          return health.fanOut.p99Ms;
        }),
    );
    const counters = await sim.control.counters();
    const memory = gateways.filter((_, i) => i !== victim).map((g) => rssMb(g.child.pid as number));
    const stillOpen = clients.filter((client) => client.open()).length;
    const reconnected = clients.filter((client) => client.connections() > 1).length;
    for (const client of clients) client.close();
    const klineRequests = klineRequestsIn(counters.routes);
    const polls = [...deliveries.polls.values()];
    report({
      polls,
      klineRequests,
      upstreamRoutes: counters.routes,
      windowStart,
      windowMs,
      killedAt,
      victim,
      stillOpen,
      reconnected,
      memory,
      benchClients,
      fanOutP99Ms,
    });
  } finally {
    await stop();
  }
});
