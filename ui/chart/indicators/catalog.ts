// The 25 indicators as the panels describe them, and the repair of stored choices.
// Pure data and functions: no chart import, so stores and panels can use it freely.

export type IndicatorGroup = 'main' | 'pane';
export type OutputType = 'line' | 'bar' | 'circle';

export interface IndicatorParam {
  label: string;
  default: number;
  min: number;
  max: number;
  step: number;
}

export interface IndicatorOutput {
  key: string;
  label: string;
  type: OutputType;
  /** Period-labelled lines: the label is `prefix` + the value of parameter `paramIndex`. */
  prefix?: string;
  paramIndex?: number;
}

export interface IndicatorDescriptor {
  key: string;
  label: string;
  group: IndicatorGroup;
  family: string;
  series?: 'price' | 'volume';
  precision: number;
  bigNumber: boolean;
  desc: string;
  params: IndicatorParam[];
  outputs: IndicatorOutput[];
}

export interface IndicatorConfig {
  key: string;
  params: number[];
  /** "#rrggbb", one per line output. */
  colors: string[];
  visible: boolean;
}

export interface IndicatorSet {
  main: IndicatorConfig[];
  panes: IndicatorConfig[];
}

export const INDICATOR_PALETTE = [
  '#e0a94a',
  '#4f9cf9',
  '#b878f0',
  '#37c2a0',
  '#f06292',
  '#f5b74e',
] as const;

/** Most entries a set keeps in its `main` and `panes` lists. */
export const MAX_MAIN = 4;
export const MAX_PANES = 5;

function param(label: string, value: number, min = 1, max = 1000, step = 1): IndicatorParam {
  return { label, default: value, min, max, step };
}

function periods(labelStem: string, values: number[]): IndicatorParam[] {
  return values.map((value, i) => param(`${labelStem} ${i + 1}`, value));
}

function line(key: string, label: string): IndicatorOutput {
  return { key, label, type: 'line' };
}

/** Lines named by a period parameter: `${keyStem}1` labelled prefix + param[firstParam]… */
function periodLines(
  keyStem: string,
  prefix: string,
  values: number[],
  firstParam = 0,
): IndicatorOutput[] {
  return values.map((value, i) => ({
    key: `${keyStem}${i + 1}`,
    label: `${prefix}${value}`,
    type: 'line' as const,
    prefix,
    paramIndex: firstParam + i,
  }));
}

interface Entry {
  key: string;
  label: string;
  family: string;
  series?: 'price' | 'volume';
  precision: number;
  bigNumber?: boolean;
  desc: string;
  params: IndicatorParam[];
  outputs: IndicatorOutput[];
}

const MAIN_FAMILY = '主图叠加';
const MOMENTUM = '副图 · 动量';
const VOLUME = '副图 · 量能';
const TREND = '副图 · 趋势与波动';

/** The families in the order the panels list them. */
export const INDICATOR_FAMILIES: readonly string[] = [MAIN_FAMILY, MOMENTUM, VOLUME, TREND];

const mainEntries: Entry[] = [
  {
    key: 'MA',
    label: 'MA 均线',
    family: MAIN_FAMILY,
    series: 'price',
    precision: 3,
    desc: '简单移动平均，分别设置每一条的周期与颜色',
    params: periods('周期', [5, 10, 20, 60]),
    outputs: periodLines('ma', 'MA', [5, 10, 20, 60]),
  },
  {
    key: 'EMA',
    label: 'EMA 指数均线',
    family: MAIN_FAMILY,
    series: 'price',
    precision: 3,
    desc: '指数移动平均，对近期价格反应更快',
    params: periods('周期', [6, 12, 20]),
    outputs: periodLines('ema', 'EMA', [6, 12, 20]),
  },
  {
    key: 'BOLL',
    label: 'BOLL 布林带',
    family: MAIN_FAMILY,
    series: 'price',
    precision: 3,
    desc: '中轨为移动平均，上下轨按标准差展开',
    params: [param('周期', 20), param('标准差倍数', 2, 0.5, 5, 0.1)],
    outputs: [line('up', '上轨'), line('mid', '中轨'), line('dn', '下轨')],
  },
  {
    key: 'BBI',
    label: 'BBI 多空指标',
    family: MAIN_FAMILY,
    series: 'price',
    precision: 3,
    desc: '四条不同周期均线的平均值，用来判断多空分界',
    params: periods('周期', [3, 6, 12, 24]),
    outputs: [line('bbi', 'BBI')],
  },
  {
    key: 'SAR',
    label: 'SAR 抛物线',
    family: MAIN_FAMILY,
    series: 'price',
    precision: 3,
    desc: '抛物线转向点，点位颜色跟随涨跌',
    params: [
      param('起始因子 %', 2, 1, 20),
      param('递增量 %', 2, 1, 20),
      param('最大因子 %', 20, 2, 50),
    ],
    outputs: [{ key: 'sar', label: 'SAR', type: 'circle' }],
  },
];

