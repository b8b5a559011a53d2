// Serves the terminal's bundle from a folder, so a page loaded from the gateway reaches it
// at a relative address. Only files inside the folder, never a listing.

import { createReadStream, statSync } from 'node:fs';
import type { IncomingMessage, ServerResponse } from 'node:http';
import { extname, join, normalize, resolve, sep } from 'node:path';

const TYPES: Record<string, string> = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.json': 'application/json; charset=utf-8',
  '.png': 'image/png',
  '.svg': 'image/svg+xml',
  '.woff2': 'font/woff2',
  '.ico': 'image/x-icon',
};

export function createStaticFiles(folder: string) {
  const root = resolve(folder);
  return {
    /** True when the path named a file of the folder and it was sent. */
    serve(pathname: string, request: IncomingMessage, response: ServerResponse): boolean {
      let decoded: string;
      try {
        decoded = decodeURIComponent(pathname);
      } catch {
        return false;
      }
      if (decoded.includes('\0')) return false;
      const relative = decoded.endsWith('/') ? `${decoded}index.html` : decoded;
      const file = resolve(join(root, normalize(relative)));
      if (file !== root && !file.startsWith(root + sep)) return false;
      let size: number;
      try {
        const stat = statSync(file);
        if (!stat.isFile()) return false;
        size = stat.size;
      } catch {
        return false;
      }
      response.writeHead(200, {
        'content-type': TYPES[extname(file)] ?? 'application/octet-stream',
        'content-length': size,
        'cache-control': 'no-cache',
      });
      if (request.method === 'HEAD') response.end();
      else createReadStream(file).pipe(response);
      return true;
    },
  };
}
