// The global settings record: its defaults and its repair when read from the store. A value
// is taken only when it is exactly one of the allowed ones (type included); anything else
// falls back to the default field by field, and unknown fields are dropped.

import { ADJUSTMENTS } from '../../base/periods';
import {
  defaultIndicatorConfig,
  defaultIndicatorSet,
  findIndicator,
  normalizeIndicatorSet,
  type IndicatorConfig,
  type IndicatorSet,
} from '../../chart/indicators/catalog';
import type { Fqt } from '../../data/types';
import { asObject } from './fields';

export const APPEARANCES = ['dark', 'light'] as const;
export const SCHEMES = ['cn', 'intl'] as const;
export const ADJUSTS: readonly Fqt[] = ADJUSTMENTS.map((entry) => entry.fqt);
export const POLL_INTERVALS = [3000, 5000, 10000] as const;
/** The only cell counts of the grid. */
export const LAYOUTS = [1, 2, 4, 6, 8] as const;

export type Appearance = (typeof APPEARANCES)[number];
export type Scheme = (typeof SCHEMES)[number];
export type PollMs = (typeof POLL_INTERVALS)[number];
export type Layout = (typeof LAYOUTS)[number];

/** What the chart cells share. */
export interface SyncFlags {
  crosshair: boolean;
  time: boolean;
  dateRange: boolean;
  symbol: boolean;
  interval: boolean;
}

export interface Settings {
  appearance: Appearance;
  scheme: Scheme;
  /** Price adjustment of every cell's K-lines: 0 none, 1 forward, 2 backward. */
  adjust: Fqt;
  /** Automatic refresh of quotes and bars. */
  live: boolean;
  pollMs: PollMs;
  /** The number of cells the user asked for; the grid may show fewer. */
  layout: Layout;
  sync: SyncFlags;
  /** The global default indicators; a cell's own set overrides it. */
  indicators: IndicatorSet;
}

export function defaultSettings(): Settings {
  return {
    appearance: 'dark',
    scheme: 'cn',
    adjust: 1,
    live: true,
    pollMs: 3000,
    layout: 1,
    sync: { crosshair: true, time: false, dateRange: false, symbol: false, interval: false },
    indicators: defaultIndicatorSet(),
  };
}

function oneOf<T>(allowed: readonly T[], value: unknown, fallback: T): T {
  return allowed.includes(value as T) ? (value as T) : fallback;
}

export function normalizeSync(value: unknown): SyncFlags {
  const sync = asObject(value) ?? {};
  // Only an exact false turns the crosshair off, only an exact true turns the others on.
  return {
    crosshair: sync.crosshair !== false,
    time: sync.time === true,
    dateRange: sync.dateRange === true,
    symbol: sync.symbol === true,
    interval: sync.interval === true,
  };
}

const LEGACY_LINE_KEYS = new Set(['MA', 'EMA']);

function isLegacyPeriod(value: unknown): value is number {
  return typeof value === 'number' && Number.isFinite(value) && value >= 1 && value <= 1000;
}

/** The main entry of an old record: its `main` key, with MA/EMA lines taken from `ma.lines`. */
function legacyMainEntry(input: Record<string, unknown>): IndicatorConfig | undefined {
  const key = typeof input.main === 'string' ? input.main : 'MA';
  const config = key === 'none' ? undefined : defaultIndicatorConfig(key);
  const lines = asObject(input.ma)?.lines;
  if (!config || !LEGACY_LINE_KEYS.has(key) || !Array.isArray(lines)) return config;
  config.params.forEach((_, i) => {
    const line = asObject(lines[i]);
    if (isLegacyPeriod(line?.period)) config.params[i] = Math.round(line.period);
    // The set's normalisation keeps a colour only in the form #rrggbb and otherwise puts
    // the default colour back, which is the old rule for colours as well.
    if (typeof line?.color === 'string' && i < config.colors.length) config.colors[i] = line.color;
  });
  return config;
}

/**
 * The indicator set described by the fields of an old settings record (`main`, `ma`,
 * `volume`, `osc`), used only when the record has no `indicators`. Not yet normalised.
 */
export function legacyIndicatorSet(input: Record<string, unknown>): IndicatorSet {
  const main = legacyMainEntry(input);
  const panes: IndicatorConfig[] = [];
  if (input.volume !== false) panes.push(defaultIndicatorConfig('VOL') as IndicatorConfig);
  const osc = typeof input.osc === 'string' ? input.osc : 'MACD';
  const oscConfig = findIndicator(osc)?.group === 'pane' ? defaultIndicatorConfig(osc) : undefined;
  if (oscConfig) panes.push(oscConfig);
  return { main: main ? [main] : [], panes };
}

/** A complete, valid `Settings` built from whatever was stored. */
export function normalizeSettings(value: unknown): Settings {
  const settings = defaultSettings();
  const input = asObject(value);
  if (!input) return settings;
  return {
    appearance: oneOf(APPEARANCES, input.appearance, settings.appearance),
    scheme: oneOf(SCHEMES, input.scheme, settings.scheme),
    adjust: oneOf(ADJUSTS, input.adjust, settings.adjust),
    live: typeof input.live === 'boolean' ? input.live : settings.live,
    pollMs: oneOf(POLL_INTERVALS, input.pollMs, settings.pollMs),
    layout: oneOf(LAYOUTS, input.layout, settings.layout),
    sync: normalizeSync(input.sync),
    indicators: normalizeIndicatorSet(
      'indicators' in input ? input.indicators : legacyIndicatorSet(input),
    ),
  };
}
