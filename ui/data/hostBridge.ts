// The desktop host injects its command bridge into the top frame of our own pages as
// a frozen global with one `invoke`. Its presence is how every layer tells that the
// page runs inside the desktop host rather than a plain browser or the Android shell.

export type HostInvoke = (command: string, args: Record<string, unknown>) => Promise<unknown>;

export const HOST_BRIDGE_GLOBAL = '__KORVANE_IPC__';

interface BridgeCarrier {
  [HOST_BRIDGE_GLOBAL]?: { invoke?: unknown };
}

/** The bridge's invoke function, or null outside the desktop host. */
export function hostInvoke(scope: object = globalThis): HostInvoke | null {
  const bridge = (scope as BridgeCarrier)[HOST_BRIDGE_GLOBAL];
  const invoke = bridge?.invoke;
  return typeof invoke === 'function' ? (invoke.bind(bridge) as HostInvoke) : null;
}

export function isDesktopHost(scope: object = globalThis): boolean {
  return hostInvoke(scope) !== null;
}
