import { describe, expect, it, vi } from 'vitest';
import { createMemoryStore } from '../state/keyValueStore';
import { createThrowingStore } from '../state/testStores';
import { openDownload, POPUP_BLOCKED_MESSAGE } from './openDownload';
import {
  BUILT_IN_MANIFEST_URL,
  compareVersions,
  createUpdateSourceStore,
  defaultManifestUrl,
  fetchUpdateManifest,
  readManifest,
  updatePlatform,
  validateUpdateSource,
} from './updateCheck';

const HTTPS_ONLY = '更新源必须使用 HTTPS，本机调试地址除外';
const MANIFEST = 'https://korvane.tavro.app/releases/latest.json';

describe('version comparison', () => {
  it.each([
    ['1.6.1', '1.6.1', 0],
    ['v1.6.1', '1.6.1', 0],
    ['V1.6.1', '1.6.1', 0],
    ['1.6.1-beta', '1.6.1', 0],
    ['v1.6.2', '1.6.1', 1],
    ['1.10', '1.9', 1],
    ['1.6', '1.6.0', 0],
    ['1.6.0.1', '1.6', 1],
    ['1.5.9', '1.6.1', -1],
    ['1.x.3', '1.0.3', 0],
    ['2', '10', -1],
    ['', '0.0.0', 0],
  ] as const)('%s against %s gives %d', (a, b, expected) => {
    expect(compareVersions(a, b)).toBe(expected);
  });
});

describe('update source validation', () => {
  it.each([
    ['', ''],
    ['   ', ''],
    [' https://updates.example.com/latest.json ', 'https://updates.example.com/latest.json'],
    ['HTTPS://Updates.Example.com', 'https://updates.example.com/'],
    ['http://localhost:8080/any/path.json', 'http://localhost:8080/any/path.json'],
    ['http://127.0.0.1/latest.json', 'http://127.0.0.1/latest.json'],
  ])('accepts %j as %j', (text, normalised) => {
    expect(validateUpdateSource(text)).toBe(normalised);
  });

  it.each([
    ['updates.example.com/latest.json', '更新源无效'],
    ['/latest.json', '更新源无效'],
    ['http://updates.example.com/latest.json', HTTPS_ONLY],
    ['http://localhost.example.com/latest.json', HTTPS_ONLY],
    ['http://127.0.0.2/latest.json', HTTPS_ONLY],
    ['ftp://localhost/latest.json', HTTPS_ONLY],
    ['javascript:alert(1)', HTTPS_ONLY],
    ['file:///etc/passwd', HTTPS_ONLY],
    ['data:text/html,<script>alert(1)</script>', HTTPS_ONLY],
  ])('refuses %j with %j', (text, message) => {
    expect(() => validateUpdateSource(text)).toThrow(message);
  });
});

describe('stored update source', () => {
  const key = 'korvane.update.source.v1';

  it('falls back to the default for nothing, an invalid address or an unreadable store', () => {
    expect(createUpdateSourceStore(createMemoryStore(), MANIFEST).updateSource()).toBe(MANIFEST);
    const invalid = createMemoryStore({ [key]: 'http://evil.example.com/latest.json' });
    expect(createUpdateSourceStore(invalid, MANIFEST).updateSource()).toBe(MANIFEST);
    expect(createUpdateSourceStore(createThrowingStore(), MANIFEST).updateSource()).toBe(MANIFEST);
  });

  it('saves a normalised address, and an empty text switches checks off', () => {
    const kv = createMemoryStore();
    const store = createUpdateSourceStore(kv, MANIFEST);
    expect(store.saveUpdateSource(' http://localhost:9/m.json ')).toBe('http://localhost:9/m.json');
    expect(store.updateSource()).toBe('http://localhost:9/m.json');
    expect(() => store.saveUpdateSource('http://example.com/m.json')).toThrow(HTTPS_ONLY);
    expect(kv.getItem(key)).toBe('http://localhost:9/m.json');
    expect(store.saveUpdateSource('')).toBe('');
    expect(kv.getItem(key)).toBe('__disabled__');
    expect(store.updateSource()).toBe('');
  });

  it('uses the build setting, else the built-in release site', () => {
    expect(defaultManifestUrl('')).toBe(BUILT_IN_MANIFEST_URL);
    expect(BUILT_IN_MANIFEST_URL).toMatch(/^https:\/\/.+\/latest\.json$/);
    expect(defaultManifestUrl(' https://mirror.example.com/m.json ')).toBe(
      'https://mirror.example.com/m.json',
    );
  });
});

describe('platform', () => {
  const nav = (userAgent: string, platform = '') => ({ userAgent, platform });
  it.each([
    ['the Android shell', { androidShell: true, navigator: nav('Linux; Android 14') }, 'android'],
    [
      'Windows',
      { androidShell: false, navigator: nav('Mozilla/5.0 (Windows NT 10.0; Win64)') },
      'windows',
    ],
    ['win32 platform', { androidShell: false, navigator: nav('Mozilla/5.0', 'Win32') }, 'windows'],
    [
      'Linux desktop',
      { androidShell: false, navigator: nav('Mozilla/5.0 (X11; Linux x86_64)') },
      'linux',
    ],
    [
      'WebKitGTK on Linux',
      { androidShell: false, navigator: nav('Mozilla/5.0 (Macintosh)', 'Linux x86_64') },
      'linux',
    ],
    [
      'an Android browser',
      { androidShell: false, navigator: nav('Mozilla/5.0 (Linux; Android 14)') },
      'macos',
    ],
    [
      'a Mac',
      {
        androidShell: false,
        navigator: nav('Mozilla/5.0 (Macintosh; Intel Mac OS X)', 'MacIntel'),
      },
      'macos',
    ],
  ])('%s', (_name, env, platform) => {
    expect(updatePlatform(env)).toBe(platform);
  });
});

