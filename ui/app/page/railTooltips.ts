// The context rail's tooltips. The rail sits at the window's right edge, where the browser's
// own tooltip folds back over the open panel; these are drawn beside the sidebar instead, to
// its left, and only where that side has room, so they never cover the panel's content.

const GAP_PX = 6;
export const RAIL_TIP_ID = 'context-rail-tip';

export function wireRailTooltips(
  doc: Document,
  sidebar: HTMLElement,
  tips: readonly { key: string; tooltip: string }[],
): void {
  const tip = doc.createElement('div');
  tip.id = RAIL_TIP_ID;
  tip.setAttribute('role', 'tooltip');
  tip.hidden = true;
  doc.body.append(tip);

  const hide = (): void => {
    tip.hidden = true;
  };
  const show = (button: HTMLElement, text: string): void => {
    tip.textContent = text;
    tip.hidden = false;
    const side = sidebar.getBoundingClientRect();
    const anchor = button.getBoundingClientRect();
    const { width, height } = tip.getBoundingClientRect();
    if (side.left - GAP_PX < width) return hide();
    tip.style.left = `${side.left - GAP_PX - width}px`;
    tip.style.top = `${Math.max(0, anchor.top + (anchor.height - height) / 2)}px`;
  };

  for (const { key, tooltip } of tips) {
    const button = sidebar.querySelector<HTMLElement>(`.context-rail [data-context-tab="${key}"]`);
    if (!button) continue;
    button.removeAttribute('title');
    button.setAttribute('aria-description', tooltip);
    button.addEventListener('pointerenter', () => show(button, tooltip));
    button.addEventListener('focus', () => show(button, tooltip));
    for (const event of ['pointerleave', 'blur', 'click'] as const)
      button.addEventListener(event, hide);
  }
}
