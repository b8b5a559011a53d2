import { describe, expect, it } from 'vitest';
import {
  ESCAPE_ORDER,
  runEscapeChain,
  shortcutFor,
  type Closable,
  type EscapeTarget,
  type KeyFacts,
} from './shortcuts';

const plain = { ctrlKey: false, metaKey: false, altKey: false, shiftKey: false };
const key = (name: string, held: Partial<KeyFacts> = {}): KeyFacts => ({
  key: name,
  ...plain,
  ...held,
});
const page = { typing: false, dialogOpen: false };
const field = { typing: true, dialogOpen: false };
const dialog = { typing: false, dialogOpen: true };

describe('shortcutFor', () => {
  it.each([
    ['Ctrl+K on the page', key('k', { ctrlKey: true }), page, 'togglePalette'],
    ['⌘K in a text field', key('k', { metaKey: true }), field, 'togglePalette'],
    ['Ctrl+K with Caps Lock', key('K', { ctrlKey: true }), field, 'togglePalette'],
    ['Ctrl+Alt+K', key('k', { ctrlKey: true, altKey: true }), page, null],
    ['Escape on the page', key('Escape'), page, 'escape'],
    ['Escape in a text field', key('Escape'), field, 'escape'],
    ['Escape inside an input method', key('Escape', { isComposing: true }), field, null],
    ['Delete on the page', key('Delete'), page, 'deleteDrawing'],
    ['Backspace on the page', key('Backspace'), page, 'deleteDrawing'],
    ['Backspace in a text field', key('Backspace'), field, null],
    ['Delete in a text field', key('Delete'), field, null],
    ['Ctrl+Backspace', key('Backspace', { ctrlKey: true }), page, null],
    ['Alt+Delete', key('Delete', { altKey: true }), page, null],
    ['Ctrl+Z', key('z', { ctrlKey: true }), page, 'undoDrawing'],
    ['⌘Z', key('z', { metaKey: true }), page, 'undoDrawing'],
    ['Ctrl+Shift+Z', key('Z', { ctrlKey: true, shiftKey: true }), page, 'redoDrawing'],
    ['⌘⇧Z', key('Z', { metaKey: true, shiftKey: true }), page, 'redoDrawing'],
    ['Ctrl+Z in a text field (the field undoes)', key('z', { ctrlKey: true }), field, null],
    ['F on the page', key('f'), page, 'openIndicators'],
    ['F in a text field', key('f'), field, null],
    ['F with a dialog open', key('f'), dialog, null],
    ['Ctrl+F (the browser finds)', key('f', { ctrlKey: true }), page, null],
    ['Shift+F searches', key('F', { shiftKey: true }), page, 'openSearch'],
    ['a digit on the page', key('6'), page, 'openSearch'],
    ['a letter on the page', key('g'), page, 'openSearch'],
    ['a digit in a text field', key('6'), field, null],
    ['a digit with a dialog open', key('6'), dialog, null],
    ['Alt with a digit', key('6', { altKey: true }), page, null],
    ['a letter inside an input method', key('g', { isComposing: true }), page, null],
    ['Shift+← stays the chart’s', key('ArrowLeft', { shiftKey: true }), page, null],
    ['Shift+= stays the chart’s', key('+', { shiftKey: true }), page, null],
    ['Shift+− stays the chart’s', key('_', { shiftKey: true }), page, null],
  ])('%s → %s', (_name, facts, place, kind) => {
    expect(shortcutFor(facts, place)?.kind ?? null).toBe(kind);
  });

  it('hands the typed character to the search', () => {
    expect(shortcutFor(key('6'), page)).toEqual({ kind: 'openSearch', text: '6' });
  });
});

describe('the Escape chain', () => {
  function targets(open: readonly EscapeTarget[]) {
    const state = new Set(open);
    const closed: EscapeTarget[] = [];
    const all = Object.fromEntries(
      ESCAPE_ORDER.map((name): [EscapeTarget, Closable] => [
        name,
        {
          isOpen: () => state.has(name),
          close: () => {
            state.delete(name);
            closed.push(name);
          },
        },
      ]),
    ) as Record<EscapeTarget, Closable>;
    return { all, closed };
  }

  it('closes one thing per press, in order, then nothing', () => {
    const { all, closed } = targets([...ESCAPE_ORDER].reverse());
    const presses = ESCAPE_ORDER.map(() => runEscapeChain(all));
    expect(presses).toEqual([...ESCAPE_ORDER]);
    expect(closed).toEqual([...ESCAPE_ORDER]);
    expect(runEscapeChain(all)).toBeNull();
    expect(ESCAPE_ORDER).toEqual([
      'palette',
      'symbolSearch',
      'drawingInspector',
      'indicatorPanel',
      'diagnostics',
      'settings',
      'objects',
      'alerts',
      'maximizedCell',
    ]);
  });

  it('with a maximised cell and the settings panel open, closes settings first', () => {
    const { all, closed } = targets(['maximizedCell', 'settings']);
    runEscapeChain(all);
    expect(closed).toEqual(['settings']);
    runEscapeChain(all);
    expect(closed).toEqual(['settings', 'maximizedCell']);
  });
});
