// Runs inside the real host's page: exports the active chart as CSV, then sets a change
// alert that the simulator's pinned quote fires at once. Returns what the page saw.
const deadline = Date.now() + 50_000;
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const until = async (test) => {
  while (!test() && Date.now() < deadline) await sleep(100);
  return test();
};
const bodyHas = (text) => document.body.textContent.includes(text);

await until(() => {
  const price = document.querySelector('#grid > .cell.active .hud-price')?.textContent ?? '--';
  return price !== '--' && price !== '';
});

document.getElementById('export-btn')?.click();
document.querySelector('#export-menu [data-export-action="csv"]')?.click();
await until(() => /已导出 \d+ 根 K 线/.test(document.body.textContent));
const exported = document.body.textContent.match(/已导出 (\d+) 根 K 线/)?.[1] ?? null;

document.getElementById('alerts-btn')?.click();
await until(() => document.getElementById('alert-form'));
const condition = document.getElementById('alert-condition');
condition.value = 'change_pct';
document.getElementById('alert-threshold').value = '1';
document.querySelector('#alert-form button[type="submit"]')?.click();
const fired = await until(() => bodyHas('已触发涨跌幅预警'));

return {
  permission: typeof Notification === 'undefined' ? 'none' : Notification.permission,
  exported: exported === null ? null : Number(exported),
  fired,
  ticker: document.querySelector('#grid > .cell.active .hud-code')?.textContent ?? '',
};
