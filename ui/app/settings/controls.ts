// The segmented controls of the settings: what each offers, which value is current and
// what choosing one writes (a settings field, or the source mode of source selection).
// Built by the settings panel and by the advanced section of the diagnostics panel.

import type { SourceKey, SourceMode } from '../../data/source';
import { h } from '../page/elements';
import type { Settings } from '../state/settings';
import type { SettingsPatch } from '../state/settingsStore';

export type ControlId = 'set-appearance' | 'set-scheme' | 'set-adjust' | 'set-poll' | 'set-source';

export interface SegmentedControl {
  id: ControlId;
  heading: string;
  note: string;
  buttons: readonly { value: string; label: string }[];
}

export const CONTROLS: Readonly<Record<ControlId, SegmentedControl>> = {
  'set-appearance': {
    id: 'set-appearance',
    heading: '界面模式',
    note: '深色盘面或白天模式',
    buttons: [
      { value: 'dark', label: '深色' },
      { value: 'light', label: '白天' },
    ],
  },
  'set-scheme': {
    id: 'set-scheme',
    heading: '涨跌配色',
    note: 'K 线与涨跌幅颜色',
    buttons: [
      { value: 'cn', label: '红涨绿跌' },
      { value: 'intl', label: '绿涨红跌' },
    ],
  },
  'set-adjust': {
    id: 'set-adjust',
    heading: '价格复权',
    note: '所有图表统一应用',
    buttons: [
      { value: '1', label: '前复权' },
      { value: '2', label: '后复权' },
      { value: '0', label: '不复权' },
    ],
  },
  'set-poll': {
    id: 'set-poll',
    heading: '刷新间隔',
    note: '网络越差选越长',
    buttons: [
      { value: '3000', label: '3秒' },
      { value: '5000', label: '5秒' },
      { value: '10000', label: '10秒' },
    ],
  },
  'set-source': {
    id: 'set-source',
    heading: '行情数据源',
    note: '',
    buttons: [
      { value: 'auto', label: '自动' },
      { value: 'eastmoney', label: '东方财富' },
      { value: 'tencent', label: '腾讯' },
    ],
  },
};

/** What the controls read and write. */
export interface ControlDeps {
  getSettings(): Settings;
  updateSettings(patch: SettingsPatch): unknown;
  getSourceMode(): SourceMode;
  setSourceMode(mode: string): void;
  currentSource(): { key: SourceKey; label: string };
}

export function controlValue(id: ControlId, deps: ControlDeps): string {
  const settings = deps.getSettings();
  switch (id) {
    case 'set-appearance':
      return settings.appearance;
    case 'set-scheme':
      return settings.scheme;
    case 'set-adjust':
      return String(settings.adjust);
    case 'set-poll':
      return String(settings.pollMs);
    case 'set-source':
      return deps.getSourceMode();
  }
}

/** Writes a chosen value; the settings store repairs anything it does not allow. */
export function chooseControlValue(id: ControlId, value: string, deps: ControlDeps): void {
  switch (id) {
    case 'set-appearance':
      deps.updateSettings({ appearance: value as Settings['appearance'] });
      return;
    case 'set-scheme':
      deps.updateSettings({ scheme: value as Settings['scheme'] });
      return;
    case 'set-adjust':
      deps.updateSettings({ adjust: Number(value) as Settings['adjust'] });
      return;
    case 'set-poll':
      deps.updateSettings({ pollMs: Number(value) as Settings['pollMs'] });
      return;
    case 'set-source':
      deps.setSourceMode(value);
  }
}

/** "自动：当前在用 …" or "已锁定 …". */
export function sourceHint(deps: ControlDeps): string {
  const { label } = deps.currentSource();
  return deps.getSourceMode() === 'auto' ? `自动：当前在用 ${label}` : `已锁定 ${label}`;
}

/**
 * A segmented control's row: heading, note and buttons, the current value's button marked
 * `active`. Choosing a button writes it and rebuilds the row at once; `afterChoose` lets
 * the owner refresh what depends on it (the source hint).
 */
export function buildSegmented(
  doc: Document,
  id: ControlId,
  deps: ControlDeps,
  afterChoose: () => void = () => undefined,
): { row: HTMLElement; render(): void } {
  const control = CONTROLS[id];
  const group = h(doc, 'div', {
    id,
    className: 'segmented',
    attrs: { role: 'group', 'aria-label': control.heading },
  });
  const row = h(doc, 'div', { className: 'setting-row' }, [
    h(doc, 'div', { className: 'setting-text' }, [
      h(doc, 'span', { className: 'setting-heading', text: control.heading }),
      control.note ? h(doc, 'small', { className: 'setting-note', text: control.note }) : null,
    ]),
    group,
  ]);
  const render = (): void => {
    const current = controlValue(id, deps);
    group.replaceChildren(
      ...control.buttons.map(({ value, label }) =>
        h(doc, 'button', {
          text: label,
          className: value === current ? 'active' : '',
          attrs: { 'data-value': value, 'aria-pressed': String(value === current) },
        }),
      ),
    );
  };
  group.addEventListener('click', (event) => {
    const value = (event.target as Element).closest<HTMLElement>('[data-value]')?.dataset.value;
    if (value === undefined) return;
    chooseControlValue(id, value, deps);
    render();
    afterChoose();
  });
  render();
  return { row, render };
}
