// The floor the eight-window bench judges the terminal against: the same eight series drawn
// by klinecharts alone (its own styles and its own MA, VOL and MACD), fed from the same
// services at the same polling cadence, with nothing else on the page. The series come from
// the query (?secids=1.000001,0.399001,...&pollMs=3000).
import { init, type KLineData } from 'klinecharts';
import { eastmoneyKlineUrl, parseEastmoneyKlines } from '../../../ui/data/eastmoney';

const query = new URLSearchParams(location.search);
const secids = (query.get('secids') ?? '').split(',').filter(Boolean);
const pollMs = Number(query.get('pollMs') ?? 3000);
const grid = document.getElementById('grid') as HTMLElement;

async function fetchBars(secid: string, limit: number): Promise<KLineData[]> {
  const response = await fetch(eastmoneyKlineUrl({ secid, klt: 5, fqt: 1, limit }));
  return parseEastmoneyKlines(await response.json()).map((bar) => ({ ...bar }));
}

secids.forEach((secid, index) => {
  const el = document.createElement('div');
  el.className = 'bare-chart';
  grid.append(el);
  const chart = init(el);
  if (!chart) return;
  chart.setSymbol({ ticker: secid, pricePrecision: 2, volumePrecision: 0 });
  chart.setPeriod({ type: 'minute', span: 5 });
  chart.createIndicator({ name: 'MA', paneId: 'candle_pane' }, true);
  chart.createIndicator('VOL');
  chart.createIndicator('MACD');
  chart.setDataLoader({
    getBars: ({ type, callback }) => {
      if (type !== 'init') return callback([], false);
      void fetchBars(secid, 320).then((bars) => {
        callback(bars, false);
        el.dataset.drawn = 'true';
      });
    },
    subscribeBar: ({ callback }) => {
      const poll = () =>
        void fetchBars(secid, 3)
          .then((bars) => {
            const newest = bars.at(-1);
            if (newest) callback(newest);
          })
          .catch(() => undefined)
          .finally(() => setTimeout(poll, pollMs));
      setTimeout(poll, 250 + 40 * index);
    },
    unsubscribeBar: () => undefined,
  });
});
