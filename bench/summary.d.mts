// Types of summary.mjs for the TypeScript benches and tests.
export interface Goal {
  name: string;
  ours: number | null;
  baseline: number | null;
  unit: string;
  goal: string;
  met: boolean | null;
}
export interface BenchGoals {
  bench: string;
  stale: boolean;
  goals: Goal[];
  error?: string;
}
export function goalOf(raw: unknown): Goal;
export function parseBenchJson(bench: string, text: string, stale?: boolean): BenchGoals | null;
export function readBenchDir(dir: string, sinceMs?: number): BenchGoals[];
export function formatNumber(value: number | null): string;
export function formatSummary(benches: BenchGoals[], failedBenches?: string[]): string;
