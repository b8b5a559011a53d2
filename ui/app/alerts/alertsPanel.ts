// The alerts view of the context sidebar: a form that adds an alert for the active cell's
// security and the list of stored alerts with their switches. Every text of a stored
// alert goes in as text, so a name from a quote service can never become markup.

import { ALERT_CONDITIONS, type Alert, type AlertStore } from './alertStore';

export interface ActiveSecurity {
  ticker: string;
  secid: string;
  name: string;
}

export interface AlertsPanelDeps {
  doc: Document;
  /** The view the panel fills (the sidebar's alerts section). */
  container: HTMLElement;
  store: AlertStore;
  activeSecurity(): ActiveSecurity | undefined;
  /** Closes the settings panel, the mobile side sheet and the diagnostics panel. */
  closeOtherPanels(): void;
  /** Runs after every change made here (the alerts are checked at once). */
  changed(): void;
  /** Embedded in the sidebar: no mask of its own. */
  embedded: boolean;
}

export interface AlertsPanel {
  open(): void;
  close(): void;
  render(): void;
  isOpen(): boolean;
}

const INVALID_THRESHOLD = '请输入有效阈值';

const conditionLabel = (alert: Alert): string =>
  ALERT_CONDITIONS.find((condition) => condition.key === alert.condition)?.label ?? '';

/** The threshold in its shortest decimal form, with "%" for a change alert. */
export function thresholdText(alert: Pick<Alert, 'threshold' | 'condition'>): string {
  return `${String(alert.threshold)}${alert.condition === 'change_pct' ? '%' : ''}`;
}

export function alertStateLine(alert: Alert): string {
  if (!alert.enabled) return '已停用';
  if (alert.lastTriggeredAt === null) return '已启用';
  return `上次触发 ${new Date(alert.lastTriggeredAt).toLocaleString('zh-CN')}`;
}

interface FormParts {
  form: HTMLFormElement;
  condition: HTMLSelectElement;
  threshold: HTMLInputElement;
  repeat: HTMLSelectElement;
  message: HTMLElement;
}

function option(doc: Document, value: string, text: string): HTMLOptionElement {
  const node = doc.createElement('option');
  node.value = value;
  node.textContent = text;
  return node;
}

function buildForm(doc: Document): FormParts {
  const form = doc.createElement('form');
  form.id = 'alert-form';
  form.noValidate = true;
  const condition = doc.createElement('select');
  condition.id = 'alert-condition';
  condition.setAttribute('aria-label', '预警条件');
  condition.append(...ALERT_CONDITIONS.map((entry) => option(doc, entry.key, entry.label)));
  const threshold = doc.createElement('input');
  threshold.id = 'alert-threshold';
  threshold.type = 'number';
  threshold.placeholder = '阈值';
  threshold.min = '0';
  threshold.step = 'any';
  threshold.setAttribute('aria-label', '阈值');
  const repeat = doc.createElement('select');
  repeat.id = 'alert-repeat';
  repeat.setAttribute('aria-label', '触发方式');
  repeat.append(option(doc, 'once', '一次'), option(doc, 'always', '重复'));
  const submit = doc.createElement('button');
  submit.type = 'submit';
  submit.textContent = '添加预警';
  const message = doc.createElement('p');
  message.className = 'field-message';
  message.id = 'alert-threshold-message';
  message.setAttribute('role', 'alert');
  message.hidden = true;
  threshold.setAttribute('aria-describedby', message.id);
  form.append(condition, threshold, repeat, submit, message);
  return { form, condition, threshold, repeat, message };
}

