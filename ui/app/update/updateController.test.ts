import { describe, expect, it, vi } from 'vitest';
import type { Timers } from '../../base/timers';
import type { UpdateCheckResult } from './updateCheck';
import { createUpdateController, INITIAL_STATUS, SILENT_CHECK_DELAY_MS } from './updateController';

const result = (overrides: Partial<UpdateCheckResult> = {}): UpdateCheckResult => ({
  currentVersion: '1.6.1',
  latestVersion: '1.6.2',
  updateAvailable: true,
  notes: '',
  publishedAt: '',
  platform: 'linux',
  artifact: { url: 'https://korvane.tavro.app/d/setup' },
  source: 'https://korvane.tavro.app/latest.json',
  ...overrides,
});

function setup(options: { source?: string; fetch?: () => Promise<UpdateCheckResult> } = {}) {
  const timeouts: { callback: () => void; ms: number }[] = [];
  const timers = {
    now: () => 0,
    setTimeout: (callback: () => void, ms: number) => timeouts.push({ callback, ms }),
    clearTimeout: () => undefined,
    setInterval: () => 0,
    clearInterval: () => undefined,
  } as Timers;
  const fetchManifest = vi.fn(options.fetch ?? (async () => result()));
  const openDownload = vi.fn(async (_address: string) => undefined);
  const saveUpdateSource = vi.fn((text: string) => {
    if (text.startsWith('http:')) throw new Error('更新源必须使用 HTTPS，本机调试地址除外');
    return text.trim();
  });
  const update = createUpdateController({
    currentVersion: '1.6.1',
    platform: 'linux',
    timers,
    updateSource: () => options.source ?? 'https://korvane.tavro.app/latest.json',
    saveUpdateSource,
    fetchManifest,
    openDownload,
  });
  return { update, timeouts, fetchManifest, openDownload };
}

describe('update check', () => {
  it('checks silently 2500 ms after start, and not at all when checks are off', async () => {
    const on = setup();
    on.update.start();
    expect(on.update.state()).toMatchObject({
      status: INITIAL_STATUS,
      sourceField: 'https://korvane.tavro.app/latest.json',
    });
    expect(on.timeouts.map((t) => t.ms)).toEqual([SILENT_CHECK_DELAY_MS]);
    on.timeouts[0]!.callback();
    await vi.waitFor(() => expect(on.update.state().bannerOpen).toBe(true));
    const off = setup({ source: '' });
    off.update.start();
    expect(off.timeouts).toEqual([]);
  });

  it.each([
    ['an update with an installer', result({ notes: '修复' }), '发现新版本 1.6.2', true],
    [
      'an update without one',
      result({ artifact: null }),
      '发现 1.6.2，但清单中没有 Linux 安装包',
      false,
    ],
    [
      'no update',
      result({ updateAvailable: false, latestVersion: '1.6.1' }),
      '当前已是最新版本（1.6.1）',
      false,
    ],
  ])('reports %s', async (_name, answer, status, banner) => {
    const { update } = setup({ fetch: async () => answer });
    const checking = update.checkForUpdate();
    expect(update.state()).toMatchObject({ checking: true, status: '正在检查更新…' });
    await checking;
    expect(update.state()).toMatchObject({ checking: false, status, bannerOpen: banner });
  });

  it('shows a failure only when asked by the user', async () => {
    const failing = setup({
      fetch: async () => Promise.reject(new Error('更新清单缺少 version 字段')),
    });
    await failing.update.checkForUpdate(true);
    expect(failing.update.state().status).toBe(INITIAL_STATUS);
    await failing.update.checkForUpdate();
    expect(failing.update.state().status).toBe('更新清单缺少 version 字段');
    const bare = setup({ fetch: async () => Promise.reject(new Error('')) });
    await bare.update.checkForUpdate();
    expect(bare.update.state().status).toBe('检查更新失败');
  });

  it('a check without an update forgets the banner’s result', async () => {
    let answer = result();
    const { update } = setup({ fetch: async () => answer });
    await update.checkForUpdate(true);
    expect(update.bannerTexts()).toEqual({
      title: '发现新版本 1.6.2',
      notes: 'Linux 安装包已可下载',
    });
    answer = result({ updateAvailable: false });
    await update.checkForUpdate();
    expect(update.state()).toMatchObject({ result: null, bannerOpen: false });
    await update.download();
    expect(update.state().status).toBe('当前平台暂无可用安装包');
  });

  it('opens the installer, closing the banner, and reports a refusal', async () => {
    const { update, openDownload } = setup();
    await update.checkForUpdate(true);
    const opening = update.download();
    expect(update.state()).toMatchObject({ downloading: true, status: '正在打开更新下载…' });
    await opening;
    expect(openDownload).toHaveBeenCalledWith('https://korvane.tavro.app/d/setup');
    expect(update.state()).toMatchObject({
      downloading: false,
      bannerOpen: false,
      status: '更新已在系统浏览器中打开，请完成下载和安装',
    });
    await update.checkForUpdate(true);
    openDownload.mockRejectedValueOnce(new Error('浏览器阻止了下载窗口，请允许弹窗后重试'));
    await update.download();
    expect(update.state()).toMatchObject({
      bannerOpen: true,
      status: '浏览器阻止了下载窗口，请允许弹窗后重试',
    });
    update.later();
    expect(update.state().bannerOpen).toBe(false);
  });

  it('saves the source field with the messages of each outcome', () => {
    const { update } = setup();
    update.saveSource(' https://mirror.example.com/m.json ');
    expect(update.state()).toMatchObject({
      sourceField: 'https://mirror.example.com/m.json',
      status: '更新源已保存',
    });
    update.saveSource('');
    expect(update.state()).toMatchObject({ sourceField: '', status: '已清除更新源' });
    update.saveSource('http://example.com/m.json');
    expect(update.state().status).toBe('更新源必须使用 HTTPS，本机调试地址除外');
  });
});
