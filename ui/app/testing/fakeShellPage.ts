// A page for the shell's tests: it records what the shell wrote, lets a test change the
// viewport and fire the viewport and unload events.

import type { ShellControls, ShellPage } from '../shell';
import type { MobileSheetState } from '../mobileSheet';
import type { ToolbarModel } from '../toolbar';
import type { ViewportMetrics } from '../viewport';

export function createFakeShellPage(log: string[] = []) {
  const desktop: ViewportMetrics = {
    touch: false,
    width: 1600,
    height: 900,
    screenWidth: 1920,
    screenHeight: 1080,
  };
  const fake = {
    log,
    viewport: { metrics: desktop, coarse: false },
    viewportReads: 0,
    viewportListener: null as (() => void) | null,
    unload: null as (() => void) | null,
    clock: '',
    connection: '',
    toolbar: null as ToolbarModel | null,
    mobileState: null as MobileSheetState | null,
    toasts: [] as string[],
    controls: null as ShellControls | null,
    touchLayout: false,
    splash: false,
    contextTab: 'watchlist',
    sidebarCollapsed: false,
  };
  const page: ShellPage = {
    readViewport: () => {
      fake.viewportReads += 1;
      return fake.viewport;
    },
    watchViewport: (onChange) => {
      log.push('watchViewport');
      fake.viewportListener = onChange;
      return () => (fake.viewportListener = null);
    },
    watchAndroidOrientation: () => () => undefined,
    onUnload: (handler) => void (fake.unload = handler),
    reducedMotion: () => false,
    splashView: () =>
      fake.splash ? { startFade: (done) => done(), remove: () => undefined } : null,
    toastView: () => ({
      show: (text) => fake.toasts.push(`show ${text}`),
      hide: () => fake.toasts.push('hide'),
    }),
    mobileSheetView: { render: (state) => void (fake.mobileState = state) },
    contextSidebarView: {
      showTab: (tab) => void (fake.contextTab = tab.key),
      setCollapsed: (collapsed) => void (fake.sidebarCollapsed = collapsed),
      isCollapsed: () => fake.sidebarCollapsed,
    },
    applyAppearance: (settings) => log.push(`appearance ${settings.appearance}`),
    setMacOverlay: () => log.push('macOverlay'),
    setTouchLayout: (mobile) => void (fake.touchLayout = mobile),
    renderClock: (time) => void (fake.clock = time),
    setConnection: (state) => void (fake.connection = state),
    renderToolbar: (model) => void (fake.toolbar = model),
    wireControls: (controls) => {
      log.push('wireControls');
      fake.controls = controls;
    },
  };
  return { page, fake };
}
