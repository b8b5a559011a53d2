// Facts of the update check the diagnostics report shows: where its manifest comes from.
// The platform group is the update check's own (`updatePlatform`).

import { buildConfig } from '../../data/buildConfig';
import type { KeyValueStore } from '../state/keyValueStore';
import { STORE_KEYS } from '../state/keys';

const UPDATES_DISABLED = '__disabled__';

/** The effective update manifest address, empty when checks are switched off. */
export function storedUpdateSource(kv: KeyValueStore): string {
  const stored = kv.getItem(STORE_KEYS.updateSource)?.trim() ?? '';
  if (stored === UPDATES_DISABLED) return '';
  return stored || buildConfig.updateManifestUrl;
}
