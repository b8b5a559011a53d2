// Debian's Chromium driven by playwright-core, with the flags this closed network needs.
import { chromium, type Browser, type BrowserContext } from 'playwright-core';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

export interface ChromiumOptions {
  /** Extra command-line switches, e.g. host-resolver rules for the market simulator. */
  args?: string[];
  viewport?: { width: number; height: number };
}

export interface ChromiumSession {
  browser: BrowserContext;
  close(): Promise<void>;
}

const baseArgs = [
  '--no-sandbox',
  '--disable-gpu',
  '--disable-quic',
  '--no-first-run',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
];

export async function launchChromium(options: ChromiumOptions = {}): Promise<ChromiumSession> {
  const profile = mkdtempSync(join(tmpdir(), 'korvane-chromium-'));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: process.env.KORVANE_CHROMIUM ?? '/usr/bin/chromium',
    headless: true,
    args: [...baseArgs, ...(options.args ?? [])],
    viewport: options.viewport ?? { width: 1440, height: 900 },
  });
  return {
    browser: context,
    async close() {
      await context.close();
      rmSync(profile, { recursive: true, force: true });
    },
  };
}

export type { Browser };
