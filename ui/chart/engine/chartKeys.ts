// The chart's own key bindings. Every chart listens on its document, so the keys move every
// chart on the page at once; presses in places that take text are left alone.

export interface ChartKeyHandlers {
  /** Scrolls by `bars` bar widths; positive shows older bars. */
  scrollBars(bars: number): void;
  /** Multiplies the bar space by `factor` around the middle of the view. */
  zoom(factor: number): void;
}

// Bar widths one Shift+arrow scrolls; the bar-space factors of Shift+plus and Shift+minus.
const SCROLL_BARS = 3;
const ZOOM_IN = 1.05;
const ZOOM_OUT = 0.95;

function takesText(target: EventTarget | null): boolean {
  const el = target as HTMLElement | null;
  if (!el || typeof el.tagName !== 'string') return false;
  return /^(INPUT|TEXTAREA|SELECT)$/.test(el.tagName) || el.isContentEditable;
}

/** What a key press asks of the chart, by the physical key so any layout works. */
export function chartKeyAction(
  event: Pick<KeyboardEvent, 'code' | 'key' | 'shiftKey' | 'ctrlKey' | 'metaKey' | 'altKey'>,
): { scrollBars: number } | { zoom: number } | null {
  if (!event.shiftKey || event.ctrlKey || event.metaKey || event.altKey) return null;
  switch (event.code || event.key) {
    case 'ArrowLeft':
      return { scrollBars: SCROLL_BARS };
    case 'ArrowRight':
      return { scrollBars: -SCROLL_BARS };
    case 'Equal':
    case 'NumpadAdd':
    case '+':
      return { zoom: ZOOM_IN };
    case 'Minus':
    case 'NumpadSubtract':
    case '_':
      return { zoom: ZOOM_OUT };
    default:
      return null;
  }
}

export function listenChartKeys(doc: Document, handlers: ChartKeyHandlers): () => void {
  const onKey = (event: KeyboardEvent) => {
    if (takesText(event.target)) return;
    const action = chartKeyAction(event);
    if (!action) return;
    if ('zoom' in action) handlers.zoom(action.zoom);
    else handlers.scrollBars(action.scrollBars);
  };
  doc.addEventListener('keydown', onKey);
  return () => doc.removeEventListener('keydown', onKey);
}
