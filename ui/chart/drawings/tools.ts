// The drawing tools: what the rail and the tool menu offer, the template each one draws
// with, how many points it takes and the line style it starts with.

export interface ToolLine {
  color: string;
  size: number;
}

export interface DrawingTool {
  key: string;
  label: string;
  /** Template name; absent for the clearing entry. */
  template?: string;
  points?: number;
  hint: string;
  tip?: string;
  line?: ToolLine;
}

const BLUE: ToolLine = { color: '#4f9cf9', size: 1.4 };
const AMBER: ToolLine = { color: '#e0b45c', size: 1.2 };
const TEAL: ToolLine = { color: '#37c2a0', size: 1.3 };
const ORANGE: ToolLine = { color: '#f5b74e', size: 1.2 };
const TWO = '2 点';
const ONE = '1 点';
const THREE = '3 点';
const PLANNER_TIP = '依次点击开仓 → 目标 → 止损，自动计算盈亏比';

export const CLEAR_TOOL_KEY = 'clear';

export const DRAWING_TOOLS: readonly DrawingTool[] = [
  {
    key: 'trend',
    label: '趋势线',
    template: 'straightLine',
    points: 2,
    hint: TWO,
    tip: '点击两点，画一条无限延伸的趋势线',
    line: BLUE,
  },
  {
    key: 'ray',
    label: '射线',
    template: 'rayLine',
    points: 2,
    hint: TWO,
    tip: '点击起点与方向点，向右画一条射线',
    line: BLUE,
  },
  {
    key: 'segment',
    label: '线段',
    template: 'segment',
    points: 2,
    hint: TWO,
    tip: '点击起点与终点画一条线段',
    line: BLUE,
  },
  {
    key: 'horizontal',
    label: '水平线',
    template: 'horizontalStraightLine',
    points: 1,
    hint: ONE,
    tip: '单击确定一条贯穿图表的水平线',
    line: AMBER,
  },
  {
    key: 'vertical',
    label: '垂直线',
    template: 'verticalStraightLine',
    points: 1,
    hint: ONE,
    tip: '单击确定一条垂直线，标记时间点',
    line: { color: '#b878f0', size: 1.2 },
  },
  {
    key: 'horizontalRay',
    label: '水平射线',
    template: 'horizontalRayLine',
    points: 2,
    hint: TWO,
    tip: '点击起点与方向点，向右画一条水平射线',
    line: AMBER,
  },
  {
    key: 'horizontalSegment',
    label: '水平线段',
    template: 'horizontalSegment',
    points: 2,
    hint: TWO,
    tip: '点击两点画一条水平线段',
    line: AMBER,
  },
  {
    key: 'price',
    label: '价格线',
    template: 'priceLine',
    points: 1,
    hint: ONE,
    tip: '单击画一条带右侧价格标签的水平线',
    line: { color: '#f5b74e', size: 1.2 },
  },
  {
    key: 'parallel',
    label: '平行通道',
    template: 'parallelStraightLine',
    points: 3,
    hint: THREE,
    tip: '先点两点确定基线，再点第三点确定通道宽度',
    line: TEAL,
  },
  {
    key: 'channel',
    label: '价格通道',
    template: 'priceChannelLine',
    points: 3,
    hint: THREE,
    tip: '先点两点确定通道，再点第三点调整宽度',
    line: TEAL,
  },
  {
    key: 'fibonacci',
    label: '斐波那契回撤',
    template: 'fibonacciLine',
    points: 2,
    hint: TWO,
    tip: '点击波段起点与终点，自动画出回撤位',
    line: { color: '#7aa2ff', size: 1.2 },
  },
  {
    key: 'rectangle',
    label: '矩形',
    template: 'rectangleShape',
    points: 2,
    hint: TWO,
    tip: '点击两个对角画一个矩形区间',
    line: TEAL,
  },
  {
    key: 'arrow',
    label: '箭头',
    template: 'arrowLine',
    points: 2,
    hint: TWO,
    tip: '点击起点与终点画一个箭头',
    line: { color: '#f5b74e', size: 1.6 },
  },
  {
    key: 'text',
    label: '文字',
    template: 'textNote',
    points: 1,
    hint: ONE,
    tip: '单击放置文字，双击文字可修改',
    line: AMBER,
  },
  {
    key: 'measure',
    label: '测量',
    template: 'measureTool',
    points: 2,
    hint: TWO,
    tip: '点击起点与终点，显示涨跌、幅度与时间',
    line: ORANGE,
  },
  {
    key: 'long',
    label: '多头预测',
    template: 'positionLong',
    points: 3,
    hint: THREE,
    tip: PLANNER_TIP,
  },
  {
    key: 'short',
    label: '空头预测',
    template: 'positionShort',
    points: 3,
    hint: THREE,
    tip: PLANNER_TIP,
  },
  { key: CLEAR_TOOL_KEY, label: '清除当前窗口画线', hint: '全部删除' },
];

/** The tool menu's headings and the tool keys under each. */
export const TOOL_MENU_GROUPS: readonly { group: string; keys: readonly string[] }[] = [
  { group: '趋势', keys: ['trend', 'ray', 'segment'] },
  {
    group: '水平 / 垂直',
    keys: ['horizontal', 'vertical', 'horizontalRay', 'horizontalSegment', 'price'],
  },
  { group: '通道 / 斐波那契', keys: ['parallel', 'channel', 'fibonacci'] },
  { group: '形状 / 测量', keys: ['rectangle', 'arrow', 'text', 'measure'] },
  { group: '仓位测算', keys: ['long', 'short'] },
  { group: '操作', keys: [CLEAR_TOOL_KEY] },
];

export const TEXT_NOTE = 'textNote';

export function toolOf(key: unknown): DrawingTool | undefined {
  return DRAWING_TOOLS.find((tool) => tool.key === key);
}

const TEMPLATE_NAMES = new Set(
  DRAWING_TOOLS.flatMap((tool) => (tool.template ? [tool.template] : [])),
);

export function isDrawingTemplate(name: unknown): name is string {
  return typeof name === 'string' && TEMPLATE_NAMES.has(name);
}

/** The points a template takes before it is a finished drawing. */
export function templatePoints(name: string): number {
  return DRAWING_TOOLS.find((tool) => tool.template === name)?.points ?? 1;
}

/** The tool label of a template name, or the name itself. */
export function templateLabel(name: string): string {
  return DRAWING_TOOLS.find((tool) => tool.template === name)?.label ?? name;
}

/** The notice shown when a tool starts: its tip, else "{label}：{hint}". */
export function toolNotice(tool: DrawingTool): string {
  return tool.tip ?? `${tool.label}：${tool.hint}`;
}
