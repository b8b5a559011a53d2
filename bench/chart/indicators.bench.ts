// All 25 indicators over 5,000 bars with their default parameters, beside the chart
// library's own calculations of the same names on the same bars.
// Goals: all 25 together at most 8 ms; each indicator at most 1.0x the library's time.
// Ours are timed as Vite bundles them for the page; both sides in CPU time, so the load of
// other processes counts little, though garbage collection under load still shows.
import { loadavg } from 'node:os';
import { it } from 'vitest';
import { INDICATOR_CATALOG } from '../../ui/chart/indicators/catalog';
import type { IndicatorBar } from '../../ui/chart/indicators/calculations';
import { loadBundledCalculations } from './bundledCalculations';
import { atMost, ratioAtMost, writeBenchResult, type Goal } from '../goals';
import { loadLibraryIndicators } from './libraryIndicators';
import { median } from '../stats';

const BARS = 5000;
const RUNS = 41;
const TOTAL_GOAL_MS = 8;

function makeBars(count: number): (IndicatorBar & { timestamp: number })[] {
  let seed = 7;
  const random = () => (seed = (seed * 16807) % 2147483647) / 2147483647;
  let close = 10;
  return Array.from({ length: count }, (_, i) => {
    const open = close;
    close = Math.max(0.5, open * (1 + (random() - 0.5) * 0.03));
    return {
      timestamp: 1_700_000_000_000 + i * 300_000,
      open,
      high: Math.max(open, close) * (1 + random() * 0.01),
      low: Math.min(open, close) * (1 - random() * 0.01),
      close,
      volume: Math.round(1000 + random() * 50_000),
    };
  });
}

/** A full collection where the process allows one (the bench's own config does). */
function collectGarbage(): void {
  (globalThis as { gc?: () => void }).gc?.();
}

/** CPU milliseconds of one call of `run`, measured over a batch so the clock's grain does not matter. */
function sample(run: () => unknown[], batch: number): number {
  let sink = 0;
  const before = process.cpuUsage();
  for (let i = 0; i < batch; i++) sink += run().length;
  const used = process.cpuUsage(before);
  if (sink < 0) console.log(sink);
  return (used.user + used.system) / 1000 / batch;
}

/**
 * Median CPU time per call of each contender, sampled alternately so that both see the
 * same machine load (CPU time, not wall time: other processes on the machine do not count).
 */
function compare(contenders: (() => unknown[])[], batch = 10): number[] {
  for (const run of contenders) sample(run, 5);
  const samples: number[][] = contenders.map(() => []);
  for (let r = 0; r < RUNS; r++)
    contenders.forEach((run, k) => samples[k]!.push(sample(run, batch)));
  return samples.map(median);
}

it('indicator calculations against the library', async () => {
  const bars = makeBars(BARS);
  const library = await loadLibraryIndicators();
  const calcs = await loadBundledCalculations();
  const lines: string[] = [];
  const row = (...cells: string[]) =>
    lines.push(cells.map((c, i) => (i === 0 ? c.padEnd(6) : c.padStart(12))).join(' '));
  row('key', 'ours ms', 'library ms', 'ratio', 'goal <=1.0x');
  // CPU milliseconds per call, medians of alternating samples.
  let misses = 0;
  const goals: Goal[] = [];
  const libraryRuns: (() => unknown[])[] = [];
  for (const descriptor of INDICATOR_CATALOG) {
    const params = descriptor.params.map((p) => p.default);
    const calc = calcs[descriptor.key]!;
    const theirs = library.create(descriptor.key);
    if (!theirs) {
      const [alone] = compare([() => calc(bars, params)]);
      row(descriptor.key, alone!.toFixed(3), '-', '-', '-');
      continue;
    }
    // Same parameters where the library takes as many; its own defaults otherwise.
    if (theirs.calcParams.length === params.length) theirs.override({ calcParams: params });
    libraryRuns.push(() => theirs.calc(bars, theirs));
    const [ours = 0, libraryMs = 0] = compare([
      () => calc(bars, params),
      () => theirs.calc(bars, theirs),
    ]);
    const ratio = ours / libraryMs;
    if (ratio > 1) misses++;
    goals.push(ratioAtMost(`${descriptor.key} vs the library`, ours, libraryMs, 1, 'ms'));
    row(
      descriptor.key,
      ours.toFixed(3),
      libraryMs.toFixed(3),
      `${ratio.toFixed(2)}x`,
      ratio <= 1 ? 'met' : 'MISSED',
    );
  }
  const everyDefault = INDICATOR_CATALOG.map(
    (d) => [calcs[d.key]!, d.params.map((p) => p.default)] as const,
  );
  // Each of the two starts on a collected heap: otherwise the garbage left by everything timed
  // before (most of it the library's) is collected in its time. Timed apart, not alternated,
  // for the same reason.
  collectGarbage();
  const [all = 0] = compare([() => everyDefault.map(([calc, params]) => calc(bars, params))], 2);
  // The library's own calculations of the same names together: what a chart pays without ours.
  collectGarbage();
  const [libraryAll = 0] = compare([() => libraryRuns.map((run) => run())], 2);
  lines.push('');
  lines.push(
    `all 25 together over ${BARS} bars: ${all.toFixed(2)} ms, the library's ${libraryRuns.length} of the same names ${libraryAll.toFixed(2)} ms (CPU time, median of ${RUNS}; goal <= ${TOTAL_GOAL_MS} ms: ${all <= TOTAL_GOAL_MS ? 'met' : 'MISSED'})`,
  );
  lines.push(`indicators slower than the library: ${misses}`);
  goals.unshift(atMost(`all 25 over ${BARS} bars`, all, TOTAL_GOAL_MS, 'ms', libraryAll));
  writeBenchResult('chart', goals);
  lines.push(`machine load average while measuring: ${loadavg()[0]!.toFixed(1)}`);
  console.log(lines.join('\n'));
});
