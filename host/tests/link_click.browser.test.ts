import { readFileSync } from 'node:fs';
import { resolve } from 'node:path';
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { launchChromium, type ChromiumSession } from '../../tools/testkit/chromium';

// The host's link-click script, loaded as is into a page whose bridge records its calls.
const script = readFileSync(
  resolve(import.meta.dirname, '../src/core/scripts/link_click.js'),
  'utf8',
);

interface ClickCase {
  name: string;
  link: { href?: string; target?: string };
  click?: {
    button?: number;
    ctrlKey?: boolean;
    shiftKey?: boolean;
    metaKey?: boolean;
    altKey?: boolean;
  };
  handledByPage?: boolean;
  opens: boolean;
}

const news = 'https://finance.eastmoney.com/a/202612151234.html';

const cases: ClickCase[] = [
  { name: 'target _blank', link: { href: news, target: '_blank' }, opens: true },
  { name: 'same-window link', link: { href: news }, opens: false },
  { name: 'Ctrl held', link: { href: news }, click: { ctrlKey: true }, opens: true },
  { name: 'Shift held', link: { href: news }, click: { shiftKey: true }, opens: true },
  {
    name: 'Meta held',
    link: { href: news, target: '_blank' },
    click: { metaKey: true },
    opens: false,
  },
  {
    name: 'Alt held',
    link: { href: news, target: '_blank' },
    click: { altKey: true },
    opens: false,
  },
  {
    name: 'middle button',
    link: { href: news, target: '_blank' },
    click: { button: 1 },
    opens: false,
  },
  {
    name: 'secondary button',
    link: { href: news, target: '_blank' },
    click: { button: 2 },
    opens: false,
  },
  {
    name: 'handled by the page',
    link: { href: news, target: '_blank' },
    handledByPage: true,
    opens: false,
  },
  { name: 'no address', link: { target: '_blank' }, opens: false },
  { name: 'http', link: { href: 'http://example.com/', target: '_blank' }, opens: true },
  { name: 'mailto', link: { href: 'mailto:service@tavro.app', target: '_blank' }, opens: true },
  { name: 'tel', link: { href: 'tel:+861012345678', target: '_blank' }, opens: true },
  { name: 'javascript', link: { href: 'javascript:void(0)', target: '_blank' }, opens: false },
  { name: 'file', link: { href: 'file:///etc/passwd', target: '_blank' }, opens: false },
  { name: 'data', link: { href: 'data:text/html,x', target: '_blank' }, opens: false },
  {
    name: 'custom scheme',
    link: { href: 'korvane://app/index.html', target: '_blank' },
    opens: false,
  },
];

describe('link-click script', () => {
  let session: ChromiumSession;
  let page: Page;

  beforeAll(async () => {
    session = await launchChromium();
    page = await session.browser.newPage();
    await page.setContent('<main id="links"></main>');
    await page.evaluate(() => {
      const calls: unknown[] = [];
      Object.assign(window, {
        calls,
        __KORVANE_IPC__: Object.freeze({
          invoke: (command: string, args: unknown) => {
            calls.push({ command, args });
            return Promise.resolve(null);
          },
        }),
      });
    });
    await page.addScriptTag({ content: script });
    // Registered after the script, so it runs last: it notes whether the script cancelled
    // the click, then cancels it anyway to keep the test page where it is.
    await page.evaluate(() =>
      window.addEventListener('click', (event) => {
        Object.assign(window, { cancelledByScript: event.defaultPrevented });
        event.preventDefault();
      }),
    );
  });

  afterAll(async () => {
    await session?.close();
  });

  async function clickLink(c: ClickCase): Promise<{ calls: unknown[]; cancelled: boolean }> {
    return page.evaluate((c) => {
      const link = document.createElement('a');
      if (c.link.href !== undefined) link.href = c.link.href;
      if (c.link.target !== undefined) link.target = c.link.target;
      const label = link.appendChild(document.createElement('span'));
      label.textContent = '新闻';
      if (c.handledByPage) link.addEventListener('click', (event) => event.preventDefault());
      document.getElementById('links')!.replaceChildren(link);
      const record = window as unknown as { calls: unknown[]; cancelledByScript: boolean };
      record.calls.length = 0;
      label.dispatchEvent(new MouseEvent('click', { bubbles: true, cancelable: true, ...c.click }));
      return { calls: [...record.calls], cancelled: record.cancelledByScript };
    }, c);
  }

  it.each(cases)('$name', async (c) => {
    const { calls, cancelled } = await clickLink(c);
    expect(calls).toEqual(
      c.opens ? [{ command: 'open_url', args: { url: new URL(c.link.href!).href } }] : [],
    );
    expect(cancelled).toBe(c.opens || c.handledByPage === true);
  });

  it('takes a real mouse click on a news link and leaves the page where it is', async () => {
    await page.evaluate((href) => {
      const link = Object.assign(document.createElement('a'), {
        href,
        target: '_blank',
        textContent: '头条',
      });
      document.getElementById('links')!.replaceChildren(link);
      (window as unknown as { calls: unknown[] }).calls.length = 0;
    }, news);
    const before = page.url();
    const pagesBefore = session.browser.pages().length;
    await page.click('#links a');
    expect(await page.evaluate(() => (window as unknown as { calls: unknown[] }).calls)).toEqual([
      { command: 'open_url', args: { url: news } },
    ]);
    expect(page.url()).toBe(before);
    expect(session.browser.pages()).toHaveLength(pagesBefore);
  });
});
