// Answer helpers: JSON bodies, the error body every refusal carries, and CORS headers for
// the origins the operator allowed.

import type { IncomingMessage, ServerResponse } from 'node:http';
import type { ClientError } from './query';

export interface ErrorBody {
  error: { code: string; message: string };
  attempts: unknown[];
}

export const errorBody = (code: string, message: string, attempts: unknown[] = []): ErrorBody => ({
  error: { code, message },
  attempts,
});

export function sendJson(
  response: ServerResponse,
  status: number,
  body: unknown,
  serialised?: string | Buffer,
): void {
  if (response.headersSent || response.destroyed) return;
  const text = serialised ?? JSON.stringify(body);
  response.writeHead(status, {
    'content-type': 'application/json; charset=utf-8',
    'content-length': typeof text === 'string' ? Buffer.byteLength(text) : text.length,
    'cache-control': 'no-store',
  });
  response.end(response.req.method === 'HEAD' ? undefined : text);
}

export function sendClientError(response: ServerResponse, error: ClientError): void {
  sendJson(response, error.status, errorBody(error.code, error.message));
}

/** Sets the CORS headers when the request's origin is allowed; true when it is. */
export function applyCors(
  request: IncomingMessage,
  response: ServerResponse,
  allowed: readonly string[],
): boolean {
  const origin = request.headers.origin;
  if (!origin) return false;
  const any = allowed.includes('*');
  if (!any && !allowed.includes(origin)) return false;
  response.setHeader('access-control-allow-origin', any ? '*' : origin);
  response.setHeader('vary', 'Origin');
  return true;
}
