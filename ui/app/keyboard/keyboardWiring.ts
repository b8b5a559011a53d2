// The one key listener of the window: it reads the facts of each key press and does what
// `shortcutFor` says. It never stops a key from travelling on, so each chart's own
// Shift+arrow and Shift+plus/minus bindings (chartKeys.ts), which listen on the document
// too, keep working.

import { isTypingTarget } from '../page/typingTarget';
import { runEscapeChain, shortcutFor, type EscapeTarget, type Closable } from './shortcuts';

export interface KeyboardDeps {
  doc: Document;
  togglePalette(): void;
  closeMenus(): void;
  escapeTargets(): Record<EscapeTarget, Closable>;
  /** True when a drawing was deleted. */
  deleteDrawing(): boolean;
  undoDrawing(): void;
  redoDrawing(): void;
  openIndicators(): void;
  /** Opens the symbol search with the typed character. */
  openSearch(text: string): void;
}

const dialogShowing = (doc: Document): boolean =>
  [...doc.querySelectorAll<HTMLElement>('[role="dialog"], .mask')].some((el) => !el.hidden);

export function wireKeyboard(deps: KeyboardDeps): () => void {
  const { doc } = deps;
  const onKey = (event: KeyboardEvent): void => {
    const action = shortcutFor(event, {
      typing: isTypingTarget(event.target),
      dialogOpen: dialogShowing(doc),
    });
    if (!action) return;
    switch (action.kind) {
      case 'togglePalette':
        event.preventDefault();
        deps.togglePalette();
        return;
      case 'escape':
        deps.closeMenus();
        if (runEscapeChain(deps.escapeTargets())) event.preventDefault();
        return;
      case 'deleteDrawing':
        if (deps.deleteDrawing()) event.preventDefault();
        return;
      case 'undoDrawing':
      case 'redoDrawing':
        event.preventDefault();
        if (action.kind === 'undoDrawing') deps.undoDrawing();
        else deps.redoDrawing();
        return;
      case 'openIndicators':
        event.preventDefault();
        deps.openIndicators();
        return;
      case 'openSearch':
        event.preventDefault();
        deps.openSearch(action.text);
    }
  };
  doc.addEventListener('keydown', onKey);
  return () => doc.removeEventListener('keydown', onKey);
}
