// How a found security is shown in search lists.
import type { Security } from '../../data/types';

/** Kind, exchange and pinyin joined by " · ", empty parts left out. */
export const securityDetailLine = (security: Security): string =>
  [security.kind, security.exchange, security.pinyin].filter((part) => part).join(' · ');

/** The elements a list gives its rows, so each list keeps its own markup and classes. */
export interface SecurityOptionParts {
  row: HTMLElement;
  rowClass: string;
  code: HTMLElement;
  name: HTMLElement;
  /** What the active row shows at its end: how choosing it acts. */
  marker: string;
}

/** A found security as an option of a result list: code, name, detail line and marker. */
export function securityOptionRow(
  doc: Document,
  security: Security,
  parts: SecurityOptionParts,
  active: boolean,
  on: { hover(): void; choose(): void },
): HTMLElement {
  const { row, code, name } = parts;
  row.className = active ? `${parts.rowClass} active` : parts.rowClass;
  row.setAttribute('role', 'option');
  row.setAttribute('aria-selected', String(active));
  code.textContent = security.ticker;
  name.textContent = security.name || security.ticker;
  const meta = doc.createElement('small');
  meta.textContent = securityDetailLine(security);
  const marker = doc.createElement('i');
  marker.textContent = parts.marker;
  row.append(code, name, meta, marker);
  row.addEventListener('mouseenter', on.hover);
  row.addEventListener('click', on.choose);
  return row;
}
