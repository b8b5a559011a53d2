// The gateway's command-line options. Every bound a client can push against has a flag, so
// a deployment (or a benchmark) can move it; the defaults suit one trading desk.

export interface UpstreamOverride {
  /** Every upstream connection goes to this address; TLS and Host keep the production name. */
  host: string;
  port: number;
}

export interface GatewayOptions {
  port: number;
  bind: string;
  upstream: UpstreamOverride | null;
  /** Extra certificate authority (PEM file) trusted for upstream TLS. */
  upstreamCaFile: string | null;
  /** Origins allowed to read answers from a page elsewhere; "*" allows any. */
  corsOrigins: string[];
  /** A folder of the terminal's bundle to serve at "/", or null. */
  uiDir: string | null;
  /** How long an upstream answer is served as fresh. */
  cacheMs: number;
  /** Time limit of one upstream request. */
  upstreamTimeoutMs: number;
  heartbeatMs: number;
  maxConnections: number;
  maxStreams: number;
  maxStreamsPerClient: number;
  maxSecids: number;
  maxUrlLength: number;
  /** A stream client whose unsent data grows past this is cut off. */
  maxBufferedBytes: number;
  /** Upstream answers kept for serving stale. */
  maxCacheEntries: number;
  /** The desk's shared store (redis://…), through which several gateways share polls and answers. */
  redis: string | null;
  /** Worker processes behind the one port; 1 serves from this process. */
  workers: number;
}

export const DEFAULT_OPTIONS: GatewayOptions = {
  port: 8787,
  bind: '127.0.0.1',
  upstream: null,
  upstreamCaFile: null,
  corsOrigins: [],
  uiDir: null,
  cacheMs: 1000,
  upstreamTimeoutMs: 2500,
  heartbeatMs: 15_000,
  maxConnections: 4096,
  maxStreams: 2000,
  maxStreamsPerClient: 64,
  maxSecids: 200,
  maxUrlLength: 4096,
  maxBufferedBytes: 1 << 20,
  maxCacheEntries: 5000,
  redis: null,
  workers: 1,
};

/** Worker processes at most: each holds an event loop, a heap and its share of the streams. */
export const MAX_WORKERS = 64;

export const USAGE = `Usage: gateway [options]
  --port N                      listen port (default 8787; 0 picks a free one)
  --bind ADDRESS                listen address (default 127.0.0.1)
  --upstream HOST:PORT          send every upstream request to this address (the market simulator)
  --upstream-ca FILE            trust this CA for upstream TLS (the simulator's ca file)
  --cors-origin ORIGIN          allow pages of this origin (repeatable, or comma-separated; * for any)
  --ui-dir DIR                  serve the terminal's bundle from DIR at /
  --redis URL                   share polls and answers with other gateways through Redis
  --workers N                   serve from N worker processes behind the one port (default 1)
  --cache-ms N                  upstream answers count as fresh for N ms (default 1000)
  --upstream-timeout-ms N       time limit of one upstream request (default 2500)
  --heartbeat-ms N              stream heartbeat interval (default 15000)
  --max-connections N           open connections at most (default 4096)
  --max-streams N               open streams at most (default 2000)
  --max-streams-per-client N    open streams per client address (default 64)
  --max-secids N                secids per snapshot (default 200)
  --max-buffered-bytes N        unsent stream data per client before it is cut off (default 1 MiB)
  --max-url-length N            longest request address (default 4096)
  --max-cache-entries N         upstream answers kept for serving stale (default 5000)
Environment: KORVANE_GATEWAY_PORT, KORVANE_GATEWAY_BIND, KORVANE_GATEWAY_UPSTREAM,
KORVANE_GATEWAY_UPSTREAM_CA, KORVANE_GATEWAY_CORS, KORVANE_GATEWAY_REDIS and
KORVANE_GATEWAY_WORKERS give defaults for the flags of those names.`;

