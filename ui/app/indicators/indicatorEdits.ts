// Edits of an indicator set as the indicator panel makes them: adding against the limits of
// the two lists, removing, changing one entry, resetting it. Every function returns a new set
// and leaves its input alone.

import {
  defaultIndicatorConfig,
  findIndicator,
  MAX_MAIN,
  MAX_PANES,
  type IndicatorConfig,
  type IndicatorSet,
} from '../../chart/indicators/catalog';

/** One change to an entry; `field` names what a pending edit of it replaces. */
export type EntryChange =
  | { kind: 'param'; index: number; value: number }
  | { kind: 'color'; index: number; value: string }
  | { kind: 'visible'; value: boolean };

export function changeField(change: EntryChange): string {
  return change.kind === 'visible' ? 'visible' : `${change.kind}:${change.index}`;
}

export function copySet(set: IndicatorSet): IndicatorSet {
  const copy = (entry: IndicatorConfig): IndicatorConfig => ({
    ...entry,
    params: [...entry.params],
    colors: [...entry.colors],
  });
  return { main: set.main.map(copy), panes: set.panes.map(copy) };
}

export function findEntry(set: IndicatorSet, key: string): IndicatorConfig | undefined {
  return set.main.find((e) => e.key === key) ?? set.panes.find((e) => e.key === key);
}

export function hasEntry(set: IndicatorSet, key: string | null): key is string {
  return key !== null && findEntry(set, key) !== undefined;
}

/** The entry the panel shows when nothing better is selected: first of `main`, else `panes`. */
export function firstEntryKey(set: IndicatorSet): string | null {
  return set.main[0]?.key ?? set.panes[0]?.key ?? null;
}

export type AddResult =
  | { kind: 'added'; set: IndicatorSet }
  | { kind: 'present' }
  | { kind: 'full'; note: string }
  | { kind: 'unknown' };

export function addEntry(set: IndicatorSet, key: string): AddResult {
  const config = defaultIndicatorConfig(key);
  const descriptor = findIndicator(key);
  if (!config || !descriptor) return { kind: 'unknown' };
  if (findEntry(set, key)) return { kind: 'present' };
  if (descriptor.group === 'main' && set.main.length >= MAX_MAIN)
    return { kind: 'full', note: `主图最多叠加 ${MAX_MAIN} 个指标` };
  if (descriptor.group === 'pane' && set.panes.length >= MAX_PANES)
    return { kind: 'full', note: `副图最多 ${MAX_PANES} 个指标` };
  const next = copySet(set);
  (descriptor.group === 'main' ? next.main : next.panes).push(config);
  return { kind: 'added', set: next };
}

export function removeEntry(set: IndicatorSet, key: string): IndicatorSet {
  const next = copySet(set);
  return {
    main: next.main.filter((e) => e.key !== key),
    panes: next.panes.filter((e) => e.key !== key),
  };
}

function changed(entry: IndicatorConfig, change: EntryChange): IndicatorConfig {
  if (change.kind === 'visible') return { ...entry, visible: change.value };
  const list = change.kind === 'param' ? [...entry.params] : [...entry.colors];
  if (change.index < 0 || change.index >= list.length) return entry;
  list[change.index] = change.value;
  return change.kind === 'param'
    ? { ...entry, params: list as number[] }
    : { ...entry, colors: list as string[] };
}

/** The set with the entry of `key` replaced by `replace(entry)`; undefined when it has none. */
function replaceEntry(
  set: IndicatorSet,
  key: string,
  replace: (entry: IndicatorConfig) => IndicatorConfig,
): IndicatorSet | undefined {
  if (!findEntry(set, key)) return undefined;
  const next = copySet(set);
  const map = (entry: IndicatorConfig) => (entry.key === key ? replace(entry) : entry);
  return { main: next.main.map(map), panes: next.panes.map(map) };
}

export function editEntry(
  set: IndicatorSet,
  key: string,
  change: EntryChange,
): IndicatorSet | undefined {
  return replaceEntry(set, key, (entry) => changed(entry, change));
}

export function toggleEntryVisible(set: IndicatorSet, key: string): IndicatorSet | undefined {
  return replaceEntry(set, key, (entry) => ({ ...entry, visible: entry.visible === false }));
}

/** Parameters, colours and visibility back to the catalogue's defaults. */
export function resetEntry(set: IndicatorSet, key: string): IndicatorSet | undefined {
  const config = defaultIndicatorConfig(key);
  return config ? replaceEntry(set, key, () => config) : undefined;
}
