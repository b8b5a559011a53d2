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

type ChartKeyAction = { scrollBars: number } | { zoom: number };

// By the physical key (the key's text where no code is given), so any layout works.
const ACTIONS: Record<string, ChartKeyAction> = {
  ArrowLeft: { scrollBars: SCROLL_BARS },
  ArrowRight: { scrollBars: -SCROLL_BARS },
  Equal: { zoom: ZOOM_IN },
  NumpadAdd: { zoom: ZOOM_IN },
  '+': { zoom: ZOOM_IN },
  Minus: { zoom: ZOOM_OUT },
  NumpadSubtract: { zoom: ZOOM_OUT },
  _: { zoom: ZOOM_OUT },
};

/** What a key press asks of the chart: Shift alone with one of the keys above. */
function chartKeyAction(
  event: Pick<KeyboardEvent, 'code' | 'key' | 'shiftKey' | 'ctrlKey' | 'metaKey' | 'altKey'>,
): ChartKeyAction | null {
  if (!event.shiftKey || event.ctrlKey || event.metaKey || event.altKey) return null;
  return ACTIONS[event.code || event.key] ?? null;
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
