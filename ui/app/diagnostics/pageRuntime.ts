// What the page can measure about itself, read from the window, the document and the
// runtime's performance entries. Figures the runtime does not offer are null.

import type { NavigatorFacts, PageTimings, ViewportFacts } from './report';

const rounded = (value: unknown): number | null =>
  typeof value === 'number' && Number.isFinite(value) ? Math.round(value) : null;
const positiveRounded = (value: unknown): number | null => {
  const v = rounded(value);
  return v !== null && v > 0 ? v : null;
};

export function readNavigator(nav: Navigator): NavigatorFacts {
  const connection = (nav as Navigator & { connection?: NavigatorFacts['connection'] }).connection;
  return {
    userAgent: nav.userAgent ?? '',
    platform: nav.platform ?? '',
    language: nav.language ?? '',
    languages: Array.isArray(nav.languages) ? [...nav.languages] : [],
    onLine: typeof nav.onLine === 'boolean' ? nav.onLine : null,
    connection: connection ?? null,
  };
}

function readVisualViewport(vv: VisualViewport | null): ViewportFacts['visualViewport'] {
  if (!vv) return null;
  return {
    width: Math.round(vv.width),
    height: Math.round(vv.height),
    scale: vv.scale,
    offsetTop: Math.round(vv.offsetTop),
    offsetLeft: Math.round(vv.offsetLeft),
  };
}

/** The screen's figures, zero where the runtime has no screen. */
function readScreen(screen: Screen | undefined) {
  return {
    screenWidth: screen?.width ?? 0,
    screenHeight: screen?.height ?? 0,
    availWidth: screen?.availWidth ?? 0,
    availHeight: screen?.availHeight ?? 0,
  };
}

export function readViewportFacts(win: Window): ViewportFacts {
  return {
    innerWidth: win.innerWidth,
    innerHeight: win.innerHeight,
    outerWidth: win.outerWidth,
    outerHeight: win.outerHeight,
    ...readScreen(win.screen),
    devicePixelRatio: win.devicePixelRatio || 1,
    visualViewport: readVisualViewport(win.visualViewport),
    screenOrientation: win.screen?.orientation?.type ?? null,
  };
}

function mark(scope: object, name: string): number | null {
  return rounded((scope as Record<string, unknown>)[name]);
}

export function readTimings(
  perf: Performance,
  scope: object,
  marks: { ready: string; firstQuote: string; splashDismiss: string; splashHidden: string },
): PageTimings {
  const paint = (name: string): number | null =>
    rounded(perf.getEntriesByType?.('paint').find((entry) => entry.name === name)?.startTime);
  const navigation = perf.getEntriesByType?.('navigation')[0] as
    | PerformanceNavigationTiming
    | undefined;
  return {
    uptimeMs: Math.round(perf.now()),
    firstPaintMs: paint('first-paint'),
    firstContentfulPaintMs: paint('first-contentful-paint'),
    documentReadyMs: positiveRounded(navigation?.domContentLoadedEventEnd),
    loadMs: positiveRounded(navigation?.loadEventEnd),
    appReadyMs: mark(scope, marks.ready),
    firstQuoteMs: mark(scope, marks.firstQuote),
    splashDismissMs: mark(scope, marks.splashDismiss),
    splashHiddenMs: mark(scope, marks.splashHidden),
  };
}

export function readCounts(doc: Document, perf: Performance) {
  return {
    uiNodes: doc.getElementsByTagName('*').length,
    canvases: doc.getElementsByTagName('canvas').length,
    resources: perf.getEntriesByType?.('resource').length ?? 0,
  };
}

export function timezoneName(): string {
  try {
    return Intl.DateTimeFormat().resolvedOptions().timeZone ?? '';
  } catch {
    return '';
  }
}

/** Copies through the desktop host when there is one (the web view's clipboard wants a fresh
 * user gesture), else through the page's clipboard, else through a selected text area. */
export function createCopyText(
  doc: Document,
  invoke: ((command: string, args: Record<string, unknown>) => Promise<unknown>) | null,
  clipboard: Clipboard | undefined,
): (text: string) => Promise<void> {
  return async (text) => {
    if (invoke) {
      await invoke('copy_text', { text });
      return;
    }
    if (clipboard?.writeText) {
      try {
        await clipboard.writeText(text);
        return;
      } catch {
        // Falls through to the selection copy below.
      }
    }
    const area = doc.createElement('textarea');
    area.value = text;
    area.setAttribute('readonly', '');
    area.className = 'diag-copy-buffer';
    doc.body.append(area);
    area.select();
    const copied = doc.execCommand('copy');
    area.remove();
    if (!copied) throw new Error('copy refused');
  };
}
