// Indicator templates (registered once for the page) and one chart's indicator instances:
// which pane each sits in, the sub-panes in display order, and the results of their
// calculation over the chart's bars.
import {
  CANDLE_PANE_ID,
  SUB_PANE_PREFIX,
  type ChartBar,
  type IndicatorCreate,
  type IndicatorFigure,
  type IndicatorInstance,
  type IndicatorTemplate,
} from './types';

const templates = new Map<string, IndicatorTemplate>();

/** Registers a template; a name registered again replaces the template. */
export function addIndicatorTemplate(template: IndicatorTemplate): void {
  templates.set(template.name, template);
}

export function indicatorTemplate(name: string): IndicatorTemplate | undefined {
  return templates.get(name);
}

export interface SymbolPrecisions {
  pricePrecision: number;
  volumePrecision: number;
}

/** Decimals of values without a precision of their own or of their series. */
const DEFAULT_PRECISION = 4;

export interface IndicatorFilter {
  name?: string;
  id?: string;
  paneId?: string;
}

export interface IndicatorStore {
  /** The new indicator's id, or nothing when no template has that name. */
  create(create: IndicatorCreate, stack: boolean): string | undefined;
  remove(filter?: IndicatorFilter): boolean;
  list(): IndicatorInstance[];
  setPrecision(id: string, precision: number): boolean;
  /** Sub-pane ids top to bottom (the candle pane is always first and not listed). */
  subPanes(): readonly string[];
  /** The indicators of a pane in drawing order. */
  inPane(paneId: string): IndicatorInstance[];
  templateOf(instance: IndicatorInstance): IndicatorTemplate | undefined;
  /** Calculates every indicator over `bars`; one whose calculation fails keeps its result. */
  calculate(bars: readonly ChartBar[]): void;
  /** Precisions follow the symbol for the price and volume series. */
  setSymbolPrecisions(precisions: SymbolPrecisions): void;
}

interface Entry {
  instance: IndicatorInstance;
  template: IndicatorTemplate;
  /** A precision given by the instance or the template wins over the series. */
  ownPrecision: number | undefined;
}

function figuresOf(
  template: IndicatorTemplate,
  calcParams: number[],
  given: boolean,
): IndicatorFigure[] {
  if (given && template.regenerateFigures) return template.regenerateFigures(calcParams);
  return template.figures ?? [];
}

/** A new instance of a template, without results yet; what the caller gave wins. */
function newInstance(
  create: IndicatorCreate,
  template: IndicatorTemplate,
  id: string,
  paneId: string,
): IndicatorInstance {
  const calcParams = [...(create.calcParams ?? template.calcParams ?? [])];
  const given = create.calcParams !== undefined;
  return {
    id,
    name: create.name,
    shortName: template.shortName ?? template.name,
    paneId,
    visible: create.visible ?? true,
    calcParams,
    figures: figuresOf(template, calcParams, given),
    styles: create.styles ?? null,
    precision: 0,
    series: template.series ?? 'normal',
    shouldFormatBigNumber: create.shouldFormatBigNumber ?? template.shouldFormatBigNumber ?? false,
    extendData: create.extendData,
    result: [],
  };
}

export function createIndicatorStore(): IndicatorStore {
  let entries: Entry[] = [];
  let panes: string[] = [];
  let counter = 0;
  let precisions: SymbolPrecisions = { pricePrecision: 3, volumePrecision: 0 };

  const precisionOf = (entry: Entry): number => {
    if (entry.ownPrecision !== undefined) return entry.ownPrecision;
    if (entry.instance.series === 'price') return precisions.pricePrecision;
    if (entry.instance.series === 'volume') return precisions.volumePrecision;
    return DEFAULT_PRECISION;
  };

  const dropEmptyPanes = () => {
    panes = panes.filter((pane) => entries.some((entry) => entry.instance.paneId === pane));
  };

  const nextPaneId = () => {
    let n = panes.length;
    while (panes.includes(`${SUB_PANE_PREFIX}${n}`)) n += 1;
    return `${SUB_PANE_PREFIX}${n}`;
  };

  return {
    create(create, stack) {
      const template = templates.get(create.name);
      if (!template) return undefined;
      const paneId = create.paneId ?? nextPaneId();
      if (paneId !== CANDLE_PANE_ID && !panes.includes(paneId)) panes.push(paneId);
      else if (!stack) entries = entries.filter((entry) => entry.instance.paneId !== paneId);
      const instance = newInstance(create, template, `${create.name}_${++counter}`, paneId);
      const entry: Entry = {
        instance,
        template,
        ownPrecision: create.precision ?? template.precision,
      };
      instance.precision = precisionOf(entry);
      entries.push(entry);
      return instance.id;
    },
    remove(filter) {
      const matches = (entry: Entry) =>
        (!filter?.id || entry.instance.id === filter.id) &&
        (!filter?.name || entry.instance.name === filter.name) &&
        (!filter?.paneId || entry.instance.paneId === filter.paneId);
      const before = entries.length;
      entries = entries.filter((entry) => !matches(entry));
      dropEmptyPanes();
      return entries.length !== before;
    },
    list() {
      // Pane by pane, the candle pane first; within a pane in the order they were added.
      const order = (paneId: string) => (paneId === CANDLE_PANE_ID ? -1 : panes.indexOf(paneId));
      return entries
        .map((entry, i) => ({ entry, i }))
        .sort(
          (a, b) => order(a.entry.instance.paneId) - order(b.entry.instance.paneId) || a.i - b.i,
        )
        .map(({ entry }) => entry.instance);
    },
    setPrecision(id, precision) {
      const entry = entries.find((e) => e.instance.id === id);
      if (!entry || entry.instance.precision === precision) return false;
      entry.ownPrecision = precision;
      entry.instance.precision = precision;
      return true;
    },
    subPanes: () => panes,
    inPane: (paneId) => entries.filter((e) => e.instance.paneId === paneId).map((e) => e.instance),
    templateOf: (instance) => entries.find((e) => e.instance === instance)?.template,
    calculate(bars) {
      const list = bars as ChartBar[];
      for (const entry of entries) {
        try {
          const result = entry.template.calc(list, entry.instance);
          if (Array.isArray(result)) entry.instance.result = result;
        } catch {
          // A failing calculation keeps the values it last gave.
        }
      }
    },
    setSymbolPrecisions(next) {
      precisions = { ...next };
      for (const entry of entries) entry.instance.precision = precisionOf(entry);
    },
  };
}
