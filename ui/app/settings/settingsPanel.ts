// The settings panel: the global settings of daily use (indicators entry, appearance,
// colour scheme, adjustment, automatic refresh) and the way to the advanced settings.

import { indicatorSummary } from '../../chart/indicators/catalog';
import type { MobileView } from '../mobileSheet';
import { h } from '../page/elements';
import type { MountAdvancedSettings, MountedAdvancedSettings } from './advancedSettings';
import { buildSegmented, type ControlDeps } from './controls';

export interface SettingsPanelDeps extends ControlDeps {
  panel: HTMLElement;
  mask: HTMLElement;
  /** The top bar's toggle, when the page has one. */
  toggle: HTMLElement | null;
  closeDiagnostics(): void;
  /** Closes the objects and alerts panels and leaves the sidebar's alerts tab for the watchlist. */
  closeSidePanels(): void;
  closeMobileSheet(): void;
  isMobile(): boolean;
  mobileView(): MobileView;
  setMobileView(view: MobileView): void;
  /** The indicator panel's opener, once that panel exists. */
  openIndicatorPanel(): (() => void) | null;
  /** The diagnostics panel's opener, once that panel exists. */
  openDiagnostics(): (() => void) | null;
  /** The advanced settings, shown inside this panel while no diagnostics panel takes them. */
  mountAdvanced: MountAdvancedSettings;
}

/** Builds the panel's controls into it; returns those the panel reads and wires. */
function buildPanel(panel: HTMLElement, deps: ControlDeps) {
  const doc = panel.ownerDocument;
  const segments = (['set-appearance', 'set-scheme', 'set-adjust'] as const).map((id) =>
    buildSegmented(doc, id, deps),
  );
  const summary = h(doc, 'span', { id: 'set-indicator-summary', className: 'setting-value' });
  const openIndicators = h(doc, 'button', {
    id: 'open-indicators',
    className: 'panel-btn',
    text: '管理指标',
  });
  const live = h(doc, 'input', {
    id: 'set-live',
    attrs: { type: 'checkbox', role: 'switch', 'aria-label': '实时刷新' },
  });
  const diagnosticsLink = h(doc, 'button', {
    id: 'diagnostics-open',
    className: 'panel-link',
    text: '诊断、更新与高级数据设置',
    attrs: { 'aria-expanded': 'false' },
  });
  const advanced = h(doc, 'div', { id: 'settings-advanced', attrs: { hidden: '' } });

  const close = h(doc, 'button', {
    id: 'settings-close',
    className: 'panel-close',
    text: '×',
    attrs: { title: '关闭', 'aria-label': '关闭' },
  });
  panel.setAttribute('aria-label', '设置');
  panel.tabIndex = -1;
  panel.replaceChildren(
    h(doc, 'header', { className: 'panel-head' }, [h(doc, 'h2', { text: '设置' }), close]),
    h(doc, 'div', { className: 'panel-body' }, [
      h(doc, 'div', { className: 'setting-row' }, [
        h(doc, 'div', { className: 'setting-text' }, [
          h(doc, 'span', { className: 'setting-heading', text: '技术指标' }),
          summary,
        ]),
        openIndicators,
      ]),
      ...segments.map((segment) => segment.row),
      h(doc, 'label', { className: 'setting-row' }, [
        h(doc, 'span', { className: 'setting-text' }, [
          h(doc, 'span', { className: 'setting-heading', text: '实时刷新' }),
          h(doc, 'small', { className: 'setting-note', text: '自动更新最新一根 K 线' }),
        ]),
        live,
      ]),
      advanced,
    ]),
    h(doc, 'footer', { className: 'panel-foot' }, [diagnosticsLink]),
  );

  return { segments, summary, openIndicators, live, diagnosticsLink, advanced, close };
}

export function createSettingsPanel(deps: SettingsPanelDeps) {
  const { panel, mask } = deps;
  const { segments, summary, openIndicators, live, diagnosticsLink, advanced, close } = buildPanel(
    panel,
    deps,
  );
  let unmountAdvanced: MountedAdvancedSettings | null = null;

  const isOpen = (): boolean => !panel.hidden;

  function renderSettings(): void {
    for (const segment of segments) segment.render();
    const settings = deps.getSettings();
    summary.textContent = indicatorSummary(settings.indicators);
    live.checked = settings.live;
    openIndicators.disabled = deps.openIndicatorPanel() === null;
    unmountAdvanced?.render();
  }

  function setAdvancedShown(shown: boolean): void {
    if (shown && !unmountAdvanced) unmountAdvanced = deps.mountAdvanced(advanced);
    if (!shown && unmountAdvanced) {
      unmountAdvanced();
      unmountAdvanced = null;
    }
    advanced.hidden = !shown;
    diagnosticsLink.setAttribute('aria-expanded', String(shown));
  }

  function openSettings(): void {
    deps.closeDiagnostics();
    deps.closeSidePanels();
    deps.closeMobileSheet();
    renderSettings();
    panel.hidden = false;
    mask.hidden = false;
    deps.toggle?.setAttribute('aria-pressed', 'true');
    if (deps.isMobile()) deps.setMobileView('settings');
    panel.focus({ preventScroll: true });
  }

  function closeSettings(): void {
    if (!isOpen()) return;
    panel.hidden = true;
    mask.hidden = true;
    setAdvancedShown(false);
    deps.toggle?.setAttribute('aria-pressed', 'false');
    if (deps.isMobile() && deps.mobileView() === 'settings') deps.setMobileView('chart');
  }

  close.addEventListener('click', closeSettings);
  mask.addEventListener('click', closeSettings);
  deps.toggle?.addEventListener('click', () => (isOpen() ? closeSettings() : openSettings()));
  live.addEventListener('change', () => void deps.updateSettings({ live: live.checked }));
  openIndicators.addEventListener('click', () => {
    const open = deps.openIndicatorPanel();
    if (!open) return;
    closeSettings();
    open();
  });
  diagnosticsLink.addEventListener('click', () => {
    const open = deps.openDiagnostics();
    if (!open) {
      setAdvancedShown(advanced.hidden);
      return;
    }
    closeSettings();
    open();
  });
  deps.toggle?.removeAttribute('disabled');

  return { openSettings, closeSettings, renderSettings, isOpen };
}

export type SettingsPanel = ReturnType<typeof createSettingsPanel>;
