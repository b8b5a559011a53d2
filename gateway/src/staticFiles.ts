// Serves the terminal's bundle from a folder, so a page loaded from the gateway reaches it
// at a relative address. Only files inside the folder (after following links), never a
// listing; a file that goes away between its look-up and its reading (a redeploy) costs
// that one answer, never the service.

import { createReadStream, fstatSync, realpathSync, statSync, type ReadStream } from 'node:fs';
import type { IncomingMessage, ServerResponse } from 'node:http';
import { extname, join, normalize, resolve, sep } from 'node:path';
import { errorBody, sendJson } from './http';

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

export interface StaticFilesDeps {
  /** Opens a file for reading; Node's by default. */
  openRead?: (file: string) => ReadStream;
}

const inside = (root: string, file: string) => file === root || file.startsWith(root + sep);

/** The real path of a file of the folder, or null when it is none or lies outside. */
function fileOf(root: string, realRoot: string, pathname: string): string | null {
  let decoded: string;
  try {
    decoded = decodeURIComponent(pathname);
  } catch {
    return null;
  }
  if (decoded.includes('\0')) return null;
  const relative = decoded.endsWith('/') ? `${decoded}index.html` : decoded;
  const file = resolve(join(root, normalize(relative)));
  if (!inside(root, file)) return null;
  try {
    // A link inside the folder may point anywhere: what counts is where it leads.
    const real = realpathSync(file);
    return inside(realRoot, real) && statSync(real).isFile() ? real : null;
  } catch {
    return null;
  }
}

function writeHead(response: ServerResponse, file: string, size: number): void {
  response.writeHead(200, {
    'content-type': TYPES[extname(file)] ?? 'application/octet-stream',
    'content-length': size,
    'cache-control': 'no-cache',
  });
}

export function createStaticFiles(folder: string, deps: StaticFilesDeps = {}) {
  const root = resolve(folder);
  const realRoot = realpathSync(root);
  const openRead = deps.openRead ?? ((file: string) => createReadStream(file));

  function send(file: string, response: ServerResponse): void {
    const reader = openRead(file);
    reader.once('error', (error: NodeJS.ErrnoException) => {
      if (!response.headersSent) {
        const gone = error.code === 'ENOENT';
        sendJson(
          response,
          gone ? 404 : 500,
          errorBody(gone ? 'NOT_FOUND' : 'READ_FAILED', 'the file could not be read'),
        );
      } else response.destroy();
    });
    // The head waits for the open: a file gone by then is answered 404, not a cut 200.
    reader.once('open', (fd: number) => {
      writeHead(response, file, fstatSync(fd).size);
      reader.pipe(response);
    });
    response.once('close', () => reader.destroy());
  }

  return {
    /** True when the path named a file of the folder and it is being answered. */
    serve(pathname: string, request: IncomingMessage, response: ServerResponse): boolean {
      const file = fileOf(root, realRoot, pathname);
      if (file === null) return false;
      if (request.method === 'HEAD') {
        let size: number;
        try {
          size = statSync(file).size;
        } catch {
          return false;
        }
        writeHead(response, file, size);
        response.end();
      } else send(file, response);
      return true;
    },
  };
}
