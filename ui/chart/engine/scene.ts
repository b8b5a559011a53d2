// Everything one paint needs, worked out before any pixel is drawn: where the panes sit,
// their value ranges and labels, the time labels, the axis widths from the widest label.
// Pure: the chart hands in its state and a text measurer.
import type { SessionView } from './chartApi';
import type { IndicatorStore } from './indicatorStore';
import { layoutPanes, type ChartLayout } from './paneLayout';
import { styleAt, type StyleTree } from './styleSet';
import type { TimeScale } from './timeScale';
import { percentText, sessionRange, sessionTicks, type SessionRange } from './sessionRange';
import { sessionTimeTicks } from './sessionScale';
import { timeTicks, type TimeTick } from './timeTicks';
import { autoRange, type ValueRange } from './valueRange';
import { groupThousands, valueTicks, type ValueTick } from './valueTicks';
import { indexToX, visibleRange, withSize, type Viewport, type VisibleRange } from './viewport';
import { CANDLE_PANE_ID, type ChartBar, type IndicatorInstance, type PeriodRecord } from './types';

export type CandleType = 'candle_solid' | 'candle_stroke' | 'ohlc' | 'area';

export interface PaneScene {
  id: string;
  top: number;
  height: number;
  range: ValueRange | null;
  indicators: IndicatorInstance[];
  /** The pane draws the bars: candles in the candle pane, OHLC bars in a sub-pane that asks. */
  bars: 'candles' | 'ohlc' | 'none';
  ticks: ValueTick[];
}

export interface Scene {
  layout: ChartLayout;
  view: Viewport;
  visible: VisibleRange;
  bars: readonly ChartBar[];
  panes: PaneScene[];
  timeTicks: TimeTick[];
  styles: StyleTree;
  candleType: CandleType;
  pricePrecision: number;
  /** The sessions on a fixed minute axis (the percent axis on the left when a baseline is known). */
  session: SessionView | null;
}

export interface SceneInput {
  width: number;
  height: number;
  view: Viewport;
  bars: readonly ChartBar[];
  indicators: IndicatorStore;
  paneOptions: ReadonlyMap<string, { height?: number; minHeight?: number }>;
  /** Value ranges set by hand (automatic range off), by pane. */
  manualRanges: ReadonlyMap<string, ValueRange>;
  styles: StyleTree;
  scale: TimeScale;
  period: PeriodRecord | null;
  pricePrecision: number;
  session: SessionView | null;
  /** The page's big-number format for axes whose indicator asks for it. */
  formatBigNumber?: (value: number) => string;
  measure(text: string, size: number): number;
}

const SEPARATOR = 1;

function candleTypeOf(styles: StyleTree): CandleType {
  const type: string = styleAt(styles, 'candle.type', 'candle_solid' as string);
  return type === 'candle_stroke' || type === 'ohlc' || type === 'area' ? type : 'candle_solid';
}

/** The keys of the figures an indicator draws as values (all of them). */
const figureKeys = (indicator: IndicatorInstance) => indicator.figures.map((figure) => figure.key);

function paneRange(
  input: SceneInput,
  paneId: string,
  indicators: IndicatorInstance[],
  bars: PaneScene['bars'],
  visible: VisibleRange,
  candleType: CandleType,
): ValueRange | null {
  if (input.session && paneId === CANDLE_PANE_ID)
    return sessionRange(input.bars, input.session.baseline);
  const manual = input.manualRanges.get(paneId);
  if (manual) return manual;
  const include: number[] = [];
  for (const indicator of indicators) {
    const minValue = input.indicators.templateOf(indicator)?.minValue;
    if (typeof minValue === 'number') include.push(minValue);
  }
  return autoRange({
    bars: input.bars,
    from: visible.from,
    to: visible.to,
    candles:
      bars === 'none' ? 'none' : bars === 'candles' && candleType === 'area' ? 'close' : 'highLow',
    outputs: indicators
      .filter((i) => i.visible)
      .map((i) => ({ rows: i.result, keys: figureKeys(i) })),
    include,
  });
}

/** Decimals and big-number format of a pane's labels: the candle pane's price, else its first indicator's. */
function labelFormat(
  paneId: string,
  indicators: IndicatorInstance[],
  input: Pick<SceneInput, 'pricePrecision' | 'formatBigNumber'>,
) {
  const first = indicators[0];
  if (paneId === CANDLE_PANE_ID || !first)
    return { precision: input.pricePrecision, bigNumber: false };
  return {
    precision: first.precision,
    bigNumber: first.shouldFormatBigNumber,
    formatBigNumber: input.formatBigNumber,
  };
}

/** A pane's value labels: even steps around the baseline in a session view, round values otherwise. */
function paneTicks(input: SceneInput, pane: PaneScene, textHeight: number): ValueTick[] {
  const { range } = pane;
  if (!range) return [];
  const format = labelFormat(pane.id, pane.indicators, input);
  if (input.session && pane.id === CANDLE_PANE_ID)
    return sessionTicks(range as SessionRange, { height: pane.height, textHeight, ...format });
  return valueTicks(range, { height: pane.height, textHeight, ...format });
}

