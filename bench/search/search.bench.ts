// Goals: directory search over 5,000 securities at most 1 ms per keystroke (median) and 5 ms
// (p99); a watchlist of 50 securities refreshes with at most ⌈50 / batch size⌉ requests per
// cycle. The baseline of the search is the service ranking run over the whole list as is
// (no precomputed keys), the way a directory without its own index would answer.
import { mkdirSync, writeFileSync } from 'node:fs';
import { resolve } from 'node:path';
import { it } from 'vitest';
import { rankSecurities } from '../../ui/data/search';
import { createSecurityDirectory, loadPinyinInitials } from '../../ui/data/securityDirectory';
import { createSourceSelection, type DirectSource } from '../../ui/data/source';
import type { QuoteSnapshot, Security } from '../../ui/data/types';
import { createResearch, type ResearchView } from '../../ui/app/watchlist/research';
import { createMemoryStore } from '../../ui/app/state/keyValueStore';
import { createWatchlistStore } from '../../ui/app/state/watchlistStore';
import type { Grid } from '../../ui/app/grid';
import { noMarketGateway } from '../../ui/data/marketGateway';

const ROOT = resolve(import.meta.dirname, '../..');
const SECURITIES = 5000;
const WATCHLIST = 50;
const CYCLES = 5;
const results: Record<string, unknown> = {};

const CHARS =
  '中国平安招商银行贵州茅台五粮液长江电力宁德时代比亚迪恒瑞医药海天味业格力美的伊利工商建设农业浦发兴业民生光大华夏南方嘉实易方达广发博时科技能源材料消费医药汽车证券保险地产环保';

function pick(seed: number, length: number): string {
  let text = '';
  let x = seed;
  for (let i = 0; i < length; i += 1) {
    x = (x * 1103515245 + 12345) >>> 0;
    text += CHARS[x % CHARS.length];
  }
  return text;
}

function percentile(sorted: number[], p: number): number {
  return sorted[Math.min(sorted.length - 1, Math.floor((sorted.length - 1) * p))] as number;
}

function row(name: string, ours: string, baseline: string, ratio: string, goal: string): void {
  console.log(
    `${name.padEnd(36)}${ours.padStart(12)}${baseline.padStart(12)}${ratio.padStart(9)}   ${goal}`,
  );
}

it('directory search per keystroke over 5,000 securities', async () => {
  const initials = await loadPinyinInitials();
  const securities: Security[] = Array.from({ length: SECURITIES }, (_, i) => {
    const market = i % 2 === 0 ? 1 : 0;
    const ticker = String(market === 1 ? 600000 + i : 1 + i).padStart(6, '0');
    const name = i === 1234 ? '贵州茅台' : pick(i + 1, 3 + (i % 3));
    return {
      ticker,
      secid: `${market}.${ticker}`,
      name,
      pinyin: initials(name),
      kind: '股票',
      exchange: market ? 'SH' : 'SZ',
    };
  });
  const directory = createSecurityDirectory({
    loadInitials: async () => initials,
    schedule: () => undefined,
  });
  await directory.remember(securities);
  // Every prefix of each query is one keystroke.
  const queries = [
    '600519',
    'gzmt',
    '贵州茅台',
    '000123',
    'zgpa',
    '招商银行',
    'hx',
    '6012',
    'ny',
    '证券',
  ];
  const keystrokes = queries.flatMap((q) => [...q].map((_, i) => q.slice(0, i + 1)));
  // CPU time of this process per keystroke: on a shared machine the wall clock mostly
  // measures the other processes' turns, not the search.
  const time = (search: (text: string) => unknown) => {
    const samples: number[] = [];
    for (let round = 0; round < 20; round += 1) {
      for (const text of keystrokes) {
        const before = process.cpuUsage();
        search(text);
        const used = process.cpuUsage(before);
        samples.push((used.user + used.system) / 1000);
      }
    }
    return samples.slice(keystrokes.length).sort((a, b) => a - b);
  };
  const ours = time((text) => directory.search(text, 10));
  const baseline = time((text) => rankSecurities(securities, text).slice(0, 10));
  const figures = {
    securities: directory.size(),
    keystrokes: ours.length,
    medianMs: percentile(ours, 0.5),
    p99Ms: percentile(ours, 0.99),
    baselineMedianMs: percentile(baseline, 0.5),
    baselineP99Ms: percentile(baseline, 0.99),
  };
  results.directorySearch = figures;
  console.log(
    `\n${'figure'.padEnd(36)}${'ours'.padStart(12)}${'baseline'.padStart(12)}${'ratio'.padStart(9)}   goal`,
  );
  for (const [name, value, baseline, goal] of [
    ['median', figures.medianMs, figures.baselineMedianMs, '<= 1 ms'],
    ['p99', figures.p99Ms, figures.baselineP99Ms, '<= 5 ms'],
  ] as const) {
    const ratio = (value / baseline).toFixed(2);
    row(`search ${name} (CPU ms/keystroke)`, value.toFixed(3), baseline.toFixed(3), ratio, goal);
  }
  console.log(
    `directory size: ${figures.securities} securities, ${figures.keystrokes} keystrokes timed`,
  );
});

