// One measured stream run against a gateway (one process or a primary with its workers):
// the clients' bar latency beside the gateway's own share of it, and the CPU each side
// spent. The bench's clients share the machine's two cores with the gateway, so a latency
// seen by the last client holds three parts: the gateway's fan-out (its /health `fanOut`,
// from the upstream answer to the last stream's write), the kernel, and the client's own
// event loop reaching that socket (its loop delay and CPU share are recorded beside it).
import { readdirSync, readFileSync } from 'node:fs';
import { get } from 'node:http';
import { monitorEventLoopDelay } from 'node:perf_hooks';
import type { MarketSim } from '../../tools/testkit/sim';
import {
  klineRequestsIn,
  newDeliveries,
  openClients,
  percentile,
  rssMb,
  SERIES,
  type StreamClient,
} from './load';

export interface StreamRunSetup {
  url: string;
  pid: number;
  sim: MarketSim;
  clients: number;
  intervalMs: number;
  runMs: number;
}

interface FanOut {
  pid: number;
  droppedStreams: number;
  fanOut: { polls: number; p50Ms: number | null; p99Ms: number | null; maxMs: number | null };
}

/** The process and its children (a multi-worker gateway's workers). */
function processTree(pid: number): number[] {
  const children = readdirSync(`/proc/${pid}/task`).flatMap((task) =>
    readFileSync(`/proc/${pid}/task/${task}/children`, 'utf8').trim().split(/\s+/),
  );
  return [pid, ...children.filter(Boolean).map(Number)];
}

/** CPU seconds (user + system) a process has used. */
function cpuSeconds(pid: number): number {
  const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
  const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
  // utime and stime, in clock ticks (100 a second on Linux).
  return (Number(fields[11]) + Number(fields[12])) / 100;
}

const treeCpu = (pids: number[]) => pids.reduce((sum, pid) => sum + cpuSeconds(pid), 0);

/** /health on fresh connections until every worker has answered (they answer in turn). */
async function healthOfEach(url: string, processes: number): Promise<FanOut[]> {
  const seen = new Map<number, FanOut>();
  for (let i = 0; i < 4 * processes && seen.size < processes; i += 1) {
    const health = await new Promise<FanOut>((done, fail) => {
      get(`${url}/health`, { agent: false }, (response) => {
        let text = '';
        response.setEncoding('utf8');
        response.on('data', (chunk: string) => (text += chunk));
        response.on('end', () => done(JSON.parse(text) as FanOut));
      }).on('error', fail);
    });
    seen.set(health.pid, health);
  }
  return [...seen.values()];
}

const wait = (ms: number) => new Promise((done) => setTimeout(done, ms));

export async function runStreams(setup: StreamRunSetup) {
  const { url, sim, intervalMs, runMs } = setup;
  const deliveries = newDeliveries();
  const clients: StreamClient[] = await openClients(
    setup.clients,
    (secid) => `${url}/v2/stream?secid=${secid}&period=5m&adjust=qfq&intervalMs=${intervalMs}`,
    deliveries,
  );
  const pids = processTree(setup.pid);
  // Let every group settle into its cadence, then measure a whole window.
  await wait(intervalMs + 500);
  await sim.control.clear();
  const loopDelay = monitorEventLoopDelay({ resolution: 10 });
  const before = { at: Date.now(), client: process.cpuUsage(), gateway: treeCpu(pids) };
  loopDelay.enable();
  deliveries.counting = true;
  await wait(runMs);
  deliveries.counting = false;
  loopDelay.disable();
  const windowMs = Date.now() - before.at;
  const clientCpu = process.cpuUsage(before.client);
  const gatewayCpuS = treeCpu(pids) - before.gateway;
  const counters = await sim.control.counters();
  const memory = pids.map((pid) => rssMb(pid));
  const healths = await healthOfEach(url, Math.max(1, pids.length - 1));
  const stillOpen = clients.filter((client) => client.open()).length;
  for (const client of clients) client.close();

  const perClient = setup.clients / SERIES.length;
  const polls = [...deliveries.polls.values()];
  const complete = polls.filter((poll) => poll.count === perClient);
  const lastClientMs = complete.map((poll) => poll.last - poll.updatedAt);
  const fanOutP99 = Math.max(...healths.map((health) => health.fanOut.p99Ms ?? NaN));
  return {
    windowMs,
    upstreamPerMinute: (klineRequestsIn(counters.routes) * 60_000) / windowMs,
    upstreamRoutes: counters.routes,
    expectedPerMinute: (SERIES.length * 60_000) / intervalMs,
    latencyToLastClientMs: {
      p50: percentile(lastClientMs, 50),
      p99: percentile(lastClientMs, 99),
      max: Math.max(...lastClientMs),
    },
    gatewayFanOutMs: { p99: fanOutP99, byProcess: healths.map((health) => health.fanOut) },
    cpuShareOfOneCore: {
      gateway: (gatewayCpuS * 1000) / windowMs,
      benchClients: (clientCpu.user + clientCpu.system) / 1000 / windowMs,
    },
    benchClientLoopDelayMs: { p99: loopDelay.percentile(99) / 1e6, max: loopDelay.max / 1e6 },
    polls: { seen: polls.length, reachedEveryClient: complete.length, perClient },
    memoryMb: {
      peak: memory.reduce((sum, one) => sum + one.peak, 0),
      byProcess: memory,
    },
    dropped: {
      clientsClosed: setup.clients - stillOpen,
      gatewayDropped: healths.reduce((sum, health) => sum + health.droppedStreams, 0),
    },
  };
}

export type StreamFigures = Awaited<ReturnType<typeof runStreams>>;
