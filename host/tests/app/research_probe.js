// Runs inside the real host's page: search "gzmt" in the watchlist's add field, add the
// result, wait for its quote, open it in the active cell and read its news. Returns what it saw.
const deadline = Date.now() + 45_000;
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const until = async (test) => {
  while (Date.now() < deadline) {
    const value = test();
    if (value) return value;
    await sleep(100);
  }
  return null;
};
const suggestion = () =>
  [...document.querySelectorAll('#wl-suggest .wl-suggestion')].find((node) =>
    node.textContent.includes('贵州茅台'),
  );
const search = async () => {
  const input = document.getElementById('wl-input');
  input.value = 'gzmt';
  input.dispatchEvent(new Event('input', { bubbles: true }));
  return until(suggestion);
};

await until(() => document.querySelector('#wl-list .wl-row'));
const found = await search();
found?.querySelector('[data-act="add"]')?.click();
const price = await until(() => {
  const text = document.querySelector('#wl-list .wl-row[data-ticker="1.600519"] .wl-price')?.textContent;
  return text && text !== '--' ? text : null;
});
(await search())?.click();
const activeCode = await until(() => {
  const code = document.querySelector('#grid .cell.active .hud-code')?.textContent;
  return code === '600519' ? code : null;
});
document.querySelector('.context-rail [data-context-tab="details"]')?.click();
await until(() => document.querySelector('#wl-news-list .news-item'));
const report = window.__TAVRO_DIAGNOSTICS__?.collect();
return {
  host: document.documentElement.dataset.host ?? null,
  found: Boolean(found),
  tip: document.getElementById('wl-tip')?.textContent ?? '',
  price,
  activeCode,
  newsSource: document.getElementById('wl-news-source')?.textContent ?? '',
  news: document.querySelectorAll('#wl-news-list .news-item').length,
  transports: report?.requests.byTransport ?? null,
};
