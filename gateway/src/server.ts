// The gateway's HTTP server: routing, the bounds a client can push against (connections,
// streams in total and per client address, URL length), CORS, the optional terminal bundle,
// and a clean stop that ends every stream.

import { ADJUSTMENTS, CHART_PERIODS } from '../../ui/base/periods';
import { readFileSync } from 'node:fs';
import { createServer, type IncomingMessage, type Server, type ServerResponse } from 'node:http';
import type { Socket } from 'node:net';
import { errorText } from '../../ui/data/requestErrors';
import { applyCors, errorBody, sendClientError, sendJson } from './http';
import type { GatewayOptions } from './options';
import {
  clientError,
  isClientError,
  klineQuery,
  noQuery,
  quoteQuery,
  searchQuery,
  snapshotQuery,
  streamQuery,
} from './query';
import { createRestRoutes, type Answer } from './routes';
import { createStreamHub } from './streams';
import { createStaticFiles } from './staticFiles';
import { createUpstream } from './upstream';
import { createUpstreamFetch } from './upstreamFetch';

export const GATEWAY_SERVICE = 'tavro-korvane-gateway';

export interface Gateway {
  server: Server;
  listen(): Promise<{ port: number; address: string }>;
  close(): Promise<void>;
}

export interface GatewayDeps {
  version: string;
  now?: () => number;
}

const CAPABILITIES = {
  stream: true,
  snapshot: true,
  search: true,
  periods: CHART_PERIODS.map((entry) => entry.key),
  adjust: ADJUSTMENTS.map((entry) => entry.name),
};

function clientAddress(request: IncomingMessage): string {
  return request.socket.remoteAddress ?? 'unknown';
}

