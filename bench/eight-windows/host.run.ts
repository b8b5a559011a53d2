// The same eight windows in the real desktop host (WebKitGTK under Xvfb, software GL), fed by
// the simulator through the host's own fetch_json and the web view's proxy, measured by a
// probe inside the page, while the web process's CPU time is read from /proc. Once with the
// host's own choice of rendering policy (the goals), then once with each WebKit hardware
// acceleration policy forced through KORVANE_RENDERING, so the choice can be checked. After
// the sweep the page is still again with its ticker strip paused, then with its cells hidden
// too: the web process's share splits into the strip, the cells and the rest.
// Skipped when the host has not been built.
import { spawn } from 'node:child_process';
import { existsSync, mkdtempSync, readdirSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { it } from 'vitest';
import { startMarketSim, type MarketSim } from '../../tools/testkit/sim';
import { atLeast, atMost, writeBenchResult } from '../goals';

const ROOT = resolve(import.meta.dirname, '../..');
const CLOCK_TICKS = 100;
// The strip's 5 ms a second, as a share of one core.
const GOALS = { drawnMs: 800, fps: 58, idleCpuShare: 10, residentMb: 200, stripCpuShare: 0.5 };
const PAGE_BYTES = 4096;
const POLICIES = (process.env.KORVANE_BENCH_POLICIES ?? 'auto always never ondemand')
  .split(/\s+/)
  .filter(Boolean);
const hostBinary = [
  process.env.KORVANE_HOST_BIN,
  resolve(ROOT, 'build/cmake/host/tavro-korvane'),
  resolve(ROOT, 'build/h-host/host/tavro-korvane'),
].find((path) => path && existsSync(path));

interface ProcStat {
  comm: string;
  ppid: number;
  cpuTicks: number;
}

function procStat(pid: number): ProcStat | null {
  try {
    const text = readFileSync(`/proc/${pid}/stat`, 'utf8');
    const close = text.lastIndexOf(')');
    const fields = text.slice(close + 2).split(' ');
    return {
      comm: text.slice(text.indexOf('(') + 1, close),
      ppid: Number(fields[1]),
      cpuTicks: Number(fields[11]) + Number(fields[12]),
    };
  } catch {
    return null;
  }
}

/** What a process holds in memory, in bytes: all zero when it is gone. */
interface Memory {
  /** Resident pages, shared ones (libraries) counted in every process that maps them. */
  resident: number;
  /** Resident pages with each shared one split among the processes sharing it. */
  proportional: number;
  /** Private heap and stacks: what no other process shares. */
  anonymous: number;
}

const NO_MEMORY: Memory = { resident: 0, proportional: 0, anonymous: 0 };

function memoryOf(pid: number): Memory {
  try {
    const resident = Number(readFileSync(`/proc/${pid}/statm`, 'utf8').split(' ')[1]) * PAGE_BYTES;
    const rollup = readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8');
    const kb = (field: string) =>
      Number(new RegExp(`^${field}:\\s+(\\d+)`, 'm').exec(rollup)?.[1] ?? 0) * 1024;
    return { resident, proportional: kb('Pss'), anonymous: kb('Anonymous') };
  } catch {
    return NO_MEMORY;
  }
}

const addMemory = (a: Memory, b: Memory): Memory => ({
  resident: a.resident + b.resident,
  proportional: a.proportional + b.proportional,
  anonymous: a.anonymous + b.anonymous,
});

/** The processes descended from `root` whose name passes `wanted`. */
function descendants(root: number, wanted: (comm: string) => boolean): number[] {
  const found: number[] = [];
  for (const name of readdirSync('/proc')) {
    const pid = Number(name);
    if (!Number.isInteger(pid)) continue;
    const stat = procStat(pid);
    if (!stat || !wanted(stat.comm)) continue;
    for (let up = stat.ppid, hops = 0; up > 1 && hops < 10; hops += 1) {
      if (up === root) {
        found.push(pid);
        break;
      }
      up = procStat(up)?.ppid ?? 0;
    }
  }
  return found;
}

const isWebProcess = (comm: string) => comm.startsWith('WebKitWebProces');
/** The host and every WebKit process it runs (web, network), whose memory the user pays. */
const isHostProcess = (comm: string) =>
  comm.startsWith('tavro-korvane') || comm.startsWith('WebKit');

/** A still window of the page with some of its parts stopped (the probe's wall-clock bounds). */
interface StillPart {
  name: string;
  from: number;
  to: number;
}

interface Sample {
  at: number;
  ticks: number;
  /** The host and its WebKit processes together. */
  memory: Memory;
}

/** Per cent of one core the web processes used between two wall-clock times. */
function cpuShare(samples: Sample[], from: number, to: number): number | null {
  const first = samples.find((s) => s.at >= from);
  const last = [...samples].reverse().find((s) => s.at <= to);
  if (!first || !last || last.at <= first.at) return null;
  return (
    Math.round(((last.ticks - first.ticks) / CLOCK_TICKS / ((last.at - first.at) / 1000)) * 1000) /
    10
  );
}

/** The most the host and its WebKit processes held during the still window, in MB. */
function peakMb(samples: Sample[], from: number, to: number, kind: keyof Memory): number | null {
  const inside = samples.filter((s) => s.at >= from && s.at <= to).map((s) => s.memory[kind]);
  return inside.length === 0 ? null : Math.round(Math.max(...inside) / 104857.6) / 10;
}

async function runHost(sim: MarketSim, policy: string): Promise<Record<string, unknown>> {
  const dataHome = mkdtempSync(join(tmpdir(), 'korvane-bench-host-'));
  const samples: Sample[] = [];
  try {
    const line = await new Promise<string>((done) => {
      const child = spawn(
        'xvfb-run',
        ['-a', '-s', '-screen 0 1920x1080x24', hostBinary as string],
        {
          env: {
            ...process.env,
            ...sim.hostEnv(),
            ...(policy === 'auto' ? {} : { KORVANE_RENDERING: policy }),
            XDG_DATA_HOME: dataHome,
            XDG_CACHE_HOME: join(dataHome, 'cache'),
            KORVANE_TEST_PROBE: resolve(import.meta.dirname, 'host_probe.js'),
            KORVANE_TEST_PROBE_TIMEOUT: '150',
          },
          stdio: ['ignore', 'pipe', 'ignore'],
        },
      );
      const sampler = setInterval(() => {
        const pids = descendants(child.pid ?? -1, isWebProcess);
        if (pids.length === 0) return;
        const ticks = pids.reduce((sum, pid) => sum + (procStat(pid)?.cpuTicks ?? 0), 0);
        const memory = descendants(child.pid ?? -1, isHostProcess)
          .map(memoryOf)
          .reduce(addMemory, NO_MEMORY);
        samples.push({ at: Date.now(), ticks, memory });
      }, 500);
      let stdout = '';
      child.stdout.setEncoding('utf8');
      child.stdout.on('data', (chunk: string) => (stdout += chunk));
      child.on('close', () => {
        clearInterval(sampler);
        done(stdout.split('\n').find((l) => l.startsWith('PROBE')) ?? '');
      });
    });
    if (!line.startsWith('PROBE {')) throw new Error(`the host's probe did not answer: ${line}`);
    const result = JSON.parse(line.slice('PROBE '.length)) as Record<string, unknown>;
    const { idleFrom, idleTo, stillParts, ...figures } = result;
    const idleWindowMs = Number(idleTo) - Number(idleFrom);
    return {
      policy,
      ...figures,
      idleWindowMs,
      // A window of a few seconds says nothing about a poll cycle.
      idleCpuShare:
        idleWindowMs >= 6000 ? cpuShare(samples, Number(idleFrom), Number(idleTo)) : null,
      stillPartsCpuShare: Object.fromEntries(
        ((stillParts ?? []) as StillPart[]).map((part) => [
          part.name,
          cpuShare(samples, part.from, part.to),
        ]),
      ),
      residentMb: peakMb(samples, Number(idleFrom), Number(idleTo), 'resident'),
      proportionalMb: peakMb(samples, Number(idleFrom), Number(idleTo), 'proportional'),
      anonymousMb: peakMb(samples, Number(idleFrom), Number(idleTo), 'anonymous'),
    };
  } finally {
    rmSync(dataHome, { recursive: true, force: true });
  }
}

/** The strip's own share: the still page shown whole less the same page with the strip paused. */
function stripShare(run: Record<string, unknown>): number | null {
  const paused = (run.stillPartsCpuShare as Record<string, number | null> | undefined)?.[
    'strip paused'
  ];
  const whole = run.idleCpuShare;
  if (typeof whole !== 'number' || typeof paused !== 'number') return null;
  return Math.round((whole - paused) * 10) / 10;
}

it.skipIf(!hostBinary)('eight windows in the desktop host', async () => {
  const sim = await startMarketSim({ clock: 'shift' });
  try {
    const runs: Record<string, unknown>[] = [];
    for (const policy of POLICIES) {
      // One failed run (the host ends its probe after 150 s) still leaves the others.
      runs.push(
        await runHost(sim, policy).catch((error: Error) => ({ policy, error: error.message })),
      );
    }
    const chosen = runs.find((run) => run.policy === 'auto') ?? runs[0] ?? {};
    const num = (value: unknown) => (typeof value === 'number' ? value : null);
    const goals = [
      atMost('host: 8 cells drawn', num(chosen.drawnMs), GOALS.drawnMs, 'ms'),
      atLeast('host: fps while sweeping', num(chosen.fps), GOALS.fps, 'fps'),
      atMost('host: web process CPU, idle', num(chosen.idleCpuShare), GOALS.idleCpuShare, '%'),
      atMost('host: resident memory, idle', num(chosen.residentMb), GOALS.residentMb, 'MB'),
      atMost('host: ticker strip, web process CPU', stripShare(chosen), GOALS.stripCpuShare, '%'),
    ];
    writeBenchResult('eight-windows-host', goals, { runs });
    console.log(
      [
        `${'policy'.padEnd(10)}${'drawn ms'.padStart(10)}${'fps'.padStart(8)}${'idle CPU %'.padStart(12)}${'RSS MB'.padStart(9)}${'req/min'.padStart(9)}`,
        ...runs.map((run) =>
          run.error
            ? `${String(run.policy).padEnd(10)}${String(run.error)}`
            : `${String(run.policy).padEnd(10)}${String(run.drawnMs).padStart(10)}${String(run.fps).padStart(8)}${String(run.idleCpuShare).padStart(12)}${String(run.residentMb).padStart(9)}${String(run.requestsPerMinute).padStart(9)}`,
        ),
      ].join('\n'),
    );
    for (const run of runs) {
      console.log(
        `${String(run.policy)}: memory MB while still, resident ${String(run.residentMb)}, proportional (shared pages split) ${String(run.proportionalMb)}, private heap ${String(run.anonymousMb)}`,
      );
      const parts = Object.entries((run.stillPartsCpuShare ?? {}) as Record<string, number | null>);
      if (parts.length > 0)
        console.log(
          `${String(run.policy)}: web process CPU % while still, all shown ${String(run.idleCpuShare)}, ${parts
            .map(([name, share]) => `${name} ${String(share)}`)
            .join(', ')}`,
        );
    }
    const breakdown = chosen.firstDraw as
      | { eightCellsAskedMs: number; cellsDrawnMs: number[]; mainThreadBlockedMs: number }
      | undefined;
    if (breakdown)
      console.log(
        `first draw (${String(chosen.policy)}): app ready ${String(chosen.appReadyMs)} ms, eight cells asked ${breakdown.eightCellsAskedMs} ms, cells drawn at ${breakdown.cellsDrawnMs.join(' ')} ms, main thread held frames back ${breakdown.mainThreadBlockedMs} ms of it`,
      );
  } finally {
    await sim.stop();
  }
});