it('requests per watchlist refresh cycle (50 securities)', async () => {
  const view = new Proxy({}, { get: () => () => ({ source: '', updated: '' }) }) as ResearchView;
  const grid = {
    activeCell: () => undefined,
    slots: () => [],
    cellAt: () => undefined,
  } as unknown as Grid;
  const secids = Array.from({ length: WATCHLIST }, (_, i) => `1.${String(600000 + i)}`);
  const quote = (secid: string): QuoteSnapshot =>
    ({ secid, ticker: secid.slice(2), name: `名${secid}`, decimal: 2, price: 10 }) as QuoteSnapshot;

  async function perCycle(withGateway: boolean) {
    let requests = 0;
    let time = 0;
    const direct: DirectSource = {
      klines: async () => [],
      quote: async (secid) => ((requests += 1), quote(secid)),
    };
    const selection = createSourceSelection({
      now: () => time,
      sources: { eastmoney: direct, tencent: direct },
      gateway: withGateway
        ? {
            ...noMarketGateway,
            configured: () => true,
            snapshot: async (ids) => ((requests += 1), ids.map(quote)),
          }
        : noMarketGateway,
    });
    const store = createWatchlistStore(
      createMemoryStore({
        'korvane.watchlist.v1': JSON.stringify(
          secids.map((s) => ({ ticker: s.slice(2), secid: s })),
        ),
      }),
    );
    const research = createResearch({
      view,
      store: () => store,
      grid: () => grid,
      pollMs: () => 3000,
      getQuotes: selection.getQuotes,
      resolveSecurity: selection.resolveSecurity,
      fetchNews: async () => ({ source: '', items: [] }),
      lookupSecurities: () => () => undefined,
      rememberSecurities: () => undefined,
      refreshActiveQuote: async () => undefined,
      isMobile: () => false,
      closeMobileSheet: () => undefined,
      now: () => time,
    });
    await research.refreshWatchlistQuotes();
    requests = 0;
    for (let cycle = 0; cycle < CYCLES; cycle += 1) {
      time += 3000;
      await research.refreshWatchlistQuotes();
    }
    return requests / CYCLES;
  }
  const batched = await perCycle(true);
  const single = await perCycle(false);
  results.watchlistRefresh = {
    securities: WATCHLIST,
    gatewayBatchPerCycle: batched,
    directPerCycle: single,
  };
  row(
    'watchlist 50: requests/cycle (batch)',
    String(batched),
    String(single),
    (batched / single).toFixed(2),
    `<= ${Math.ceil(WATCHLIST / WATCHLIST)} (batch of ${WATCHLIST})`,
  );
  console.log('baseline column: the direct sources, which have no batch quote (batch size 1)');
  mkdirSync(resolve(ROOT, 'build/bench'), { recursive: true });
  writeFileSync(resolve(ROOT, 'build/bench/search.json'), `${JSON.stringify(results, null, 2)}\n`);
});
