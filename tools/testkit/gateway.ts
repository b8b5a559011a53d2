// Starts our market gateway (the built bundle) as a real process in front of the market
// simulator, and reads its Server-Sent Events streams the way a test needs them.
import { execFileSync, spawn, type ChildProcess } from 'node:child_process';
import { existsSync } from 'node:fs';
import { request, type ClientRequest, type IncomingMessage } from 'node:http';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import type { MarketSim } from './sim';

const repoRoot = resolve(dirname(fileURLToPath(import.meta.url)), '../..');
export const gatewayBundle = join(repoRoot, 'build/gateway/gateway.mjs');

export interface GatewayProcess {
  url: string;
  port: number;
  /** The whole ready line. */
  ready: Record<string, unknown>;
  child: ChildProcess;
  /** Sends the signal and waits for the exit; the exit code. */
  stop(signal?: NodeJS.Signals): Promise<number | null>;
}

/** Builds the bundle when it is missing (a test run outside make). */
export function ensureGatewayBundle(): string {
  if (!existsSync(gatewayBundle))
    execFileSync(process.execPath, [join(repoRoot, 'gateway/build.mjs')], { stdio: 'inherit' });
  return gatewayBundle;
}

/** The flags that point the gateway's upstream at the simulator. */
export const simUpstreamArgs = (sim: MarketSim): string[] => [
  '--upstream',
  `127.0.0.1:${sim.httpsPort}`,
  '--upstream-ca',
  sim.caFile,
];

/** `launcher` goes before node, e.g. `prlimit --nofile=200:200`. */
export function startGateway(
  sim: MarketSim,
  args: string[] = [],
  port = 0,
  launcher: string[] = [],
): Promise<GatewayProcess> {
  const command = [
    ...launcher,
    process.execPath,
    ensureGatewayBundle(),
    '--port',
    String(port),
    ...simUpstreamArgs(sim),
    ...args,
  ];
  const child = spawn(command[0] as string, command.slice(1), {
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  const exited = new Promise<number | null>((done) => child.once('exit', (code) => done(code)));
  return new Promise((resolveStart, reject) => {
    let stdout = '';
    let stderr = '';
    child.stderr?.setEncoding('utf8');
    child.stdout?.setEncoding('utf8');
    child.stderr?.on('data', (chunk: string) => (stderr += chunk));
    const onData = (chunk: string) => {
      stdout += chunk;
      const newline = stdout.indexOf('\n');
      if (newline < 0) return;
      child.stdout?.off('data', onData);
      child.stdout?.resume();
      const ready = JSON.parse(stdout.slice(0, newline)) as Record<string, unknown> & {
        port: number;
        url: string;
      };
      resolveStart({
        url: ready.url,
        port: ready.port,
        ready,
        child,
        async stop(signal = 'SIGTERM') {
          if (child.exitCode === null && child.signalCode === null) child.kill(signal);
          return exited;
        },
      });
    };
    child.stdout?.on('data', onData);
    child.once('exit', (code) => reject(new Error(`gateway exited with ${code}: ${stderr}`)));
  });
}

export interface SseEvent {
  event: string;
  data: unknown;
}

export interface SseClient {
  status: number;
  events: SseEvent[];
  /** Resolves once `count` events of that name have arrived. */
  waitFor(event: string, count?: number, timeoutMs?: number): Promise<SseEvent[]>;
  ended: Promise<void>;
  response: IncomingMessage;
  request: ClientRequest;
  close(): void;
}

/** Opens a stream and parses its events as they come. */
export function openSse(url: string): Promise<SseClient> {
  return new Promise((resolveOpen, reject) => {
    const events: SseEvent[] = [];
    const waiters = new Set<() => void>();
    const req = request(
      url,
      { agent: false, headers: { accept: 'text/event-stream' } },
      (response) => {
        let buffer = '';
        const ended = new Promise<void>((done) => {
          response.on('close', () => {
            done();
            for (const wake of waiters) wake();
          });
        });
        response.setEncoding('utf8');
        response.on('data', (chunk: string) => {
          buffer += chunk;
          let cut = buffer.indexOf('\n\n');
          while (cut >= 0) {
            const block = buffer.slice(0, cut);
            buffer = buffer.slice(cut + 2);
            const event = /^event: (.*)$/m.exec(block)?.[1];
            const data = /^data: (.*)$/m.exec(block)?.[1];
            if (event)
              events.push({ event, data: data === undefined ? undefined : JSON.parse(data) });
            cut = buffer.indexOf('\n\n');
          }
          for (const wake of [...waiters]) wake();
        });
        resolveOpen({
          status: response.statusCode ?? 0,
          events,
          response,
          request: req,
          ended,
          waitFor(name, count = 1, timeoutMs = 20_000) {
            return new Promise((done, fail) => {
              const check = () => {
                const found = events.filter((e) => e.event === name);
                if (found.length >= count) {
                  waiters.delete(check);
                  clearTimeout(timer);
                  done(found);
                } else if (response.destroyed && response.readableEnded) {
                  waiters.delete(check);
                  clearTimeout(timer);
                  fail(new Error(`stream ended with ${found.length} "${name}" events`));
                }
              };
              const timer = setTimeout(() => {
                waiters.delete(check);
                fail(
                  new Error(
                    `timed out waiting for ${count} "${name}" events; got ${JSON.stringify(events.map((e) => e.event))}`,
                  ),
                );
              }, timeoutMs);
              waiters.add(check);
              check();
            });
          },
          close: () => req.destroy(),
        });
      },
    );
    req.on('error', reject);
    req.end();
  });
}

/** Polls until the check holds (a condition, never a fixed sleep). */
export async function waitUntil<T>(
  check: () => Promise<T | undefined | false>,
  timeoutMs = 20_000,
): Promise<T> {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > deadline) throw new Error('condition not met in time');
    await new Promise((done) => setTimeout(done, 50));
  }
}
