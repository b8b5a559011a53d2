// The mobile presentation: which view the bottom dock marks and whether the context
// sidebar is open as a side sheet. The state lives here; the page applies it.

export type MobileView = 'chart' | 'watchlist' | 'settings';

export interface MobileSheetState {
  mobile: boolean;
  view: MobileView;
  sheetOpen: boolean;
  /** Whether the context sidebar takes pointer input. */
  sidebarInteractive: boolean;
}

export interface MobileSheetView {
  render(state: MobileSheetState): void;
}

export interface MobileSheetDeps {
  view: MobileSheetView;
  closeSettingsPanel(): void;
  openSettingsPanel(): void;
  isSettingsPanelOpen(): boolean;
}

export function createMobileSheet(deps: MobileSheetDeps) {
  const state: MobileSheetState = {
    mobile: false,
    view: 'chart',
    sheetOpen: false,
    sidebarInteractive: true,
  };
  const render = (): void => deps.view.render({ ...state });

  function setMobileView(view: MobileView): void {
    state.view = view;
    render();
  }

  function openMobileSheet(): void {
    deps.closeSettingsPanel();
    state.sheetOpen = true;
    state.sidebarInteractive = true;
    setMobileView('watchlist');
  }

  function closeMobileSheet(): void {
    state.sheetOpen = false;
    state.sidebarInteractive = !state.mobile;
    if (state.view === 'watchlist') state.view = 'chart';
    render();
  }

  /** The mobile part of the viewport update. */
  function viewportChanged(mobile: boolean): void {
    state.mobile = mobile;
    if (!mobile) {
      state.sheetOpen = false;
      state.sidebarInteractive = true;
      state.view = 'chart';
    } else {
      if (!state.sheetOpen) state.sidebarInteractive = false;
      if (!deps.isSettingsPanelOpen() && state.view !== 'watchlist') state.view = 'chart';
    }
    render();
  }

  /** The dock's three buttons. */
  function dock(view: MobileView): void {
    if (view === 'watchlist') {
      openMobileSheet();
      return;
    }
    if (view === 'settings') {
      closeMobileSheet();
      deps.openSettingsPanel();
      setMobileView('settings');
      return;
    }
    deps.closeSettingsPanel();
    closeMobileSheet();
    setMobileView('chart');
  }

  return {
    state: (): MobileSheetState => ({ ...state }),
    setMobileView,
    openMobileSheet,
    closeMobileSheet,
    viewportChanged,
    dock,
  };
}

export type MobileSheet = ReturnType<typeof createMobileSheet>;
