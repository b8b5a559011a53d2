// What both gateway benches measure with: stream clients that note when each poll reached
// them (and reconnect like a terminal's event stream when theirs is cut), wrk for request
// throughput, a bare Node server answering fixed bytes from memory, and resident memory.
import { execFile, spawn, type ChildProcess } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { Agent, request } from 'node:http';

export const SERIES = [
  '1.000001',
  '0.399001',
  '0.399006',
  '1.600519',
  '0.000858',
  '1.510300',
  '1.600036',
  '0.000333',
];

/** One poll of one series as clients heard it: how many, and when the last one did. */
export interface PollSeen {
  series: string;
  updatedAt: number;
  count: number;
  last: number;
}

export interface Deliveries {
  polls: Map<string, PollSeen>;
  counting: boolean;
}

export const newDeliveries = (): Deliveries => ({ polls: new Map(), counting: false });

function noteBars(deliveries: Deliveries, series: string, updatedAt: number, at: number): void {
  if (!deliveries.counting) return;
  const key = `${series}|${updatedAt}`;
  const seen = deliveries.polls.get(key) ?? { series, updatedAt, count: 0, last: 0 };
  seen.count += 1;
  seen.last = Math.max(seen.last, at);
  deliveries.polls.set(key, seen);
}

// The two fields a delivery needs, read without parsing the whole event: thousands of
// clients share this process, and its time is part of the latency measured.
const secidIn = (block: string) => /"secid":"([^"]*)"/.exec(block)?.[1] ?? '';
const updatedAtIn = (block: string) => Number(/"updatedAt":(\d+)/.exec(block)?.[1]);

export interface StreamClient {
  /** True while its stream is open. */
  open(): boolean;
  /** Streams opened, the first one included. */
  connections(): number;
  close(): void;
}

/**
 * One stream client that reads only each bars event's series and `updatedAt`. With
 * `reconnectMs` it opens its stream again after it was cut, as an EventSource does.
 */
export function streamClient(
  url: string,
  agent: Agent,
  deliveries: Deliveries,
  reconnectMs: number | null = null,
): Promise<StreamClient> {
  let open = false;
  let closed = false;
  let connections = 0;
  let current: ReturnType<typeof request> | null = null;
  return new Promise((done, fail) => {
    const connect = (first: boolean) => {
      // Once per connection, whether it ended in an error, a close or a refusal.
      let ended = false;
      const again = () => {
        open = false;
        if (ended) return;
        ended = true;
        if (!closed && reconnectMs !== null) setTimeout(() => connect(false), reconnectMs);
      };
      current = request(url, { agent }, (response) => {
        if (response.statusCode !== 200) {
          response.resume();
          if (first) fail(new Error(`stream answered ${response.statusCode}`));
          else again();
          return;
        }
        open = true;
        connections += 1;
        // A stream's first bars are the series' last poll, whenever it was: not a delivery.
        let replay = true;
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
              if (!replay) noteBars(deliveries, secidIn(block), updatedAtIn(block), at);
              replay = false;
            }
            cut = buffer.indexOf('\n\n');
          }
        });
        response.on('close', again);
        response.on('error', () => {});
        if (first) done(client);
      });
      current.on('error', (error) => {
        if (first) fail(error);
        else again();
      });
      current.end();
    };
    const client: StreamClient = {
      open: () => open,
      connections: () => connections,
      close() {
        closed = true;
        current?.destroy();
      },
    };
    connect(true);
  });
}

/** Opens `count` clients spread evenly over the series, a few at a time. */
export async function openClients(
  count: number,
  urlOf: (secid: string) => string,
  deliveries: Deliveries,
  reconnectMs: number | null = null,
): Promise<StreamClient[]> {
  const agent = new Agent({ keepAlive: false, maxSockets: Infinity });
  const clients: StreamClient[] = [];
  for (let i = 0; i < count; i += 50) {
    const batch = Array.from({ length: Math.min(50, count - i) }, (_, j) =>
      streamClient(
        urlOf(SERIES[(i + j) % SERIES.length] as string),
        agent,
        deliveries,
        reconnectMs,
      ),
    );
    clients.push(...(await Promise.all(batch)));
  }
  return clients;
}

/** Upstream K-line requests in the simulator's counters, on every K-line route (source
 * selection may have turned to Tencent on the way). */
export const klineRequestsIn = (routes: Record<string, number>) =>
  Object.entries(routes)
    .filter(([route]) => route.includes('kline'))
    .reduce((sum, [, count]) => sum + count, 0);

export const percentile = (values: number[], p: number) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor((p / 100) * sorted.length))] ?? NaN;
};

export function rssMb(pid: number): { rss: number; peak: number } {
  const status = readFileSync(`/proc/${pid}/status`, 'utf8');
  const kb = (key: string) => Number(new RegExp(`${key}:\\s+(\\d+)`).exec(status)?.[1] ?? NaN);
  return { rss: kb('VmRSS') / 1024, peak: kb('VmHWM') / 1024 };
}

/** Requests per second and mean latency of keep-alive GETs of one URL, measured by wrk. */
export function wrk(
  url: string,
  concurrency: number,
  seconds: number,
): Promise<{ perSecond: number; meanMs: number }> {
  return new Promise((done, fail) => {
    execFile(
      'wrk',
      [`-t${Math.min(2, concurrency)}`, `-c${concurrency}`, `-d${seconds}s`, url],
      (error, stdout) => {
        if (error) {
          fail(error);
          return;
        }
        const perSecond = Number(/Requests\/sec:\s+([\d.]+)/.exec(stdout)?.[1] ?? NaN);
        const latency = /Latency\s+([\d.]+)(us|ms|s)/.exec(stdout);
        const scale = { us: 0.001, ms: 1, s: 1000 }[latency?.[2] ?? 'ms'] ?? 1;
        done({ perSecond, meanMs: Number(latency?.[1] ?? NaN) * scale });
      },
    );
  });
}

/** A bare Node HTTP server answering these bytes, with the gateway's headers, from memory. */
export function bareServer(body: Buffer): Promise<{ url: string; child: ChildProcess }> {
  const source = `
    const body = Buffer.from(process.argv[1], 'base64');
    require('node:http').createServer((request, response) => {
      response.writeHead(200, {
        'content-type': 'application/json; charset=utf-8',
        'content-length': body.length,
        'cache-control': 'no-store',
      });
      response.end(body);
    }).listen(0, '127.0.0.1', function () { console.log(this.address().port); });`;
  const child = spawn(process.execPath, ['-e', source, body.toString('base64')], {
    stdio: ['ignore', 'pipe', 'inherit'],
  });
  return new Promise((done, fail) => {
    child.stdout?.setEncoding('utf8');
    child.stdout?.once('data', (port: string) =>
      done({ url: `http://127.0.0.1:${port.trim()}/`, child }),
    );
    child.once('error', fail);
  });
}
