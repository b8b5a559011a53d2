// Local price alerts as stored records. The list is read from the store at every call and
// never cached, so the polling check and the panel always see the same alerts.

import { finiteOrNull } from '../../base/numbers';
import { isSecid } from '../../data/eastmoney';
import { readRecord, writeRecord, type KeyValueStore } from '../state/keyValueStore';
import { STORE_KEYS } from '../state/keys';
import { asObject, textOf, tickerOf } from '../state/fields';

export const ALERT_LIMIT = 100;

export const ALERT_CONDITIONS = [
  { key: 'cross_above', label: '价格上穿' },
  { key: 'cross_below', label: '价格下穿' },
  { key: 'change_pct', label: '涨跌幅绝对值达到' },
] as const;

export type AlertCondition = (typeof ALERT_CONDITIONS)[number]['key'];
export type AlertRepeat = 'once' | 'always';
export type AlertStatus = 'armed' | 'triggered' | 'disabled';

export interface Alert {
  id: string;
  ticker: string;
  secid: string;
  name: string;
  condition: AlertCondition;
  threshold: number;
  repeat: AlertRepeat;
  enabled: boolean;
  status: AlertStatus;
  createdAt: number;
  lastPrice: number | null;
  lastChangePct: number | null;
  lastTriggeredAt: number | null;
}

export const INVALID_ALERT_MESSAGE = '预警参数无效';

const STATUSES: readonly string[] = ['armed', 'triggered', 'disabled'];

const isCondition = (value: unknown): value is AlertCondition =>
  ALERT_CONDITIONS.some((condition) => condition.key === value);

/** A number, or a text holding one; anything else (lists and objects included) is not one. */
const nonZeroNumber = (value: unknown): number | null => {
  const number =
    typeof value === 'number'
      ? value
      : typeof value === 'string' && value !== ''
        ? Number(value)
        : NaN;
  return Number.isFinite(number) && number !== 0 ? number : null;
};

/** Sources of fresh ids and time; tests replace them. */
export interface AlertEnvironment {
  now(): number;
  newId(now: number): string;
}

const BASE36 = '0123456789abcdefghijklmnopqrstuvwxyz';

/** A random UUID where the runtime has one, otherwise "alert_{ms}_{7 base-36 characters}". */
export function newAlertId(
  now: number,
  scope: { crypto?: { randomUUID?: () => string } } = globalThis,
): string {
  const uuid = scope.crypto?.randomUUID;
  if (typeof uuid === 'function') return uuid.call(scope.crypto);
  let suffix = '';
  for (let i = 0; i < 7; i += 1) suffix += BASE36[Math.floor(Math.random() * 36)];
  return `alert_${now}_${suffix}`;
}

export const systemAlertEnvironment: AlertEnvironment = {
  now: () => Date.now(),
  newId: (now) => newAlertId(now),
};

/** What the alert watches, or undefined when the record lacks any of it. */
function alertTarget(
  input: Record<string, unknown> | undefined,
): Pick<Alert, 'ticker' | 'condition' | 'threshold'> | undefined {
  const ticker = tickerOf(textOf(input?.ticker));
  if (!input || !ticker || !isCondition(input.condition)) return undefined;
  if (typeof input.threshold !== 'number' || !Number.isFinite(input.threshold)) return undefined;
  return { ticker, condition: input.condition, threshold: input.threshold };
}

/** Where the alert stands: a triggered one-off alert stays off. */
function alertLifecycle(
  input: Record<string, unknown>,
): Pick<Alert, 'repeat' | 'enabled' | 'status'> {
  const repeat: AlertRepeat = input.repeat === 'always' ? 'always' : 'once';
  const status = STATUSES.includes(input.status as string)
    ? (input.status as AlertStatus)
    : 'armed';
  const enabled = !(input.enabled === false || (status === 'triggered' && repeat === 'once'));
  return { repeat, enabled, status };
}

/** The repaired alert, or undefined when the input cannot be one. */
export function normalizeAlert(
  value: unknown,
  now: number,
  newId: (now: number) => string = newAlertId,
): Alert | undefined {
  const input = asObject(value);
  const target = alertTarget(input);
  if (!input || !target) return undefined;
  const id = textOf(input.id) ?? '';
  return {
    id: id !== '' ? id : newId(now),
    ticker: target.ticker,
    secid: isSecid(input.secid) ? input.secid : '',
    name: textOf(input.name) ?? target.ticker,
    condition: target.condition,
    threshold: target.threshold,
    ...alertLifecycle(input),
    createdAt: nonZeroNumber(input.createdAt) ?? now,
    lastPrice: finiteOrNull(input.lastPrice),
    lastChangePct: finiteOrNull(input.lastChangePct),
    lastTriggeredAt: nonZeroNumber(input.lastTriggeredAt),
  };
}

export interface AlertInput {
  ticker: string;
  secid: string;
  name: string;
  condition: string;
  threshold: number;
  repeat: string;
}

export interface AlertStore {
  listAlerts(): Alert[];
  /** Throws an error with "预警参数无效" when the input cannot be an alert. */
  createAlert(input: AlertInput): Alert;
  updateAlert(id: string, patch: Partial<Alert>): Alert | undefined;
  deleteAlert(id: string): boolean;
  replaceAlerts(list: readonly unknown[]): void;
}

/** The alerts under `korvane.alerts.v1`; without a store the list is empty and nothing is written. */
export function createAlertStore(
  kv: KeyValueStore | null,
  env: AlertEnvironment = systemAlertEnvironment,
): AlertStore {
  const repair = (list: readonly unknown[]): Alert[] => {
    const now = env.now();
    return list
      .map((item) => {
        // One record that cannot be read is left out; it never costs the others.
        try {
          return normalizeAlert(item, now, env.newId);
        } catch {
          return undefined;
        }
      })
      .filter((alert) => alert !== undefined)
      .slice(-ALERT_LIMIT);
  };
  const listAlerts = (): Alert[] => {
    if (!kv) return [];
    const stored = readRecord(kv, STORE_KEYS.alerts, []);
    return Array.isArray(stored) ? repair(stored) : [];
  };
  const write = (list: readonly Alert[]): void => {
    if (kv) writeRecord(kv, STORE_KEYS.alerts, list.slice(-ALERT_LIMIT));
  };
  return {
    listAlerts,
    createAlert(input) {
      const now = env.now();
      const alert = normalizeAlert(
        { ...input, id: env.newId(now), status: 'armed', enabled: true, createdAt: now },
        now,
        env.newId,
      );
      if (!alert) throw new Error(INVALID_ALERT_MESSAGE);
      write([...listAlerts(), alert]);
      return alert;
    },
    updateAlert(id, patch) {
      const list = listAlerts();
      const index = list.findIndex((alert) => alert.id === id);
      const current = list[index];
      if (!current) return undefined;
      const updated = normalizeAlert({ ...current, ...patch, id }, env.now(), env.newId);
      if (!updated) return undefined;
      list[index] = updated;
      write(list);
      return updated;
    },
    deleteAlert(id) {
      const list = listAlerts();
      const kept = list.filter((alert) => alert.id !== id);
      write(kept);
      return kept.length !== list.length;
    },
    replaceAlerts(list) {
      write(repair(list));
    },
  };
}
