// One table of every benchmark goal: reads each build/bench/*.json that carries a `goals` list
// (the shape is in bench/README.md) and prints ours / baseline / ratio / goal / met. Plain
// JavaScript so that `make bench` runs it with Node alone. A missed goal is a figure, not a
// failure: the exit status only says whether the summary itself could be made.
import { readdirSync, readFileSync, statSync } from 'node:fs';
import { join } from 'node:path';

/**
 * @typedef {{ name: string, ours: number | null, baseline: number | null, unit: string,
 *   goal: string, met: boolean | null }} Goal
 * @typedef {{ bench: string, stale: boolean, goals: Goal[], error?: string }} BenchGoals
 */

const finiteOrNull = (value) =>
  typeof value === 'number' && Number.isFinite(value) ? value : null;

/** One goal row as written by a bench, repaired field by field. */
export function goalOf(raw) {
  const row = raw && typeof raw === 'object' ? raw : {};
  return {
    name: typeof row.name === 'string' && row.name ? row.name : '(unnamed)',
    ours: finiteOrNull(row.ours),
    baseline: finiteOrNull(row.baseline),
    unit: typeof row.unit === 'string' ? row.unit : '',
    goal: typeof row.goal === 'string' ? row.goal : '',
    met: typeof row.met === 'boolean' ? row.met : null,
  };
}

/** The goals of one bench's JSON text; `error` says why none could be read. */
export function parseBenchJson(bench, text, stale = false) {
  try {
    const data = JSON.parse(text);
    if (!data || !Array.isArray(data.goals)) return null;
    return { bench, stale, goals: data.goals.map(goalOf) };
  } catch (error) {
    return { bench, stale, goals: [], error: `unreadable JSON (${error.message})` };
  }
}

/** Every bench JSON in `dir`; files older than `sinceMs` are marked stale. */
export function readBenchDir(dir, sinceMs = 0) {
  let names = [];
  try {
    names = readdirSync(dir)
      .filter((name) => name.endsWith('.json'))
      .sort();
  } catch {
    return [];
  }
  const benches = [];
  for (const name of names) {
    const path = join(dir, name);
    const stale = statSync(path).mtimeMs < sinceMs;
    const parsed = parseBenchJson(name.replace(/\.json$/, ''), readFileSync(path, 'utf8'), stale);
    if (parsed) benches.push(parsed);
  }
  return benches;
}

export function formatNumber(value) {
  if (value === null) return '--';
  const abs = Math.abs(value);
  const digits = abs >= 100 ? 0 : abs >= 10 ? 1 : abs >= 1 ? 2 : 3;
  return value.toFixed(digits);
}

const ratioText = (goal) =>
  goal.ours !== null && goal.baseline !== null && goal.baseline !== 0
    ? `${(goal.ours / goal.baseline).toFixed(2)}x`
    : '';

const verdict = (goal) => (goal.met === null ? 'n/a' : goal.met ? 'met' : 'MISSED');

/** The table as text, with a count of met and missed goals at the end. */
export function formatSummary(benches, failedBenches = []) {
  const header = ['bench', 'goal', 'ours', 'baseline', 'ratio', 'target', 'result'];
  const rows = [];
  for (const bench of benches) {
    const label = bench.stale ? `${bench.bench} (old)` : bench.bench;
    if (bench.error) rows.push([label, bench.error, '', '', '', '', 'n/a']);
    for (const goal of bench.goals) {
      const unit = goal.unit ? ` ${goal.unit}` : '';
      rows.push([
        label,
        goal.name,
        `${formatNumber(goal.ours)}${unit}`,
        goal.baseline === null ? '' : `${formatNumber(goal.baseline)}${unit}`,
        ratioText(goal),
        goal.goal,
        verdict(goal),
      ]);
    }
  }
  const widths = header.map((title, i) =>
    Math.max(title.length, ...rows.map((row) => row[i].length)),
  );
  const line = (cells) =>
    cells
      .map((cell, i) => (i >= 2 && i <= 4 ? cell.padStart(widths[i]) : cell.padEnd(widths[i])))
      .join('  ')
      .trimEnd();
  const all = benches.flatMap((bench) => bench.goals);
  const met = all.filter((goal) => goal.met === true).length;
  const missed = all.filter((goal) => goal.met === false).length;
  const out = [line(header), line(widths.map((w) => '-'.repeat(w))), ...rows.map(line)];
  out.push('', `${met} met, ${missed} missed, ${all.length - met - missed} without a verdict`);
  if (failedBenches.length > 0)
    out.push(`benches that did not finish: ${failedBenches.join(', ')}`);
  return out.join('\n');
}

// node bench/summary.mjs DIR [SINCE_MS] [FAILED_BENCH ...]
if (import.meta.url === `file://${process.argv[1]}`) {
  const [dir = 'build/bench', since = '0', ...failed] = process.argv.slice(2);
  console.log(formatSummary(readBenchDir(dir, Number(since) || 0), failed));
}
