// Everything the chart is told about its looks: chart types, appearance palettes, colour
// schemes and the full style set handed to the engine, plus the texts it asks us for.
import { barCountdown, type ChartPeriod } from '../data/clock';

export type ChartTypeKey = 'candles' | 'hollow' | 'ohlc' | 'heikin' | 'line' | 'area';
export type EngineCandleType = 'candle_solid' | 'candle_stroke' | 'ohlc' | 'area';

export interface ChartType {
  key: ChartTypeKey;
  label: string;
  shortLabel: string;
  candleType: EngineCandleType;
  /** Fill below the close line of the "area" candle type. */
  background?: string;
}

export const CHART_TYPES: readonly ChartType[] = [
  { key: 'candles', label: '标准 K 线', shortLabel: 'K 线', candleType: 'candle_solid' },
  { key: 'hollow', label: '空心 K 线', shortLabel: '空心 K', candleType: 'candle_stroke' },
  { key: 'ohlc', label: 'OHLC 柱', shortLabel: 'OHLC', candleType: 'ohlc' },
  { key: 'heikin', label: 'Heikin Ashi', shortLabel: 'HA', candleType: 'candle_solid' },
  { key: 'line', label: '折线', shortLabel: '折线', candleType: 'area', background: 'transparent' },
  {
    key: 'area',
    label: '面积',
    shortLabel: '面积',
    candleType: 'area',
    background: 'rgba(79, 156, 249, 0.12)',
  },
];

export const DEFAULT_CHART_TYPE: ChartTypeKey = 'candles';

export function isChartType(key: unknown): key is ChartTypeKey {
  return CHART_TYPES.some((type) => type.key === key);
}

export function chartTypeOf(key: unknown): ChartType {
  return CHART_TYPES.find((type) => type.key === key) ?? (CHART_TYPES[0] as ChartType);
}

export type Appearance = 'dark' | 'light';

export interface Palette {
  text: string;
  muted: string;
  axisLine: string;
  grid: string;
  flat: string;
  crosshairText: string;
  crosshairBackground: string;
  overlayText: string;
  overlayBackground: string;
  /** The running average line of the 分时 views. */
  average: string;
}

export const PALETTES: Readonly<Record<Appearance, Palette>> = {
  dark: {
    text: '#c9d3e3',
    muted: '#79839a',
    axisLine: '#2a3443',
    grid: '#1d2634',
    flat: '#8b96ab',
    crosshairText: '#0a0d13',
    crosshairBackground: '#9aa5b8',
    overlayText: '#e6edf8',
    overlayBackground: 'rgba(15, 20, 30, 0.85)',
    average: '#e0a94a',
  },
  light: {
    text: '#263244',
    muted: '#728095',
    axisLine: '#d3dce7',
    grid: '#e7edf4',
    flat: '#7d8b9f',
    crosshairText: '#ffffff',
    crosshairBackground: '#64748b',
    overlayText: '#243144',
    overlayBackground: 'rgba(255, 255, 255, 0.92)',
    average: '#c7860e',
  },
};

export function paletteOf(appearance: unknown): Palette {
  return appearance === 'light' ? PALETTES.light : PALETTES.dark;
}

export type SchemeKey = 'cn' | 'intl';

export interface ColorScheme {
  key: SchemeKey;
  label: string;
  up: string;
  down: string;
}

export const COLOR_SCHEMES: readonly ColorScheme[] = [
  { key: 'cn', label: '红涨绿跌', up: '#f23645', down: '#089981' },
  { key: 'intl', label: '绿涨红跌', up: '#089981', down: '#f23645' },
];

export function schemeOf(key: unknown): ColorScheme {
  return COLOR_SCHEMES.find((scheme) => scheme.key === key) ?? (COLOR_SCHEMES[0] as ColorScheme);
}

export const CHART_FONT =
  '-apple-system, BlinkMacSystemFont, "SF Pro Text", "Helvetica Neue", "PingFang SC", "Microsoft YaHei", sans-serif';

/** "#rrggbb" and an alpha as "rgba(r, g, b, a)"; the alpha in its shortest decimal form. */
export function withAlpha(hex: string, alpha: number): string {
  const channel = (at: number) => parseInt(hex.slice(at, at + 2), 16);
  return `rgba(${channel(1)}, ${channel(3)}, ${channel(5)}, ${alpha})`;
}

export const INDICATOR_LINE_COLORS = [
  '#c39a50',
  '#5288c7',
  '#8b70b1',
  '#4a9d88',
  '#b45d75',
] as const;

