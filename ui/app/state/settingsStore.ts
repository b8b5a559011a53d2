// The settings in memory: read once from the store, written through on every update, and
// announced to every listener. Callers only ever get copies, so editing a returned record
// cannot change the stored state.

import { createMemoryStore, readRecord, writeRecord, type KeyValueStore } from './keyValueStore';
import { STORE_KEYS } from './keys';
import { createListenerList, type Disposer } from '../../base/listeners';
import { defaultSettings, normalizeSettings, type Settings, type SyncFlags } from './settings';

/** Fields to lay over the current settings; `sync` merges flag by flag. */
export type SettingsPatch = Partial<Omit<Settings, 'sync'>> & { sync?: Partial<SyncFlags> };

export type SettingsListener = (settings: Settings) => void;

export interface SettingsStore {
  getSettings(): Settings;
  updateSettings(patch: SettingsPatch): Settings;
  onSettingsChange(listener: SettingsListener): Disposer;
}

export interface SettingsStoreOptions {
  /** Where a throwing listener is reported (the console by default). */
  onListenerError?: (error: unknown) => void;
}

/** The stored settings, or the defaults when the key is absent, unreadable or not JSON. */
export function readSettings(kv: KeyValueStore): Settings {
  const stored = readRecord(kv, STORE_KEYS.settings, undefined);
  return stored === undefined ? defaultSettings() : normalizeSettings(stored);
}

/** A copy nobody can change: every reader may share it. */
function frozenCopy<T>(value: T): T {
  const copy = structuredClone(value);
  const freeze = (node: unknown): void => {
    if (typeof node !== 'object' || node === null || Object.isFrozen(node)) return;
    Object.freeze(node);
    for (const child of Object.values(node)) freeze(child);
  };
  freeze(copy);
  return copy;
}

function definedFields(patch: object): Record<string, unknown> {
  return Object.fromEntries(Object.entries(patch).filter(([, value]) => value !== undefined));
}

export function createSettingsStore(
  kv: KeyValueStore,
  options: SettingsStoreOptions = {},
): SettingsStore {
  let current = readSettings(kv);
  // Every cell reads the settings on every poll and draw: one frozen copy per change, shared,
  // instead of a fresh deep copy per read.
  let shared = frozenCopy(current);
  const listeners = createListenerList<Settings>(options.onListenerError);
  return {
    getSettings: () => shared,
    updateSettings(patch) {
      const fields = definedFields(patch);
      const sync =
        typeof patch.sync === 'object' && patch.sync !== null ? definedFields(patch.sync) : {};
      current = normalizeSettings({ ...current, ...fields, sync: { ...current.sync, ...sync } });
      shared = frozenCopy(current);
      writeRecord(kv, STORE_KEYS.settings, current);
      const announced = structuredClone(current);
      listeners.fire(announced);
      return announced;
    },
    onSettingsChange: (listener) => listeners.add(listener),
  };
}

// The program's one settings store, for the many callers that reach settings as plain
// functions. Start-up installs the store over the real key-value store before anything
// subscribes; until then a store in memory with the defaults answers.
let installed = createSettingsStore(createMemoryStore());

export function installSettingsStore(store: SettingsStore): void {
  installed = store;
}

export const getSettings = (): Settings => installed.getSettings();
export const updateSettings = (patch: SettingsPatch): Settings => installed.updateSettings(patch);
export const onSettingsChange = (listener: SettingsListener): Disposer =>
  installed.onSettingsChange(listener);
