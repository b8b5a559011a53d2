// Drop-down menus of the shell: a toggle "{name}-toggle" and a menu "{name}-menu". One menu
// is open at a time; a click elsewhere closes them all, and so does Escape through the window's
// key handler (`closeAll`). Rebuilding a menu only replaces its entries.

export const MENU_MARGIN = 8;
export const MENU_GAP = 6;
export const UNMEASURED_MENU_WIDTH = 150;

export type MenuItem = { group: string } | { key: string; label: string; hint?: string };

/** The menu's left edge: under its toggle, kept 8 px inside the viewport. */
export function menuLeft(toggleLeft: number, viewportWidth: number, menuWidth: number): number {
  const width = menuWidth > 0 ? menuWidth : UNMEASURED_MENU_WIDTH;
  return Math.max(MENU_MARGIN, Math.min(toggleLeft, viewportWidth - width - MENU_MARGIN));
}

interface MenuEntry {
  toggle: HTMLElement;
  menu: HTMLElement;
  onChoose: (item: MenuItem & { key: string }) => void;
}

export function createMenus(doc: Document) {
  const menus = new Map<string, MenuEntry>();

  function close(entry: MenuEntry): void {
    entry.menu.hidden = true;
    entry.toggle.setAttribute('aria-expanded', 'false');
  }
  const closeAll = (): void => menus.forEach(close);

  function open(entry: MenuEntry): void {
    closeAll();
    entry.menu.hidden = false;
    const rect = entry.toggle.getBoundingClientRect();
    const left = menuLeft(rect.left, doc.documentElement.clientWidth, entry.menu.offsetWidth);
    entry.menu.style.left = `${left}px`;
    entry.menu.style.top = `${rect.bottom + MENU_GAP}px`;
    entry.toggle.setAttribute('aria-expanded', 'true');
  }

  function render(entry: MenuEntry, items: readonly MenuItem[], activeKey: string | null): void {
    const nodes = items.map((item) => {
      if ('group' in item) {
        const label = doc.createElement('div');
        label.className = 'menu-group';
        label.textContent = item.group;
        return label;
      }
      const button = doc.createElement('button');
      button.type = 'button';
      button.className = item.key === activeKey ? 'menu-item active' : 'menu-item';
      button.setAttribute('role', 'menuitem');
      const label = doc.createElement('span');
      label.textContent = item.label;
      button.append(label);
      if (item.hint) {
        const hint = doc.createElement('small');
        hint.textContent = item.hint;
        button.append(hint);
      }
      button.addEventListener('click', (event) => {
        event.stopPropagation();
        close(entry);
        entry.onChoose(item);
      });
      return button;
    });
    entry.menu.replaceChildren(...nodes);
  }

  doc.addEventListener('click', (event) => {
    const target = event.target as Element | null;
    for (const entry of menus.values()) {
      if (!entry.menu.contains(target) && !entry.toggle.contains(target)) close(entry);
    }
  });

  /** Builds (or rebuilds) the menu `name`; false when its elements are missing. */
  function registerMenu(
    name: string,
    items: readonly MenuItem[],
    activeKey: string | null,
    onChoose: (item: MenuItem & { key: string }) => void,
  ): boolean {
    const existing = menus.get(name);
    if (existing) {
      existing.onChoose = onChoose;
      render(existing, items, activeKey);
      return true;
    }
    const toggle = doc.getElementById(`${name}-toggle`);
    const menu = doc.getElementById(`${name}-menu`);
    if (!toggle || !menu) return false;
    const entry: MenuEntry = { toggle, menu, onChoose };
    menus.set(name, entry);
    toggle.addEventListener('click', (event) => {
      event.stopPropagation();
      if (menu.hidden) open(entry);
      else close(entry);
    });
    render(entry, items, activeKey);
    close(entry);
    return true;
  }

  return { registerMenu, closeAll };
}
