// The Android shell is a native container around this same page. What we rely on is
// small and modelled on the Capacitor runtime such shells use: the shell injects a
// global object `Capacitor` with
//   getPlatform()         -> "android" (or "ios"/"web"): the shell's platform key,
//   Plugins               -> registry of the native plugins already bound, by name,
//   registerPlugin(name)  -> binds a native plugin by name and returns its proxy.
// Our one plugin is `NetBridge`, whose `fetchJson({ url })` answers like the desktop
// host's `fetch_json` ({ status, body }) and rejects with a text or { message, attempts }.
// Nothing here exists in a browser or the desktop host; every accessor then yields null.

export const MOBILE_SHELL_GLOBAL = 'Capacitor';
export const NET_BRIDGE_PLUGIN = 'NetBridge';

export interface NetBridgePlugin {
  fetchJson(args: { url: string }): Promise<unknown>;
}

export interface MobileShell {
  getPlatform(): string;
  Plugins?: Record<string, unknown>;
  registerPlugin?(name: string): unknown;
}

function asMobileShell(value: unknown): MobileShell | null {
  if (typeof value !== 'object' || value === null) return null;
  return typeof (value as MobileShell).getPlatform === 'function' ? (value as MobileShell) : null;
}

export function mobileShell(scope: object = globalThis): MobileShell | null {
  return asMobileShell((scope as Record<string, unknown>)[MOBILE_SHELL_GLOBAL]);
}

/** The mobile shell's platform key, or null outside a mobile shell. */
export function shellPlatform(scope: object = globalThis): string | null {
  const shell = mobileShell(scope);
  if (!shell) return null;
  try {
    const platform = shell.getPlatform();
    return typeof platform === 'string' ? platform : null;
  } catch {
    return null;
  }
}

export function isAndroidShell(scope: object = globalThis): boolean {
  return shellPlatform(scope) === 'android';
}

function asNetBridge(value: unknown): NetBridgePlugin | null {
  if (typeof value !== 'object' || value === null) return null;
  return typeof (value as NetBridgePlugin).fetchJson === 'function'
    ? (value as NetBridgePlugin)
    : null;
}

/**
 * The `NetBridge` plugin inside the Android shell, registering it by name when the page
 * has not bound it yet; null outside the Android shell or when the shell cannot bind it.
 */
export function androidNetBridge(scope: object = globalThis): NetBridgePlugin | null {
  if (!isAndroidShell(scope)) return null;
  const shell = mobileShell(scope) as MobileShell;
  const bound = asNetBridge(shell.Plugins?.[NET_BRIDGE_PLUGIN]);
  if (bound) return bound;
  if (typeof shell.registerPlugin !== 'function') return null;
  const registered = asNetBridge(shell.registerPlugin(NET_BRIDGE_PLUGIN));
  if (registered && shell.Plugins) shell.Plugins[NET_BRIDGE_PLUGIN] = registered;
  return registered;
}
