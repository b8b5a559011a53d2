// Starts the market simulator for integration tests and gives a fetch that reaches it under the
// production host names, exactly as the terminal's own transports do.
import { spawn, type ChildProcess } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { request as httpRequest, type IncomingMessage } from 'node:http';
import { request as httpsRequest } from 'node:https';
import { isIP, type LookupFunction } from 'node:net';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { checkServerIdentity, type PeerCertificate } from 'node:tls';
import { fileURLToPath } from 'node:url';

export interface MarketSimOptions {
  /** "now" (default), "shift" (a live session at any hour) or a pinned time such as 2026-12-15T10:30:00+08:00. */
  clock?: string;
  seed?: number;
}

/** A scripted fault: see tools/market-sim/README.md for the kinds. */
export interface FaultRule {
  kind: 'status' | 'html' | 'empty' | 'malformed' | 'jsonp' | 'reset' | 'delay' | 'pollute';
  host?: string;
  route?: string;
  path?: string;
  status?: number;
  body?: string;
  delayMs?: number;
  times?: number;
  addresses?: string[];
}

export interface SimCounters {
  total: number;
  routes: Record<string, number>;
  hosts: Record<string, number>;
  hostRoutes: Record<string, number>;
}

export interface SimResponse {
  status: number;
  ok: boolean;
  statusText: string;
  url: string;
  headers: Headers;
  text(): Promise<string>;
  json(): Promise<unknown>;
}

export interface SimFetchInit {
  method?: string;
  headers?: HeadersInit;
  signal?: AbortSignal | null;
  cache?: string;
}

export type SimFetch = (input: string | URL, init?: SimFetchInit) => Promise<SimResponse>;

/** The simulator's one line on stdout once it listens. */
interface ReadyLine {
  event: 'ready';
  pid: number;
  httpsPort: number;
  httpPort: number;
  proxyPort: number;
  controlPort: number;
  caFile: string;
  certFile: string;
  spkiHash: string;
  hosts: string[];
  dohAddresses: string[];
  /** The native gateway's override file (for KORVANE_NET_OVERRIDE). */
  overrideFile: string;
  /** Simulated time at start, China time. */
  simNow: string;
}

export interface MarketSim
  extends Pick<
    ReadyLine,
    | 'httpsPort'
    | 'httpPort'
    | 'proxyPort'
    | 'controlPort'
    | 'caFile'
    | 'certFile'
    | 'spkiHash'
    | 'hosts'
    | 'overrideFile'
    | 'simNow'
  > {
  chromiumArgs(): string[];
  /** Environment variables that point the desktop host's two transports at the simulator. */
  hostEnv(): Record<string, string>;
  fetch: SimFetch;
  control: {
    fault(rule: FaultRule): Promise<number>;
    /** Removes every fault and zeroes the counters. */
    clear(): Promise<void>;
    counters(): Promise<SimCounters>;
  };
  stop(): Promise<void>;
}

const repoRoot = resolve(dirname(fileURLToPath(import.meta.url)), '../..');

export function marketSimBinary(): string {
  const candidates = [
    process.env.KORVANE_MARKET_SIM,
    join(repoRoot, 'build/cmake/tools/market-sim/market-sim'),
    join(repoRoot, 'build/h-sim/tools/market-sim/market-sim'),
  ].filter((path): path is string => Boolean(path));
  const found = candidates.find((path) => existsSync(path));
  if (!found)
    throw new Error(`market-sim binary not found (tried ${candidates.join(', ')}); build it first`);
  return found;
}

function waitForReady(child: ChildProcess, timeoutMs: number): Promise<ReadyLine> {
  return new Promise((resolveReady, reject) => {
    let stdout = '';
    let stderr = '';
    const onStderr = (chunk: string) => (stderr += chunk);
    const onExit = (code: number | null) => fail(`market-sim exited early with code ${code}`);
    const settle = () => {
      clearTimeout(timer);
      child.stdout?.off('data', onStdout);
      child.stderr?.off('data', onStderr);
      child.off('exit', onExit);
    };
    const fail = (message: string) => {
      settle();
      child.kill('SIGKILL');
      reject(new Error(`${message}${stderr ? `\n${stderr}` : ''}`));
    };
    const onStdout = (chunk: string) => {
      stdout += chunk;
      const newline = stdout.indexOf('\n');
      if (newline < 0) return;
      try {
        const line = JSON.parse(stdout.slice(0, newline)) as ReadyLine;
        if (line.event !== 'ready') throw new Error('unexpected first line');
        settle();
        resolveReady(line);
      } catch (error) {
        fail(`market-sim printed an unreadable ready line: ${String(error)}`);
      }
    };
    const timer = setTimeout(() => fail('market-sim did not become ready in time'), timeoutMs);
    child.stderr?.setEncoding('utf8');
    child.stdout?.setEncoding('utf8');
    child.stderr?.on('data', onStderr);
    child.stdout?.on('data', onStdout);
    child.once('exit', onExit);
  });
}

