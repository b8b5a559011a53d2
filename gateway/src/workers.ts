// A gateway of several worker processes behind one port (Node's cluster), for a desk whose
// streams outgrow one core. The primary forks the workers and hands them the connections;
// it announces the gateway once every worker listens, replaces a worker that dies, and on
// SIGTERM stops them all (each ends its streams) before it exits. The workers share their
// polls and answers like separate gateways: through the desk's Redis when there is one,
// otherwise through a store the primary keeps in memory, so each series is still polled
// once per interval.

import cluster, { type Worker } from 'node:cluster';
import { createMemoryStore } from './memoryStore';
import type { GatewayOptions } from './options';
import { createWorkerStore, serveWorkerStore } from './workerStore';

/** What a worker tells the primary once it listens. */
export interface WorkerListening {
  event: 'listening';
  port: number;
  address: string;
  openFiles: number | null;
  maxConnections: number;
}

const isListening = (message: unknown): message is WorkerListening =>
  typeof message === 'object' &&
  message !== null &&
  (message as { event?: unknown }).event === 'listening';

/** The store of this worker when its primary keeps one (no Redis), else undefined. */
export function workerStoreOf(options: GatewayOptions) {
  if (!cluster.isWorker || options.redis) return undefined;
  return createWorkerStore(
    { send: (message) => process.send?.(message), on: (event, l) => process.on(event, l) },
    () => process.connected,
  );
}

/** Runs the primary; `announce` gets the first worker's address once all of them listen. */
export function runPrimary(options: GatewayOptions, announce: (ready: WorkerListening) => void) {
  const store = options.redis ? null : createMemoryStore(Date.now);
  const workers = new Set<Worker>();
  const listening = new Set<Worker>();
  let announced = false;
  let stopping = false;

  function exited(worker: Worker, code: number | null, signal: string | null): void {
    workers.delete(worker);
    listening.delete(worker);
    if (stopping) {
      if (workers.size === 0) process.exit();
      return;
    }
    // A worker that cannot start (the port is taken, say) would fail again: give up.
    if (!announced) {
      console.error(`gateway: a worker failed to start (${signal ?? code}), stopping`);
      stop(1);
      return;
    }
    console.error(
      `gateway: worker ${worker.process.pid} ended (${signal ?? code}), starting another`,
    );
    fork();
  }

  function fork(): void {
    const worker = cluster.fork();
    workers.add(worker);
    const unserve = store ? serveWorkerStore(store, worker) : () => {};
    worker.on('message', (message: unknown) => {
      if (!isListening(message)) return;
      listening.add(worker);
      if (announced || listening.size < options.workers) return;
      announced = true;
      announce(message);
    });
    worker.on('exit', (code, signal) => {
      unserve();
      exited(worker, code, signal);
    });
  }

  function stop(code = 0): void {
    if (stopping) return;
    stopping = true;
    process.exitCode = code;
    if (workers.size === 0) process.exit();
    for (const worker of workers) worker.process.kill('SIGTERM');
  }

  for (let i = 0; i < options.workers; i += 1) fork();
  return { stop: () => stop(0) };
}
