// The shell's page writer and reader: the only place where the shell's state becomes
// classes, attributes and texts of the main window's regions, and where the page's
// viewport, media queries and unload events are read. Missing elements are skipped: the
// feature that needs them is simply absent.

import { mobileShell } from '../../data/androidShell';
import type { MobileSheetState, MobileView } from '../mobileSheet';
import type { ShellControls, ShellPage } from '../shell';
import type { SyncFlags } from '../state/settings';
import type { ToolbarModel } from '../toolbar';
import type { ViewportMetrics } from '../viewport';
import { createContextSidebarView } from './contextSidebarView';

const VIEWPORT_QUERIES = [
  '(max-width: 900px)',
  '(pointer: coarse) and (max-width: 1400px)',
  '(pointer: coarse)',
  '(horizontal-viewport-segments: 2)',
  '(vertical-viewport-segments: 2)',
];

const CONNECTION_CLASSES = ['live', 'offline'];

/** The window colour the system is told for each appearance (title bars, overscroll). */
export const WINDOW_COLOUR_HINT = { dark: '#0a0d13', light: '#eef2f7' } as const;

interface ListenerTarget {
  addEventListener(type: string, listener: () => void): void;
  removeEventListener(type: string, listener: () => void): void;
}

function listen(target: ListenerTarget | null | undefined, type: string, listener: () => void) {
  target?.addEventListener(type, listener);
  return () => target?.removeEventListener(type, listener);
}

function segmentCount(win: Window, axis: 'horizontal' | 'vertical'): number {
  return win.matchMedia(`(${axis}-viewport-segments: 2)`).matches ? 2 : 1;
}

export function readViewportMetrics(win: Window): { metrics: ViewportMetrics; coarse: boolean } {
  const coarse = win.matchMedia('(pointer: coarse)').matches;
  return {
    coarse,
    metrics: {
      touch: coarse,
      width: win.innerWidth,
      height: win.innerHeight,
      screenWidth: win.screen?.width ?? 0,
      screenHeight: win.screen?.height ?? 0,
      devicePixelRatio: win.devicePixelRatio,
      horizontalSegments: segmentCount(win, 'horizontal'),
      verticalSegments: segmentCount(win, 'vertical'),
      ...(win.screen?.orientation?.type ? { orientationType: win.screen.orientation.type } : {}),
    },
  };
}

function el<T extends HTMLElement = HTMLElement>(doc: Document, id: string): T | null {
  return doc.getElementById(id) as T | null;
}

/** Replaces a container's children only when what it shows has changed (no flicker). */
function renderOnce(container: HTMLElement | null, key: string, build: () => HTMLElement[]): void {
  if (!container || container.dataset.rendered === key) return;
  container.dataset.rendered = key;
  container.replaceChildren(...build());
}

function button(doc: Document, text: string, attrs: Record<string, string>): HTMLButtonElement {
  const node = doc.createElement('button');
  node.type = 'button';
  node.textContent = text;
  for (const [name, value] of Object.entries(attrs)) node.setAttribute(name, value);
  return node;
}

function layoutPicture(doc: Document, layout: number): HTMLElement {
  const picture = doc.createElement('span');
  picture.className = 'layout-picture';
  picture.dataset.count = String(layout);
  for (let i = 0; i < layout; i += 1) picture.append(doc.createElement('i'));
  return picture;
}