function toResponse(message: IncomingMessage, body: Buffer, url: string): SimResponse {
  const headers = new Headers();
  for (const [name, value] of Object.entries(message.headers)) {
    if (value !== undefined) headers.set(name, Array.isArray(value) ? value.join(', ') : value);
  }
  const status = message.statusCode ?? 0;
  const text = body.toString('utf8');
  return {
    status,
    ok: status >= 200 && status < 300,
    statusText: message.statusMessage ?? '',
    url,
    headers,
    text: async () => text,
    json: async () => JSON.parse(text) as unknown,
  };
}

// Every production name resolves to the simulator; fixed addresses (the DoH resolvers) are
// rewritten to it, so nothing leaves the loopback interface.
function createSimFetch(ready: ReadyLine, ca: string): SimFetch {
  const lookup: LookupFunction = (_hostname, options, callback) => {
    if (options.all) callback(null, [{ address: '127.0.0.1', family: 4 }]);
    else callback(null, '127.0.0.1', 4);
  };
  return (input, init = {}) =>
    new Promise((resolveFetch, reject) => {
      const url = new URL(String(input));
      const secure = url.protocol === 'https:';
      if (!secure && url.protocol !== 'http:') {
        reject(new TypeError(`unsupported protocol: ${url.protocol}`));
        return;
      }
      const headers: Record<string, string> = { host: url.host };
      new Headers(init.headers ?? {}).forEach((value, name) => (headers[name] = value));
      const literal = isIP(url.hostname) !== 0;
      const options = {
        method: init.method ?? 'GET',
        host: literal ? '127.0.0.1' : url.hostname,
        port: secure ? ready.httpsPort : ready.httpPort,
        path: `${url.pathname}${url.search}`,
        headers,
        lookup,
        agent: false as const,
        signal: init.signal ?? undefined,
        ...(secure
          ? {
              ca,
              servername: literal ? undefined : url.hostname,
              checkServerIdentity: (_host: string, cert: PeerCertificate) =>
                checkServerIdentity(url.hostname, cert),
            }
          : {}),
      };
      const req = (secure ? httpsRequest : httpRequest)(options, (message) => {
        const chunks: Buffer[] = [];
        message.on('data', (chunk: Buffer) => chunks.push(chunk));
        message.on('end', () => resolveFetch(toResponse(message, Buffer.concat(chunks), url.href)));
        message.on('error', reject);
      });
      req.on('error', reject);
      req.end();
    });
}

async function controlCall<T>(
  port: number,
  method: string,
  path: string,
  body?: unknown,
): Promise<T> {
  const response = await fetch(`http://127.0.0.1:${port}${path}`, {
    method,
    headers: body === undefined ? undefined : { 'content-type': 'application/json' },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const json = (await response.json()) as T & { error?: string };
  if (!response.ok)
    throw new Error(`market-sim control ${method} ${path}: ${json.error ?? response.status}`);
  return json;
}

export async function startMarketSim(options: MarketSimOptions = {}): Promise<MarketSim> {
  const workDir = mkdtempSync(join(tmpdir(), 'korvane-sim-test-'));
  const overrideFile = join(workDir, 'net-override.json');
  const args = ['--tls-dir', workDir, '--override-file', overrideFile, '--exit-with-stdin'];
  if (options.clock) args.push('--clock', options.clock);
  if (options.seed !== undefined) args.push('--seed', String(options.seed));
  const child = spawn(marketSimBinary(), args, { stdio: ['pipe', 'pipe', 'pipe'] });
  let ready: ReadyLine;
  try {
    ready = await waitForReady(child, 15_000);
  } catch (error) {
    rmSync(workDir, { recursive: true, force: true });
    throw error;
  }
  child.stdout?.resume();
  child.stderr?.resume();
  const exited = new Promise<void>((done) => child.once('exit', () => done()));
  const ca = readFileSync(ready.caFile, 'utf8');
  const hostNames = ready.hosts;
  const port = ready.controlPort;
  return {
    httpsPort: ready.httpsPort,
    httpPort: ready.httpPort,
    proxyPort: ready.proxyPort,
    controlPort: port,
    caFile: ready.caFile,
    certFile: ready.certFile,
    spkiHash: ready.spkiHash,
    hosts: hostNames,
    overrideFile,
    simNow: ready.simNow,
    chromiumArgs: () => [
      `--host-resolver-rules=${hostNames.map((host) => `MAP ${host} 127.0.0.1:${ready.httpsPort}`).join(', ')}`,
      `--ignore-certificate-errors-spki-list=${ready.spkiHash}`,
    ],
    hostEnv: () => ({
      KORVANE_NET_OVERRIDE: overrideFile,
      KORVANE_WEBVIEW_PROXY: `http://127.0.0.1:${ready.proxyPort}`,
      KORVANE_WEBVIEW_CA: ready.certFile,
    }),
    fetch: createSimFetch(ready, ca),
    control: {
      fault: async (rule) => (await controlCall<{ id: number }>(port, 'POST', '/faults', rule)).id,
      clear: async () => {
        await controlCall(port, 'DELETE', '/faults');
        await controlCall(port, 'DELETE', '/counters');
      },
      counters: () => controlCall<SimCounters>(port, 'GET', '/counters'),
    },
    stop: async () => {
      if (child.exitCode === null) {
        child.kill('SIGTERM');
        const killer = setTimeout(() => child.kill('SIGKILL'), 5000);
        await exited;
        clearTimeout(killer);
      }
      rmSync(workDir, { recursive: true, force: true });
    },
  };
}
