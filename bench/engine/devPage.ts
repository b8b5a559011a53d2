// The engine benches' development pages: one page of ui/dev served by Vite on loopback and
// opened in headless Chromium, handed to the bench once the page says it is ready.
import { resolve } from 'node:path';
import type { Page } from 'playwright-core';
import { createServer } from 'vite';
import { launchChromium } from '../../tools/testkit/chromium';

const ROOT = resolve(import.meta.dirname, '../..');

export async function onDevPage<T>(
  path: string,
  ready: () => boolean | Promise<boolean> | undefined,
  run: (page: Page) => Promise<T>,
): Promise<T> {
  const server = await createServer({
    configFile: resolve(ROOT, 'vite.config.ts'),
    server: { port: 0, host: '127.0.0.1' },
    logLevel: 'silent',
  });
  await server.listen();
  const session = await launchChromium({ viewport: { width: 1000, height: 700 } });
  try {
    const page = await session.browser.newPage();
    await page.goto(`${server.resolvedUrls?.local[0] ?? ''}${path}`);
    await page.waitForFunction(ready, undefined, { timeout: 30_000 });
    return await run(page);
  } finally {
    await session.close();
    await server.close();
  }
}
