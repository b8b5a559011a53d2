// The network diagnosis the user runs when quotes do not arrive: the desktop host's record
// of every native path for the Eastmoney quote URL, then the page's own fetch of both quote
// services, ending in one conclusion line. Everything it needs is passed in.

import { eastmoneyQuoteHost, tencentProxyHost } from '../../data/config';
import type { HostInvoke } from '../../data/hostBridge';
import type { FetchLike } from '../../data/request';

export const EASTMONEY_PROBE_URL = `${eastmoneyQuoteHost}/api/qt/stock/get?secid=1.513090&fields=f43,f57,f58,f59,f60`;
export const TENCENT_PROBE_URL = `${tencentProxyHost}/ifzqgtimg/appstock/app/fqkline/get?param=sh513090,day,,,1,qfq`;
export const PROBE_TIMEOUT_MS = 9000;
/** The desktop host's name in the report. */
export const DESKTOP_HOST_NAME = 'Tavro Korvane 桌面版';

export interface ProbeResult {
  ok: boolean;
  detail: string;
  ms: number;
}

export interface NetworkDiagnosisResult {
  ok: boolean;
  report: string;
}

export interface NetworkDiagnosisDeps {
  /** The desktop host's bridge, or null outside it. */
  invoke: HostInvoke | null;
  fetch: FetchLike;
  /** Monotonic milliseconds for the probes' elapsed times. */
  now(): number;
  /** "平台：…" label of the running environment. */
  environment: string;
  /** The local date and time in the page's locale form. */
  localTime(): string;
}

interface FetchAttemptRecord {
  strategy?: unknown;
  target?: unknown;
  ok?: unknown;
  detail?: unknown;
}

interface HostDiagnosis {
  platform?: unknown;
  version?: unknown;
  proxy?: unknown;
  systemDns?: unknown;
  dohDns?: unknown;
  fallbacks?: unknown;
  attempts?: unknown;
}

const texts = (value: unknown): string[] =>
  Array.isArray(value) ? value.filter((item) => typeof item === 'string') : [];
const field = (value: unknown): string =>
  value === null || value === undefined || value === '' ? '--' : String(value);
const addresses = (value: unknown, empty: string): string =>
  texts(value).length > 0 ? texts(value).join(', ') : empty;

function fallbackLines(fallbacks: unknown): string[] {
  const list = (Array.isArray(fallbacks) ? fallbacks : []) as {
    host?: unknown;
    addresses?: unknown;
  }[];
  if (list.length === 0) return ['备用入口解析：无结果'];
  return [
    '备用入口解析：',
    ...list.map((entry) => `  ${field(entry?.host)} → ${addresses(entry?.addresses, '无结果')}`),
  ];
}

function attemptLine(attempt: FetchAttemptRecord | null | undefined): string {
  const strategy = attempt?.strategy ? String(attempt.strategy) : '?';
  const target = attempt?.target ? String(attempt.target) : '?';
  const detail =
    attempt?.detail === undefined || attempt?.detail === null ? '' : String(attempt.detail);
  return `  ${attempt?.ok === true ? '✔' : '✘'} ${strategy} → ${target} · ${detail}`;
}

function attemptLines(attempts: unknown): string[] {
  const list = (Array.isArray(attempts) ? attempts : []) as FetchAttemptRecord[];
  if (list.length === 0) return ['候选路径：无可用候选'];
  return ['候选路径（按顺序试到成功即停）：', ...list.map(attemptLine)];
}

/** The host record as report lines. */
export function hostRecordLines(record: unknown, url: string): string[] {
  const diagnosis = (typeof record === 'object' && record !== null ? record : {}) as HostDiagnosis;
  return [
    `原生传输层 · v${field(diagnosis.version)} · ${field(diagnosis.platform)}`,
    `请求：${url}`,
    `系统代理：${typeof diagnosis.proxy === 'string' ? diagnosis.proxy : '未检测到'}`,
    `系统 DNS：${addresses(diagnosis.systemDns, '解析失败')}`,
    `DoH 备用解析：${addresses(diagnosis.dohDns, '无结果')}`,
    ...fallbackLines(diagnosis.fallbacks),
    ...attemptLines(diagnosis.attempts),
  ];
}

