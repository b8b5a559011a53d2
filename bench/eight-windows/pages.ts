// The two pages the eight-window bench compares: the terminal's production bundle, seeded with
// its cells, and the bare floor (bare/: the same series drawn by klinecharts alone), each served
// by Vite's preview server and opened fresh in Chromium.
import { mkdtempSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import type { Page } from 'playwright-core';
import { build, preview, type PreviewServer } from 'vite';
import type { ChromiumSession } from '../../tools/testkit/chromium';
import type { MarketSim } from '../../tools/testkit/sim';
import { defaultWatchlist } from '../../ui/app/state/watchlist';
import { eastmoneyQuoteUrl, parseEastmoneyQuote } from '../../ui/data/eastmoney';
import {
  chinaDate,
  loadPinyinInitials,
  SECURITY_DIRECTORY_KEY,
} from '../../ui/data/securityDirectory';
import { EIGHT_SECURITIES } from '../eightCells';

export const ROOT = resolve(import.meta.dirname, '../..');
export const POLL_MS = 3000;
export const SECURITIES = EIGHT_SECURITIES;

export type Kind = 'ours' | 'bare';

export interface Servers {
  ours: string;
  bare: string;
  /** The security directory's stored rows, as a terminal that walked the list today has them. */
  directory: DirectoryRow[];
}

type DirectoryRow = [ticker: string, secid: string, name: string, pinyin: string, kind: string];

/**
 * The directory rows of every security the terminal meets in the run (its cells and the
 * watchlist), named by the simulator and with their pinyin. A terminal that walked the list
 * today knows them all; with an empty directory it would spend its first seconds computing
 * their pinyin, a once-a-day job, inside the still window.
 */
export async function directoryRows(sim: MarketSim): Promise<DirectoryRow[]> {
  const initials = await loadPinyinInitials();
  const secids = new Set([
    ...SECURITIES.map((s) => s.secid),
    ...defaultWatchlist().map((entry) => entry.secid),
  ]);
  return Promise.all(
    [...secids].map(async (secid) => {
      const quote = parseEastmoneyQuote(
        secid,
        await (await sim.fetch(eastmoneyQuoteUrl(secid))).json(),
      );
      return [quote.ticker, secid, quote.name, initials(quote.name), '股票'] satisfies DirectoryRow;
    }),
  );
}

/** Selector of the first chart, where the crosshair sweeps. */
export const firstChart = (kind: Kind) =>
  kind === 'ours' ? '#grid > .cell[data-index="0"] .cell-chart' : '.bare-chart';

// Installed before the page's own scripts: long tasks from the very start.
const longTaskProbe = () => {
  const scope = window as unknown as { __benchLongTasks: { count: number; totalMs: number } };
  scope.__benchLongTasks = { count: 0, totalMs: 0 };
  try {
    new PerformanceObserver((list) => {
      for (const entry of list.getEntries()) {
        scope.__benchLongTasks.count += 1;
        scope.__benchLongTasks.totalMs += entry.duration;
      }
    }).observe({ type: 'longtask', buffered: true });
  } catch {
    // No long-task reporting in this runtime: the share stays 0 and is reported as such.
  }
};

/** The bare page, bundled once by Vite like the terminal. */
export async function buildBarePage(): Promise<string> {
  const outDir = mkdtempSync(join(tmpdir(), 'korvane-bare-'));
  await build({
    configFile: false,
    logLevel: 'silent',
    root: resolve(import.meta.dirname, 'bare'),
    build: { outDir, emptyOutDir: true, target: 'es2022' },
  });
  return outDir;
}

/** The terminal's bundle (no `outDir`) or a built page from `outDir`, on a free loopback port. */
export async function serve(root: string, outDir?: string): Promise<PreviewServer> {
  return preview({
    root,
    ...(outDir ? { configFile: false, build: { outDir } } : {}),
    ...(outDir ? {} : { configFile: resolve(ROOT, 'vite.config.ts') }),
    preview: { port: 0, host: '127.0.0.1' },
    logLevel: 'silent',
  });
}

/** Seeds the terminal's store on its origin: these cells, the poll period, today's walk done. */
/** The period every cell of the terminal's page shows: the default K-lines or 分时. */
export type CellPeriod = '5m' | 'intraday';

async function seedTerminal(
  page: Page,
  servers: Servers,
  cells: number,
  period: CellPeriod,
): Promise<void> {
  await page.goto(`${servers.ours}tavro-korvane-mark.png`);
  // The security list is walked once a day; the run measures a terminal that walked it
  // today already, so the minute holds only its polls.
  await page.evaluate(
    ([list, layout, pollMs, directoryKey, directory, cellPeriod]) => {
      localStorage.clear();
      localStorage.setItem('korvane.settings.v1', JSON.stringify({ layout, pollMs }));
      localStorage.setItem('korvane.cells.v1', JSON.stringify(list));
      localStorage.setItem('korvane.periods.v1', JSON.stringify(list.map(() => cellPeriod)));
      localStorage.setItem(directoryKey, JSON.stringify(directory));
    },
    [
      SECURITIES.slice(0, cells),
      cells,
      POLL_MS,
      SECURITY_DIRECTORY_KEY,
      { date: chinaDate(Date.now()), rows: servers.directory },
      period,
    ] as const,
  );
}

/** A fresh navigation to one kind of page with `cells` charts, returned once it has committed. */
export async function openTarget(
  session: ChromiumSession,
  servers: Servers,
  kind: Kind,
  cells: number,
  period: CellPeriod = '5m',
  beforeNavigation?: (page: Page) => Promise<void>,
): Promise<Page> {
  const page = await session.browser.newPage();
  if (kind === 'ours') await seedTerminal(page, servers, cells, period);
  await beforeNavigation?.(page);
  await page.addInitScript(longTaskProbe);
  const secids = SECURITIES.slice(0, cells).map((s) => s.secid);
  const url =
    kind === 'ours' ? servers.ours : `${servers.bare}?pollMs=${POLL_MS}&secids=${secids.join(',')}`;
  await page.goto(url, { waitUntil: 'commit' });
  return page;
}

/** Milliseconds after navigation at which every cell shows its candles. */
export function waitDrawn(page: Page, kind: Kind, cells: number): Promise<number> {
  return page.evaluate(
    ([bare, count]) =>
      new Promise<number>((done) => {
        const check = () => {
          const ready = bare
            ? [...document.querySelectorAll<HTMLElement>('.bare-chart')].filter(
                (el) => el.dataset.drawn === 'true',
              ).length
            : [...document.querySelectorAll('#grid > .cell .hud-price')].filter(
                (p) => p.textContent !== '--',
              ).length;
          if (ready === count) done(performance.now());
          else requestAnimationFrame(check);
        };
        check();
      }),
    [kind === 'bare', cells] as const,
  );
}

/** Milliseconds to candles in every cell after one fresh navigation, nothing else measured. */
export async function drawnOnce(
  session: ChromiumSession,
  servers: Servers,
  kind: Kind,
  cells: number,
): Promise<number> {
  const page = await openTarget(session, servers, kind, cells);
  try {
    return Math.round(await waitDrawn(page, kind, cells));
  } finally {
    await page.close();
  }
}
