// How a TypeScript bench writes its result for `make bench`'s summary (shape: bench/README.md).
import { mkdirSync, writeFileSync } from 'node:fs';
import { loadavg } from 'node:os';
import { resolve } from 'node:path';
import type { Goal } from './summary.mjs';

export type { Goal };

const ROOT = resolve(import.meta.dirname, '..');
const round = (value: number) => Math.round(value * 1000) / 1000;

/** A goal met when `ours` is at most `limit` (and, with a baseline and `maxRatio`, ours/baseline too). */
export function atMost(
  name: string,
  ours: number | null,
  limit: number,
  unit: string,
  baseline: number | null = null,
  maxRatio: number | null = null,
): Goal {
  const ratioOk =
    maxRatio === null || (ours !== null && baseline !== null && ours <= baseline * maxRatio);
  return {
    name,
    ours: ours === null ? null : round(ours),
    baseline: baseline === null ? null : round(baseline),
    unit,
    goal: `<= ${limit} ${unit}${maxRatio === null ? '' : ` and <= ${maxRatio}x`}`.trim(),
    met: ours === null ? null : ours <= limit && ratioOk,
  };
}

/** A goal met when ours / baseline is at most `maxRatio`. */
export function ratioAtMost(
  name: string,
  ours: number,
  baseline: number,
  maxRatio: number,
  unit: string,
): Goal {
  return {
    name,
    ours: round(ours),
    baseline: round(baseline),
    unit,
    goal: `<= ${maxRatio}x baseline`,
    met: ours <= baseline * maxRatio,
  };
}

/** A goal met when `ours` is at least `limit`. */
export function atLeast(
  name: string,
  ours: number | null,
  limit: number,
  unit: string,
  baseline: number | null = null,
): Goal {
  return {
    name,
    ours: ours === null ? null : round(ours),
    baseline: baseline === null ? null : round(baseline),
    unit,
    goal: `>= ${limit} ${unit}`.trim(),
    met: ours === null ? null : ours >= limit,
  };
}

/** Writes build/bench/<bench>.json with the goals, the machine's load and any further figures. */
export function writeBenchResult(bench: string, goals: Goal[], figures: object = {}): void {
  const dir = resolve(ROOT, 'build/bench');
  mkdirSync(dir, { recursive: true });
  const result = { goals, loadAverage: loadavg().map(round), ...figures };
  writeFileSync(resolve(dir, `${bench}.json`), `${JSON.stringify(result, null, 2)}\n`);
}