const paneEntries: Entry[] = [
  {
    key: 'MACD',
    label: 'MACD',
    family: MOMENTUM,
    precision: 3,
    desc: '异同移动平均，柱子为 DIF 与 DEA 之差',
    params: [param('快线', 12), param('慢线', 26), param('信号', 9)],
    outputs: [
      line('dif', 'DIF'),
      line('dea', 'DEA'),
      { key: 'macd', label: 'MACD 柱', type: 'bar' },
    ],
  },
  {
    key: 'KDJ',
    label: 'KDJ 随机指标',
    family: MOMENTUM,
    precision: 2,
    desc: 'K、D、J 三条线，常用于超买超卖与拐点',
    params: [param('周期 N', 9), param('K 平滑', 3), param('D 平滑', 3)],
    outputs: [line('k', 'K'), line('d', 'D'), line('j', 'J')],
  },
  {
    key: 'RSI',
    label: 'RSI 相对强弱',
    family: MOMENTUM,
    precision: 2,
    desc: '三条不同周期的相对强弱线，0–100',
    params: periods('周期', [6, 12, 24]),
    outputs: periodLines('rsi', 'RSI', [6, 12, 24]),
  },
  {
    key: 'CCI',
    label: 'CCI 顺势指标',
    family: MOMENTUM,
    precision: 2,
    desc: '价格偏离统计平均的程度，±100 为常用阈值',
    params: [param('周期', 20)],
    outputs: [line('cci', 'CCI')],
  },
  {
    key: 'WR',
    label: 'WR 威廉指标',
    family: MOMENTUM,
    precision: 2,
    desc: '三条威廉指标线，衡量收盘价在近期区间的位置',
    params: periods('周期', [6, 10, 14]),
    outputs: periodLines('wr', 'WR', [6, 10, 14]),
  },
  {
    key: 'ROC',
    label: 'ROC 变动率',
    family: MOMENTUM,
    precision: 2,
    desc: '价格相对 N 日前的变化率，带一条均线',
    params: [param('周期', 12), param('均线', 6)],
    outputs: [line('roc', 'ROC'), line('maRoc', 'MAROC')],
  },
  {
    key: 'MTM',
    label: 'MTM 动量',
    family: MOMENTUM,
    precision: 2,
    desc: '收盘价与 N 日前收盘价之差',
    params: [param('周期', 12), param('均线', 6)],
    outputs: [line('mtm', 'MTM'), line('maMtm', 'MAMTM')],
  },
  {
    key: 'TRIX',
    label: 'TRIX 三重指数',
    family: MOMENTUM,
    precision: 2,
    desc: '三重平滑后的变化率，过滤短期噪声',
    params: [param('周期', 12), param('信号', 9)],
    outputs: [line('trix', 'TRIX'), line('maTrix', 'MATRIX')],
  },
  {
    key: 'AO',
    label: 'AO 动量震荡',
    family: MOMENTUM,
    precision: 2,
    desc: '快慢均线之差形成的柱状动量',
    params: [param('快周期', 5), param('慢周期', 34)],
    outputs: [{ key: 'ao', label: 'AO', type: 'bar' }],
  },
  {
    key: 'PSY',
    label: 'PSY 心理线',
    family: MOMENTUM,
    precision: 2,
    desc: '上涨天数占比，观察市场情绪',
    params: [param('周期', 12), param('均线', 6)],
    outputs: [line('psy', 'PSY'), line('maPsy', 'MAPSY')],
  },
  {
    key: 'VOL',
    label: 'VOL 成交量',
    family: VOLUME,
    series: 'volume',
    precision: 0,
    bigNumber: true,
    desc: '成交量柱与三条均量线',
    params: [param('均量 1', 5), param('均量 2', 10), param('均量 3', 20)],
    outputs: [
      ...periodLines('ma', 'MA', [5, 10, 20]),
      { key: 'volume', label: '成交量柱', type: 'bar' },
    ],
  },
  {
    key: 'OBV',
    label: 'OBV 能量潮',
    family: VOLUME,
    precision: 0,
    bigNumber: true,
    desc: '按涨跌方向累计成交量',
    params: [param('均线', 30)],
    outputs: [line('obv', 'OBV'), line('maObv', 'MAOBV')],
  },
  {
    key: 'VR',
    label: 'VR 成交量变异率',
    family: VOLUME,
    precision: 2,
    desc: '上涨量、下跌量与平盘量的比值',
    params: [param('周期', 26), param('均线', 6)],
    outputs: [line('vr', 'VR'), line('maVr', 'MAVR')],
  },
  {
    key: 'PVT',
    label: 'PVT 价量趋势',
    family: VOLUME,
    precision: 0,
    bigNumber: true,
    desc: '用涨跌幅加权的累计成交量',
    params: [],
    outputs: [line('pvt', 'PVT')],
  },
  {
    key: 'DMI',
    label: 'DMI 趋向指标',
    family: TREND,
    precision: 2,
    desc: 'PDI、MDI、ADX、ADXR 四条趋势线',
    params: [param('周期', 14), param('平滑', 6)],
    outputs: [line('pdi', 'PDI'), line('mdi', 'MDI'), line('adx', 'ADX'), line('adxr', 'ADXR')],
  },
  {
    key: 'DMA',
    label: 'DMA 平均差',
    family: TREND,
    precision: 2,
    desc: '快慢均线之差及其平均',
    params: [param('快线', 10), param('慢线', 50), param('信号', 10)],
    outputs: [line('dma', 'DMA'), line('ama', 'AMA')],
  },
  {
    key: 'EMV',
    label: 'EMV 简易波动',
    family: TREND,
    precision: 2,
    desc: '结合价格与成交量衡量波动的难易程度',
    params: [param('周期', 14), param('均线', 9)],
    outputs: [line('emv', 'EMV'), line('maEmv', 'MAEMV')],
  },
  {
    key: 'BIAS',
    label: 'BIAS 乖离率',
    family: TREND,
    precision: 2,
    desc: '价格与移动平均的偏离百分比',
    params: periods('周期', [6, 12, 24]),
    outputs: periodLines('bias', 'BIAS', [6, 12, 24]),
  },
  {
    key: 'BRAR',
    label: 'BRAR 情绪指标',
    family: TREND,
    precision: 2,
    desc: 'BR 与 AR 两条人气、意愿线',
    params: [param('周期', 26)],
    outputs: [line('br', 'BR'), line('ar', 'AR')],
  },
  {
    key: 'CR',
    label: 'CR 能量指标',
    family: TREND,
    precision: 2,
    desc: '价格能量线，附带四条不同周期的均线',
    params: [
      param('周期', 26),
      param('均线 1', 10),
      param('均线 2', 20),
      param('均线 3', 40),
      param('均线 4', 60),
    ],
    outputs: [line('cr', 'CR'), ...periodLines('ma', 'MA', [10, 20, 40, 60], 1)],
  },
];

