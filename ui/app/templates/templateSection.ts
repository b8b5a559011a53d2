// The layout tab's "工作区模板" section: save the workspace under a name, and apply or
// delete the template chosen in the list. Names are shown as text only.

import { h } from '../page/elements';
import type { KeyValueStore } from '../state/keyValueStore';
import {
  deleteTemplate,
  listTemplates,
  MAX_NAME_LENGTH,
  saveTemplate,
  type TemplateClock,
  type TemplateContent,
  type WorkspaceTemplate,
} from './templates';

export interface TemplateSectionDeps {
  kv: KeyValueStore | null;
  clock: TemplateClock;
  snapshot(): TemplateContent;
  apply(template: WorkspaceTemplate): Promise<void>;
  showToast(text: string): void;
  confirm(question: string): boolean;
}

export function wireTemplateSection(container: HTMLElement, deps: TemplateSectionDeps) {
  const doc = container.ownerDocument;
  const name = h(doc, 'input', {
    id: 'workspace-template-name',
    className: 'panel-input',
    attrs: {
      type: 'text',
      maxlength: String(MAX_NAME_LENGTH),
      placeholder: '模板名称',
      'aria-label': '模板名称',
    },
  });
  const save = h(doc, 'button', {
    id: 'workspace-template-save',
    className: 'panel-btn',
    text: '保存当前',
  });
  const select = h(doc, 'select', {
    id: 'workspace-template-select',
    className: 'panel-input',
    attrs: { 'aria-label': '工作区模板' },
  });
  const apply = h(doc, 'button', {
    id: 'workspace-template-apply',
    className: 'panel-btn',
    text: '应用',
  });
  const remove = h(doc, 'button', {
    id: 'workspace-template-delete',
    className: 'panel-btn',
    text: '删除',
  });
  container.replaceChildren(
    h(doc, 'div', { className: 'template-row' }, [name, save]),
    h(doc, 'div', { className: 'template-row' }, [select, apply, remove]),
  );

  const templates = (): WorkspaceTemplate[] => listTemplates(deps.kv, deps.clock.now());
  const selected = (): WorkspaceTemplate | undefined =>
    select.value ? templates().find((template) => template.id === select.value) : undefined;

  let shownList: string | null = null;

  /** Rebuilds the options only when the stored list changed (an open list stays open). */
  function refreshTemplateList(selectId?: string): void {
    const list = templates();
    const previous = select.value;
    const key = JSON.stringify(list.map(({ id, name }) => [id, name]));
    if (key !== shownList) {
      shownList = key;
      select.replaceChildren(
        ...(list.length === 0
          ? [h(doc, 'option', { text: '暂无模板', attrs: { value: '' } })]
          : list.map((template) =>
              h(doc, 'option', { text: template.name, attrs: { value: template.id } }),
            )),
      );
    }
    const wanted = [selectId, previous].find((id) => id && list.some((t) => t.id === id));
    select.value = wanted ?? list[0]?.id ?? '';
  }

  function saveCurrent(): void {
    const text = name.value.trim();
    if (text === '') {
      name.focus();
      deps.showToast('请输入工作区模板名称');
      return;
    }
    try {
      const template = saveTemplate(deps.kv, text, deps.snapshot(), deps.clock);
      name.value = '';
      refreshTemplateList(template.id);
      deps.showToast(`已保存工作区模板：${template.name}`);
    } catch (error) {
      deps.showToast(error instanceof Error ? error.message : String(error));
    }
  }

  save.addEventListener('click', saveCurrent);
  name.addEventListener('keydown', (event) => {
    if (event.key === 'Enter') saveCurrent();
  });
  apply.addEventListener('click', () => {
    const template = selected();
    if (!template) {
      deps.showToast('请选择工作区模板');
      return;
    }
    void deps.apply(template);
  });
  remove.addEventListener('click', () => {
    const template = selected();
    if (!template || !deps.confirm(`删除工作区模板「${template.name}」？`)) return;
    deleteTemplate(deps.kv, template.id, deps.clock.now());
    refreshTemplateList();
    deps.showToast('工作区模板已删除');
  });
  refreshTemplateList();
  return { refreshTemplateList };
}
