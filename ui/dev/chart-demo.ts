// Demonstration page: a chart drawn from deterministic generated bars with the default
// indicator set (MA over the candles, VOL and MACD below).
import { formatBigNumber } from '../data/format';
import { addIndicatorTemplate, addLocaleTexts, createChart } from '../chart/engine/chartEngine';
import type { DataLoader } from '../chart/engine/types';
import { defaultIndicatorSet, indicatorLineStyles } from '../chart/indicators/catalog';
import { catalogIndicatorTemplates } from '../chart/indicators/templates';
import { periodOf } from '../chart/periods';
import { buildChartStyles, lastPriceExtendText } from '../chart/styles';
import { walkBars } from './walkBars';

for (const template of catalogIndicatorTemplates()) addIndicatorTemplate(template);
addLocaleTexts('zh-CN', { change: '涨跌幅：' });

const period = periodOf('5m');
const bars = walkBars(240, 20261215, Date.UTC(2026, 11, 1, 1, 30));
const handle = createChart(document.getElementById('chart-demo'), {
  locale: 'zh-CN',
  styles: buildChartStyles(),
  formatter: {
    formatBigNumber: (value) => formatBigNumber(value),
    formatExtendText: (request) =>
      lastPriceExtendText(request, period.period, bars.at(-1)!.timestamp + 60_000),
  },
  layout: { barSpaceLimit: { min: 2, max: 120 } },
});

if (handle) {
  const { chart } = handle;
  const loader: DataLoader = {
    getBars: ({ callback }) => callback(bars, false),
    subscribeBar: () => {},
    unsubscribeBar: () => {},
  };
  chart.setPeriod(period.period);
  chart.setDataLoader(loader);
  chart.setSymbol({ ticker: '1.600000', pricePrecision: 2, volumePrecision: 0 });
  chart.setBarSpace(6);
  const set = defaultIndicatorSet();
  for (const config of set.main) {
    chart.createIndicator(
      {
        name: config.key,
        calcParams: config.params,
        paneId: 'candle_pane',
        styles: indicatorLineStyles(config),
      },
      true,
    );
  }
  set.panes.forEach((config, n) => {
    chart.createIndicator({
      name: config.key,
      calcParams: config.params,
      paneId: `pane_indicator_${n}`,
      styles: indicatorLineStyles(config),
    });
  });
}
