// Test page for the chart engine: exposes the engine, the templates and a bar
// generator to browser tests, which script their scenarios through page.evaluate.
import * as engine from '../chart/engine/chartEngine';
import { compareIndicatorTemplate } from '../chart/comparison';
import { catalogIndicatorTemplates } from '../chart/indicators/templates';
import { buildChartStyles } from '../chart/styles';
import type { ChartBar } from '../chart/engine/types';

const MINUTE = 60_000;

/** n five-minute bars from `start`, closing at `closes(i)`. */
function makeBars(
  n: number,
  start = Date.UTC(2026, 0, 5, 1, 30),
  closes = (i: number) => 10 + Math.sin(i / 4) + i / 50,
): ChartBar[] {
  return Array.from({ length: n }, (_, i) => {
    const close = closes(i);
    const open = i === 0 ? close : closes(i - 1);
    return {
      timestamp: start + i * 5 * MINUTE,
      open,
      high: Math.max(open, close) + 0.1,
      low: Math.min(open, close) - 0.1,
      close,
      volume: 1000 + i,
    };
  });
}

for (const template of [...catalogIndicatorTemplates(), compareIndicatorTemplate])
  engine.addIndicatorTemplate(template);
engine.addLocaleTexts('zh-CN', { change: '涨跌幅：' });

declare global {
  interface Window {
    chartTest: {
      engine: typeof engine;
      makeBars: typeof makeBars;
      buildChartStyles: typeof buildChartStyles;
      state: Record<string, unknown>;
    };
  }
}

window.chartTest = { engine, makeBars, buildChartStyles, state: {} };
