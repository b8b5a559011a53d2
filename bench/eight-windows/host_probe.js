// Runs inside the real desktop host's web view (KORVANE_TEST_PROBE): switch to eight cells,
// time the first full draw, then watch the steady state and sweep the crosshair with
// synthetic pointer moves while counting frames. The steady window is shorter than
// Chromium's minute; what WebKit does not report (heap, long tasks) comes back as null. The
// still window's bounds (wall-clock ms) come back too, for the web process's CPU share
// measured from outside.
const SETTLE_MS = 2000;
const IDLE_MS = 20_000;
const SWEEP_MS = 5000;
// After the sweep, the still page again with parts of it stopped, so that its CPU share
// splits into the ticker strip, the chart cells and the rest.
const PART_SETTLE_MS = 1500;
const PART_MS = 10_000;
const PARTS = [
  {
    name: 'strip paused',
    apply: () => stripTrack()?.style.setProperty('animation-play-state', 'paused'),
  },
  {
    name: 'strip paused, cells hidden',
    apply: () => document.getElementById('grid')?.style.setProperty('visibility', 'hidden'),
  },
];
const PARTS_MS = PARTS.length * (PART_SETTLE_MS + PART_MS);
const DIRECTORY_WAIT_MS = 70_000;
// The bench gives the probe 150 s (KORVANE_TEST_PROBE_TIMEOUT): on a very slow machine the
// still window shrinks to what is left, and its length comes back with the figures.
const PROBE_BUDGET_MS = 140_000;
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const collect = () => window.__TAVRO_DIAGNOSTICS__.collect();
const stripTrack = () => document.getElementById('market-ticker-track');

while (!document.querySelector('#layout-options [data-layout="8"]')) await sleep(50);
document.querySelector('#layout-options [data-layout="8"]').click();
// Where the first draw's time goes, as far as a page can tell without a profiler: when each
// cell showed its first price, and how long the main thread held frames back (the part of
// every frame interval beyond one 60 Hz frame).
const layoutAt = performance.now();
const cellsDrawnMs = [];
let blockedMs = 0;
const drawnMs = await new Promise((done) => {
  let previous = performance.now();
  const check = (now = performance.now()) => {
    blockedMs += Math.max(0, now - previous - 1000 / 60);
    previous = now;
    const prices = [...document.querySelectorAll('#grid > .cell .hud-price')];
    prices.forEach((p, index) => {
      if (cellsDrawnMs[index] === undefined && p.textContent !== '--')
        cellsDrawnMs[index] = Math.round(now);
    });
    if (prices.length === 8 && prices.every((p) => p.textContent !== '--')) done(now);
    else requestAnimationFrame(check);
  };
  check();
});

// A fresh profile walks the security list once (a few seconds after start, then once a China
// day) and computes the pinyin of every name: start-up work, not the steady state the still
// window measures, so the window waits until the walk is stored.
// Built from parts: WebKit has no en-CA data and would format the date the American way.
const chinaToday = (() => {
  const parts = new Intl.DateTimeFormat('en-US', {
    timeZone: 'Asia/Shanghai',
    year: 'numeric',
    month: '2-digit',
    day: '2-digit',
  }).formatToParts(new Date());
  const part = (type) => parts.find((p) => p.type === type)?.value;
  return `${part('year')}-${part('month')}-${part('day')}`;
})();
const walked = () => {
  try {
    return (
      JSON.parse(localStorage.getItem('korvane.securityDirectory.v1') ?? '{}').date === chinaToday
    );
  } catch {
    return false;
  }
};
const walkWaitFrom = performance.now();
while (!walked() && performance.now() - walkWaitFrom < DIRECTORY_WAIT_MS) await sleep(250);
const directoryWalkMs = walked() ? Math.round(performance.now()) : null;

const start = { at: performance.now(), requests: collect().requests.total };
// A still window for the web process's CPU share, which the bench reads from outside.
await sleep(SETTLE_MS);
const idleFrom = Date.now();
await sleep(
  Math.max(0, Math.min(IDLE_MS, PROBE_BUDGET_MS - SWEEP_MS - PARTS_MS - performance.now())),
);
const idleTo = Date.now();

const chart = document.querySelector('#grid > .cell[data-index="0"] .cell-chart');
const box = chart.getBoundingClientRect();
let frames = 0;
let sweeping = true;
const tick = () => {
  frames += 1;
  if (sweeping) requestAnimationFrame(tick);
};
requestAnimationFrame(tick);
const sweepStart = performance.now();
for (let step = 0; performance.now() - sweepStart < SWEEP_MS; step += 1) {
  const x = box.left + 10 + ((step * 7) % Math.max(1, box.width - 20));
  const target = document.elementFromPoint(x, box.top + box.height * 0.35) ?? chart;
  target.dispatchEvent(
    new MouseEvent('mousemove', {
      bubbles: true,
      clientX: x,
      clientY: box.top + box.height * 0.35,
    }),
  );
  await new Promise((resolve) => requestAnimationFrame(resolve));
}
sweeping = false;
const sweepSeconds = (performance.now() - sweepStart) / 1000;
const end = collect();
const windowMs = performance.now() - start.at;
const stillParts = [];
for (const part of PARTS) {
  part.apply();
  await sleep(PART_SETTLE_MS);
  const from = Date.now();
  await sleep(PART_MS);
  stillParts.push({ name: part.name, from, to: Date.now() });
}
return {
  drawnMs: Math.round(drawnMs),
  firstDraw: {
    eightCellsAskedMs: Math.round(layoutAt),
    cellsDrawnMs,
    mainThreadBlockedMs: Math.round(blockedMs),
  },
  directoryWalkMs,
  idleFrom,
  idleTo,
  stillParts,
  appReadyMs: end.performance.appReadyMs,
  firstQuoteMs: end.performance.firstQuoteMs,
  requestsPerMinute: Math.round(((end.requests.total - start.requests) * 60_000) / windowMs),
  requestAverageMs: end.requests.averageMs,
  byTransport: end.requests.byTransport,
  fps: Math.round((frames / sweepSeconds) * 10) / 10,
  heapMb: performance.memory ? Math.round(performance.memory.usedJSHeapSize / 104857.6) / 10 : null,
  longTasks: PerformanceObserver.supportedEntryTypes?.includes('longtask') ? 'supported' : null,
};
