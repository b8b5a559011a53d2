// Error objects of the request pipeline. Callers test the flags, never the text; a
// flag is present only when true, except where a record states `false` on purpose.

export type TransportKey = 'browser' | 'shell' | 'android';

export interface TransportFailure {
  transport: TransportKey;
  message: string;
}

export interface RequestError extends Error {
  status?: number;
  isHttpError?: boolean;
  isNetworkError?: boolean;
  isDataError?: boolean;
  /** Set by source selection when a source cannot serve a request. */
  isSourceUnsupported?: boolean;
  retryable?: boolean;
  cause?: unknown;
  detail?: string;
  transportFailures?: TransportFailure[];
  /** The raw host result behind a host-transport HTTP error. */
  native?: unknown;
}

export const RETRYABLE_STATUSES: ReadonlySet<number> = new Set([408, 425, 429, 500, 502, 503, 504]);

function requestError(
  message: string,
  props: Partial<RequestError> = {},
  name = 'Error',
): RequestError {
  const error = new Error(message) as RequestError;
  error.name = name;
  return Object.assign(error, props);
}

export function httpError(label: string, status: number): RequestError {
  return requestError(`${label}接口 HTTP ${status}`, {
    status,
    isHttpError: true,
    retryable: RETRYABLE_STATUSES.has(status),
  });
}

/** The host's answers are labelled 行情 whatever the caller's label. */
export function hostHttpError(status: number, native: unknown): RequestError {
  return Object.assign(httpError('行情', status), { native });
}

export function unparsableError(label: string, cause: unknown): RequestError {
  return requestError(`${label}返回了无法解析的数据`, {
    isDataError: true,
    retryable: true,
    cause,
  });
}

export function malformedHostResultError(): RequestError {
  return requestError('原生行情响应格式无效', { isDataError: true, retryable: true });
}

export function hostBodyError(cause: unknown): RequestError {
  return requestError('原生行情响应无法解析', { isDataError: true, retryable: true, cause });
}

export function hostTimeoutError(): RequestError {
  return requestError('request timed out', {}, 'AbortError');
}

export function passFailedError(label: string, failures: TransportFailure[]): RequestError {
  const list = failures.length
    ? failures.map((failure) => `${failure.transport}: ${failure.message}`).join(' | ')
    : '未知错误';
  return requestError(`${label}连接失败：${list}`, {
    isNetworkError: true,
    retryable: false,
    transportFailures: failures,
  });
}

/** What the caller sees after the last pass; the last failure stays reachable as `cause`. */
export function finalError(label: string, last: unknown): RequestError {
  const lastError = (typeof last === 'object' && last !== null ? last : {}) as RequestError;
  const dataProblem = lastError.isDataError === true;
  return requestError(
    dataProblem ? `${label}数据异常，正在稍后重试` : `${label}连接失败，请检查网络或代理后重试`,
    {
      cause: last,
      detail: typeof lastError.message === 'string' ? lastError.message : '',
      transportFailures: Array.isArray(lastError.transportFailures)
        ? lastError.transportFailures
        : [],
      isNetworkError: !dataProblem,
    },
  );
}

/** An HTTP error that no retry or other transport can mend: it reaches the caller as is. */
export function isFinalHttpError(error: unknown): boolean {
  const candidate = error as RequestError | null;
  return (
    typeof candidate === 'object' &&
    candidate !== null &&
    candidate.isHttpError === true &&
    candidate.retryable !== true
  );
}

export function isRetryable(error: unknown): boolean {
  if (typeof error !== 'object' || error === null) return false;
  const { name, retryable } = error as RequestError;
  return name === 'AbortError' || name === 'TypeError' || retryable === true;
}

/** The text of any thrown value. */
export function errorText(error: unknown): string {
  if (typeof error === 'object' && error !== null && typeof (error as Error).message === 'string') {
    return (error as Error).message;
  }
  return String(error);
}

interface AttemptLike {
  ok?: unknown;
  strategy?: unknown;
  target?: unknown;
  detail?: unknown;
}

function attemptText(attempt: unknown): string {
  const record = (typeof attempt === 'object' && attempt !== null ? attempt : {}) as AttemptLike;
  const part = (value: unknown): string =>
    value === undefined || value === null ? '' : String(value);
  const strategy =
    record.strategy === undefined || record.strategy === null ? '?' : String(record.strategy);
  return `${record.ok === true ? 'OK' : '✗'} ${strategy} ${part(record.target)} ${part(record.detail)}`.trim();
}

function jsonText(value: unknown): string {
  try {
    const text = JSON.stringify(value);
    return typeof text === 'string' ? text : String(value);
  } catch {
    return String(value);
  }
}

/** How a host transport's failure (a text or a `NativeFetchError`) reads in the pass's list. */
export function hostFailureMessage(reason: unknown): string {
  if (reason === undefined || reason === null) return 'unknown';
  if (typeof reason === 'string') return reason;
  const record = reason as { message?: unknown; attempts?: unknown };
  if (typeof reason === 'object' && typeof record.message === 'string' && record.message !== '') {
    const attempts = Array.isArray(record.attempts) ? record.attempts : [];
    const list = attempts.map(attemptText).filter((text) => text !== '');
    return attempts.length ? `${record.message} [${list.join(' ; ')}]` : record.message;
  }
  return jsonText(reason);
}
