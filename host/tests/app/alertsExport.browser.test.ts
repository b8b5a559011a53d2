// The real desktop host under Xvfb on a private session bus: a fired alert reaches the
// desktop's notification service (a stand-in that records what arrives) as text, both from a
// checkout and with the desktop entry installed (then as the application's own notification),
// and a CSV export is saved to disk.
import { spawn } from 'node:child_process';
import {
  copyFileSync,
  existsSync,
  mkdirSync,
  mkdtempSync,
  readFileSync,
  readdirSync,
  rmSync,
  writeFileSync,
} from 'node:fs';
import { tmpdir } from 'node:os';
import { basename, dirname, join, resolve } from 'node:path';
import { afterAll, beforeAll, expect, it } from 'vitest';
import { eastmoneyQuoteUrl } from '../../../ui/data/eastmoney';
import { startMarketSim, type MarketSim } from '../../../tools/testkit/sim';

const ROOT = resolve(import.meta.dirname, '../../..');
const BUILD = resolve(ROOT, 'build/cmake/host');
const hostBinary = process.env.KORVANE_HOST_BIN ?? join(BUILD, 'tavro-korvane');
const sinkBinary = join(BUILD, 'korvane_notification_sink');
// The entry the package installs, as the build made it.
const desktopEntry = resolve(BUILD, '../packaging/com.tavro.korvane.desktop');
const ready = existsSync(hostBinary) && existsSync(sinkBinary);

let sim: MarketSim;
let home: string;

beforeAll(async () => {
  sim = await startMarketSim({ clock: 'shift' });
  home = mkdtempSync(join(tmpdir(), 'korvane-host-alerts-'));
  mkdirSync(join(home, 'config/com.tavro.korvane'), { recursive: true });
  writeFileSync(join(home, 'config/com.tavro.korvane/host.json'), '{"notifications": true}');
  // 上证指数 pinned at +5 %: a change alert of 1 % fires at its first check.
  const quote = (await (await sim.fetch(eastmoneyQuoteUrl('1.000001'))).json()) as {
    data: Record<string, unknown>;
  };
  await sim.control.fault({
    kind: 'status',
    route: 'eastmoney.quote',
    status: 200,
    body: JSON.stringify({ ...quote, data: { ...quote.data, f170: 500 } }),
  });
});

afterAll(async () => {
  await sim?.stop();
  if (home) rmSync(home, { recursive: true, force: true });
});

// The sink takes the notification service's name before the host starts.
const SESSION = `
"$KORVANE_SINK" > "$KORVANE_SINK_OUT" &
for _ in $(seq 100); do grep -q ready "$KORVANE_SINK_OUT" 2>/dev/null && break; sleep 0.1; done
exec xvfb-run -a -s "-screen 0 1600x900x24" "$KORVANE_HOST"`;

// One run of the host on its own data folder `home/{name}`, recording what reaches the sink.
function runHostOnBus(
  name: string,
  extraEnv: Record<string, string> = {},
): Promise<{ line: string; status: number | null; stderr: string; folder: string }> {
  const folder = join(home, name);
  mkdirSync(join(folder, 'saved'), { recursive: true });
  return new Promise((done) => {
    const child = spawn('dbus-run-session', ['--', 'bash', '-c', SESSION], {
      env: {
        ...process.env,
        KORVANE_HOST: hostBinary,
        KORVANE_SINK: sinkBinary,
        KORVANE_SINK_OUT: join(folder, 'notifications.jsonl'),
        KORVANE_NET_OVERRIDE: sim.hostEnv().KORVANE_NET_OVERRIDE,
        KORVANE_WEBVIEW_PROXY: 'http://127.0.0.1:9',
        KORVANE_SAVE_DIR: join(folder, 'saved'),
        KORVANE_TEST_PROBE: resolve(import.meta.dirname, 'alerts_export_probe.js'),
        XDG_DATA_HOME: join(folder, 'data'),
        XDG_CACHE_HOME: join(folder, 'cache'),
        XDG_CONFIG_HOME: join(home, 'config'),
        ...extraEnv,
      },
      stdio: ['ignore', 'pipe', 'pipe'],
    });
    let stdout = '';
    let stderr = '';
    child.stdout.setEncoding('utf8');
    child.stderr.setEncoding('utf8');
    child.stdout.on('data', (chunk: string) => (stdout += chunk));
    child.stderr.on('data', (chunk: string) => (stderr += chunk));
    child.on('close', (status) => {
      const line = stdout.split('\n').find((l) => l.startsWith('PROBE')) ?? '';
      done({ line, status, stderr, folder });
    });
  });
}

interface Notified {
  app: string;
  summary: string;
  body: string;
  desktopEntry: string;
}

function notificationsOf(folder: string): Notified[] {
  return readFileSync(join(folder, 'notifications.jsonl'), 'utf8')
    .split('\n')
    .filter((line) => line.includes('summary'))
    .map((line) => JSON.parse(line) as Notified);
}

it.skipIf(!ready)(
  'an alert reaches the desktop as a notification and a CSV export lands on disk',
  async () => {
    const run = await runHostOnBus('checkout');
    expect(run.line.startsWith('PROBE {'), `${run.line}\n${run.stderr.slice(-2000)}`).toBe(true);
    const seen = JSON.parse(run.line.slice('PROBE '.length)) as {
      permission: string;
      exported: number | null;
      fired: boolean;
      ticker: string;
    };
    expect(seen).toMatchObject({ permission: 'granted', fired: true, ticker: '000001' });

    // From a checkout there is no desktop entry: straight to the notification service.
    expect(notificationsOf(run.folder)).toEqual([
      expect.objectContaining({
        app: 'Tavro-Korvane',
        summary: 'Tavro Korvane',
        body: '000001 上证指数 已触发涨跌幅预警',
      }),
    ]);

    const saved = readdirSync(join(run.folder, 'saved'));
    expect(saved).toEqual([expect.stringMatching(/^TAVRO_000001_5m_\d{8}\.csv$/)]);
    const lines = readFileSync(join(run.folder, 'saved', saved[0] as string), 'utf8').split('\n');
    expect(lines[0]).toBe('symbol,name,period,time,timestamp,open,high,low,close,volume,turnover');
    expect(lines.length - 2).toBe(seen.exported);
  },
);

it.skipIf(!ready || !existsSync(desktopEntry))(
  'with the desktop entry installed, the alert goes out as the application’s notification',
  async () => {
    mkdirSync(join(home, 'installed/data/applications'), { recursive: true });
    copyFileSync(desktopEntry, join(home, 'installed/data/applications', basename(desktopEntry)));
    // Installed, the entry's program is on the PATH; the desktop trusts an entry only then.
    const run = await runHostOnBus('installed', {
      PATH: `${dirname(hostBinary)}:${process.env.PATH ?? ''}`,
    });
    expect(run.line.startsWith('PROBE {'), `${run.line}\n${run.stderr.slice(-2000)}`).toBe(true);
    // Sent by the application itself, under the entry's name rather than libnotify's.
    expect(notificationsOf(run.folder)).toEqual([
      expect.objectContaining({
        app: 'Tavro Korvane',
        summary: 'Tavro Korvane',
        body: '000001 上证指数 已触发涨跌幅预警',
        desktopEntry: 'com.tavro.korvane',
      }),
    ]);
  },
);
