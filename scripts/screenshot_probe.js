// Runs inside the host's page for `make screenshot`: switches the terminal to eight cells and
// waits until every cell has drawn candles with a price, the watchlist counts its entries, the
// ticker strip shows quotes and the splash screen is gone. Then it saves "ready.txt" through
// the host's downloads (into KORVANE_SAVE_DIR), the sign for the script to take the picture,
// and keeps the page as it is until the script ends the host.
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

const isCandleColour = (r, g, b) =>
  (Math.abs(r - 0xf2) < 24 && Math.abs(g - 0x36) < 24 && Math.abs(b - 0x45) < 24) ||
  (Math.abs(r - 0x08) < 24 && Math.abs(g - 0x99) < 24 && Math.abs(b - 0x81) < 24);

function drawsCandles(cell) {
  let count = 0;
  for (const canvas of cell.querySelectorAll('.cell-chart canvas')) {
    if (canvas.width === 0 || canvas.height === 0) continue;
    const { data } = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height);
    for (let i = 0; i < data.length; i += 4) {
      if (data[i + 3] > 200 && isCandleColour(data[i], data[i + 1], data[i + 2])) count += 1;
    }
  }
  return count > 200;
}

function ready() {
  const cells = [...document.querySelectorAll('#grid > .cell')];
  const ticker = document.getElementById('market-ticker-track');
  const splash = document.getElementById('splash-screen');
  return (
    cells.length === 8 &&
    cells.every((cell) => (cell.querySelector('.hud-price')?.textContent ?? '--') !== '--') &&
    cells.every(drawsCandles) &&
    (document.getElementById('wl-count')?.textContent ?? '') !== '' &&
    document.getElementById('watchlist-panel')?.dataset.contextTab === 'watchlist' &&
    (ticker?.children.length ?? 0) > 0 &&
    (!splash || !splash.isConnected || getComputedStyle(splash).display === 'none')
  );
}

while (!document.querySelector('#layout-options [data-layout="8"]')) await sleep(100);
// The layout tab of the sidebar, eight cells, and back to the watchlist.
document.getElementById('layout-toggle')?.click();
document.querySelector('#layout-options [data-layout="8"]')?.click();
document.getElementById('layout-toggle')?.click();
while (!ready()) await sleep(250);
// Two frames more, so what was measured has reached the screen.
await new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));

const sign = document.createElement('a');
sign.href = URL.createObjectURL(new Blob(['ready'], { type: 'text/plain' }));
sign.download = 'ready.txt';
document.body.append(sign);
sign.click();
sign.remove();
await new Promise(() => {});