function errorText(error: unknown): string {
  if (typeof error === 'string') return error;
  if (error instanceof Error) return error.message;
  if (
    typeof error === 'object' &&
    error !== null &&
    typeof (error as { message?: unknown }).message === 'string'
  )
    return (error as { message: string }).message;
  try {
    return JSON.stringify(error) ?? String(error);
  } catch {
    return String(error);
  }
}

/** GET with the page's own fetch, aborted after 9 s; failures become a failed result. */
export async function probeUrl(
  url: string,
  deps: Pick<NetworkDiagnosisDeps, 'fetch' | 'now'>,
  timeoutMs = PROBE_TIMEOUT_MS,
): Promise<ProbeResult> {
  const started = deps.now();
  const controller = new AbortController();
  const timer = setTimeout(() => controller.abort(), timeoutMs);
  const elapsed = (): number => Math.round(deps.now() - started);
  try {
    const response = await deps.fetch(url, {
      method: 'GET',
      headers: { Accept: 'application/json' },
      cache: 'no-store',
      signal: controller.signal,
    });
    const size = new TextEncoder().encode(await response.text()).length;
    const ok = response.status >= 200 && response.status <= 299;
    return { ok, detail: `HTTP ${response.status} · ${size} 字节`, ms: elapsed() };
  } catch (error) {
    const name = error instanceof Error && error.name ? error.name : 'Error';
    const message = error instanceof Error ? error.message : String(error);
    return { ok: false, detail: `${name}: ${message}`, ms: elapsed() };
  } finally {
    clearTimeout(timer);
  }
}

const probeLine = (label: string, probe: ProbeResult): string =>
  `WebView ${label}：${probe.ok ? '✔ 成功' : '✘ 失败'} · ${probe.detail} · ${probe.ms}ms`;

export function conclusionLine(
  desktop: boolean,
  nativeOk: boolean,
  eastmoney: ProbeResult,
  tencent: ProbeResult,
): string {
  if (desktop) {
    if (nativeOk) return '结论：原生传输层可用，应用会优先走它。';
    if (tencent.ok) return '结论：东方财富不可用，但腾讯代理可用，应用会切换到腾讯行情。';
    if (eastmoney.ok)
      return '结论：原生传输层异常，但东方财富 WebView 可用，应用已回退到 WebView。';
    return '结论：东方财富与腾讯代理均不可用，请检查网络或代理。';
  }
  if (tencent.ok) return '结论：腾讯代理可用，应用可正常取数。';
  if (eastmoney.ok) return '结论：东方财富可用，应用可正常取数。';
  return '结论：东方财富与腾讯代理均不可用，请检查网络或代理。';
}

/** The desktop host's record of the native paths, and whether one of them worked. */
async function nativeSection(
  deps: NetworkDiagnosisDeps,
): Promise<{ lines: string[]; ok: boolean }> {
  if (!deps.invoke)
    return {
      lines: [`原生传输层：当前环境没有（浏览器或非 ${DESKTOP_HOST_NAME} 壳）`],
      ok: false,
    };
  try {
    const record = await deps.invoke('diagnose_network', { url: EASTMONEY_PROBE_URL });
    const attempts = (record as HostDiagnosis | null)?.attempts;
    return {
      lines: hostRecordLines(record, EASTMONEY_PROBE_URL),
      ok: Array.isArray(attempts) && attempts.some((a: FetchAttemptRecord) => a?.ok === true),
    };
  } catch (error) {
    return { lines: [`原生传输层不可用：${errorText(error)}`], ok: false };
  }
}

export async function runNetworkDiagnosis(
  deps: NetworkDiagnosisDeps,
): Promise<NetworkDiagnosisResult> {
  const lines = [`平台：${deps.environment}`, `基线时间：${deps.localTime()}`, ''];
  const native = await nativeSection(deps);
  lines.push(...native.lines, '');
  const eastmoney = await probeUrl(EASTMONEY_PROBE_URL, deps);
  const tencent = await probeUrl(TENCENT_PROBE_URL, deps);
  lines.push(probeLine('东方财富', eastmoney), probeLine('腾讯代理', tencent), '');
  lines.push(conclusionLine(deps.invoke !== null, native.ok, eastmoney, tencent));
  return { ok: native.ok || eastmoney.ok || tencent.ok, report: lines.join('\n') };
}