export interface ChartStyleInputs {
  up?: string;
  down?: string;
  /** A fixed colour for the last-price line and label; none follows the newest candle. */
  lastPriceColor?: string | null;
  appearance?: Appearance | string;
  chartType?: ChartTypeKey | string;
}

const padding = (left: number, right: number, top: number, bottom: number) => ({
  paddingLeft: left,
  paddingRight: right,
  paddingTop: top,
  paddingBottom: bottom,
});

const font = (color: string, size: number, weight: string) => ({
  color,
  size,
  family: CHART_FONT,
  weight,
});

function axis(palette: Palette) {
  return {
    show: true,
    size: 'auto' as const,
    axisLine: { show: true, color: palette.axisLine, size: 1 },
    tickLine: { show: true, size: 1, length: 3, color: palette.axisLine },
    tickText: { show: true, ...font(palette.muted, 11, '500'), marginStart: 7, marginEnd: 7 },
  };
}

function crosshairDirection(palette: Palette) {
  return {
    show: true,
    line: { show: true, style: 'dashed' as const, dashedValue: [4, 4], size: 1, color: '#5b6579' },
    text: {
      show: true,
      style: 'fill' as const,
      ...font(palette.crosshairText, 10.5, '600'),
      ...padding(5, 5, 3, 3),
      borderRadius: 3,
      borderSize: 0,
      backgroundColor: palette.crosshairBackground,
    },
  };
}

function gridLine(palette: Palette) {
  return {
    show: true,
    size: 1,
    color: palette.grid,
    style: 'dashed' as const,
    dashedValue: [2, 4],
  };
}

const tooltipLegend = (key: string) => ({ title: key, value: `{${key}}` });

/** The complete style set of a chart; the engine keeps its own defaults for the rest. */
const sharedStyles = new Map<string, ReturnType<typeof buildChartStyles>>();

/**
 * The style set for these inputs, built once and shared by every chart that shows them (the
 * chart copies what it is given): eight cells in one scheme build it once, not eight times
 * at creation and again at every change of the day's direction.
 */
export function sharedChartStyles(inputs: ChartStyleInputs): ReturnType<typeof buildChartStyles> {
  const key = [
    inputs.up,
    inputs.down,
    inputs.lastPriceColor ?? '',
    inputs.appearance ?? '',
    inputs.chartType ?? '',
  ].join('|');
  let styles = sharedStyles.get(key);
  if (!styles) {
    // A handful of schemes, palettes and chart types: a small bound is plenty.
    if (sharedStyles.size >= 64) sharedStyles.clear();
    styles = buildChartStyles(inputs);
    sharedStyles.set(key, styles);
  }
  return styles;
}

function priceMarks(up: string, down: string, palette: Palette, lastColor: string | undefined) {
  const highLowMark = {
    show: false,
    color: palette.muted,
    textSize: 10.5,
    textFamily: CHART_FONT,
    textWeight: '500',
    textOffset: 6,
  };
  return {
    show: true,
    high: highLowMark,
    low: { ...highLowMark },
    last: {
      show: true,
      compareRule: 'previous_close' as const,
      upColor: up,
      downColor: down,
      noChangeColor: palette.flat,
      line: {
        show: true,
        style: 'dashed' as const,
        dashedValue: [4, 4],
        size: 1,
        color: lastColor,
      },
      text: {
        show: true,
        style: 'fill' as const,
        ...font('#ffffff', 11, '600'),
        ...padding(5, 5, 3, 3),
        borderRadius: 3,
        borderSize: 0,
        backgroundColor: lastColor,
      },
      extendTexts: [
        {
          show: true,
          position: 'below_price' as const,
          // Not the library's timer, which redraws the whole pane: the chart engine
          // repaints the label from the window's ticker when its text changes.
          updateInterval: 0,
          style: 'fill' as const,
          ...font('#ffffff', 10, '500'),
          ...padding(5, 5, 1, 3),
          borderRadius: 3,
          borderSize: 0,
          backgroundColor: undefined as string | undefined,
        },
      ],
    },
  };
}

