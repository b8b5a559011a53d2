// The gateway's command: reads its options, listens, prints one ready line (JSON) on
// standard output, and stops cleanly on SIGTERM or SIGINT. With --workers N this process is
// the primary of N worker processes that serve behind the one port.

import cluster from 'node:cluster';
import { parseOptions, USAGE, type GatewayOptions } from './options';
import { createGateway } from './server';
import { runPrimary, workerStoreOf, type WorkerListening } from './workers';

declare const __GATEWAY_VERSION__: string;

function printReady(ready: Omit<WorkerListening, 'event'>, workers: number): void {
  const { port, address, openFiles, maxConnections } = ready;
  const host = address.includes(':') ? `[${address}]` : address;
  console.log(
    JSON.stringify({
      event: 'ready',
      pid: process.pid,
      port,
      address,
      url: `http://${host}:${port}`,
      workers,
      openFiles,
      maxConnections,
    }),
  );
}

function onStopSignal(stop: (signal: string) => void): void {
  let stopping = false;
  const once = (signal: string) => {
    if (stopping) return;
    stopping = true;
    stop(signal);
  };
  process.on('SIGTERM', () => once('SIGTERM'));
  process.on('SIGINT', () => once('SIGINT'));
  // A worker whose primary has gone stops too.
  if (cluster.isWorker) process.on('disconnect', () => once('disconnect'));
}

async function serve(options: GatewayOptions): Promise<void> {
  const gateway = createGateway(options, {
    version: __GATEWAY_VERSION__,
    store: workerStoreOf(options),
  });
  const { port, address } = await gateway.listen();
  const ready = { port, address, ...gateway.limits };
  if (cluster.isWorker) process.send?.({ event: 'listening', ...ready } satisfies WorkerListening);
  else printReady(ready, 1);
  onStopSignal((signal) => {
    if (!cluster.isWorker) console.error(`gateway: ${signal}, closing`);
    void gateway.close().then(() => process.exit(0));
  });
}

async function main(): Promise<void> {
  const args = process.argv.slice(2);
  if (args.includes('--help') || args.includes('-h')) {
    console.log(USAGE);
    return;
  }
  let options;
  try {
    options = parseOptions(args, process.env);
  } catch (error) {
    console.error(`gateway: ${(error as Error).message}\n${USAGE}`);
    process.exitCode = 2;
    return;
  }
  if (options.workers === 1 || cluster.isWorker) {
    await serve(options);
    return;
  }
  const primary = runPrimary(options, (ready) => printReady(ready, options.workers));
  onStopSignal((signal) => {
    console.error(`gateway: ${signal}, closing its ${options.workers} workers`);
    primary.stop();
  });
}

main().catch((error: unknown) => {
  console.error(`gateway: ${(error as Error)?.message ?? String(error)}`);
  process.exit(1);
});
