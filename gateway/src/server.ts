// The gateway's HTTP server: routing, the bounds a client can push against (connections,
// streams in total and per client address, URL length), CORS, the optional terminal bundle,
// and a clean stop that ends every stream.

import { randomBytes } from 'node:crypto';
import { readFileSync } from 'node:fs';
import { createServer, type IncomingMessage, type Server, type ServerResponse } from 'node:http';
import type { Socket } from 'node:net';
import { hostname } from 'node:os';
import { ADJUSTMENTS, CHART_PERIODS } from '../../ui/base/periods';
import { errorText } from '../../ui/data/requestErrors';
import { connectionBound, readFileLimit } from './fdLimit';
import { applyCors, errorBody, sendClientError, sendJson } from './http';
import type { GatewayOptions } from './options';
import {
  clientError,
  isClientError,
  klineQuery,
  type KlineQuery,
  noQuery,
  quoteQuery,
  searchQuery,
  snapshotQuery,
  streamQuery,
} from './query';
import { createDetailRoutes } from './detailRoutes';
import { createMemo } from './memo';
import { createRedisStore } from './redisStore';
import { createRestRoutes, type Answer } from './routes';
import type { SharedStore } from './sharedStore';
import { realTimers } from './seriesLease';
import { createSharedFeed } from './sharedFeed';
import { createStreamHub } from './streams';
import { createStaticFiles } from './staticFiles';
import { createUpstream } from './upstream';
import { createUpstreamFetch } from './upstreamFetch';

export const GATEWAY_SERVICE = 'tavro-korvane-gateway';

export interface Gateway {
  server: Server;
  /** The open-file limit found at start and the connection bound kept under it. */
  limits: { openFiles: number | null; maxConnections: number };
  listen(): Promise<{ port: number; address: string }>;
  close(): Promise<void>;
}

export interface GatewayDeps {
  version: string;
  now?: () => number;
  /** The shared store when it is not the desk's Redis (a multi-worker gateway's primary). */
  store?: SharedStore;
}

/** This instance's name in the desk's shared leases and messages. */
const instanceName = () => `${hostname()}:${process.pid}:${randomBytes(3).toString('hex')}`;

const CAPABILITIES = {
  stream: true,
  snapshot: true,
  search: true,
  intraday: true,
  book: true,
  trades: true,
  periods: CHART_PERIODS.map((entry) => entry.key),
  adjust: ADJUSTMENTS.map((entry) => entry.name),
};

const STREAM_HEAD = {
  'content-type': 'text/event-stream; charset=utf-8',
  'cache-control': 'no-store',
  connection: 'keep-alive',
  'x-accel-buffering': 'no',
};

function clientAddress(request: IncomingMessage): string {
  return request.socket.remoteAddress ?? 'unknown';
}

/** Where the answers come from: upstream, the optional shared store, the caches and the streams. */
function createBackends(options: GatewayOptions, now: () => number, given?: SharedStore) {
  const upstreamFetch = createUpstreamFetch({
    override: options.upstream,
    ca: options.upstreamCaFile ? readFileSync(options.upstreamCaFile, 'utf8') : null,
  });
  const upstream = createUpstream({
    fetch: upstreamFetch.fetch,
    timeoutMs: options.upstreamTimeoutMs,
    now,
  });
  const store = given ?? (options.redis ? createRedisStore({ url: options.redis }) : null);
  const routes = createRestRoutes(upstream, options, now, store);
  const details = createDetailRoutes(upstream, options, now, store);
  const sharedFeed = store
    ? createSharedFeed({
        store,
        feed: upstream.feed,
        owner: instanceName(),
        sourceOf: upstream.sourceOf,
        markSource: upstream.markSource,
        timers: realTimers,
        now,
      })
    : null;
  const hub = createStreamHub({
    feed: sharedFeed ?? upstream.feed,
    sourceOf: upstream.sourceOf,
    heartbeatMs: options.heartbeatMs,
    maxBufferedBytes: options.maxBufferedBytes,
    now,
  });
  return { upstreamFetch, upstream, store, routes, details, sharedFeed, hub };
}

type Backends = ReturnType<typeof createBackends>;

/**
 * The address a request asks for, once its method and length pass; null when it was a CORS
 * preflight, answered here.
 */
