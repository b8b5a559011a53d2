import { afterEach, describe, expect, it, vi } from 'vitest';
import { androidNetBridge, shellPlatform } from './androidShell';
import { eastmoneyQuoteHost } from './config';
import { createRequestPipeline } from './request';

const plugin = () => ({
  fetchJson: vi.fn(async () => ({ status: 200, body: '{"from":"android"}' })),
});

describe('Android shell stand-in', () => {
  it.each([
    { name: 'no shell', scope: {}, platform: null, bridge: false },
    {
      name: 'an iOS shell',
      scope: { Capacitor: { getPlatform: () => 'ios', Plugins: { NetBridge: plugin() } } },
      platform: 'ios',
      bridge: false,
    },
    {
      name: 'a bound plugin',
      scope: { Capacitor: { getPlatform: () => 'android', Plugins: { NetBridge: plugin() } } },
      platform: 'android',
      bridge: true,
    },
    {
      name: 'a shell that cannot register',
      scope: { Capacitor: { getPlatform: () => 'android', Plugins: {} } },
      platform: 'android',
      bridge: false,
    },
  ])('$name', ({ scope, platform, bridge }) => {
    expect(shellPlatform(scope)).toBe(platform);
    expect(androidNetBridge(scope) !== null).toBe(bridge);
  });

  it('registers NetBridge by name when the page has not bound it yet', () => {
    const registered = plugin();
    const shell = {
      getPlatform: () => 'android',
      Plugins: {} as Record<string, unknown>,
      registerPlugin: vi.fn(() => registered),
    };
    expect(androidNetBridge({ Capacitor: shell })).toBe(registered);
    expect(shell.registerPlugin).toHaveBeenCalledWith('NetBridge');
    expect(androidNetBridge({ Capacitor: shell })).toBe(registered);
    expect(shell.registerPlugin).toHaveBeenCalledTimes(1);
  });
});

describe('default pipeline environment', () => {
  const carrier = globalThis as { Capacitor?: unknown };
  afterEach(() => {
    delete carrier.Capacitor;
  });

  it('sends native-capable hosts through the shell plugin it finds on the page', async () => {
    const registered = plugin();
    carrier.Capacitor = {
      getPlatform: () => 'android',
      Plugins: {},
      registerPlugin: () => registered,
    };
    const fetch = vi.fn();
    const { requestJson } = createRequestPipeline({ fetch });
    const url = `${eastmoneyQuoteHost}/api/qt/stock/get?secid=1.600000`;
    await expect(requestJson(url)).resolves.toEqual({ from: 'android' });
    expect(registered.fetchJson).toHaveBeenCalledWith({ url });
    expect(fetch).not.toHaveBeenCalled();
  });
});