/** The width of the percent axis left of the panes: none without a session baseline. */
function percentAxisWidth(input: SceneInput, panes: readonly PaneScene[]): number {
  const baseline = input.session?.baseline;
  const candle = panes.find((p) => p.id === CANDLE_PANE_ID);
  if (!baseline || !candle) return 0;
  const size = styleAt(input.styles, 'yAxis.tickText.size', 11);
  let widest = 0;
  for (const tick of candle.ticks)
    widest = Math.max(widest, input.measure(percentText(tick.value, baseline), size));
  return axisWidthFor(input.styles, widest);
}

function axisWidthFor(styles: StyleTree, widestText: number): number {
  const margins =
    styleAt(styles, 'yAxis.tickText.marginStart', 7) +
    styleAt(styles, 'yAxis.tickText.marginEnd', 7);
  return Math.ceil(widestText + margins + styleAt(styles, 'yAxis.tickLine.length', 3) + 4);
}

type LayoutBase = Omit<Parameters<typeof layoutPanes>[0], 'rightAxisWidth'>;

/** Everything the pane layout takes but the value axis's width. */
function layoutBase(
  input: Pick<SceneInput, 'width' | 'height' | 'styles' | 'indicators' | 'paneOptions'>,
): LayoutBase {
  const { styles } = input;
  const xText = styleAt(styles, 'xAxis.tickText.size', 11);
  const xMargins =
    styleAt(styles, 'xAxis.tickText.marginStart', 7) +
    styleAt(styles, 'xAxis.tickText.marginEnd', 7);
  const timeAxisHeight = Math.ceil(xText + xMargins + styleAt(styles, 'xAxis.tickLine.length', 3));
  const panes = [
    { id: CANDLE_PANE_ID },
    ...input.indicators.subPanes().map((id) => ({ id, ...input.paneOptions.get(id) })),
  ];
  return {
    width: input.width,
    height: input.height,
    panes,
    leftAxisWidth: 0,
    timeAxisHeight,
    separator: SEPARATOR,
  };
}

/** The layout the next paint will have, for questions asked between paints. */
export function expectedLayout(
  input: Pick<SceneInput, 'width' | 'height' | 'styles' | 'indicators' | 'paneOptions'>,
  axisWidth: number,
): ChartLayout {
  return layoutPanes({ ...layoutBase(input), rightAxisWidth: axisWidth });
}

export function buildScene(input: SceneInput): Scene {
  const { styles } = input;
  const candleType = candleTypeOf(styles);
  const yText = styleAt(styles, 'yAxis.tickText.size', 11);
  const xText = styleAt(styles, 'xAxis.tickText.size', 11);
  const base = layoutBase(input);
  const heights = layoutPanes({ ...base, rightAxisWidth: 0 });

  // The value ranges depend on the visible bars, which depend on the plot width, which
  // depends on the widest label: one estimate from the current view settles it.
  const estimate = withSize(input.view, Math.max(1, input.view.width || input.width - 60));
  const visibleEstimate = visibleRange(estimate);
  const panes: PaneScene[] = heights.panes.map((box) => {
    const indicators = input.indicators.inPane(box.id);
    const ohlc = indicators.some((i) => input.indicators.templateOf(i)?.shouldOhlc);
    const bars: PaneScene['bars'] = box.id === CANDLE_PANE_ID ? 'candles' : ohlc ? 'ohlc' : 'none';
    const range = paneRange(input, box.id, indicators, bars, visibleEstimate, candleType);
    const pane: PaneScene = { ...box, range, indicators, bars, ticks: [] };
    pane.ticks = paneTicks(input, pane, yText);
    return pane;
  });
  const last = input.bars.at(-1);
  const lastText = last ? groupThousands(last.close.toFixed(input.pricePrecision)) : '';
  let widest = input.measure(lastText, yText);
  for (const pane of panes)
    for (const tick of pane.ticks) widest = Math.max(widest, input.measure(tick.text, yText));
  const layout = layoutPanes({
    ...base,
    leftAxisWidth: percentAxisWidth(input, panes),
    rightAxisWidth: axisWidthFor(styles, widest),
  });
  const view = withSize(input.view, layout.plotWidth);
  const visible = visibleRange(view);
  // The ranges again for the visible bars of the final width.
  for (const pane of panes) {
    pane.range = paneRange(input, pane.id, pane.indicators, pane.bars, visible, candleType);
    pane.ticks = paneTicks(input, pane, yText);
  }
  const measureX = (text: string) => input.measure(text, xText);
  const ticks = input.session
    ? sessionTimeTicks({
        dates: input.session.dates,
        indexToX: (index) => indexToX(view, index),
        width: layout.plotWidth,
        measure: measureX,
      })
    : input.period
      ? timeTicks({
          from: visible.from,
          to: visible.to,
          timeAt: input.scale.timeAt,
          indexToX: (index) => indexToX(view, index),
          width: layout.plotWidth,
          period: input.period,
          measure: measureX,
        })
      : [];
  return {
    layout,
    view,
    visible,
    bars: input.bars,
    panes,
    timeTicks: ticks,
    styles,
    candleType,
    pricePrecision: input.pricePrecision,
    session: input.session,
  };
}
