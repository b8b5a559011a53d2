// Opening an installer's address: the program never downloads or runs anything itself, it
// hands a checked https address to the system browser (desktop host), the shell's browser
// (Android) or a new window that knows neither its opener nor our address (browser).

import { mobileShell } from '../../data/androidShell';
import type { HostInvoke } from '../../data/hostBridge';
import { NO_INSTALLER_MESSAGE, validateUpdateSource } from './updateCheck';

export const POPUP_BLOCKED_MESSAGE = '浏览器阻止了下载窗口，请允许弹窗后重试';

export interface DownloadOpeners {
  /** The desktop host's command bridge, or null outside it. */
  hostInvoke: HostInvoke | null;
  androidShell: boolean;
  /** The page's window (browser), for its new window. */
  window: Window;
}

interface BrowserPlugin {
  open(options: { url: string }): Promise<unknown>;
}

function shellBrowser(win: Window): BrowserPlugin {
  const plugin = mobileShell(win)?.Plugins?.Browser as Partial<BrowserPlugin> | undefined;
  if (typeof plugin?.open !== 'function') throw new Error('Browser plugin is not available');
  return plugin as BrowserPlugin;
}

/**
 * A new window without opener and referrer. Opening it blank first tells a refused popup
 * apart (a window opened with "noopener" is never returned), and the link inside it with
 * rel="noreferrer" keeps our address from the download site.
 */
function openInNewWindow(win: Window, url: string): void {
  const opened = win.open('about:blank', '_blank');
  if (!opened) throw new Error(POPUP_BLOCKED_MESSAGE);
  opened.opener = null;
  const link = opened.document.createElement('a');
  link.href = url;
  link.rel = 'noopener noreferrer';
  opened.document.body.append(link);
  link.click();
}

/** Opens a checked address; fails with the validation's message or the opener's error. */
export async function openDownload(address: string, openers: DownloadOpeners): Promise<void> {
  const url = validateUpdateSource(address);
  if (url === '') throw new Error(NO_INSTALLER_MESSAGE);
  if (openers.androidShell) {
    await shellBrowser(openers.window).open({ url });
    return;
  }
  if (openers.hostInvoke) {
    await openers.hostInvoke('open_url', { url });
    return;
  }
  openInNewWindow(openers.window, url);
}