function describe(entry: Entry, group: IndicatorGroup): IndicatorDescriptor {
  return { ...entry, group, bigNumber: entry.bigNumber ?? false };
}

/** The catalogue in display order: the five candle-pane overlays, then the twenty sub-pane indicators. */
export const INDICATOR_CATALOG: readonly IndicatorDescriptor[] = [
  ...mainEntries.map((entry) => describe(entry, 'main')),
  ...paneEntries.map((entry) => describe(entry, 'pane')),
];

const byKey = new Map(INDICATOR_CATALOG.map((descriptor) => [descriptor.key, descriptor]));

export function findIndicator(key: unknown): IndicatorDescriptor | undefined {
  return typeof key === 'string' ? byKey.get(key) : undefined;
}

export function lineOutputs(descriptor: IndicatorDescriptor): IndicatorOutput[] {
  return descriptor.outputs.filter((output) => output.type === 'line');
}

export function outputLabel(output: IndicatorOutput, params: readonly unknown[]): string {
  if (output.prefix === undefined || output.paramIndex === undefined) return output.label;
  const value = params[output.paramIndex];
  return typeof value === 'number' && Number.isFinite(value)
    ? `${output.prefix}${value}`
    : output.label;
}

export function paramsText(config: Pick<IndicatorConfig, 'key' | 'params'>): string {
  const descriptor = findIndicator(config.key);
  if (!descriptor) return '';
  if (descriptor.params.length === 0) return '无需参数';
  return descriptor.params.map((p, i) => String(config.params[i] ?? p.default)).join(' · ');
}

