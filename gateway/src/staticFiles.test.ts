import {
  createReadStream,
  mkdirSync,
  mkdtempSync,
  rmSync,
  symlinkSync,
  unlinkSync,
  writeFileSync,
} from 'node:fs';
import { createServer, type Server } from 'node:http';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { createStaticFiles, type StaticFilesDeps } from './staticFiles';

const base = mkdtempSync(join(tmpdir(), 'korvane-static-'));
const ui = join(base, 'ui');
const servers: Server[] = [];

/** A loopback server answering only from the folder, 404 for anything else. */
async function serveFolder(deps: StaticFilesDeps = {}): Promise<string> {
  const files = createStaticFiles(ui, deps);
  const server = createServer((request, response) => {
    const path = new URL(request.url ?? '/', 'http://x').pathname;
    if (!files.serve(path, request, response)) response.writeHead(404).end();
  });
  servers.push(server);
  await new Promise<void>((done) => server.listen(0, '127.0.0.1', done));
  const address = server.address() as { port: number };
  return `http://127.0.0.1:${address.port}`;
}

const status = (url: string) =>
  fetch(url).then(
    async (response) => ({ status: response.status, body: await response.text() }),
    () => ({ status: 0, body: '' }),
  );

beforeAll(() => {
  mkdirSync(join(ui, 'assets'), { recursive: true });
  writeFileSync(join(ui, 'index.html'), '<p>终端</p>');
  writeFileSync(join(ui, 'assets', 'app.js'), 'export {};');
  writeFileSync(join(base, 'secret.txt'), 'outside');
  symlinkSync(join(base, 'secret.txt'), join(ui, 'leak.txt'));
  symlinkSync(base, join(ui, 'up'));
  symlinkSync(join(ui, 'assets', 'app.js'), join(ui, 'alias.js'));
});

afterAll(async () => {
  await Promise.all(servers.map((server) => new Promise((done) => server.close(done))));
  rmSync(base, { recursive: true, force: true });
});

describe('static files', () => {
  it.each([
    ['/', 200, '<p>终端</p>'],
    ['/assets/app.js', 200, 'export {};'],
    ['/alias.js', 200, 'export {};'],
    ['/leak.txt', 404, ''],
    ['/up/secret.txt', 404, ''],
    ['/../secret.txt', 404, ''],
    ['/%2e%2e/secret.txt', 404, ''],
    ['/assets', 404, ''],
  ])('%s → %i', async (path, code, body) => {
    const url = await serveFolder();
    expect(await status(`${url}${path}`)).toEqual({ status: code, body });
  });

  it('a file removed between its look-up and its reading is answered 404, and serving goes on', async () => {
    writeFileSync(join(ui, 'gone.js'), 'x');
    const url = await serveFolder({
      openRead: (file) => {
        if (file.endsWith('gone.js')) unlinkSync(file);
        return createReadStream(file);
      },
    });
    expect((await status(`${url}/gone.js`)).status).toBe(404);
    expect(await status(`${url}/assets/app.js`)).toEqual({ status: 200, body: 'export {};' });
  });

  it('a read that fails after the head cuts that answer only', async () => {
    const url = await serveFolder({
      openRead: (file) => createReadStream(file.endsWith('index.html') ? join(ui, 'assets') : file),
    });
    const failed = await status(`${url}/index.html`);
    expect(failed.body).toBe('');
    expect(await status(`${url}/assets/app.js`)).toEqual({ status: 200, body: 'export {};' });
  });
});
