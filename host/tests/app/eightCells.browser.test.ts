// The real desktop host under Xvfb on the market simulator: its embedded terminal reaches
// the eight-cell layout with candles in every cell, the quote requests going through the
// host's own `fetch_json` (the override file points the native gateway at the simulator).
// Off Windows the page's own fetch goes first, so the web view's network is pointed at a
// closed loopback port: it fails at once and every request falls back to `fetch_json`.
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { afterAll, beforeAll, expect, it } from 'vitest';
import { hostBinary, runHost } from '../../../tools/testkit/host';
import { startMarketSim, type MarketSim } from '../../../tools/testkit/sim';

interface ProbeReport {
  title: string;
  layout: string | null;
  host: string | null;
  cells: { slot: number; ticker: string; price: string; coloured: number }[];
  transports: { browser: number; shell: number; android: number } | null;
}

let sim: MarketSim;
let dataHome: string;

beforeAll(async () => {
  sim = await startMarketSim({ clock: 'shift' });
  dataHome = mkdtempSync(join(tmpdir(), 'korvane-host-app-'));
});

afterAll(async () => {
  await sim?.stop();
  if (dataHome) rmSync(dataHome, { recursive: true, force: true });
});

it.skipIf(!hostBinary)(
  'the host shows eight cells with candles, fed through fetch_json',
  async () => {
    const run = await runHost(
      hostBinary as string,
      resolve(import.meta.dirname, 'eight_cells_probe.js'),
      {
        KORVANE_NET_OVERRIDE: sim.hostEnv().KORVANE_NET_OVERRIDE,
        KORVANE_WEBVIEW_PROXY: 'http://127.0.0.1:9',
        XDG_DATA_HOME: dataHome,
        XDG_CACHE_HOME: join(dataHome, 'cache'),
      },
    );
    expect(run.line.startsWith('PROBE {'), `${run.line}\n${run.stderr.slice(-2000)}`).toBe(true);
    expect(run.status).toBe(0);
    const seen = JSON.parse(run.line.slice('PROBE '.length)) as ProbeReport;
    expect(seen.host).toBe('desktop');
    expect(seen.layout).toBe('8');
    expect(seen.cells.map((cell) => cell.slot)).toEqual([0, 1, 2, 3, 4, 5, 6, 7]);
    for (const cell of seen.cells) {
      expect(cell.price, `cell ${cell.slot} price`).not.toBe('--');
      expect(cell.coloured, `cell ${cell.slot} draws candles: ${run.line}`).toBeGreaterThan(200);
    }
    // Every allowlisted request goes to the host first; the native gateway answered them.
    expect(seen.transports?.shell ?? 0).toBeGreaterThan(0);
    // One "[api] " line per fetch_json call on the host's error stream.
    expect(run.stderr).toMatch(/\[api\] /);
  },
);
