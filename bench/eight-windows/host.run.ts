// The same eight windows in the real desktop host (WebKitGTK under Xvfb), fed by the
// simulator through the host's own fetch_json and the web view's proxy, measured by a probe
// inside the page. Skipped when the host has not been built.
import { spawn } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { it } from 'vitest';
import { startMarketSim } from '../../tools/testkit/sim';

const ROOT = resolve(import.meta.dirname, '../..');
const hostBinary = [
  process.env.KORVANE_HOST_BIN,
  resolve(ROOT, 'build/cmake/host/tavro-korvane'),
  resolve(ROOT, 'build/h-host/host/tavro-korvane'),
].find((path) => path && existsSync(path));

it.skipIf(!hostBinary)('eight windows in the desktop host', async () => {
  const sim = await startMarketSim({ clock: 'shift' });
  const dataHome = mkdtempSync(join(tmpdir(), 'korvane-bench-host-'));
  try {
    const line = await new Promise<string>((done) => {
      const child = spawn(
        'xvfb-run',
        ['-a', '-s', '-screen 0 1920x1080x24', hostBinary as string],
        {
          env: {
            ...process.env,
            ...sim.hostEnv(),
            XDG_DATA_HOME: dataHome,
            XDG_CACHE_HOME: join(dataHome, 'cache'),
            KORVANE_TEST_PROBE: resolve(import.meta.dirname, 'host_probe.js'),
          },
          stdio: ['ignore', 'pipe', 'ignore'],
        },
      );
      let stdout = '';
      child.stdout.on('data', (chunk: Buffer) => (stdout += chunk.toString()));
      child.on('close', () => done(stdout.split('\n').find((l) => l.startsWith('PROBE')) ?? ''));
    });
    if (!line.startsWith('PROBE {')) throw new Error(`the host's probe did not answer: ${line}`);
    const result = JSON.parse(line.slice('PROBE '.length)) as Record<string, unknown>;
    mkdirSync(resolve(ROOT, 'build/bench'), { recursive: true });
    writeFileSync(
      resolve(ROOT, 'build/bench/eight-windows-host.json'),
      `${JSON.stringify(result, null, 2)}\n`,
    );
    console.log(
      Object.entries(result)
        .map(([name, value]) => `host ${name.padEnd(18)} ${JSON.stringify(value)}`)
        .join('\n'),
    );
  } finally {
    rmSync(dataHome, { recursive: true, force: true });
    await sim.stop();
  }
});
