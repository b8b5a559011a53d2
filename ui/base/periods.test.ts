import { describe, expect, it } from 'vitest';
import { CHART_PERIODS, isPeriodKey, VIEW_PERIODS, viewPeriodOf } from './periods';

describe('view periods', () => {
  it.each([
    ['intraday', 'intraday', '分时'],
    ['fiveday', 'fiveday', '五日'],
    ['day', 'day', '日线'],
    ['2h', '5m', '5分'],
    [undefined, '5m', '5分'],
    [101, '5m', '5分'],
  ])('reads %j as %s', (stored, key, label) => {
    expect(viewPeriodOf(stored)).toMatchObject({ key, label });
  });

  it('puts the session views before 5分 and keeps them out of the K-line table', () => {
    expect(VIEW_PERIODS.map((entry) => entry.label).slice(0, 3)).toEqual(['分时', '五日', '5分']);
    expect(CHART_PERIODS.some((entry) => !('klt' in entry))).toBe(false);
    expect(isPeriodKey('intraday')).toBe(false);
  });
});
