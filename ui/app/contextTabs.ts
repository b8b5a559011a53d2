// The context sidebar's tabs: which research view is shown, its title and subtitle, the
// collapsed state and its stored flag. The views behind the tabs plug in with `register`:
// a registered view is told when its tab is shown and when another tab replaces it, so a
// panel (objects, alerts, comparisons) opens and closes with its tab without this module
// knowing it. The page applies the state through `ContextSidebarView`.

import type { KeyValueStore } from './state/keyValueStore';
import { STORE_KEYS } from './state/keys';

export interface ContextTab {
  key: ContextTabKey;
  title: string;
  subtitle: string;
  /** The rail button's tooltip. */
  tooltip: string;
}

export const CONTEXT_TABS = [
  { key: 'watchlist', title: '自选', subtitle: '观察市场与快速切换标的', tooltip: '自选' },
  { key: 'details', title: '详情', subtitle: '报价与当前标的资讯', tooltip: '详情与资讯' },
  { key: 'objects', title: '对象', subtitle: '管理绘图与指标对象', tooltip: '对象树' },
  { key: 'alerts', title: '预警', subtitle: '本地价格与涨跌幅提醒', tooltip: '预警' },
  { key: 'compare', title: '对比', subtitle: '多标的归一化走势与图例', tooltip: '对比标的' },
  { key: 'data', title: '数据窗口', subtitle: '当前 K 线的时间与数据', tooltip: '数据窗口' },
  { key: 'layout', title: '布局', subtitle: '窗口数量与图表联动', tooltip: '布局与联动' },
] as const satisfies readonly { key: string; title: string; subtitle: string; tooltip: string }[];

export type ContextTabKey = (typeof CONTEXT_TABS)[number]['key'];

export const DEFAULT_CONTEXT_TAB: ContextTabKey = 'watchlist';

export function contextTab(key: unknown): ContextTab {
  return CONTEXT_TABS.find((tab) => tab.key === key) ?? CONTEXT_TABS[0];
}

/** What a view behind a tab does when the sidebar shows or leaves it (managed switches only). */
export interface ContextViewHooks {
  shown?(): void;
  hidden?(): void;
}

export interface ContextSidebarView {
  showTab(tab: ContextTab): void;
  setCollapsed(collapsed: boolean): void;
  isCollapsed(): boolean;
}

export interface ContextTabsDeps {
  view: ContextSidebarView;
  kv: KeyValueStore;
  isMobile(): boolean;
  openMobileSheet(): void;
  closeMobileSheet(): void;
}

export interface ContextTabs {
  showContextTab(tab: string, manage?: boolean): ContextTabKey;
  current(): ContextTabKey;
  /** Plugs a view's hooks into its tab; returns the operation that unplugs them. */
  register(key: ContextTabKey, hooks: ContextViewHooks): () => void;
  /** The collapse button: closes the side sheet in mobile mode, else toggles and stores. */
  toggleCollapsed(): void;
  /** Start-up: a stored "1" collapses the sidebar (closes the side sheet in mobile mode). */
  restoreCollapsed(): void;
}

export function createContextTabs(deps: ContextTabsDeps): ContextTabs {
  let currentKey: ContextTabKey = DEFAULT_CONTEXT_TAB;
  const hooks: { key: ContextTabKey; hooks: ContextViewHooks }[] = [];

  // One view's failing hook must not keep the others from opening or closing.
  const call = (hook: (() => void) | undefined): void => {
    try {
      hook?.();
    } catch (error) {
      console.error('[korvane] context view hook failed', error);
    }
  };

  function showContextTab(key: string, manage = true): ContextTabKey {
    const tab = contextTab(key);
    deps.view.showTab(tab);
    currentKey = tab.key;
    deps.view.setCollapsed(false);
    if (manage) {
      for (const entry of [...hooks]) if (entry.key !== tab.key) call(entry.hooks.hidden);
      for (const entry of [...hooks]) if (entry.key === tab.key) call(entry.hooks.shown);
      if (deps.isMobile()) deps.openMobileSheet();
    }
    return tab.key;
  }

  function register(key: ContextTabKey, viewHooks: ContextViewHooks): () => void {
    const entry = { key, hooks: viewHooks };
    hooks.push(entry);
    return () => {
      const at = hooks.indexOf(entry);
      if (at >= 0) hooks.splice(at, 1);
    };
  }

  function toggleCollapsed(): void {
    if (deps.isMobile()) {
      deps.closeMobileSheet();
      return;
    }
    const collapsed = !deps.view.isCollapsed();
    deps.view.setCollapsed(collapsed);
    try {
      deps.kv.setItem(STORE_KEYS.watchlistCollapsed, collapsed ? '1' : '0');
    } catch {
      // The flag is a convenience; the sidebar works without it.
    }
  }

  function restoreCollapsed(): void {
    let stored: string | null = null;
    try {
      stored = deps.kv.getItem(STORE_KEYS.watchlistCollapsed);
    } catch {
      stored = null;
    }
    if (stored !== '1') return;
    if (deps.isMobile()) deps.closeMobileSheet();
    else deps.view.setCollapsed(true);
  }

  return {
    showContextTab,
    current: () => currentKey,
    register,
    toggleCollapsed,
    restoreCollapsed,
  };
}
