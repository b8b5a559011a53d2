// The parts the search overlays (symbol search, command palette) share: a head with the search
// input and a close button, and a footer of key hints. Their look lives in shell.css.

export interface OverlaySearchIds {
  input: string;
  close: string;
  /** The list the input drives. */
  controls: string;
}

export function overlaySearchHead(doc: Document, ids: OverlaySearchIds, placeholder: string) {
  const head = doc.createElement('div');
  head.className = 'overlay-head';
  const input = doc.createElement('input');
  input.id = ids.input;
  input.className = 'overlay-input';
  input.type = 'text';
  input.autocomplete = 'off';
  input.placeholder = placeholder;
  input.setAttribute('aria-label', placeholder);
  input.setAttribute('aria-controls', ids.controls);
  const closeButton = doc.createElement('button');
  closeButton.id = ids.close;
  closeButton.className = 'overlay-close';
  closeButton.type = 'button';
  closeButton.textContent = '×';
  closeButton.setAttribute('aria-label', '关闭');
  head.append(input, closeButton);
  return { head, input, closeButton };
}

export function overlayKeyHints(doc: Document, hints: readonly string[]): HTMLElement {
  const footer = doc.createElement('div');
  footer.className = 'overlay-hints';
  for (const hint of hints) {
    const span = doc.createElement('span');
    span.textContent = hint;
    footer.append(span);
  }
  return footer;
}
