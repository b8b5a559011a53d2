// Runs the real desktop host under Xvfb with a test probe script and collects what the
// probe reported: its result line, the clipboard text the host held when it finished, the
// exit status and the error stream.
import { spawn } from 'node:child_process';
import { existsSync } from 'node:fs';
import { join, resolve } from 'node:path';

const ROOT = resolve(import.meta.dirname, '../../..');
const HOST_CANDIDATES = [
  process.env.KORVANE_HOST_BIN,
  resolve(ROOT, 'build/cmake/host/tavro-korvane'),
  resolve(ROOT, 'build/h-host/host/tavro-korvane'),
];

export const hostBinary = HOST_CANDIDATES.find((path) => path && existsSync(path));

export interface HostRun {
  /** The probe's JSON result, parsed; null when the probe failed (see `line`). */
  result: unknown;
  line: string;
  clipboard: string | null;
  status: number | null;
  stderr: string;
}

export function runHost(
  probe: string,
  env: Record<string, string>,
  dataHome: string,
): Promise<HostRun> {
  return new Promise((done) => {
    const child = spawn('xvfb-run', ['-a', '-s', '-screen 0 1920x1080x24', hostBinary as string], {
      env: {
        ...process.env,
        ...env,
        XDG_DATA_HOME: dataHome,
        XDG_CACHE_HOME: join(dataHome, 'cache'),
        KORVANE_TEST_PROBE: probe,
      },
      stdio: ['ignore', 'pipe', 'pipe'],
    });
    let stdout = '';
    let stderr = '';
    child.stdout.on('data', (chunk: Buffer) => (stdout += chunk.toString()));
    child.stderr.on('data', (chunk: Buffer) => (stderr += chunk.toString()));
    child.on('close', (status) => {
      const lines = stdout.split('\n');
      const line = lines.find((l) => l.startsWith('PROBE')) ?? '';
      const clipboardLine = lines.find((l) => l.startsWith('CLIPBOARD '));
      done({
        result: line.startsWith('PROBE {') ? JSON.parse(line.slice('PROBE '.length)) : null,
        line,
        clipboard: clipboardLine
          ? (JSON.parse(clipboardLine.slice('CLIPBOARD '.length)) as string)
          : null,
        status,
        stderr,
      });
    });
  });
}