const NUMERIC: Record<string, keyof GatewayOptions> = {
  '--port': 'port',
  '--cache-ms': 'cacheMs',
  '--upstream-timeout-ms': 'upstreamTimeoutMs',
  '--heartbeat-ms': 'heartbeatMs',
  '--max-connections': 'maxConnections',
  '--max-streams': 'maxStreams',
  '--max-streams-per-client': 'maxStreamsPerClient',
  '--max-secids': 'maxSecids',
  '--max-url-length': 'maxUrlLength',
  '--max-buffered-bytes': 'maxBufferedBytes',
  '--max-cache-entries': 'maxCacheEntries',
  '--workers': 'workers',
};

export function parseUpstream(text: string): UpstreamOverride {
  const match = /^([^:\s]+):(\d{1,5})$/.exec(text.trim());
  const port = Number(match?.[2]);
  if (!match || port < 1 || port > 65535)
    throw new Error(`--upstream wants HOST:PORT, got "${text}"`);
  return { host: match[1] as string, port };
}

function redisUrl(text: string): string {
  let url: URL | null = null;
  try {
    url = new URL(text.trim());
  } catch {
    url = null;
  }
  if (!url || (url.protocol !== 'redis:' && url.protocol !== 'rediss:'))
    throw new Error(`--redis wants redis://HOST:PORT, got "${text}"`);
  return url.href;
}

function numberOption(flag: string, text: string | undefined): number {
  const value = Number(text);
  if (text === undefined || !Number.isInteger(value) || value < 0)
    throw new Error(`${flag} wants a whole number, got "${text ?? ''}"`);
  return value;
}

const origins = (text: string) =>
  text
    .split(',')
    .map((origin) => origin.trim())
    .filter((origin) => origin !== '');

function applyEnvironment(options: GatewayOptions, env: NodeJS.ProcessEnv): void {
  if (env.KORVANE_GATEWAY_PORT)
    options.port = numberOption('KORVANE_GATEWAY_PORT', env.KORVANE_GATEWAY_PORT);
  if (env.KORVANE_GATEWAY_BIND) options.bind = env.KORVANE_GATEWAY_BIND;
  if (env.KORVANE_GATEWAY_UPSTREAM) options.upstream = parseUpstream(env.KORVANE_GATEWAY_UPSTREAM);
  if (env.KORVANE_GATEWAY_UPSTREAM_CA) options.upstreamCaFile = env.KORVANE_GATEWAY_UPSTREAM_CA;
  if (env.KORVANE_GATEWAY_CORS) options.corsOrigins = origins(env.KORVANE_GATEWAY_CORS);
  if (env.KORVANE_GATEWAY_REDIS) options.redis = redisUrl(env.KORVANE_GATEWAY_REDIS);
  if (env.KORVANE_GATEWAY_WORKERS)
    options.workers = numberOption('KORVANE_GATEWAY_WORKERS', env.KORVANE_GATEWAY_WORKERS);
}

/** A flag whose value is text; an unknown flag throws. */
function applyTextFlag(options: GatewayOptions, flag: string, value: string): void {
  if (flag === '--bind') options.bind = value;
  else if (flag === '--upstream') options.upstream = parseUpstream(value);
  else if (flag === '--upstream-ca') options.upstreamCaFile = value;
  else if (flag === '--cors-origin') options.corsOrigins.push(...origins(value));
  else if (flag === '--ui-dir') options.uiDir = value;
  else if (flag === '--redis') options.redis = redisUrl(value);
  else throw new Error(`unknown option ${flag}`);
}

/** Options from the environment, then the flags; an unknown flag or bad value throws. */
export function parseOptions(args: readonly string[], env: NodeJS.ProcessEnv = {}): GatewayOptions {
  const options: GatewayOptions = { ...DEFAULT_OPTIONS, corsOrigins: [] };
  applyEnvironment(options, env);
  for (let i = 0; i < args.length; i += 2) {
    const flag = args[i] as string;
    const value = args[i + 1];
    const numeric = NUMERIC[flag];
    if (numeric) (options[numeric] as number) = numberOption(flag, value);
    else if (value === undefined) throw new Error(`${flag} wants a value`);
    else applyTextFlag(options, flag, value);
  }
  if (options.port > 65535) throw new Error('--port must be at most 65535');
  if (options.workers < 1 || options.workers > MAX_WORKERS)
    throw new Error(`--workers must be 1 to ${MAX_WORKERS}`);
  return options;
}
