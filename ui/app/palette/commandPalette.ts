// The command palette: a filtered list of actions under one input. Opening remembers where the
// keyboard focus was and closing gives it back, so Ctrl+K from a field returns to that field.

import { overlayKeyHints, overlaySearchHead } from '../page/overlayParts';
import type { Timers } from '../../base/timers';
import { rankCommands, type Command } from './commands';

export interface CommandPaletteDeps {
  doc: Document;
  timers: Pick<Timers, 'setTimeout'>;
  /** The full list, built from the current state. */
  commands(): Command[];
  /** Closes the panels the palette would cover. */
  closeOthers(): void;
}

export interface CommandPalette {
  open(): void;
  close(): void;
  toggle(): void;
  isOpen(): boolean;
}

interface PaletteElements {
  palette: HTMLElement;
  mask: HTMLElement;
  input: HTMLInputElement;
  list: HTMLElement;
  empty: HTMLElement;
  closeButton: HTMLButtonElement;
}

function buildElements(doc: Document, palette: HTMLElement, mask: HTMLElement): PaletteElements {
  palette.setAttribute('aria-label', '快速搜索');
  const { head, input, closeButton } = overlaySearchHead(
    doc,
    { input: 'command-input', close: 'command-close', controls: 'command-list' },
    '搜索周期、指标、布局和功能',
  );
  const list = doc.createElement('div');
  list.id = 'command-list';
  list.setAttribute('role', 'listbox');
  const empty = doc.createElement('p');
  empty.id = 'command-empty';
  empty.className = 'overlay-empty';
  empty.textContent = '没有匹配的动作';
  const footer = overlayKeyHints(doc, ['↑ ↓ 选择', 'Enter 执行', 'Esc 关闭']);
  palette.replaceChildren(head, list, empty, footer);
  return { palette, mask, input, list, empty, closeButton };
}

function commandItem(doc: Document, command: Command, index: number, selected: boolean) {
  const button = doc.createElement('button');
  button.type = 'button';
  button.className = selected ? 'command-item active' : 'command-item';
  button.setAttribute('role', 'option');
  button.setAttribute('aria-selected', String(selected));
  button.dataset.commandId = command.id;
  button.dataset.index = String(index);
  const text = doc.createElement('span');
  text.className = 'command-text';
  const label = doc.createElement('b');
  label.textContent = command.label;
  const group = doc.createElement('small');
  group.textContent = command.group;
  text.append(label, group);
  button.append(text);
  if (command.shortcut) {
    const cap = doc.createElement('kbd');
    cap.textContent = command.shortcut;
    button.append(cap);
  }
  return button;
}

export function createCommandPalette(deps: CommandPaletteDeps): CommandPalette | null {
  const { doc } = deps;
  const paletteEl = doc.getElementById('command-palette');
  const maskEl = doc.getElementById('command-mask');
  if (!paletteEl || !maskEl) return null;
  const ui = buildElements(doc, paletteEl, maskEl);
  let shown: Command[] = [];
  let selected = 0;
  let returnFocus: HTMLElement | null = null;

  const isOpen = (): boolean => !ui.palette.hidden;

  function markSelection(): void {
    selected = Math.max(0, Math.min(selected, shown.length - 1));
    ui.list.querySelectorAll<HTMLElement>('.command-item').forEach((node, index) => {
      node.classList.toggle('active', index === selected);
      node.setAttribute('aria-selected', String(index === selected));
    });
  }

  function render(): void {
    shown = rankCommands(deps.commands(), ui.input.value);
    selected = Math.max(0, Math.min(selected, shown.length - 1));
    ui.list.replaceChildren(
      ...shown.map((command, index) => commandItem(doc, command, index, index === selected)),
    );
    ui.empty.hidden = shown.length > 0;
  }

  function open(): void {
    if (isOpen()) return;
    const focused = doc.activeElement;
    returnFocus = focused instanceof HTMLElement && focused !== doc.body ? focused : null;
    ui.mask.hidden = false;
    ui.palette.hidden = false;
    ui.input.value = '';
    selected = 0;
    render();
    deps.closeOthers();
    // Focus moves once the click or key that opened the palette has been handled.
    deps.timers.setTimeout(() => {
      if (isOpen()) ui.input.focus();
    }, 0);
  }

  function close(): void {
    if (!isOpen()) return;
    ui.palette.hidden = true;
    ui.mask.hidden = true;
    const back = returnFocus;
    returnFocus = null;
    if (back?.isConnected) back.focus({ preventScroll: true });
    else if (doc.activeElement === ui.input) ui.input.blur();
  }

  function run(command: Command): void {
    close();
    command.run();
  }

  ui.input.addEventListener('input', () => {
    selected = 0;
    render();
  });
  // Escape reaches the page's key handler, which closes the palette before anything else.
  ui.input.addEventListener('keydown', (event) => {
    if (event.isComposing) return;
    if (event.key === 'ArrowDown' || event.key === 'ArrowUp') {
      event.preventDefault();
      selected += event.key === 'ArrowDown' ? 1 : -1;
      markSelection();
      ui.list.querySelector('.command-item.active')?.scrollIntoView({ block: 'nearest' });
    } else if (event.key === 'Enter') {
      event.preventDefault();
      const command = shown[selected];
      if (command) run(command);
    }
  });
  const itemIndex = (event: Event): number => {
    const node = (event.target as Element | null)?.closest<HTMLElement>('.command-item');
    return node ? Number(node.dataset.index) : -1;
  };
  ui.list.addEventListener('mouseover', (event) => {
    const index = itemIndex(event);
    if (index < 0 || index === selected) return;
    selected = index;
    markSelection();
  });
  ui.list.addEventListener('click', (event) => {
    const command = shown[itemIndex(event)];
    if (command) run(command);
  });
  ui.closeButton.addEventListener('click', close);
  ui.mask.addEventListener('click', close);

  const button = doc.getElementById('command-btn') as HTMLButtonElement | null;
  if (button) {
    button.disabled = false;
    button.addEventListener('click', () => (isOpen() ? close() : open()));
  }

  return { open, close, toggle: () => (isOpen() ? close() : open()), isOpen };
}
