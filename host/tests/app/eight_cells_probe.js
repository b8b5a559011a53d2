// Runs inside the real host's page: switch the terminal to eight cells through the layout
// tab and wait until every cell shows a price and has drawn candles. Returns what it saw.
const deadline = Date.now() + 50_000;
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

const isCandleColour = (r, g, b) =>
  (Math.abs(r - 0xf2) < 24 && Math.abs(g - 0x36) < 24 && Math.abs(b - 0x45) < 24) ||
  (Math.abs(r - 0x08) < 24 && Math.abs(g - 0x99) < 24 && Math.abs(b - 0x81) < 24);

function colouredPixels(cell) {
  let count = 0;
  for (const canvas of cell.querySelectorAll('.cell-chart canvas')) {
    if (canvas.width === 0 || canvas.height === 0) continue;
    const { data } = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height);
    for (let i = 0; i < data.length; i += 4) {
      if (data[i + 3] > 200 && isCandleColour(data[i], data[i + 1], data[i + 2])) count += 1;
    }
  }
  return count;
}

function cells() {
  return [...document.querySelectorAll('#grid > .cell')].map((cell) => ({
    slot: Number(cell.dataset.index),
    ticker: cell.querySelector('.hud-code')?.textContent ?? '',
    price: cell.querySelector('.hud-price')?.textContent ?? '',
    coloured: colouredPixels(cell),
  }));
}

while (!document.querySelector('#layout-options [data-layout="8"]') && Date.now() < deadline)
  await sleep(100);
document.getElementById('layout-toggle')?.click();
document.querySelector('#layout-options [data-layout="8"]')?.click();

let seen = cells();
while (Date.now() < deadline) {
  seen = cells();
  if (seen.length === 8 && seen.every((cell) => cell.price !== '--' && cell.coloured > 200)) break;
  await sleep(250);
}
const report = window.__TAVRO_DIAGNOSTICS__?.collect();
return {
  title: document.title,
  layout: document.getElementById('grid')?.dataset.layout ?? null,
  cells: seen,
  host: document.documentElement.dataset.host ?? null,
  transports: report?.requests.byTransport ?? null,
  transportFailures: report?.requests.transportFailures ?? null,
};
