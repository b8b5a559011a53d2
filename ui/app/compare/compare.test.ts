import { describe, expect, it, vi } from 'vitest';
import type { Comparison } from '../../chart/comparison';
import { createCompareActions, type CompareGrid } from './compareActions';

function fakeGrid(ticker: string, start: Comparison[] = []) {
  const lists = new Map<number, Comparison[]>([[2, start]]);
  const grid: CompareGrid = {
    activeSlot: () => 2,
    activeCell: () => ({ state: { ticker, secid: '1.600000', name: '浦发银行' } }),
    comparisonsFor: (slot) => [...(lists.get(slot) ?? [])],
    setComparisonsFor: (slot, list) => void lists.set(slot, list),
  };
  return { grid, lists };
}

const security = (ticker: string, secid = `1.${ticker}`) => ({
  ticker,
  secid,
  name: `名${ticker}`,
});

describe('comparison handlers', () => {
  it.each([
    ['the cell’s own security', '600000', '当前窗口标的已作为主图，不能重复对比'],
    ['one already compared', '600519', '该标的已在对比列表中'],
  ])('refuse %s with its notice and change nothing', async (_name, ticker, notice) => {
    const { grid, lists } = fakeGrid('600000', [
      { ticker: '600519', secid: '1.600519', color: '#e2b653' },
    ]);
    const showToast = vi.fn();
    const remembered = vi.fn();
    await createCompareActions({
      grid: () => grid,
      rememberRecentSymbol: remembered,
      showToast,
      refreshPicker: vi.fn(),
    }).add(security(ticker));
    expect(showToast).toHaveBeenCalledWith(notice);
    expect(lists.get(2)).toHaveLength(1);
    expect(remembered).not.toHaveBeenCalled();
  });

  it('adds in colour order, remembers the security, removes by key and recolours', async () => {
    const { grid, lists } = fakeGrid('600000');
    const remembered = vi.fn();
    const refreshPicker = vi.fn();
    const actions = createCompareActions({
      grid: () => grid,
      rememberRecentSymbol: remembered,
      showToast: vi.fn(),
      refreshPicker,
    });
    await actions.add(security('600519'));
    await actions.add(security('000001', '0.000001'));
    await actions.add({ ticker: 'bad' });
    expect(lists.get(2)?.map((c) => [c.ticker, c.color])).toEqual([
      ['600519', '#e2b653'],
      ['000001', '#66a7ff'],
    ]);
    expect(remembered).toHaveBeenCalledTimes(2);
    actions.remove({ ticker: '600519', secid: '1.600519' });
    expect(lists.get(2)?.map((c) => [c.ticker, c.color])).toEqual([['000001', '#e2b653']]);
    expect(refreshPicker).toHaveBeenCalledTimes(3);
  });
});
