// Runs the real desktop host under Xvfb with a probe script (KORVANE_TEST_PROBE): the host
// loads its embedded terminal, runs the script in the page once loaded, prints "PROBE " and
// the script's result as JSON on stdout, then "CLIPBOARD " and the clipboard's text as a JSON
// string, and exits.
import { spawn } from 'node:child_process';
import { existsSync } from 'node:fs';
import { resolve } from 'node:path';

const ROOT = resolve(import.meta.dirname, '../..');

/** The built host, or undefined when it has not been built (tests then skip). */
export const hostBinary: string | undefined = [
  process.env.KORVANE_HOST_BIN,
  resolve(ROOT, 'build/cmake/host/tavro-korvane'),
  resolve(ROOT, 'build/h-host/host/tavro-korvane'),
].find((path) => path && existsSync(path));

export interface HostRun {
  /** The "PROBE …" line, or '' when the probe printed none. */
  line: string;
  /** The text the desktop clipboard held when the probe finished, or null. */
  clipboard: string | null;
  status: number | null;
  stderr: string;
}

/** Runs the host with the probe and the extra environment; resolves when it exits. */
export function runHost(
  binary: string,
  probe: string,
  env: Record<string, string | undefined>,
): Promise<HostRun> {
  return new Promise((done) => {
    const child = spawn('xvfb-run', ['-a', '-s', '-screen 0 1920x1080x24', binary], {
      env: { ...process.env, ...env, KORVANE_TEST_PROBE: probe },
      stdio: ['ignore', 'pipe', 'pipe'],
    });
    let stdout = '';
    let stderr = '';
    child.stdout.setEncoding('utf8');
    child.stderr.setEncoding('utf8');
    child.stdout.on('data', (chunk: string) => (stdout += chunk));
    child.stderr.on('data', (chunk: string) => (stderr += chunk));
    child.on('close', (status) => {
      const lines = stdout.split('\n');
      const line = lines.find((l) => l.startsWith('PROBE')) ?? '';
      const clipboard = lines.find((l) => l.startsWith('CLIPBOARD '));
      done({
        line,
        clipboard: clipboard ? (JSON.parse(clipboard.slice('CLIPBOARD '.length)) as string) : null,
        status,
        stderr,
      });
    });
  });
}
