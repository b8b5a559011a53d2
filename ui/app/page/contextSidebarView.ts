// The context sidebar on the page: the rail's active button, the visible view, the title
// and subtitle, and the collapsed state. The tab table of `contextTabs` is the one source
// of the texts; the rail's tooltips are written from it too.

import { CONTEXT_TABS, type ContextSidebarView, type ContextTab } from '../contextTabs';
import { wireRailTooltips } from './railTooltips';

export function createContextSidebarView(doc: Document): ContextSidebarView {
  const sidebar = (): HTMLElement | null => doc.getElementById('watchlist-panel');
  let tooltipsWritten = false;

  function writeTooltips(root: HTMLElement): void {
    if (tooltipsWritten) return;
    tooltipsWritten = true;
    wireRailTooltips(doc, root, CONTEXT_TABS);
  }

  return {
    showTab(tab: ContextTab) {
      const root = sidebar();
      if (!root) return;
      writeTooltips(root);
      root.dataset.contextTab = tab.key;
      for (const node of root.querySelectorAll<HTMLElement>('.context-rail [data-context-tab]')) {
        const current = node.dataset.contextTab === tab.key;
        node.classList.toggle('active', current);
        node.setAttribute('aria-selected', String(current));
        node.tabIndex = current ? 0 : -1;
      }
      for (const view of root.querySelectorAll<HTMLElement>('[data-context-view]')) {
        view.hidden = view.dataset.contextView !== tab.key;
      }
      const title = doc.getElementById('context-title');
      const subtitle = doc.getElementById('context-subtitle');
      if (title) title.textContent = tab.title;
      if (subtitle) subtitle.textContent = tab.subtitle;
      doc
        .getElementById('layout-toggle')
        ?.setAttribute('aria-pressed', String(tab.key === 'layout'));
    },
    setCollapsed(collapsed) {
      const root = sidebar();
      root?.classList.toggle('collapsed', collapsed);
      const toggle = doc.getElementById('wl-toggle');
      if (toggle) {
        toggle.title = collapsed ? '展开侧边栏' : '收起侧边栏';
        toggle.setAttribute('aria-expanded', String(!collapsed));
      }
    },
    isCollapsed: () => sidebar()?.classList.contains('collapsed') ?? false,
  };
}
