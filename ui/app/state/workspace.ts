// The per-cell state of the grid, kept under five keys indexed by cell slot: each slot's
// security, period, chart type, own indicator set and comparison list. Read once at start-up
// (with the migration away from the old default ETFs) and written all five together.

import { normalizeIndicatorSet, type IndicatorSet } from '../../chart/indicators/catalog';
import { normalizeComparisons, type Comparison } from '../../chart/comparison';
import { DEFAULT_PERIOD_KEY } from '../../chart/periods';
import { DEFAULT_CHART_TYPE, isChartType } from '../../chart/styles';
import { readRecord, writeRecord, type KeyValueStore } from './keyValueStore';
import { STORE_KEYS } from './keys';
import { asObject, tickerOf, trimmedText, validSecid } from './fields';
import { defaultWatchlist, OLD_DEFAULT_TICKERS } from './watchlist';

/** Cell slots 0 … 7. */
export const SLOT_COUNT = 8;

export interface CellSymbol {
  ticker: string;
  /** Only a valid id. */
  secid?: string;
  /** Written only by the migration; ignored when read. */
  name?: string;
}

/** Per-slot values keyed by slot number; a slot without a value has no key. */
export type SlotMap<T> = Record<number, T>;

export interface WorkspaceRecord {
  /** One security per slot, at least one. */
  cells: CellSymbol[];
  /** Period keys by slot, possibly shorter than `cells`; the cell repairs unknown keys. */
  periods: string[];
  /** Chart type keys by slot, possibly shorter than `cells`; the cell repairs unknown keys. */
  chartTypes: string[];
  cellIndicators: SlotMap<IndicatorSet>;
  comparisons: SlotMap<Comparison[]>;
}

/** A cell's security from a stored element (an object or a bare six-digit text). */
export function normalizeCellSymbol(value: unknown): CellSymbol | undefined {
  const input = asObject(value);
  const ticker = tickerOf(input ? input.ticker : value);
  if (!ticker) return undefined;
  const secid = validSecid(input?.secid);
  return secid ? { ticker, secid } : { ticker };
}

function storedTicker(value: unknown): string {
  return trimmedText(asObject(value)?.ticker ?? value);
}

function firstDefaultCell(): CellSymbol[] {
  return defaultWatchlist()
    .slice(0, 1)
    .map(({ ticker, secid }) => ({ ticker, secid }));
}

/**
 * The cells list as stored, repaired, migrated from the old default ETFs, never empty. The
 * list is indexed by slot, so entries keep their positions: the same security may stand in
 * several slots (symbol sync puts it in all of them), and an unreadable entry takes the
 * default watchlist's entry for that position instead of pulling the later slots forward.
 */
export function normalizeCells(value: unknown): CellSymbol[] {
  const stored = Array.isArray(value) ? value : [];
  const read = stored.map(normalizeCellSymbol);
  if (!read.some((cell) => cell !== undefined)) return firstDefaultCell();
  const onlyOldDefaults = stored.every((item) => OLD_DEFAULT_TICKERS.includes(storedTicker(item)));
  if (onlyOldDefaults) return defaultWatchlist();
  const defaults = defaultWatchlist();
  return read.map((cell, slot) => {
    if (cell) return cell;
    const { ticker, secid } = defaults[Math.min(slot, defaults.length - 1)]!;
    return { ticker, secid };
  });
}

/** The slot of a property name: its value as a number when that is a whole number 0 … 7. */
function slotOf(name: string): number | undefined {
  if (name.trim() === '') return undefined;
  const slot = Number(name);
  return Number.isInteger(slot) && slot >= 0 && slot < SLOT_COUNT ? slot : undefined;
}

/** The per-slot values of a stored object, each repaired by `normalize`; other names dropped. */
export function slotMap<T>(
  value: unknown,
  normalize: (entry: unknown, slot: number) => T,
): SlotMap<T> {
  const map: SlotMap<T> = {};
  for (const [name, entry] of Object.entries(asObject(value) ?? {})) {
    const slot = slotOf(name);
    if (slot !== undefined && !(slot in map)) map[slot] = normalize(entry, slot);
  }
  return map;
}

function keyList(value: unknown, fallback: string): string[] {
  if (!Array.isArray(value)) return [];
  return value.map((entry) => (typeof entry === 'string' && entry !== '' ? entry : fallback));
}

export function readWorkspaceState(kv: KeyValueStore): WorkspaceRecord {
  const cells = normalizeCells(readRecord(kv, STORE_KEYS.cells, firstDefaultCell()));
  return {
    cells,
    periods: keyList(readRecord(kv, STORE_KEYS.periods, []), DEFAULT_PERIOD_KEY),
    chartTypes: keyList(readRecord(kv, STORE_KEYS.chartTypes, []), DEFAULT_CHART_TYPE),
    cellIndicators: slotMap(readRecord(kv, STORE_KEYS.cellIndicators, {}), normalizeIndicatorSet),
    comparisons: slotMap(readRecord(kv, STORE_KEYS.comparisons, {}), (list, slot) =>
      normalizeComparisons(list, cells[slot]?.ticker ?? ''),
    ),
  };
}

/** Writes all five per-cell keys together. */
export function writeWorkspaceState(kv: KeyValueStore, state: WorkspaceRecord): void {
  const chartTypes = Array.from({ length: SLOT_COUNT }, (_, slot) => {
    const stored = state.chartTypes[slot];
    return stored !== undefined && isChartType(stored) ? stored : DEFAULT_CHART_TYPE;
  });
  writeRecord(kv, STORE_KEYS.cells, state.cells.slice(0, SLOT_COUNT));
  writeRecord(kv, STORE_KEYS.periods, state.periods.slice(0, SLOT_COUNT));
  writeRecord(kv, STORE_KEYS.chartTypes, chartTypes);
  writeRecord(
    kv,
    STORE_KEYS.cellIndicators,
    slotMap(state.cellIndicators, (set) => set),
  );
  writeRecord(
    kv,
    STORE_KEYS.comparisons,
    slotMap(state.comparisons, (list) => list),
  );
}
