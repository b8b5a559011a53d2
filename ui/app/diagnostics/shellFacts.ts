// Facts of the update check the diagnostics report shows: where its manifest comes from and
// which platform group this program belongs to.

import { buildConfig } from '../../data/buildConfig';
import { isWindowsNavigator } from '../../data/request';
import type { KeyValueStore } from '../state/keyValueStore';
import { STORE_KEYS } from '../state/keys';

const UPDATES_DISABLED = '__disabled__';

/** The effective update manifest address, empty when checks are switched off. */
export function storedUpdateSource(kv: KeyValueStore): string {
  const stored = kv.getItem(STORE_KEYS.updateSource)?.trim() ?? '';
  if (stored === UPDATES_DISABLED) return '';
  return stored || buildConfig.updateManifestUrl;
}

/** The update platform group: "android", "windows" or "macos". */
export function localUpdatePlatform(nav: Navigator, shellPlatform: string | null): string {
  if (shellPlatform === 'android') return 'android';
  return isWindowsNavigator(nav) ? 'windows' : 'macos';
}
