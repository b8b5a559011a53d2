// What a cell says when its data fail, and how long it waits before loading again.
import { backoffDelay } from '../../data/backoff';

export const LIVE_INTERRUPTED = '行情连接中断，正在自动重试；也可点击此处立即重试';
export const LIVE_RETRYING = '行情连接中断，正在自动重试';
export const LOAD_FAILED = '数据加载失败';
export const RECONNECTING = '正在重新连接行情…';
export const CHART_INIT_FAILED = '图表初始化失败';
export const INVALID_TICKER = '请输入 6 位代码';

const RETRY_BASE_MS = 1800;
const RETRY_MAX_MS = 15_000;

/** The browser's fetch rejects a refused or broken connection with a TypeError. */
function isFailedFetch(error: { name?: unknown; message?: unknown }): boolean {
  return error.name === 'TypeError' && /fetch|network/i.test(String(error.message ?? ''));
}

export function failureText(error: unknown, fallback: string): string {
  if (typeof error === 'object' && error !== null) {
    const record = error as { isNetworkError?: unknown; message?: unknown; name?: unknown };
    if (record.isNetworkError === true || isFailedFetch(record)) return LIVE_INTERRUPTED;
    if (typeof record.message === 'string' && record.message !== '') return record.message;
  }
  return fallback;
}

/**
 * Delay of the automatic reload after `retries` earlier ones: 1800, 3600, 7200, 14400,
 * 15000…, less up to a fifth at random so cells that failed together do not reload together.
 */
export function retryDelay(retries: number, random: () => number = Math.random): number {
  const policy = { baseMs: RETRY_BASE_MS / 2, capMs: RETRY_MAX_MS };
  return backoffDelay(policy, Math.max(0, retries) + 1, random);
}

export interface InvalidTickerError extends Error {
  isInvalidTicker: true;
}

export function invalidTickerError(): InvalidTickerError {
  return Object.assign(new Error(INVALID_TICKER), { isInvalidTicker: true as const });
}
