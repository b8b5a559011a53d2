// The window's keyboard shortcuts as facts → action, without the page, and the order in which
// Escape closes things. One handler on the document asks here for every key press, so a
// page-wide key never depends on which listener happened to run first.

import { opensSymbolSearch } from '../search/symbolSearchModel';

export interface KeyFacts {
  key: string;
  ctrlKey: boolean;
  metaKey: boolean;
  altKey: boolean;
  shiftKey: boolean;
  isComposing?: boolean;
}

export interface KeyPlace {
  /** The focus is in an input field of any kind, a text area, a list box or editable text. */
  typing: boolean;
  /** A dialog or a masked panel is showing. */
  dialogOpen: boolean;
}

export type ShortcutAction =
  | { kind: 'togglePalette' }
  | { kind: 'escape' }
  | { kind: 'deleteDrawing' }
  | { kind: 'undoDrawing' }
  | { kind: 'redoDrawing' }
  | { kind: 'openIndicators' }
  | { kind: 'openSearch'; text: string };

const noModifier = (key: KeyFacts): boolean => !key.ctrlKey && !key.metaKey && !key.altKey;
/** Ctrl (Cmd on macOS) with the letter, without Alt. */
const commandLetter = (key: KeyFacts, letter: string): boolean =>
  (key.ctrlKey || key.metaKey) && !key.altKey && key.key.length === 1
    ? key.key.toLowerCase() === letter
    : false;

/** The keys that act even while typing: the palette and Escape. */
function anywhereShortcut(key: KeyFacts): ShortcutAction | null {
  if (commandLetter(key, 'k')) return { kind: 'togglePalette' };
  if (key.key === 'Escape') return { kind: 'escape' };
  return null;
}

function drawingShortcut(key: KeyFacts): ShortcutAction | null {
  if ((key.key === 'Delete' || key.key === 'Backspace') && noModifier(key))
    return { kind: 'deleteDrawing' };
  if (commandLetter(key, 'z')) return { kind: key.shiftKey ? 'redoDrawing' : 'undoDrawing' };
  return null;
}

/** The action of a key press, or null when the page leaves it alone. */
export function shortcutFor(key: KeyFacts, place: KeyPlace): ShortcutAction | null {
  // Keys typed into an input method's composition belong to it, Escape included.
  if (key.isComposing) return null;
  const anywhere = anywhereShortcut(key);
  if (anywhere || place.typing) return anywhere;
  const drawing = drawingShortcut(key);
  if (drawing) return drawing;
  // A lone lower-case f is the indicator key; Shift+F still starts a search with "F".
  if (key.key === 'f' && noModifier(key) && !key.shiftKey && !place.dialogOpen)
    return { kind: 'openIndicators' };
  if (opensSymbolSearch(key, place)) return { kind: 'openSearch', text: key.key };
  return null;
}

/** Something Escape can close. */
export interface Closable {
  isOpen(): boolean;
  close(): void;
}

/** Escape closes the first of these that is open, and nothing further. */
export const ESCAPE_ORDER = [
  'palette',
  'symbolSearch',
  'drawingInspector',
  'indicatorPanel',
  'diagnostics',
  'settings',
  'objects',
  'alerts',
  'maximizedCell',
] as const;

export type EscapeTarget = (typeof ESCAPE_ORDER)[number];

/** Closes the first open target in `ESCAPE_ORDER`; returns it, or null when none was open. */
export function runEscapeChain(targets: Record<EscapeTarget, Closable>): EscapeTarget | null {
  const first = ESCAPE_ORDER.find((name) => targets[name].isOpen()) ?? null;
  if (first) targets[first].close();
  return first;
}