export function defaultIndicatorConfig(key: string): IndicatorConfig | undefined {
  const descriptor = findIndicator(key);
  if (!descriptor) return undefined;
  return {
    key,
    params: descriptor.params.map((p) => p.default),
    colors: lineOutputs(descriptor).map((_, i) => paletteColor(i)),
    visible: true,
  };
}

function paletteColor(i: number): string {
  return INDICATOR_PALETTE[i % INDICATOR_PALETTE.length] as string;
}

/** A number, or text that reads as one; anything else ("", "12abc", NaN) is undefined. */
export function readFiniteNumber(raw: unknown): number | undefined {
  if (typeof raw === 'number') return Number.isFinite(raw) ? raw : undefined;
  if (typeof raw === 'string' && raw.trim() !== '') {
    const value = Number(raw);
    return Number.isFinite(value) ? value : undefined;
  }
  return undefined;
}

/** Two decimals by decimal notation, so 2.345 becomes 2.35 rather than the binary 2.34. */
function roundTo2(value: number): number {
  return Number(`${Math.round(Number(`${value}e2`))}e-2`);
}

/** A parameter value as a set stores it: the default when unreadable, clamped, rounded. */
export function normalizeParamValue(p: IndicatorParam, raw: unknown): number {
  const value = Math.min(p.max, Math.max(p.min, readFiniteNumber(raw) ?? p.default));
  return p.step >= 1 ? Math.round(value) : roundTo2(value);
}

const HEX_COLOR = /^#[0-9a-fA-F]{6}$/;

function record(value: unknown): Record<string, unknown> | undefined {
  return typeof value === 'object' && value !== null
    ? (value as Record<string, unknown>)
    : undefined;
}

function listOf(value: unknown): unknown[] {
  return Array.isArray(value) ? value : [];
}

export function normalizeIndicatorConfig(config: unknown): IndicatorConfig | undefined {
  const input = record(config);
  const descriptor = findIndicator(input?.key);
  if (!input || !descriptor) return undefined;
  const rawParams = listOf(input.params);
  const rawColors = listOf(input.colors);
  return {
    key: descriptor.key,
    params: descriptor.params.map((p, i) => normalizeParamValue(p, rawParams[i])),
    colors: lineOutputs(descriptor).map((_, i) => {
      const color = rawColors[i];
      return typeof color === 'string' && HEX_COLOR.test(color) ? color : paletteColor(i);
    }),
    visible: input.visible !== false,
  };
}

export function defaultIndicatorSet(): IndicatorSet {
  const config = (key: string) => defaultIndicatorConfig(key) as IndicatorConfig;
  return { main: [config('MA')], panes: [config('VOL'), config('MACD')] };
}

function normalizeList(raw: unknown, group: IndicatorGroup, limit: number): IndicatorConfig[] {
  const seen = new Set<string>();
  const out: IndicatorConfig[] = [];
  for (const entry of listOf(raw)) {
    if (out.length >= limit) break;
    const descriptor = findIndicator(record(entry)?.key);
    if (!descriptor || descriptor.group !== group || seen.has(descriptor.key)) continue;
    const config = normalizeIndicatorConfig(entry);
    if (!config) continue;
    seen.add(config.key);
    out.push(config);
  }
  return out;
}

export function normalizeIndicatorSet(set: unknown): IndicatorSet {
  const input = record(set);
  if (!input || (!Array.isArray(input.main) && !Array.isArray(input.panes)))
    return defaultIndicatorSet();
  return {
    main: normalizeList(input.main, 'main', MAX_MAIN),
    panes: normalizeList(input.panes, 'pane', MAX_PANES),
  };
}

export interface IndicatorLineStyle {
  color: string;
  size: number;
  style: 'solid';
  smooth: boolean;
  dashedValue: number[];
}

export function indicatorLineStyles(
  config: Pick<IndicatorConfig, 'colors'>,
): { lines: IndicatorLineStyle[] } | undefined {
  if (!config.colors || config.colors.length === 0) return undefined;
  return {
    lines: config.colors.map((color) => ({
      color,
      size: 1,
      style: 'solid' as const,
      smooth: false,
      dashedValue: [3, 3],
    })),
  };
}

export function indicatorSummary(set: IndicatorSet): string {
  const keys = [...set.main, ...set.panes]
    .filter((config) => config.visible)
    .map((config) => config.key);
  return keys.length > 0 ? keys.join(' · ') : '未启用';
}
