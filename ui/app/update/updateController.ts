// The update section's and the banner's state: the status line, whether a check or a
// download is running, the last result and whether the banner shows. The state lives here
// so the section can be mounted wherever the diagnostics panel puts it, and unmounted,
// without losing what it said.

import { createListenerList, type Disposer } from '../../base/listeners';
import type { Timers } from '../../base/timers';
import { NO_INSTALLER_MESSAGE, platformLabel, type UpdateCheckResult } from './updateCheck';

export const SILENT_CHECK_DELAY_MS = 2500;
export const INITIAL_STATUS = '默认使用内置 Cloudflare Pages 更新源，可展开改为自有地址。';

export interface UpdateState {
  status: string;
  checking: boolean;
  downloading: boolean;
  /** The result the banner offers; forgotten by a check that finds no update. */
  result: UpdateCheckResult | null;
  bannerOpen: boolean;
  /** The text of the update source field. */
  sourceField: string;
}

export interface UpdateControllerDeps {
  currentVersion: string;
  platform: string;
  timers: Timers;
  /** The effective manifest address, '' when checks are off. */
  updateSource(): string;
  saveUpdateSource(text: string): string;
  fetchManifest(source: string): Promise<UpdateCheckResult>;
  openDownload(address: string): Promise<void>;
}

const messageOf = (error: unknown, fallback: string): string =>
  error instanceof Error && error.message ? error.message : fallback;

export function createUpdateController(deps: UpdateControllerDeps) {
  const label = platformLabel(deps.platform);
  const state: UpdateState = {
    status: INITIAL_STATUS,
    checking: false,
    downloading: false,
    result: null,
    bannerOpen: false,
    sourceField: '',
  };
  const listeners = createListenerList<UpdateState>();
  const changed = (): void => listeners.fire({ ...state });
  const set = (patch: Partial<UpdateState>): void => {
    Object.assign(state, patch);
    changed();
  };

  function showResult(result: UpdateCheckResult): void {
    if (!result.updateAvailable) {
      set({
        result: null,
        bannerOpen: false,
        status: `当前已是最新版本（${result.currentVersion}）`,
      });
    } else if (result.artifact) {
      set({ result, bannerOpen: true, status: `发现新版本 ${result.latestVersion}` });
    } else {
      set({ status: `发现 ${result.latestVersion}，但清单中没有 ${label} 安装包` });
    }
  }

  async function checkForUpdate(silent = false): Promise<UpdateCheckResult | null> {
    set(silent ? { checking: true } : { checking: true, status: '正在检查更新…' });
    try {
      const result = await deps.fetchManifest(deps.updateSource());
      showResult(result);
      return result;
    } catch (error) {
      if (!silent) set({ status: messageOf(error, '检查更新失败') });
      return null;
    } finally {
      set({ checking: false });
    }
  }

  async function download(): Promise<void> {
    const address = state.result?.artifact?.url ?? '';
    if (address === '') {
      set({ status: NO_INSTALLER_MESSAGE });
      return;
    }
    set({ downloading: true, status: '正在打开更新下载…' });
    try {
      await deps.openDownload(address);
      set({ status: '更新已在系统浏览器中打开，请完成下载和安装', bannerOpen: false });
    } catch (error) {
      set({ status: messageOf(error, '打开更新下载失败') });
    } finally {
      set({ downloading: false });
    }
  }

  function saveSource(text: string): void {
    try {
      const address = deps.saveUpdateSource(text);
      set({ sourceField: address, status: address ? '更新源已保存' : '已清除更新源' });
    } catch (error) {
      set({ status: messageOf(error, '更新源无效') });
    }
  }

  return {
    state: (): UpdateState => ({ ...state }),
    onChange: (listener: (state: UpdateState) => void): Disposer => listeners.add(listener),
    /** "当前版本 … · 平台" of the section's head line. */
    currentText: () => `当前版本 ${deps.currentVersion} · ${label}`,
    /** The banner's texts for the kept result. */
    bannerTexts(): { title: string; notes: string } {
      const result = state.result;
      return {
        title: `发现新版本 ${result?.latestVersion ?? ''}`,
        notes: result?.notes || `${label} 安装包已可下载`,
      };
    },
    /** Start-up: fill the source field and, unless checks are off, check silently later. */
    start(): void {
      const source = deps.updateSource();
      set({ sourceField: source });
      if (source !== '')
        deps.timers.setTimeout(() => void checkForUpdate(true), SILENT_CHECK_DELAY_MS);
    },
    checkForUpdate,
    download,
    later: () => set({ bannerOpen: false }),
    saveSource,
    setSourceField(text: string): void {
      state.sourceField = text;
    },
  };
}

export type UpdateController = ReturnType<typeof createUpdateController>;
