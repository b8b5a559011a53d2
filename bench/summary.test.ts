import { mkdtempSync, rmSync, utimesSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { describe, expect, it } from 'vitest';
import { formatSummary, parseBenchJson, readBenchDir } from './summary.mjs';

describe('bench summary', () => {
  it('repairs goal rows and skips JSON without goals', () => {
    const parsed = parseBenchJson(
      'x',
      JSON.stringify({ goals: [{ name: 'a', ours: 3, baseline: 'two', met: 'yes' }, null] }),
    );
    expect(parsed?.goals).toEqual([
      { name: 'a', ours: 3, baseline: null, unit: '', goal: '', met: null },
      { name: '(unnamed)', ours: null, baseline: null, unit: '', goal: '', met: null },
    ]);
    expect(parseBenchJson('y', JSON.stringify({ figures: 1 }))).toBeNull();
    expect(parseBenchJson('z', '{')?.error).toMatch(/unreadable/);
  });

  it('prints ours, baseline, ratio and verdicts, marks old files and unfinished benches', () => {
    const dir = mkdtempSync(join(tmpdir(), 'korvane-summary-'));
    try {
      const goal = (name: string, ours: number, baseline: number | null, met: boolean) => ({
        name,
        ours,
        baseline,
        unit: 'ms',
        goal: '<= 1000 ms',
        met,
      });
      writeFileSync(
        join(dir, 'eight.json'),
        JSON.stringify({ goals: [goal('drawn', 900, 600, true)] }),
      );
      writeFileSync(
        join(dir, 'old.json'),
        JSON.stringify({ goals: [goal('idle', 60, null, false)] }),
      );
      writeFileSync(join(dir, 'other.json'), JSON.stringify({ figures: [] }));
      utimesSync(join(dir, 'old.json'), new Date(1000), new Date(1000));
      const text = formatSummary(readBenchDir(dir, Date.now() - 60_000), ['net']);
      const rows = text.split('\n');
      expect(rows.find((r) => r.startsWith('eight'))).toMatch(
        /drawn\s+900 ms\s+600 ms\s+1\.50x\s+<= 1000 ms\s+met$/,
      );
      expect(rows.find((r) => r.startsWith('old (old)'))).toMatch(
        /60\.0 ms\s+<= 1000 ms\s+MISSED$/,
      );
      expect(text).not.toMatch(/^other/m);
      expect(text).toContain('1 met, 1 missed, 0 without a verdict');
      expect(text).toContain('benches that did not finish: net');
    } finally {
      rmSync(dir, { recursive: true, force: true });
    }
  });
});