export function createGateway(options: GatewayOptions, deps: GatewayDeps): Gateway {
  const now = deps.now ?? Date.now;
  const startedAt = now();
  const upstreamFetch = createUpstreamFetch({
    override: options.upstream,
    ca: options.upstreamCaFile ? readFileSync(options.upstreamCaFile, 'utf8') : null,
  });
  const upstream = createUpstream({
    fetch: upstreamFetch.fetch,
    timeoutMs: options.upstreamTimeoutMs,
    now,
  });
  const routes = createRestRoutes(upstream, options, now);
  const hub = createStreamHub({
    feed: upstream.feed,
    sourceOf: upstream.sourceOf,
    heartbeatMs: options.heartbeatMs,
    maxBufferedBytes: options.maxBufferedBytes,
    now,
  });
  const staticFiles = options.uiDir ? createStaticFiles(options.uiDir) : null;
  const sockets = new Set<Socket>();
  let stopping = false;

  function probeBody(detail: boolean): unknown {
    const base = {
      ok: true,
      service: GATEWAY_SERVICE,
      version: deps.version,
      capabilities: CAPABILITIES,
    };
    if (!detail) return base;
    return {
      ...base,
      uptimeMs: now() - startedAt,
      streams: hub.count(),
      droppedStreams: hub.dropped(),
      connections: sockets.size,
      feed: upstream.feed.getStats(),
      upstream: upstream.stats(),
    };
  }

  function openStream(
    request: IncomingMessage,
    response: ServerResponse,
    params: URLSearchParams,
  ): void {
    const query = streamQuery(params);
    const client = clientAddress(request);
    if (hub.count() >= options.maxStreams)
      throw clientError(
        429,
        'TOO_MANY_STREAMS',
        `the gateway holds ${options.maxStreams} streams at most`,
      );
    if (hub.countFor(client) >= options.maxStreamsPerClient)
      throw clientError(
        429,
        'TOO_MANY_STREAMS_PER_CLIENT',
        `at most ${options.maxStreamsPerClient} streams per client`,
      );
    response.writeHead(200, {
      'content-type': 'text/event-stream; charset=utf-8',
      'cache-control': 'no-store',
      connection: 'keep-alive',
      'x-accel-buffering': 'no',
    });
    request.socket.setNoDelay(true);
    const close = hub.open(response, query, client);
    response.on('close', close);
  }

  async function answer(path: string, params: URLSearchParams): Promise<Answer | null> {
    switch (path) {
      case '/ping':
        noQuery(params);
        return { status: 200, body: probeBody(false) };
      case '/health':
        noQuery(params);
        return { status: 200, body: probeBody(true) };
      case '/kline':
        return routes.kline(klineQuery(params));
      case '/quote':
        return routes.quote(quoteQuery(params));
      case '/v2/snapshot':
        return routes.snapshot(snapshotQuery(params, options.maxSecids));
      case '/v2/search': {
        const { text, limit } = searchQuery(params);
        return routes.search(text, limit);
      }
      default:
        return null;
    }
  }

  async function handle(request: IncomingMessage, response: ServerResponse): Promise<void> {
    const rawUrl = request.url ?? '/';
    applyCors(request, response, options.corsOrigins);
    if (request.method === 'OPTIONS') {
      response.writeHead(204, {
        'access-control-allow-methods': 'GET, HEAD',
        'access-control-allow-headers': 'accept',
        'access-control-max-age': '600',
      });
      response.end();
      return;
    }
    if (request.method !== 'GET' && request.method !== 'HEAD') {
      response.setHeader('allow', 'GET, HEAD, OPTIONS');
      throw clientError(405, 'METHOD_NOT_ALLOWED', 'only GET is answered');
    }
    if (rawUrl.length > options.maxUrlLength)
      throw clientError(
        414,
        'URL_TOO_LONG',
        `the address may be ${options.maxUrlLength} characters at most`,
      );
    let url: URL;
    try {
      url = new URL(rawUrl, 'http://gateway');
    } catch {
      throw clientError(400, 'BAD_URL', 'the address cannot be read');
    }
    if (url.pathname === '/v2/stream') {
      openStream(request, response, url.searchParams);
      return;
    }
    const result = await answer(url.pathname, url.searchParams);
    if (result) sendJson(response, result.status, result.body, result.text);
    else if (staticFiles?.serve(url.pathname, request, response)) return;
    else throw clientError(404, 'NOT_FOUND', `no such path: ${url.pathname.slice(0, 80)}`);
  }

  const server = createServer(
    { requestTimeout: 15_000, headersTimeout: 10_000, keepAliveTimeout: 5_000 },
    (request, response) => {
      handle(request, response).catch((error: unknown) => {
        if (isClientError(error)) sendClientError(response, error);
        else sendJson(response, 500, errorBody('INTERNAL', errorText(error)));
      });
    },
  );

  server.on('connection', (socket) => {
    if (stopping || sockets.size >= options.maxConnections) {
      const body = JSON.stringify(
        errorBody(
          'TOO_MANY_CONNECTIONS',
          `the gateway holds ${options.maxConnections} connections at most`,
        ),
      );
      socket.end(
        `HTTP/1.1 503 Service Unavailable\r\ncontent-type: application/json\r\ncontent-length: ${Buffer.byteLength(body)}\r\nconnection: close\r\n\r\n${body}`,
      );
      return;
    }
    sockets.add(socket);
    socket.once('close', () => sockets.delete(socket));
  });
  server.on('clientError', (_error, socket) => {
    if (socket.writable) socket.end('HTTP/1.1 400 Bad Request\r\nconnection: close\r\n\r\n');
    else socket.destroy();
  });

  return {
    server,
    listen: () =>
      new Promise((resolve, reject) => {
        server.once('error', reject);
        server.listen(options.port, options.bind, () => {
          server.off('error', reject);
          const address = server.address();
          if (address === null || typeof address === 'string')
            reject(new Error('no listening address'));
          else resolve({ port: address.port, address: address.address });
        });
      }),
    close: () =>
      new Promise((resolve) => {
        stopping = true;
        hub.closeAll();
        server.close(() => {
          upstreamFetch.close();
          resolve();
        });
        server.closeIdleConnections();
        setTimeout(() => server.closeAllConnections(), 2000).unref();
      }),
  };
}
