// The diagnostics panel's elements by id, read afresh each time (the panel's markup is
// built on first use), and the message of an error as its sections show it.

export interface PanelNodes {
  el<T extends HTMLElement = HTMLElement>(id: string): T | null;
  setText(id: string, text: string): void;
}

export function panelNodes(doc: Document): PanelNodes {
  const el = <T extends HTMLElement = HTMLElement>(id: string): T | null =>
    doc.getElementById(id) as T | null;
  return {
    el,
    setText(id, text) {
      const node = el(id);
      if (node) node.textContent = text;
    },
  };
}

export function errorMessage(error: unknown, fallback: string): string {
  if (error instanceof Error && error.message) return error.message;
  if (typeof error === 'string' && error) return error;
  return fallback;
}