function candleStyles(
  up: string,
  down: string,
  palette: Palette,
  type: ChartType,
  lastColor: string | undefined,
) {
  return {
    type: type.candleType,
    area: {
      lineSize: 1.4,
      lineColor: '#4f9cf9',
      backgroundColor: type.background ?? 'transparent',
      smooth: false,
      point: { show: false },
    },
    bar: {
      compareRule: 'previous_close' as const,
      upColor: up,
      upBorderColor: up,
      upWickColor: up,
      downColor: down,
      downBorderColor: down,
      downWickColor: down,
      noChangeColor: palette.flat,
      noChangeBorderColor: palette.flat,
      noChangeWickColor: palette.flat,
    },
    priceMark: priceMarks(up, down, palette, lastColor),
    // The 分时 views: price and average lines, yesterday's close dashed.
    session: {
      lineColor: '#4f9cf9',
      lineSize: 1.2,
      averageColor: palette.average,
      averageSize: 1,
      baseLineColor: palette.muted,
      baseLineDash: [4, 3],
    },
    tooltip: {
      showRule: 'none' as const,
      showType: 'standard' as const,
      title: { show: true, ...font(palette.muted, 11.5, '500') },
      legend: {
        ...font(palette.text, 11.5, '500'),
        defaultValue: '--',
        template: ['time', 'open', 'high', 'low', 'close', 'change', 'volume'].map(tooltipLegend),
      },
    },
  };
}

function indicatorStyles(up: string, down: string, palette: Palette) {
  return {
    ohlc: {
      compareRule: 'previous_close' as const,
      upColor: up,
      downColor: down,
      noChangeColor: palette.flat,
    },
    bars: [
      {
        style: 'fill' as const,
        borderStyle: 'solid' as const,
        borderSize: 0,
        borderDashedValue: [2, 2],
        upColor: withAlpha(up, 0.55),
        downColor: withAlpha(down, 0.55),
        noChangeColor: palette.flat,
      },
    ],
    lines: INDICATOR_LINE_COLORS.map((color) => ({
      style: 'solid' as const,
      smooth: false,
      size: 1,
      dashedValue: [2, 2],
      color,
    })),
    tooltip: {
      showRule: 'none' as const,
      showType: 'standard' as const,
      title: {
        show: true,
        showName: true,
        showParams: false,
        ...font(palette.muted, 11.5, '500'),
      },
      legend: font(palette.text, 11.5, '500'),
    },
  };
}

function overlayStyles(up: string, palette: Palette) {
  return {
    point: {
      color: up,
      borderColor: up,
      borderSize: 1,
      radius: 4,
      activeColor: '#e0a94a',
      activeBorderColor: '#e0a94a',
      activeBorderSize: 2,
      activeRadius: 5,
    },
    line: {
      style: 'solid' as const,
      smooth: false,
      color: '#4f9cf9',
      size: 1,
      dashedValue: [2, 2],
    },
    rect: {
      style: 'fill' as const,
      color: 'rgba(79, 156, 249, 0.12)',
      borderColor: '#4f9cf9',
      borderSize: 1,
      borderRadius: 0,
    },
    text: {
      style: 'fill' as const,
      color: palette.overlayText,
      size: 12,
      family: CHART_FONT,
      backgroundColor: palette.overlayBackground,
    },
  };
}

export function buildChartStyles(inputs: ChartStyleInputs = {}) {
  const cn = schemeOf('cn');
  const up = inputs.up ?? cn.up;
  const down = inputs.down ?? cn.down;
  const palette = paletteOf(inputs.appearance);
  const type = chartTypeOf(inputs.chartType);
  const lastColor = inputs.lastPriceColor ?? undefined;
  return {
    grid: { show: true, horizontal: gridLine(palette), vertical: gridLine(palette) },
    candle: candleStyles(up, down, palette, type, lastColor),
    indicator: indicatorStyles(up, down, palette),
    xAxis: axis(palette),
    yAxis: axis(palette),
    separator: { size: 1, color: palette.axisLine },
    crosshair: {
      show: true,
      horizontal: crosshairDirection(palette),
      vertical: crosshairDirection(palette),
    },
    overlay: overlayStyles(up, palette),
  };
}

export type ChartStyleSet = ReturnType<typeof buildChartStyles>;

/** The time-axis tick text for a cell of this width (pixels). */
export function timeAxisTickText(width: number) {
  if (width < 380) return { size: 9, marginStart: 3, marginEnd: 3 };
  if (width < 520) return { size: 10, marginStart: 5, marginEnd: 5 };
  return { size: 11, marginStart: 7, marginEnd: 7 };
}

export interface ExtendTextRequest {
  type: string;
  data: { timestamp: number };
  index: number;
}

/** The text under the last-price label: the countdown of the forming bar, nothing else. */
export function lastPriceExtendText(
  request: ExtendTextRequest,
  period: ChartPeriod,
  now: number,
): string {
  return request.type === 'last_price' ? barCountdown(period, now, request.data?.timestamp) : '';
}
