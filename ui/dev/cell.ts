// Development page: one chart cell on the live services (the simulator in tests), set up
// the way the program starts: the key-value store, settings, source selection with its
// remembered source, the bar and intraday feeds and the chart templates.
import { createLocalStorageStore, pageStorage } from '../app/state/keyValueStore';
import { createSettingsStore, installSettingsStore } from '../app/state/settingsStore';
import { buildCellElement } from '../chart/cell/dom';
import { createChartCell } from '../chart/cell/controller';
import { compareIndicatorTemplate } from '../chart/comparison';
import { addIndicatorTemplate, addLocaleTexts, createChart } from '../chart/engine/chartEngine';
import { catalogIndicatorTemplates } from '../chart/indicators/templates';
import { VIEW_PERIODS } from '../chart/periods';
import { createMarketDataStore } from '../data/barFeed';
import { createIntradayFeed } from '../data/intradayFeed';
import { createSeriesSource } from '../data/seriesSource';
import { configureSourceSelection } from '../data/source';

const kv = createLocalStorageStore(pageStorage());
const settingsStore = createSettingsStore(kv);
installSettingsStore(settingsStore);
const sources = configureSourceSelection({ store: kv });
const feed = createMarketDataStore({ fetchBars: sources.fetchBars });
const intradayFeed = createIntradayFeed({ fetchIntraday: sources.fetchIntraday });

addLocaleTexts('zh-CN', { change: '涨跌幅：' });
for (const template of catalogIndicatorTemplates()) addIndicatorTemplate(template);
addIndicatorTemplate(compareIndicatorTemplate);

const query = new URLSearchParams(location.search);
const applyAppearance = () => {
  document.documentElement.dataset.appearance = settingsStore.getSettings().appearance;
};
applyAppearance();

const el = buildCellElement(document, 0);
document.getElementById('stage')?.append(el);
const chartEl = el.querySelector<HTMLElement>('.cell-chart');

const cell = createChartCell(
  {
    index: 0,
    el,
    chartEl,
    ticker: query.get('ticker') ?? '600000',
    secid: query.get('secid'),
    period: query.get('period') ?? '5m',
    chartType: query.get('type') ?? 'candles',
    comparisons: query.getAll('compare'),
  },
  {
    createChart,
    bars: createSeriesSource({ feed }),
    getQuote: sources.getQuote,
    resolveSecurity: sources.resolveSecurity,
    getSettings: settingsStore.getSettings,
    intraday: { fetchIntraday: sources.fetchIntraday, feed: intradayFeed },
  },
);

// What the grid does for its cells: the range bar and the settings listener.
el.querySelector('.chart-rangebar')?.addEventListener('click', (event) => {
  const target = (event.target as HTMLElement).closest<HTMLElement>('button');
  if (target?.dataset.range) cell.setRange(target.dataset.range);
  else if (target?.classList.contains('range-go')) cell.goToLatest();
});
settingsStore.onSettingsChange(() => {
  applyAppearance();
  cell.applySettings();
});

const periods = document.getElementById('dev-periods');
for (const entry of VIEW_PERIODS) {
  const button = document.createElement('button');
  button.type = 'button';
  button.textContent = entry.label;
  button.dataset.period = entry.key;
  button.addEventListener('click', () => cell.setPeriod(entry.key));
  periods?.append(button);
}
document.getElementById('dev-go')?.addEventListener('click', () => {
  const input = document.getElementById('dev-ticker') as HTMLInputElement;
  cell.setSymbol(input.value).catch((error: Error) => alert(error.message));
});
document.getElementById('dev-appearance')?.addEventListener('click', () => {
  const { appearance } = settingsStore.getSettings();
  settingsStore.updateSettings({ appearance: appearance === 'light' ? 'dark' : 'light' });
});
window.addEventListener('beforeunload', () => cell.destroy());

declare global {
  interface Window {
    cellDev: { cell: typeof cell; feed: typeof feed; settings: typeof settingsStore };
  }
}
window.cellDev = { cell, feed, settings: settingsStore };
