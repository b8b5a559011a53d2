// Chart templates of the 25 catalogue indicators: figures with their titles, bar and
// circle colouring, and the calculation over the chart's candle list.
import type {
  ChartBar,
  FigureStyleParams,
  IndicatorFigure,
  IndicatorRow,
  IndicatorTemplate,
} from '../engine/types';
import { INDICATOR_CATALOG, type IndicatorDescriptor, type IndicatorOutput } from './catalog';
import { INDICATOR_CALCS, type IndicatorCalc } from './calculations';

/** Lines whose titles carry their period, one per parameter ("MA5: "). */
const TITLED_BY_PERIOD = new Set(['MA', 'EMA', 'BIAS', 'VOL']);

/** Row key, added by templates whose bar or circle colour depends on the candle itself. */
const TREND = 'trend';

type Colour = 'up' | 'down' | 'flat';

function colourOf(
  params: FigureStyleParams,
  kind: 'bars' | 'circles',
  colour: Colour,
): string | undefined {
  const styles = params.defaultStyles?.[kind]?.[0];
  if (!styles) return undefined;
  return colour === 'up'
    ? styles.upColor
    : colour === 'down'
      ? styles.downColor
      : styles.noChangeColor;
}

const valueOf = (row: IndicatorRow | null | undefined, key: string) => {
  const value = row?.[key];
  return typeof value === 'number' && Number.isFinite(value) ? value : undefined;
};

/** MACD: sign gives the colour; a bar above the previous one is hollow. */
function macdBarStyle(params: FigureStyleParams) {
  const value = valueOf(params.data.current, 'macd') ?? 0;
  const prev = valueOf(params.data.prev, 'macd');
  const color = colourOf(params, 'bars', value > 0 ? 'up' : value < 0 ? 'down' : 'flat');
  const style = prev === undefined || value > prev ? ('stroke' as const) : ('fill' as const);
  return { color, borderColor: color, style };
}

/** AO: rising bars are up-coloured and hollow, the others down-coloured and filled. */
function aoBarStyle(params: FigureStyleParams) {
  const value = valueOf(params.data.current, 'ao') ?? 0;
  const prev = valueOf(params.data.prev, 'ao');
  const rising = prev === undefined || value > prev;
  const color = colourOf(params, 'bars', rising ? 'up' : 'down');
  return { color, borderColor: color, style: rising ? ('stroke' as const) : ('fill' as const) };
}

function trendColour(row: IndicatorRow | null): Colour {
  const trend = valueOf(row, TREND) ?? 0;
  return trend > 0 ? 'up' : trend < 0 ? 'down' : 'flat';
}

const volumeBarStyle = (params: FigureStyleParams) => {
  const color = colourOf(params, 'bars', trendColour(params.data.current));
  return { color, borderColor: color, style: 'fill' as const };
};

const sarCircleStyle = (params: FigureStyleParams) => {
  const color = colourOf(params, 'circles', trendColour(params.data.current));
  return { color, borderColor: color, style: 'fill' as const };
};

/** Direction marks read by the figure styles, computed from the candles. */
const TREND_OF: Record<string, (bar: ChartBar, row: IndicatorRow) => number> = {
  // Volume bars compare the close with the bar's own open.
  VOL: (bar) => Math.sign(bar.close - bar.open),
  // SAR points below the bar's middle are up-coloured.
  SAR: (bar, row) => ((row.sar ?? NaN) < (bar.high + bar.low) / 2 ? 1 : -1),
};

const FIGURE_STYLES: Record<string, IndicatorFigure['styles']> = {
  'MACD.macd': macdBarStyle,
  'AO.ao': aoBarStyle,
  'VOL.volume': volumeBarStyle,
  'SAR.sar': sarCircleStyle,
};

function figureOf(
  descriptor: IndicatorDescriptor,
  output: IndicatorOutput,
  title: string,
): IndicatorFigure {
  const figure: IndicatorFigure = { key: output.key, title, type: output.type };
  if (output.type === 'bar') figure.baseValue = 0;
  const styles = FIGURE_STYLES[`${descriptor.key}.${output.key}`];
  if (styles) figure.styles = styles;
  return figure;
}

/** The figures for these parameters: period-titled lines follow the parameter list. */
export function indicatorFigures(
  descriptor: IndicatorDescriptor,
  calcParams: readonly number[],
): IndicatorFigure[] {
  if (!TITLED_BY_PERIOD.has(descriptor.key)) {
    return descriptor.outputs.map((output) =>
      figureOf(descriptor, output, `${output.key.toUpperCase()}: `),
    );
  }
  const template = descriptor.outputs.find((o) => o.type === 'line') as IndicatorOutput;
  const lines = calcParams.map((p, i) =>
    figureOf(
      descriptor,
      { ...template, key: `${template.key.replace(/\d+$/, '')}${i + 1}` },
      `${template.prefix}${p}: `,
    ),
  );
  const others = descriptor.outputs.filter((o) => o.type !== 'line');
  return [
    ...lines,
    ...others.map((output) => figureOf(descriptor, output, `${output.key.toUpperCase()}: `)),
  ];
}

function withTrend(
  calc: IndicatorCalc,
  trend: (bar: ChartBar, row: IndicatorRow) => number,
): IndicatorCalc {
  return (bars, params) => {
    const rows = calc(bars, params);
    rows.forEach((row, i) => {
      row[TREND] = trend(bars[i] as ChartBar, row);
    });
    return rows;
  };
}

export function indicatorTemplate(descriptor: IndicatorDescriptor): IndicatorTemplate {
  const pure = INDICATOR_CALCS[descriptor.key] as IndicatorCalc;
  const trend = TREND_OF[descriptor.key];
  const calc = trend ? withTrend(pure, trend) : pure;
  const defaults = descriptor.params.map((p) => p.default);
  const template: IndicatorTemplate = {
    name: descriptor.key,
    shortName: descriptor.key,
    series: descriptor.series ?? 'normal',
    precision: descriptor.precision,
    calcParams: defaults,
    shouldFormatBigNumber: descriptor.bigNumber,
    figures: indicatorFigures(descriptor, defaults),
    regenerateFigures: (calcParams) => indicatorFigures(descriptor, calcParams),
    calc: (bars, indicator) => calc(bars, indicator.calcParams),
  };
  if (descriptor.key === 'VOL') template.minValue = 0;
  return template;
}

/** One template per catalogue entry, named by its key. */
export function catalogIndicatorTemplates(): IndicatorTemplate[] {
  return INDICATOR_CATALOG.map(indicatorTemplate);
}
