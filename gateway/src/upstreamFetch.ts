// The page-style fetch that the data layer's request pipeline expects, over Node's HTTPS
// client with kept-alive connections. With an override every connection goes to one address
// (the market simulator) while TLS and the Host header keep the production host name.

import { Agent as HttpAgent, request as httpRequest } from 'node:http';
import { Agent as HttpsAgent, request as httpsRequest } from 'node:https';
import { isIP, type LookupFunction } from 'node:net';
import type { FetchLike } from '../../ui/data/request';
import type { UpstreamOverride } from './options';

export interface UpstreamFetchOptions {
  override: UpstreamOverride | null;
  /** PEM text of an extra certificate authority. */
  ca: string | null;
  /** Answers larger than this are refused: the services never send that much. */
  maxBodyBytes?: number;
}

const MAX_BODY_BYTES = 8 << 20;

export interface UpstreamFetch {
  fetch: FetchLike;
  close(): void;
}

export function createUpstreamFetch(options: UpstreamFetchOptions): UpstreamFetch {
  const { override } = options;
  const family = override && isIP(override.host) === 6 ? 6 : 4;
  const lookup: LookupFunction | undefined = override
    ? (_name, lookupOptions, callback) => {
        if (lookupOptions.all) callback(null, [{ address: override.host, family }]);
        else callback(null, override.host, family);
      }
    : undefined;
  const agentOptions = {
    keepAlive: true,
    maxSockets: 32,
    maxFreeSockets: 16,
    ...(lookup ? { lookup } : {}),
  };
  const https = new HttpsAgent({ ...agentOptions, ...(options.ca ? { ca: options.ca } : {}) });
  const http = new HttpAgent(agentOptions);
  const limit = options.maxBodyBytes ?? MAX_BODY_BYTES;

  const fetch: FetchLike = (input, init) =>
    new Promise((resolve, reject) => {
      const url = new URL(input);
      const secure = url.protocol === 'https:';
      if (!secure && url.protocol !== 'http:') {
        reject(new TypeError(`unsupported protocol ${url.protocol}`));
        return;
      }
      const port = override ? override.port : Number(url.port) || (secure ? 443 : 80);
      const request = (secure ? httpsRequest : httpRequest)(
        {
          method: init.method,
          host: url.hostname,
          port,
          path: `${url.pathname}${url.search}`,
          headers: { ...init.headers, host: url.host },
          agent: secure ? https : http,
          servername: url.hostname,
          signal: init.signal,
        },
        (response) => {
          const chunks: Buffer[] = [];
          let size = 0;
          response.on('data', (chunk: Buffer) => {
            size += chunk.length;
            if (size > limit) response.destroy(new Error('upstream answer too large'));
            else chunks.push(chunk);
          });
          response.on('error', reject);
          response.on('end', () => {
            const body = Buffer.concat(chunks).toString('utf8');
            resolve({ status: response.statusCode ?? 0, text: async () => body });
          });
        },
      );
      request.on('error', (error) =>
        reject(Object.assign(new TypeError(error.message), { cause: error })),
      );
      request.end();
    });

  return {
    fetch,
    close() {
      https.destroy();
      http.destroy();
    },
  };
}