function renderToolbar(doc: Document, model: ToolbarModel): void {
  const periods = el(doc, 'period-group');
  renderOnce(periods, model.periods.map((p) => p.key).join(), () =>
    model.periods.map((p) => button(doc, p.label, { 'data-period': p.key, class: 'period-btn' })),
  );
  for (const node of periods?.querySelectorAll<HTMLElement>('[data-period]') ?? []) {
    const active = model.periods.some((p) => p.active && p.key === node.dataset.period);
    node.classList.toggle('active', active);
    node.setAttribute('aria-pressed', String(active));
  }
  for (const node of doc.querySelectorAll<HTMLElement>('#grid .range-adjust')) {
    if (node.textContent !== model.adjustLabel) node.textContent = model.adjustLabel;
  }
  const layouts = el(doc, 'layout-options');
  renderOnce(layouts, model.layouts.map((l) => l.layout).join(), () =>
    model.layouts.map(({ layout }) => {
      const node = button(doc, '', { 'data-layout': String(layout), class: 'layout-option' });
      const count = doc.createElement('span');
      count.className = 'layout-count';
      count.textContent = String(layout);
      node.append(layoutPicture(doc, layout), count);
      return node;
    }),
  );
  for (const node of layouts?.querySelectorAll<HTMLElement>('[data-layout]') ?? []) {
    const active = model.layouts.some((l) => l.active && String(l.layout) === node.dataset.layout);
    node.classList.toggle('active', active);
    node.setAttribute('aria-pressed', String(active));
  }
  const sync = el(doc, 'layout-sync');
  renderOnce(sync, model.sync.map((s) => s.key).join(), () =>
    model.sync.map(({ key, label }) => {
      const row = doc.createElement('label');
      row.className = 'sync-toggle';
      const box = doc.createElement('input');
      box.type = 'checkbox';
      box.dataset.layoutSync = key;
      const text = doc.createElement('span');
      text.textContent = label;
      row.append(box, text);
      return row;
    }),
  );
  for (const box of sync?.querySelectorAll<HTMLInputElement>('[data-layout-sync]') ?? []) {
    box.checked = model.sync.some((s) => s.checked && s.key === box.dataset.layoutSync);
  }
}

function renderMobileSheet(doc: Document, state: MobileSheetState): void {
  const sidebar = el(doc, 'watchlist-panel');
  if (sidebar) {
    sidebar.classList.toggle('mobile-open', state.sheetOpen);
    sidebar.inert = !state.sidebarInteractive;
  }
  const mask = el(doc, 'mobile-sheet-mask');
  if (mask) mask.hidden = !state.sheetOpen;
  for (const node of doc.querySelectorAll<HTMLElement>('#mobile-dock [data-mobile-view]')) {
    node.classList.toggle('active', node.dataset.mobileView === state.view);
  }
}

function wireControls(doc: Document, controls: ShellControls): void {
  el(doc, 'period-group')?.addEventListener('click', (event) => {
    const node = (event.target as Element).closest<HTMLElement>('[data-period]');
    if (node?.dataset.period) controls.choosePeriod(node.dataset.period);
  });
  el(doc, 'layout-options')?.addEventListener('click', (event) => {
    const node = (event.target as Element).closest<HTMLElement>('[data-layout]');
    const layout = Number(node?.dataset.layout);
    if (layout === 1 || layout === 2 || layout === 4 || layout === 6 || layout === 8)
      controls.chooseLayout(layout);
  });
  el(doc, 'layout-sync')?.addEventListener('change', (event) => {
    const box = event.target as HTMLInputElement;
    const key = box.dataset.layoutSync as keyof SyncFlags | undefined;
    if (key) controls.setSync(key, box.checked);
  });
  for (const node of doc.querySelectorAll<HTMLElement>('#mobile-dock [data-mobile-view]')) {
    node.addEventListener('click', () => controls.dock(node.dataset.mobileView as MobileView));
  }
  el(doc, 'mobile-sheet-mask')?.addEventListener('click', () => controls.closeMobileSheet());
  el(doc, 'context-close-mobile')?.addEventListener('click', () => controls.closeMobileSheet());
  el(doc, 'watchlist-panel')
    ?.querySelector('.context-rail')
    ?.addEventListener('click', (event) => {
      const node = (event.target as Element).closest<HTMLElement>('[data-context-tab]');
      if (node?.dataset.contextTab) controls.showContextTab(node.dataset.contextTab);
    });
  el(doc, 'layout-toggle')?.addEventListener('click', () => controls.toggleLayoutTab());
  el(doc, 'wl-toggle')?.addEventListener('click', () => controls.toggleSidebar());
  el(doc, 'symbol-form')?.addEventListener('submit', (event) => event.preventDefault());
}

