// Errors of the market gateway client. Callers test `code` and `status`, never the text;
// the gateway's own error answers bring their code, message and attempt list along.

import { member } from './jsonValues';

export type GatewayErrorCode =
  | 'BAD_RESPONSE'
  | 'GATEWAY_HTTP_ERROR'
  | 'GATEWAY_TIMEOUT'
  | 'GATEWAY_NETWORK_ERROR'
  | 'GATEWAY_ERROR'
  | (string & {});

export interface MarketGatewayError extends Error {
  isGatewayError: true;
  code: GatewayErrorCode;
  /** The HTTP status; 0 when there was no answer. */
  status: number;
  attempts: unknown[];
}

export function gatewayError(
  message: string,
  code: GatewayErrorCode = 'GATEWAY_ERROR',
  status = 0,
  attempts: unknown[] = [],
): MarketGatewayError {
  const error = new Error(message) as MarketGatewayError;
  error.name = 'MarketGatewayError';
  return Object.assign(error, { isGatewayError: true as const, code, status, attempts });
}

export function isGatewayError(error: unknown): error is MarketGatewayError {
  return (
    typeof error === 'object' && error !== null && (error as MarketGatewayError).isGatewayError
  );
}

const nonEmptyText = (value: unknown): string | undefined =>
  typeof value === 'string' && value !== '' ? value : undefined;

/** The error of a parsed answer whose status is outside 2xx. */
export function httpAnswerError(status: number, body: unknown): MarketGatewayError {
  const error = member(body, 'error');
  const attempts = member(body, 'attempts');
  return gatewayError(
    nonEmptyText(member(error, 'message')) ?? `gateway HTTP ${status}`,
    nonEmptyText(member(error, 'code')) ?? 'GATEWAY_HTTP_ERROR',
    status,
    Array.isArray(attempts) ? attempts : [],
  );
}

export const incompletePayload = (
  what: 'quote' | 'snapshot' | 'search' | 'kline' | 'intraday' | 'book' | 'trades',
) => gatewayError(`gateway ${what} payload is incomplete`, 'BAD_RESPONSE');

/** What the last market metadata keeps of a failure: its code, else its message, else its text. */
export function gatewayErrorSummary(error: unknown): string {
  return (
    nonEmptyText(member(error, 'code')) ?? nonEmptyText(member(error, 'message')) ?? String(error)
  );
}

/** A 4xx is the gateway refusing one request; it stays usable for the others. */
export function isRefusal(error: unknown): boolean {
  const status = member(error, 'status');
  return typeof status === 'number' && status >= 400 && status <= 499;
}
