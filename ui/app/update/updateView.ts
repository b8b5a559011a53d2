// The update section ("版本更新") as a mountable view, and the update banner. Both only
// show the controller's state and hand clicks back to it.

import { h } from '../page/elements';
import type { Disposer } from '../../base/listeners';
import type { UpdateController, UpdateState } from './updateController';

/** Builds the update section into `container`; the returned function removes it again. */
export function mountUpdateSection(
  container: HTMLElement,
  update: UpdateController,
  defaultAddress: string,
): Disposer {
  const doc = container.ownerDocument;
  const status = h(doc, 'p', {
    id: 'update-status',
    className: 'update-status',
    attrs: { role: 'status' },
  });
  const check = h(doc, 'button', { id: 'update-check', className: 'panel-btn', text: '检查更新' });
  const input = h(doc, 'input', {
    id: 'update-source-input',
    className: 'panel-input',
    attrs: {
      type: 'url',
      placeholder: defaultAddress,
      'aria-label': '更新清单地址',
      spellcheck: 'false',
    },
  });
  const save = h(doc, 'button', { id: 'update-source-save', className: 'panel-btn', text: '保存' });
  const section = h(doc, 'section', { className: 'panel-section update-section' }, [
    h(doc, 'h3', { text: '版本更新' }),
    h(doc, 'div', { className: 'update-head' }, [
      h(doc, 'span', { id: 'update-current', text: update.currentText() }),
      check,
    ]),
    status,
    h(doc, 'details', { className: 'update-source' }, [
      h(doc, 'summary', { text: '更新源设置（默认已内置）' }),
      h(doc, 'div', { className: 'update-source-row' }, [input, save]),
    ]),
  ]);

  const render = (state: UpdateState): void => {
    status.textContent = state.status;
    check.disabled = state.checking;
    if (doc.activeElement !== input) input.value = state.sourceField;
  };
  input.value = update.state().sourceField;
  render(update.state());
  check.addEventListener('click', () => void update.checkForUpdate(false));
  input.addEventListener('input', () => update.setSourceField(input.value));
  const saveField = (): void => {
    update.saveSource(input.value);
    input.value = update.state().sourceField;
  };
  save.addEventListener('click', saveField);
  input.addEventListener('keydown', (event) => {
    if (event.key === 'Enter') saveField();
  });
  const stop = update.onChange(render);
  container.append(section);
  return () => {
    stop();
    section.remove();
  };
}

/** Fills the banner element and keeps it in step with the controller. */
export function wireUpdateBanner(banner: HTMLElement, update: UpdateController): Disposer {
  const doc = banner.ownerDocument;
  const title = h(doc, 'strong', { id: 'update-banner-title' });
  const notes = h(doc, 'p', { id: 'update-banner-notes' });
  const later = h(doc, 'button', { id: 'update-later', className: 'panel-btn', text: '稍后' });
  const download = h(doc, 'button', {
    id: 'update-download',
    className: 'panel-btn primary',
    text: '下载更新',
  });
  banner.replaceChildren(
    title,
    notes,
    h(doc, 'div', { className: 'update-banner-actions' }, [later, download]),
  );
  later.addEventListener('click', () => update.later());
  download.addEventListener('click', () => void update.download());
  const render = (state: UpdateState): void => {
    const texts = update.bannerTexts();
    title.textContent = texts.title;
    notes.textContent = texts.notes;
    download.disabled = state.downloading;
    banner.hidden = !state.bannerOpen;
  };
  render(update.state());
  return update.onChange(render);
}
