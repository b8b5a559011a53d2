// The top bar and layout tab as data: what the period group, the adjustment buttons and
// the layout tab show for the active cell, the layout and the settings. The page renders
// this model and wires the controls back to the actions.

import { ADJUSTMENTS } from '../base/periods';
import { VIEW_PERIODS } from '../chart/periods';
import { formatLocalDate } from '../data/format';
import type { Layout, Settings, SyncFlags } from './state/settings';

export const ADJUST_LABELS: Readonly<Record<number, string>> = Object.fromEntries(
  ADJUSTMENTS.map((entry) => [entry.fqt, entry.label]),
);
export const UNKNOWN_ADJUST_LABEL = '复权';

export const SYNC_TOGGLES: readonly { key: keyof SyncFlags; label: string }[] = [
  { key: 'crosshair', label: '十字光标' },
  { key: 'time', label: '时间' },
  { key: 'dateRange', label: '日期范围' },
  { key: 'symbol', label: '标的' },
  { key: 'interval', label: '周期' },
];

export interface ToolbarModel {
  periods: { key: string; label: string; active: boolean }[];
  adjustLabel: string;
  layouts: { layout: Layout; active: boolean }[];
  sync: { key: keyof SyncFlags; label: string; checked: boolean }[];
}

export function toolbarModel(
  activePeriod: string,
  settings: Pick<Settings, 'adjust' | 'sync'>,
  allowed: readonly Layout[],
  shown: Layout,
): ToolbarModel {
  return {
    periods: VIEW_PERIODS.map(({ key, label }) => ({ key, label, active: key === activePeriod })),
    adjustLabel: ADJUST_LABELS[settings.adjust] ?? UNKNOWN_ADJUST_LABEL,
    layouts: allowed.map((layout) => ({ layout, active: layout === shown })),
    sync: SYNC_TOGGLES.map(({ key, label }) => ({ key, label, checked: settings.sync[key] })),
  };
}

/** The clock's text (HH:MM:SS) and tooltip (the zh-CN date), in local time. */
export function clockTexts(now: number): { time: string; date: string } {
  const at = new Date(now);
  const two = (n: number): string => String(n).padStart(2, '0');
  return {
    time: `${two(at.getHours())}:${two(at.getMinutes())}:${two(at.getSeconds())}`,
    date: formatLocalDate(at),
  };
}
