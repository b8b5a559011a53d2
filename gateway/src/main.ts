// The gateway's command: reads its options, listens, prints one ready line (JSON) on
// standard output, and stops cleanly on SIGTERM or SIGINT.

import { parseOptions, USAGE } from './options';
import { createGateway } from './server';

declare const __GATEWAY_VERSION__: string;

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
  const gateway = createGateway(options, { version: __GATEWAY_VERSION__ });
  const { port, address } = await gateway.listen();
  const host = address.includes(':') ? `[${address}]` : address;
  console.log(
    JSON.stringify({
      event: 'ready',
      pid: process.pid,
      port,
      address,
      url: `http://${host}:${port}`,
      ...gateway.limits,
    }),
  );
  let stopping = false;
  const stop = (signal: string) => {
    if (stopping) return;
    stopping = true;
    console.error(`gateway: ${signal}, closing`);
    void gateway.close().then(() => process.exit(0));
  };
  process.on('SIGTERM', () => stop('SIGTERM'));
  process.on('SIGINT', () => stop('SIGINT'));
}

main().catch((error: unknown) => {
  console.error(`gateway: ${(error as Error)?.message ?? String(error)}`);
  process.exit(1);
});
