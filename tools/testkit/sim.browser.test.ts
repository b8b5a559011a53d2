// Chromium reaches the simulator under the production names with the switches of chromiumArgs().
import { afterAll, beforeAll, expect, it } from 'vitest';
import { launchChromium, type ChromiumSession } from './chromium';
import { startMarketSim, type MarketSim } from './sim';

let sim: MarketSim;
let chromium: ChromiumSession;

beforeAll(async () => {
  sim = await startMarketSim({ clock: '2026-12-15T10:30:00+08:00' });
  chromium = await launchChromium({ args: sim.chromiumArgs() });
});
afterAll(async () => {
  await chromium?.close();
  await sim?.stop();
});

it('fetches quote data cross-origin from a page', async () => {
  const page = await chromium.browser.newPage();
  await page.goto('https://korvane.tavro.app/latest.json');
  const answers = await page.evaluate(async () => {
    const urls = [
      'https://push2his.eastmoney.com/api/qt/stock/kline/get?secid=1.000001&klt=101&fqt=1&end=20500101&lmt=2',
      'https://19.push2.eastmoney.com/api/qt/stock/get?secid=100.HSI&fields=f43,f58,f59',
      'https://proxy.finance.qq.com/ifzqgtimg/appstock/app/fqkline/get?param=sh600000,day,,,2,qfq',
    ];
    return Promise.all(urls.map(async (url) => (await fetch(url, { cache: 'no-store' })).json()));
  });
  expect(answers[0].data.klines).toHaveLength(2);
  expect(answers[1].data.f58).toBe('恒生指数');
  expect(answers[2].data.sh600000.qfqday).toHaveLength(2);
  expect((await sim.control.counters()).routes['eastmoney.quote']).toBe(1);
});