function buildRow(
  doc: Document,
  alert: Alert,
  act: (action: 'toggle' | 'delete') => void,
): HTMLElement {
  const row = doc.createElement('li');
  row.className = alert.enabled ? 'alert-row' : 'alert-row is-disabled';
  row.dataset.alertId = alert.id;
  const title = doc.createElement('strong');
  title.textContent = `${alert.ticker} ${alert.name}`;
  const rule = doc.createElement('span');
  rule.className = 'alert-rule';
  rule.textContent = `${conditionLabel(alert)} ${thresholdText(alert)} · ${alert.repeat === 'always' ? '重复' : '一次'}`;
  const state = doc.createElement('span');
  state.className = 'alert-state';
  state.textContent = alertStateLine(alert);
  const toggle = doc.createElement('button');
  toggle.type = 'button';
  toggle.textContent = alert.enabled ? '停用' : '启用';
  toggle.addEventListener('click', () => act('toggle'));
  const remove = doc.createElement('button');
  remove.type = 'button';
  remove.textContent = '删除';
  remove.addEventListener('click', () => act('delete'));
  const actions = doc.createElement('div');
  actions.className = 'alert-actions';
  actions.append(toggle, remove);
  row.append(title, rule, state, actions);
  return row;
}

export function createAlertsPanel(deps: AlertsPanelDeps): AlertsPanel {
  const { doc, container, store } = deps;
  const root = doc.createElement('div');
  root.id = 'alerts-panel';
  root.setAttribute('aria-label', '本地价格预警');
  root.hidden = true;
  const heading = doc.createElement('h3');
  heading.textContent = '本地价格预警';
  const context = doc.createElement('p');
  context.id = 'alerts-context';
  const closeButton = doc.createElement('button');
  closeButton.type = 'button';
  closeButton.id = 'alerts-close';
  closeButton.title = '关闭';
  closeButton.textContent = '×';
  const parts = buildForm(doc);
  const list = doc.createElement('ul');
  list.id = 'alerts-list';
  const empty = doc.createElement('p');
  empty.id = 'alerts-empty';
  empty.textContent = '暂无预警';
  root.append(heading, closeButton, context, parts.form, list, empty);
  // The view's placeholder gives way to the panel, which has its own empty message.
  container.replaceChildren(root);

  const showInvalid = (invalid: boolean): void => {
    parts.threshold.classList.toggle('invalid', invalid);
    parts.threshold.setAttribute('aria-invalid', String(invalid));
    parts.message.hidden = !invalid;
    parts.message.textContent = invalid ? INVALID_THRESHOLD : '';
  };

  const act = (alert: Alert, action: 'toggle' | 'delete'): void => {
    if (action === 'delete') store.deleteAlert(alert.id);
    else if (alert.enabled) store.updateAlert(alert.id, { enabled: false, status: 'disabled' });
    else
      store.updateAlert(alert.id, {
        enabled: true,
        status: 'armed',
        lastPrice: null,
        lastChangePct: null,
        lastTriggeredAt: null,
      });
    render();
    deps.changed();
  };

  function render(): void {
    const security = deps.activeSecurity();
    context.textContent = security
      ? `${security.ticker} ${security.name} · 使用自有网关报价`
      : '先在图表中选择标的';
    const alerts = store.listAlerts();
    list.replaceChildren(
      ...alerts.map((alert) => buildRow(doc, alert, (action) => act(alert, action))),
    );
    empty.hidden = alerts.length > 0;
  }

  parts.form.addEventListener('submit', (event) => {
    event.preventDefault();
    const security = deps.activeSecurity();
    if (!security) return;
    const threshold = parts.threshold.value.trim() === '' ? NaN : Number(parts.threshold.value);
    if (!Number.isFinite(threshold) || threshold <= 0) {
      showInvalid(true);
      return;
    }
    showInvalid(false);
    store.createAlert({
      ticker: security.ticker,
      secid: security.secid,
      name: security.name || security.ticker,
      condition: parts.condition.value,
      threshold,
      repeat: parts.repeat.value,
    });
    parts.threshold.value = '';
    render();
    deps.changed();
  });

  const close = (): void => {
    root.hidden = true;
  };
  closeButton.addEventListener('click', close);

  return {
    open() {
      deps.closeOtherPanels();
      render();
      root.hidden = false;
      parts.threshold.focus();
      parts.threshold.select();
    },
    close,
    render,
    isOpen: () => !root.hidden,
  };
}