function splashView(doc: Document, win: Window) {
  const splash = el(doc, 'splash-screen');
  if (!splash) return null;
  return {
    startFade(onFaded: () => void) {
      splash.classList.add('splash-dismiss');
      if (win.matchMedia('(prefers-reduced-motion: reduce)').matches) {
        onFaded();
        return;
      }
      splash.addEventListener('animationend', (event) => {
        if (event.animationName === 'splash-dismiss') onFaded();
      });
    },
    remove: () => {
      splash.hidden = true;
    },
  };
}

function watchAndroidOrientation(win: Window, onChange: () => void): () => void {
  const plugin = mobileShell(win)?.Plugins?.ScreenOrientation as
    | {
        addListener?: (
          event: string,
          cb: () => void,
        ) => Promise<{ remove(): void }> | { remove(): void };
      }
    | undefined;
  if (typeof plugin?.addListener !== 'function') return () => undefined;
  const handle = Promise.resolve(plugin.addListener('screenOrientationChange', onChange));
  return () => void handle.then((h) => h.remove()).catch(() => undefined);
}

export function createShellPage(doc: Document, win: Window, root: HTMLElement): ShellPage {
  return {
    readViewport: () => readViewportMetrics(win),
    watchViewport(onChange) {
      const stops = [
        ...VIEWPORT_QUERIES.map((query) => listen(win.matchMedia(query), 'change', onChange)),
        listen(win, 'resize', onChange),
        listen(win.screen?.orientation, 'change', onChange),
        listen(win.visualViewport, 'resize', onChange),
      ];
      return () => stops.forEach((stop) => stop());
    },
    watchAndroidOrientation: (onChange) => watchAndroidOrientation(win, onChange),
    onUnload: (handler) => win.addEventListener('pagehide', handler),
    reducedMotion: () => win.matchMedia('(prefers-reduced-motion: reduce)').matches,
    splashView: () => splashView(doc, win),
    toastView() {
      const toast = doc.createElement('div');
      toast.id = 'toast';
      toast.setAttribute('role', 'status');
      doc.body.append(toast);
      return {
        show(text) {
          toast.textContent = text;
          toast.classList.add('show');
        },
        hide: () => toast.classList.remove('show'),
      };
    },
    mobileSheetView: { render: (state) => renderMobileSheet(doc, state) },
    contextSidebarView: createContextSidebarView(doc),
    applyAppearance(settings) {
      const appearance = settings.appearance === 'light' ? 'light' : 'dark';
      doc.documentElement.dataset.appearance = appearance;
      doc.documentElement.dataset.scheme = settings.scheme;
      doc
        .querySelector('meta[name="theme-color"]')
        ?.setAttribute('content', WINDOW_COLOUR_HINT[appearance]);
    },
    setMacOverlay: () => root.classList.add('mac-overlay'),
    setTouchLayout: (mobile) => root.classList.toggle('touch-layout', mobile),
    renderClock(time, date) {
      const clock = el(doc, 'clock');
      if (!clock) return;
      // Only what changed: an unchanged write still costs a style and layout pass.
      if (clock.textContent !== time) clock.textContent = time;
      if (clock.title !== date) clock.title = date;
    },
    setConnection(state) {
      const dot = el(doc, 'top-status');
      // Toggled one by one: a remove of classes the dot has not got still rewrites its
      // class attribute, and so restyles it, on every poll that finds nothing changed.
      for (const name of CONNECTION_CLASSES) dot?.classList.toggle(name, name === state);
    },
    renderToolbar: (model) => renderToolbar(doc, model),
    wireControls: (controls) => wireControls(doc, controls),
  };
}
