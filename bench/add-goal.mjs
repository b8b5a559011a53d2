// For benches written in shell: adds one goal row to build/bench/<bench>.json (shape in
// bench/README.md), creating the file on the first row of a run.
//   node bench/add-goal.mjs [--new] BENCH NAME OURS BASELINE|- UNIT GOAL_TEXT met|missed
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { loadavg } from 'node:os';

const args = process.argv.slice(2);
const fresh = args[0] === '--new';
const [bench, name, ours, baseline, unit, goal, verdict] = fresh ? args.slice(1) : args;
if (!bench || !name || verdict === undefined) {
  console.error('usage: add-goal.mjs [--new] BENCH NAME OURS BASELINE|- UNIT GOAL met|missed');
  process.exit(2);
}
const file = `build/bench/${bench}.json`;
let result = { goals: [] };
if (!fresh) {
  try {
    result = JSON.parse(readFileSync(file, 'utf8'));
  } catch {
    // No file yet: this is the run's first row.
  }
}
const number = (text) => (text === '-' || !Number.isFinite(Number(text)) ? null : Number(text));
result.goals = [
  ...(Array.isArray(result.goals) ? result.goals : []),
  { name, ours: number(ours), baseline: number(baseline), unit, goal, met: verdict === 'met' },
];
result.loadAverage = loadavg();
mkdirSync('build/bench', { recursive: true });
writeFileSync(file, `${JSON.stringify(result, null, 2)}\n`);