function requestAddress(
  request: IncomingMessage,
  response: ServerResponse,
  options: GatewayOptions,
): URL | null {
  const rawUrl = request.url ?? '/';
  applyCors(request, response, options.corsOrigins);
  if (request.method === 'OPTIONS') {
    response.writeHead(204, {
      'access-control-allow-methods': 'GET, HEAD',
      'access-control-allow-headers': 'accept',
      'access-control-max-age': '600',
    });
    response.end();
    return null;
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
  try {
    return new URL(rawUrl, 'http://gateway');
  } catch {
    throw clientError(400, 'BAD_URL', 'the address cannot be read');
  }
}

function checkStreamRoom(backends: Backends, options: GatewayOptions, client: string): void {
  if (backends.hub.count() >= options.maxStreams)
    throw clientError(
      429,
      'TOO_MANY_STREAMS',
      `the gateway holds ${options.maxStreams} streams at most`,
    );
  if (backends.hub.countFor(client) >= options.maxStreamsPerClient)
    throw clientError(
      429,
      'TOO_MANY_STREAMS_PER_CLIENT',
      `at most ${options.maxStreamsPerClient} streams per client`,
    );
}

function openStream(
  backends: Backends,
  options: GatewayOptions,
  request: IncomingMessage,
  response: ServerResponse,
  params: URLSearchParams,
): void {
  const query = streamQuery(params);
  const client = clientAddress(request);
  checkStreamRoom(backends, options, client);
  response.writeHead(200, STREAM_HEAD);
  // HEAD asks what a stream would answer: its head, without a stream behind it.
  if (request.method === 'HEAD') {
    response.end();
    return;
  }
  request.socket.setNoDelay(true);
  const close = backends.hub.open(response, query, client);
  response.on('close', close);
}

/** The JSON answers by path, or null for a path that has none. */
function createAnswers(
  options: GatewayOptions,
  { routes, details }: Pick<Backends, 'routes' | 'details'>,
  probeBody: (detail: boolean) => unknown,
) {
  // Terminals ask the same few K-line addresses over and over: each is read and checked once.
  const klineQueries = createMemo<string, KlineQuery>(1000);
  return (
    path: string,
    params: URLSearchParams,
    search: string,
  ): Answer | Promise<Answer | null> | null => {
    switch (path) {
      case '/ping':
        noQuery(params);
        return { status: 200, body: probeBody(false) };
      case '/health':
        noQuery(params);
        return { status: 200, body: probeBody(true) };
      case '/kline':
        return routes.kline(klineQueries.get(search, () => klineQuery(params)));
      case '/quote':
        return routes.quote(quoteQuery(params));
      case '/v2/snapshot':
        return routes.snapshot(snapshotQuery(params, options.maxSecids));
      case '/v2/search': {
        const { text, limit } = searchQuery(params);
        return routes.search(text, limit);
      }
      default:
        return details.answer(path, params);
    }
  };
}

/** Turned away before HTTP is read: the bound is reached, or the gateway is stopping. */
function refuseConnection(socket: Socket, maxConnections: number): void {
  const body = JSON.stringify(
    errorBody('TOO_MANY_CONNECTIONS', `the gateway holds ${maxConnections} connections at most`),
  );
  socket.end(
    `HTTP/1.1 503 Service Unavailable\r\ncontent-type: application/json\r\ncontent-length: ${Buffer.byteLength(body)}\r\nconnection: close\r\n\r\n${body}`,
  );
}

function listenOn(
  server: Server,
  options: GatewayOptions,
): Promise<{ port: number; address: string }> {
  return new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(options.port, options.bind, () => {
      server.off('error', reject);
      const address = server.address();
      if (address === null || typeof address === 'string')
        reject(new Error('no listening address'));
      else resolve({ port: address.port, address: address.address });
    });
  });
}

export function createGateway(options: GatewayOptions, deps: GatewayDeps): Gateway {
  const now = deps.now ?? Date.now;
  const startedAt = now();
  const backends = createBackends(options, now, deps.store);
  const { upstream, store, sharedFeed, hub } = backends;
  const fileLimit = readFileLimit();
  const maxConnections = connectionBound(options.maxConnections, fileLimit);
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
      // Which process answered: each worker of a multi-worker gateway counts its own.
      pid: process.pid,
      uptimeMs: now() - startedAt,
      streams: hub.count(),
      droppedStreams: hub.dropped(),
      fanOut: hub.fanOut(),
      connections: sockets.size,
      feed: upstream.feed.getStats(),
      upstream: upstream.stats(),
      ...(store && sharedFeed
        ? { shared: store.available(), sharedSeries: sharedFeed.stats() }
        : {}),
    };
  }

  const answer = createAnswers(options, backends, probeBody);

  async function handle(request: IncomingMessage, response: ServerResponse): Promise<void> {
    const url = requestAddress(request, response, options);
    if (!url) return;
    if (url.pathname === '/v2/stream') {
      openStream(backends, options, request, response, url.searchParams);
      return;
    }
    const pending = answer(url.pathname, url.searchParams, url.search);
    const result = pending instanceof Promise ? await pending : pending;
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
    if (stopping || sockets.size >= maxConnections) {
      refuseConnection(socket, maxConnections);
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
    limits: {
      openFiles: fileLimit && Number.isFinite(fileLimit.soft) ? fileLimit.soft : null,
      maxConnections,
    },
    listen: () => listenOn(server, options),
    close: () =>
      new Promise((resolve) => {
        stopping = true;
        hub.closeAll();
        server.close(() => {
          backends.upstreamFetch.close();
          void store?.close();
          resolve();
        });
        server.closeIdleConnections();
        setTimeout(() => server.closeAllConnections(), 2000).unref();
      }),
  };
}
