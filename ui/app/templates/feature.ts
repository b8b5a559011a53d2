// The layout tab's workspace templates: saving the window's arrangement, applying and
// deleting templates, with the list following the top bar.

import type { Disposer } from '../../base/listeners';
import type { FeatureContext } from '../featureContext';
import { applyTemplate, snapshotWorkspace } from './applyTemplate';
import { wireTemplateSection } from './templateSection';

export function install(context: FeatureContext): Disposer {
  const container = context.doc.getElementById('template-list');
  if (!container) return () => undefined;
  const { shell } = context;
  const workspace = () => ({
    grid: shell.grid(),
    getSettings: shell.settings().getSettings,
    updateSettings: shell.settings().updateSettings,
    refreshToolbar: shell.refreshToolbar,
    showToast: shell.showToast,
  });
  const section = wireTemplateSection(container, {
    kv: context.kv,
    clock: { now: context.timers.now, random: Math.random },
    snapshot: () => snapshotWorkspace(workspace()),
    apply: (template) => applyTemplate(workspace(), template),
    showToast: shell.showToast,
    confirm: (question) => context.win.confirm(question),
  });
  return context.on('layoutChanged', () => section.refreshTemplateList());
}
