// Facts the diagnostics report reads from stored records whose own modules (alerts, the
// update check) keep them; read here without those modules' repair rules, as counts and
// texts only.

import { buildConfig } from '../../data/buildConfig';
import { isWindowsNavigator } from '../../data/request';
import type { KeyValueStore } from '../state/keyValueStore';
import { STORE_KEYS } from '../state/keys';

const UPDATES_DISABLED = '__disabled__';

export function storedAlertCount(kv: KeyValueStore): number {
  try {
    const list: unknown = JSON.parse(kv.getItem(STORE_KEYS.alerts) ?? '[]');
    return Array.isArray(list) ? list.length : 0;
  } catch {
    return 0;
  }
}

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
