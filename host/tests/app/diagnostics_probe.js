// Runs inside the real host's page: opens the diagnostics panel, waits for its cards to
// fill and refresh, runs the network diagnosis, copies the report and runs a short
// baseline. Returns what it saw; the host prints its clipboard after this returns.
const deadline = Date.now() + 50_000;
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const $ = (id) => document.getElementById(id);
const text = (id) => $(id)?.textContent ?? '';
async function until(condition, what) {
  while (!condition()) {
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await sleep(100);
  }
}

await until(() => typeof window.__TAVRO_READY_AT__ === 'number', 'start-up');
$('settings-btn').click();
$('diagnostics-open').click();

const cardIds = [
  'diag-version',
  'diag-platform',
  'diag-windows',
  'diag-layout',
  'diag-fps',
  'diag-fps-note',
  'diag-memory',
  'diag-memory-note',
  'diag-network',
  'diag-requests',
  'diag-requests-note',
];
const cardsAtOpen = Object.fromEntries(cardIds.map((id) => [id, text(id)]));
await until(
  () => /^\d+$/.test(text('diag-fps')) && / MB$/.test(text('diag-memory')),
  'refreshed cards',
);
const cards = Object.fromEntries(cardIds.map((id) => [id, text(id)]));
const memoryCardState = $('diag-memory').closest('.diag-card').className;

$('diag-run').click();
await until(() => !$('diag-output').hidden, 'the network diagnosis');
const report = text('diag-output');
const status = text('diag-status');

$('diag-copy').click();
await until(() => /诊断报告已复制|复制失败/.test(text('toast')), 'the copy notice');
const toast = text('toast');
const snapshot = text('diag-snapshot');

$('diag-baseline').dataset.sampleMs = '2500';
$('diag-baseline').click();
await until(() => text('diag-baseline-status') === '采样完成，可复制报告。', 'the baseline');

return {
  host: document.documentElement.dataset.host ?? null,
  panelShown: !$('diagnostics-panel').hidden,
  cardsAtOpen,
  cards,
  memoryCardState,
  report,
  status,
  toast,
  snapshot,
  baseline: text('diag-baseline-output'),
};