describe('manifest', () => {
  const manifest = (platforms: unknown, extra: Record<string, unknown> = {}) => ({
    version: 'v1.6.2',
    platforms,
    ...extra,
  });

  it('resolves a relative installer address and keeps the entry’s other fields', () => {
    const result = readManifest(
      manifest(
        { linux: { url: 'downloads/setup.AppImage', size: 5 } },
        { notes: '修复', publishedAt: '2026-12-01' },
      ),
      MANIFEST,
      'linux',
      '1.6.1',
    );
    expect(result).toEqual({
      currentVersion: '1.6.1',
      latestVersion: 'v1.6.2',
      updateAvailable: true,
      notes: '修复',
      publishedAt: '2026-12-01',
      platform: 'linux',
      artifact: { url: 'https://korvane.tavro.app/releases/downloads/setup.AppImage', size: 5 },
      source: MANIFEST,
    });
  });

  it.each([
    ['a missing platform', { windows: { url: 'setup.exe' } }],
    ['an entry without url', { linux: { size: 5 } }],
    ['javascript:', { linux: { url: 'javascript:alert(document.cookie)' } }],
    ['file:', { linux: { url: 'file:///usr/bin/sh' } }],
    ['data:', { linux: { url: 'data:application/octet-stream;base64,AAAA' } }],
    ['another scheme', { linux: { url: 'smb://share/setup' } }],
    ['plain http elsewhere', { linux: { url: 'http://mirror.example.com/setup' } }],
    ['platforms not an object', 'linux'],
  ])('offers no installer for %s', (_name, platforms) => {
    const result = readManifest(manifest(platforms), MANIFEST, 'linux', '1.6.1');
    expect(result.updateAvailable).toBe(true);
    expect(result.artifact).toBeNull();
  });

  it('reports the current version as the latest, and reads odd notes as empty', () => {
    const result = readManifest({ version: '1.6.1', notes: 42 }, MANIFEST, 'linux', '1.6.1');
    expect(result).toMatchObject({
      updateAvailable: false,
      notes: '',
      publishedAt: '',
      artifact: null,
    });
  });

  it.each([[{}], [{ version: '' }], [{ version: 162 }], [['1.6.2']], ['1.6.2'], [null]])(
    'fails without a version: %j',
    (value) => {
      expect(() => readManifest(value, MANIFEST, 'linux', '1.6.1')).toThrow(
        '更新清单缺少 version 字段',
      );
    },
  );

  it('fetches through the pipeline as "版本清单", untracked, and refuses bad sources first', async () => {
    const requestJson = vi.fn(async () => ({ version: '1.6.2' }));
    const deps = { requestJson, platform: 'linux', currentVersion: '1.6.1' };
    await expect(fetchUpdateManifest(deps, MANIFEST)).resolves.toMatchObject({
      latestVersion: '1.6.2',
    });
    expect(requestJson).toHaveBeenCalledWith(MANIFEST, {
      label: '版本清单',
      timeout: 7000,
      retries: 1,
      track: false,
    });
    await expect(fetchUpdateManifest(deps, '')).rejects.toThrow('请先在设置中填写更新清单地址');
    await expect(fetchUpdateManifest(deps, 'http://example.com/m.json')).rejects.toThrow(
      HTTPS_ONLY,
    );
    expect(requestJson).toHaveBeenCalledTimes(1);
  });
});

describe('opening a download', () => {
  const fakeWindow = (opened: unknown) =>
    ({ open: vi.fn(() => opened) }) as unknown as Window & { open: ReturnType<typeof vi.fn> };

  it('goes through the host’s open_url on the desktop, and only for checked addresses', async () => {
    const invoke = vi.fn(async () => undefined);
    const win = fakeWindow(null);
    const openers = { hostInvoke: invoke, androidShell: false, window: win };
    await openDownload('https://korvane.tavro.app/d/setup', openers);
    expect(invoke).toHaveBeenCalledWith('open_url', { url: 'https://korvane.tavro.app/d/setup' });
    for (const hostile of [
      'javascript:alert(1)',
      'file:///bin/sh',
      'data:text/html,x',
      'http://x.example/a',
    ])
      await expect(openDownload(hostile, openers)).rejects.toThrow(HTTPS_ONLY);
    expect(invoke).toHaveBeenCalledTimes(1);
    expect(win.open).not.toHaveBeenCalled();
  });

  it('uses the shell’s browser in the Android shell', async () => {
    const open = vi.fn(async () => undefined);
    const win = { Capacitor: { getPlatform: () => 'android', Plugins: { Browser: { open } } } };
    await openDownload('https://korvane.tavro.app/d/app.apk', {
      hostInvoke: null,
      androidShell: true,
      window: win as unknown as Window,
    });
    expect(open).toHaveBeenCalledWith({ url: 'https://korvane.tavro.app/d/app.apk' });
  });

  it('reports a refused browser window', async () => {
    const openers = { hostInvoke: null, androidShell: false, window: fakeWindow(null) };
    await expect(openDownload('https://korvane.tavro.app/d/x', openers)).rejects.toThrow(
      POPUP_BLOCKED_MESSAGE,
    );
  });
});
