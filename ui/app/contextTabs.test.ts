import { describe, expect, it } from 'vitest';
import { CONTEXT_TABS, createContextTabs, type ContextTab } from './contextTabs';
import type { KeyValueStore } from './state/keyValueStore';

function memoryStore(initial: Record<string, string> = {}): KeyValueStore & {
  data: Record<string, string>;
} {
  const data = { ...initial };
  return {
    data,
    getItem: (key) => data[key] ?? null,
    setItem: (key, value) => void (data[key] = value),
    removeItem: (key) => void delete data[key],
  };
}

function setup(options: { mobile?: boolean; stored?: string } = {}) {
  const log: string[] = [];
  const shown: ContextTab[] = [];
  let collapsed = false;
  const kv = memoryStore(
    options.stored ? { 'korvane.watchlist.collapsed.v1': options.stored } : {},
  );
  const tabs = createContextTabs({
    view: {
      showTab: (tab) => void shown.push(tab),
      setCollapsed: (value) => void (collapsed = value),
      isCollapsed: () => collapsed,
    },
    kv,
    isMobile: () => options.mobile ?? false,
    openMobileSheet: () => void log.push('open sheet'),
    closeMobileSheet: () => void log.push('close sheet'),
  });
  return { tabs, log, shown, kv, collapsed: () => collapsed };
}

describe('context tabs', () => {
  it('carries every tab with its title, subtitle and rail tooltip', () => {
    expect(CONTEXT_TABS.map((t) => [t.key, t.title, t.subtitle, t.tooltip])).toEqual([
      ['watchlist', '自选', '观察市场与快速切换标的', '自选'],
      ['details', '详情', '报价与当前标的资讯', '详情与资讯'],
      ['objects', '对象', '管理绘图与指标对象', '对象树'],
      ['alerts', '预警', '本地价格与涨跌幅提醒', '预警'],
      ['compare', '对比', '多标的归一化走势与图例', '对比标的'],
      ['data', '数据窗口', '当前 K 线的时间与数据', '数据窗口'],
      ['layout', '布局', '窗口数量与图表联动', '布局与联动'],
    ]);
  });

  it('turns an unknown key into the watchlist and starts on the watchlist', () => {
    const t = setup();
    expect(t.tabs.current()).toBe('watchlist');
    expect(t.tabs.showContextTab('nonsense')).toBe('watchlist');
    expect(t.shown.at(-1)?.title).toBe('自选');
  });

  it('tells registered views when their tab is shown and left, only when managing', () => {
    const t = setup();
    const dispose = t.tabs.register('alerts', {
      shown: () => t.log.push('alerts open'),
      hidden: () => t.log.push('alerts close'),
    });
    t.tabs.register('objects', {
      shown: () => {
        throw new Error('broken view');
      },
      hidden: () => t.log.push('objects hide'),
    });
    t.tabs.showContextTab('alerts');
    expect(t.log).toEqual(['objects hide', 'alerts open']);
    t.tabs.showContextTab('objects');
    expect(t.log.slice(2)).toEqual(['alerts close']);
    t.tabs.showContextTab('alerts', false);
    expect(t.log).toHaveLength(3);
    expect(t.tabs.current()).toBe('alerts');
    dispose();
    t.tabs.showContextTab('data');
    expect(t.log.slice(3)).toEqual(['objects hide']);
  });

  it('opens the side sheet on a managed switch in mobile mode', () => {
    const t = setup({ mobile: true });
    t.tabs.showContextTab('details');
    expect(t.log).toEqual(['open sheet']);
    t.tabs.toggleCollapsed();
    expect(t.log).toEqual(['open sheet', 'close sheet']);
    expect(t.kv.data['korvane.watchlist.collapsed.v1']).toBeUndefined();
  });

  it('stores the collapse flag; showing a tab expands without changing it; a stored "1" collapses at start', () => {
    const t = setup();
    t.tabs.toggleCollapsed();
    expect([t.collapsed(), t.kv.data['korvane.watchlist.collapsed.v1']]).toEqual([true, '1']);
    t.tabs.showContextTab('data');
    expect([t.collapsed(), t.kv.data['korvane.watchlist.collapsed.v1']]).toEqual([false, '1']);
    const next = setup({ stored: '1' });
    next.tabs.restoreCollapsed();
    expect(next.collapsed()).toBe(true);
    next.tabs.toggleCollapsed();
    expect(next.kv.data['korvane.watchlist.collapsed.v1']).toBe('0');
    const mobile = setup({ mobile: true, stored: '1' });
    mobile.tabs.restoreCollapsed();
    expect([mobile.collapsed(), mobile.log]).toEqual([false, ['close sheet']]);
  });
});
