import { describe, expect, it } from 'vitest';
import { launchChromium } from './chromium';

describe('test Chromium', () => {
  it('starts headless and renders a page', async () => {
    const session = await launchChromium();
    try {
      const page = await session.browser.newPage();
      await page.setContent('<p id="x">行情</p>');
      expect(await page.textContent('#x')).toBe('行情');
    } finally {
      await session.close();
    }
  });
});
