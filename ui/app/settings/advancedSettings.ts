// The settings of lower frequency, as one mountable view: "数据连接" (refresh interval and
// data source), "版本更新" and "本地数据" (the reset). They belong in the diagnostics panel;
// until that panel mounts them, the settings panel does.

import { h } from '../page/elements';
import type { Disposer } from '../../base/listeners';
import type { SettingsListener } from '../state/settingsStore';
import type { UpdateController } from '../update/updateController';
import { mountUpdateSection } from '../update/updateView';
import { buildSegmented, sourceHint, type ControlDeps } from './controls';

export const RESET_QUESTION = '清空自选、设置与窗口配置并重新加载？';

export interface AdvancedSettingsDeps extends ControlDeps {
  onSettingsChange(listener: SettingsListener): Disposer;
  update: UpdateController;
  defaultManifestAddress: string;
  /** Asks the user; true when confirmed. */
  confirm(question: string): boolean;
  /** Removes every program key and reloads the user interface. */
  resetAll(): void;
}

/** The mounted view: calling it takes the view out; `render` re-reads every value. */
export type MountedAdvancedSettings = Disposer & { render(): void };

export type MountAdvancedSettings = (container: HTMLElement) => MountedAdvancedSettings;

export function advancedSettingsMounter(deps: AdvancedSettingsDeps): MountAdvancedSettings {
  return (container) => {
    const doc = container.ownerDocument;
    const hint = h(doc, 'small', { id: 'set-source-hint', className: 'setting-note' });
    const renderHint = (): void => {
      hint.textContent = sourceHint(deps);
    };
    const poll = buildSegmented(doc, 'set-poll', deps);
    const source = buildSegmented(doc, 'set-source', deps, renderHint);
    source.row.querySelector('.setting-text')?.append(hint);
    renderHint();

    const reset = h(doc, 'button', {
      id: 'settings-reset',
      className: 'panel-btn danger',
      text: '清空本地数据并重置',
    });
    reset.addEventListener('click', () => {
      if (deps.confirm(RESET_QUESTION)) deps.resetAll();
    });

    const connection = h(doc, 'section', { className: 'panel-section' }, [
      h(doc, 'h3', { text: '数据连接' }),
      poll.row,
      source.row,
    ]);
    const local = h(doc, 'section', { className: 'panel-section' }, [
      h(doc, 'h3', { text: '本地数据' }),
      h(doc, 'p', { className: 'setting-note', text: '此操作会清空自选、设置、模板和窗口配置。' }),
      reset,
    ]);
    container.append(connection);
    const unmountUpdate = mountUpdateSection(container, deps.update, deps.defaultManifestAddress);
    container.append(local);
    const render = (): void => {
      poll.render();
      source.render();
      renderHint();
    };
    const stop = deps.onSettingsChange(render);
    const unmount = (): void => {
      stop();
      unmountUpdate();
      connection.remove();
      local.remove();
    };
    return Object.assign(unmount, { render });
  };
}
