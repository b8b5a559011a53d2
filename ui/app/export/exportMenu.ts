// The top bar's export menu: two entries, placed at the window's top level under the button
// so that no region clips it.

import type { ExportKind } from './exportChart';

export const EXPORT_MENU_WIDTH = 196;

const ENTRIES: readonly { kind: ExportKind; label: string; mark: string }[] = [
  { kind: 'png', label: '当前图表快照', mark: 'PNG' },
  { kind: 'csv', label: '当前 K 线数据', mark: 'CSV' },
];

/** Left edge: under the button's right edge, kept 8 px inside the viewport. */
export function exportMenuLeft(
  buttonRight: number,
  viewportWidth: number,
  menuWidth: number,
): number {
  const width = menuWidth > 0 ? menuWidth : EXPORT_MENU_WIDTH;
  return Math.max(8, Math.min(buttonRight - width, viewportWidth - width - 8));
}

export interface ExportMenu {
  close(): void;
}

export function wireExportMenu(
  doc: Document,
  closeOtherMenus: () => void,
  exportActiveChart: (kind: ExportKind) => unknown,
): ExportMenu | null {
  const button = doc.getElementById('export-btn') as HTMLButtonElement | null;
  const menu = doc.getElementById('export-menu');
  if (!button || !menu) return null;
  const wrapper = button.closest('.export-wrap') ?? button;
  doc.body.append(menu);
  menu.replaceChildren(
    ...ENTRIES.map((entry) => {
      const item = doc.createElement('button');
      item.type = 'button';
      item.className = 'menu-item';
      item.setAttribute('role', 'menuitem');
      item.dataset.exportAction = entry.kind;
      const label = doc.createElement('span');
      label.textContent = entry.label;
      const mark = doc.createElement('small');
      mark.textContent = entry.mark;
      item.append(label, mark);
      item.addEventListener('click', (event) => {
        event.stopPropagation();
        void exportActiveChart(entry.kind);
      });
      return item;
    }),
  );
  const close = (): void => {
    menu.hidden = true;
    button.setAttribute('aria-expanded', 'false');
  };
  const open = (): void => {
    closeOtherMenus();
    menu.hidden = false;
    const rect = button.getBoundingClientRect();
    menu.style.left = `${exportMenuLeft(rect.right, doc.documentElement.clientWidth, menu.offsetWidth)}px`;
    menu.style.top = `${rect.bottom + 5}px`;
    button.setAttribute('aria-expanded', 'true');
  };
  button.disabled = false;
  button.addEventListener('click', (event) => {
    event.stopPropagation();
    if (menu.hidden) open();
    else close();
  });
  doc.addEventListener('click', (event) => {
    const target = event.target as Node | null;
    if (!menu.contains(target) && !wrapper.contains(target)) close();
  });
  return { close };
}
