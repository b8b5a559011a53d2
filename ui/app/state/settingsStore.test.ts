import { describe, expect, it, vi } from 'vitest';
import { defaultIndicatorConfig } from '../../chart/indicators/catalog';
import { createMemoryStore, readRecord } from './keyValueStore';
import { defaultSettings, type Settings } from './settings';
import { createSettingsStore, readSettings } from './settingsStore';
import { createThrowingStore } from './testStores';

const KEY = 'korvane.settings.v1';

function storeWith(stored?: string) {
  const kv = createMemoryStore(stored === undefined ? {} : { [KEY]: stored });
  return { kv, settings: createSettingsStore(kv, { onListenerError: () => undefined }) };
}

describe('readSettings', () => {
  it.each([
    ['absent', undefined],
    ['empty', ''],
    ['not JSON', '{layout:'],
    ['JSON that is not an object', '"light"'],
  ])('gives the defaults when the record is %s', (_, stored) => {
    expect(readSettings(createMemoryStore(stored === undefined ? {} : { [KEY]: stored }))).toEqual(
      defaultSettings(),
    );
  });

  it('normalises a stored record', () => {
    const stored = JSON.stringify({ appearance: 'light', layout: 3, sync: { time: true } });
    expect(readSettings(createMemoryStore({ [KEY]: stored }))).toMatchObject({
      appearance: 'light',
      layout: 1,
      sync: { crosshair: true, time: true },
    });
  });
});

describe('createSettingsStore', () => {
  it('round-trips: what an update writes, the next start reads back unchanged', () => {
    const { kv, settings } = storeWith();
    const updated = settings.updateSettings({
      appearance: 'light',
      scheme: 'intl',
      adjust: 0,
      live: false,
      pollMs: 10000,
      layout: 6,
      sync: { dateRange: true, crosshair: false },
      indicators: { main: [], panes: [defaultIndicatorConfig('KDJ')!] },
    });
    expect(readRecord(kv, KEY, null)).toEqual(updated);
    expect(createSettingsStore(kv).getSettings()).toEqual(updated);
  });

  it('merges sync flag by flag and keeps the other flags', () => {
    const { settings } = storeWith(JSON.stringify({ sync: { crosshair: false, time: true } }));
    const updated = settings.updateSettings({ sync: { symbol: true } });
    expect(updated.sync).toEqual({
      crosshair: false,
      time: true,
      dateRange: false,
      symbol: true,
      interval: false,
    });
  });

  it('replaces the indicator set as a whole and normalises it', () => {
    const { settings } = storeWith();
    const updated = settings.updateSettings({
      indicators: {
        main: [{ key: 'EMA', params: [5, 10, 5000], colors: [], visible: true }],
        panes: [],
      },
    });
    expect(updated.indicators).toEqual({
      main: [{ ...defaultIndicatorConfig('EMA'), params: [5, 10, 1000] }],
      panes: [],
    });
  });

  it('normalises the merged record: an invalid patched value becomes the default, undefined is no change', () => {
    const { settings } = storeWith(JSON.stringify({ layout: 4, pollMs: 5000 }));
    const updated = settings.updateSettings({ layout: 3 as never, pollMs: undefined });
    expect(updated).toMatchObject({ layout: 1, pollMs: 5000 });
  });

  it('hands out one frozen copy per change, which cannot change the stored state', () => {
    const { settings } = storeWith();
    const copy = settings.getSettings();
    expect(settings.getSettings()).toBe(copy);
    expect(() => (copy.sync.time = true)).toThrow(TypeError);
    expect(() => (copy.indicators.main[0]!.params[0] = 99)).toThrow(TypeError);
    expect(() => (copy.indicators.panes[0]!.colors[0] = '#000000')).toThrow(TypeError);
    expect(() => copy.indicators.panes.pop()).toThrow(TypeError);
    const returned = settings.updateSettings({});
    returned.layout = 8;
    expect(settings.getSettings()).not.toBe(copy);
    expect(settings.getSettings()).toEqual(defaultSettings());
  });

  it('calls every listener in order with one shared copy, also when nothing changed', () => {
    const { settings } = storeWith();
    const calls: [string, Settings][] = [];
    settings.onSettingsChange((s) => calls.push(['first', s]));
    settings.onSettingsChange((s) => calls.push(['second', s]));
    const returned = settings.updateSettings({});
    expect(calls.map(([name]) => name)).toEqual(['first', 'second']);
    expect(calls[0]![1]).toBe(returned);
    expect(calls[1]![1]).toBe(returned);
  });

  it('keeps calling the other listeners when one throws, and reports the error', () => {
    const onListenerError = vi.fn();
    const settings = createSettingsStore(createMemoryStore(), { onListenerError });
    const after = vi.fn();
    const failure = new Error('listener broke');
    settings.onSettingsChange(() => {
      throw failure;
    });
    settings.onSettingsChange(after);
    settings.updateSettings({ live: false });
    expect(after).toHaveBeenCalledTimes(1);
    expect(onListenerError).toHaveBeenCalledWith(failure);
  });

  it('stops calling a listener once its disposer ran, also when that happens during a call', () => {
    const { settings } = storeWith();
    const seen: string[] = [];
    const disposeFirst = settings.onSettingsChange(() => {
      seen.push('first');
      disposeSecond();
    });
    const disposeSecond = settings.onSettingsChange(() => seen.push('second'));
    const third = settings.onSettingsChange(() => seen.push('third'));
    settings.updateSettings({});
    disposeFirst();
    third();
    settings.updateSettings({});
    expect(seen).toEqual(['first', 'third']);
  });

  it('works in memory with the defaults when the store is unavailable', () => {
    const settings = createSettingsStore(createThrowingStore());
    expect(settings.getSettings()).toEqual(defaultSettings());
    expect(settings.updateSettings({ layout: 4 }).layout).toBe(4);
    expect(settings.getSettings().layout).toBe(4);
  });
});
