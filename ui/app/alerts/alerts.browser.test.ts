// Alerts in the whole terminal on the simulator: the simulator's quote route is pinned to a
// chosen price so the crossing happens when the test says, not when the random walk does.
import { resolve } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { eastmoneyQuoteUrl } from '../../data/eastmoney';
import {
  ARTIFACTS,
  startTerminal,
  waitForActivePrice,
  type TerminalSession,
} from '../../../tools/testkit/terminal';

let terminal: TerminalSession;
let quoteBody: Record<string, unknown>;

beforeAll(async () => {
  terminal = await startTerminal();
  quoteBody = (await (await terminal.sim.fetch(eastmoneyQuoteUrl('1.000001'))).json()) as Record<
    string,
    unknown
  >;
});

afterAll(async () => {
  await terminal?.close();
});

/** Every Eastmoney quote answers 上证指数 at `price` from now on. */
async function pinPrice(price: number): Promise<void> {
  const data = {
    ...(quoteBody.data as Record<string, unknown>),
    f43: Math.round(price * 100),
    f59: 2,
  };
  await terminal.sim.control.clear();
  await terminal.sim.control.fault({
    kind: 'status',
    route: 'eastmoney.quote',
    status: 200,
    body: JSON.stringify({ ...quoteBody, data }),
  });
}

describe('alerts', () => {
  it('fires a cross-above alert with its notice and a granted notification, and re-arms', async () => {
    const { page, base } = terminal;
    await page.addInitScript(() => {
      // Stands in for a permission the user granted outside the page.
      const shown: unknown[] = [];
      class RecordingNotification {
        static permission = 'granted';
        constructor(title: string, options: unknown) {
          shown.push({ title, options });
        }
      }
      Object.assign(window, { Notification: RecordingNotification, __shownNotifications: shown });
    });
    await pinPrice(9);
    await page.goto(base);
    await waitForActivePrice(page);

    await page.click('#alerts-btn');
    await page.waitForSelector('#alerts-panel:not([hidden])');
    expect(await page.textContent('#alerts-context')).toBe('000001 上证指数 · 使用自有网关报价');
    expect(await page.evaluate(() => document.activeElement?.id)).toBe('alert-threshold');

    await page.fill('#alert-threshold', '0');
    await page.click('#alert-form button[type="submit"]');
    expect(await page.textContent('#alert-threshold-message')).toBe('请输入有效阈值');
    expect(await page.locator('.alert-row').count()).toBe(0);

    await page.selectOption('#alert-condition', 'cross_above');
    await page.fill('#alert-threshold', '10');
    await page.click('#alert-form button[type="submit"]');
    await page.waitForSelector('.alert-row');
    expect(await page.textContent('.alert-row .alert-rule')).toBe('价格上穿 10 · 一次');
    // The first check has seen the price below the level.
    await page.waitForFunction(
      () =>
        (
          JSON.parse(localStorage.getItem('korvane.alerts.v1') ?? '[]') as { lastPrice: number }[]
        )[0]?.lastPrice === 9,
    );

    await pinPrice(11);
    await page.waitForFunction(
      () => document.body.textContent?.includes('000001 上证指数 已触发价格预警'),
      undefined,
      {
        timeout: 20_000,
      },
    );
    await page.waitForSelector('.alert-row.is-disabled');
    expect(await page.textContent('.alert-row .alert-state')).toBe('已停用');
    await page.screenshot({ path: resolve(ARTIFACTS, 'alerts-triggered.png') });
    const shown = await page.evaluate(
      () => (window as unknown as { __shownNotifications: unknown[] }).__shownNotifications,
    );
    const [stored] = await page.evaluate(
      () =>
        JSON.parse(localStorage.getItem('korvane.alerts.v1') ?? '[]') as {
          id: string;
          status: string;
        }[],
    );
    expect(stored?.status).toBe('triggered');
    expect(shown).toEqual([
      {
        title: 'Tavro Korvane',
        options: { body: '000001 上证指数 已触发价格预警', tag: stored?.id },
      },
    ]);

    // 启用 re-arms with a cleared history: the same price on the next check cannot fire again.
    await page.click('.alert-row button:has-text("启用")');
    expect(await page.textContent('.alert-row .alert-state')).toBe('已启用');
    await page.reload();
    await waitForActivePrice(page);
    await page.click('#alerts-btn');
    expect(await page.locator('.alert-row:not(.is-disabled)').count()).toBe(1);
    await page.click('.alert-row button:has-text("删除")');
    await page.waitForSelector('#alerts-empty:not([hidden])');
    expect(terminal.pageErrors).toEqual([]);
  });
});
