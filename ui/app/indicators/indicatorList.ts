// The panel's list under a search: the added entries that match, then per family the
// catalogue entries not yet in the set that match (the addable ones, in list order).

import {
  findIndicator,
  INDICATOR_CATALOG,
  INDICATOR_FAMILIES,
  type IndicatorConfig,
  type IndicatorDescriptor,
  type IndicatorSet,
} from '../../chart/indicators/catalog';
import { findEntry } from './indicatorEdits';

export interface AddedRow {
  config: IndicatorConfig;
  descriptor: IndicatorDescriptor;
}

export interface FamilyGroup {
  family: string;
  descriptors: IndicatorDescriptor[];
}

export interface IndicatorList {
  added: AddedRow[];
  families: FamilyGroup[];
  addableKeys: string[];
}

/** Every word of the search occurs in the key, label, family and description together. */
export function matchesIndicatorSearch(descriptor: IndicatorDescriptor, search: string): boolean {
  const words = search.toLowerCase().split(/\s+/).filter(Boolean);
  if (words.length === 0) return true;
  const haystack = [descriptor.key, descriptor.label, descriptor.family, descriptor.desc]
    .join(' ')
    .toLowerCase();
  return words.every((word) => haystack.includes(word));
}

export function buildIndicatorList(set: IndicatorSet, search: string): IndicatorList {
  const added: AddedRow[] = [];
  for (const config of [...set.main, ...set.panes]) {
    const descriptor = findIndicator(config.key);
    if (descriptor && matchesIndicatorSearch(descriptor, search))
      added.push({ config, descriptor });
  }
  const families = INDICATOR_FAMILIES.map((family) => ({
    family,
    descriptors: INDICATOR_CATALOG.filter(
      (d) => d.family === family && !findEntry(set, d.key) && matchesIndicatorSearch(d, search),
    ),
  })).filter((group) => group.descriptors.length > 0);
  const addableKeys = families.flatMap((group) => group.descriptors.map((d) => d.key));
  return { added, families, addableKeys };
}
