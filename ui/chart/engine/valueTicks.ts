// Labels of a value axis: round values ("nice" steps of 1, 2 or 5 times a power of ten),
// about one every `LABEL_PITCH` pixels and at least three where the pane has room, far
// enough apart that their texts never touch, none cut off at the pane's edges, all printed
// with the same decimals so they read as one scale.

export interface ValueTick {
  value: number;
  /** Pixels from the top of the pane. */
  y: number;
  text: string;
}

export interface ValueTickOptions {
  /** Pane height in pixels. */
  height: number;
  /** Height of a label's text in pixels. */
  textHeight: number;
  /** Decimals the values carry (price decimals, 0 for volumes). */
  precision: number;
  /** Values are written with 万 and 亿. */
  bigNumber?: boolean;
  /** The page's own big-number format, which then writes every big-number label. */
  formatBigNumber?: (value: number) => string;
}

// Labels keep at least this many text heights between their centres.
const SPACING_IN_TEXT_HEIGHTS = 1.3;
// Pixels per label the axis aims at, and the fewest labels it aims at in a small pane.
const LABEL_PITCH = 40;
const FEWEST_LABELS = 3;

/** The smallest step of 1, 2 or 5 × 10^k that is at least `raw`. */
export function niceStep(raw: number): number {
  if (!(raw > 0) || !Number.isFinite(raw)) return 1;
  const power = 10 ** Math.floor(Math.log10(raw));
  for (const factor of [1, 2, 5, 10]) if (factor * power >= raw * (1 - 1e-9)) return factor * power;
  return 10 * power;
}

/** Decimals needed to write multiples of `step` exactly. */
function stepDecimals(step: number): number {
  return Math.max(0, -Math.floor(Math.log10(step) + 1e-9));
}

/** A number written out ("-12345.60") with its thousands separated ("-12,345.60"). */
export function groupThousands(text: string): string {
  const [whole = '', fraction] = text.split('.');
  const grouped = whole.replace(/\B(?=(\d{3})+(?!\d))/g, ',');
  return fraction === undefined ? grouped : `${grouped}.${fraction}`;
}

const WAN = 1e4;
const YI = 1e8;

/** A writer for every label of one axis: one unit and one number of decimals for all. */
export function valueLabelWriter(
  step: number,
  largest: number,
  options: Pick<ValueTickOptions, 'precision' | 'bigNumber' | 'formatBigNumber'>,
): (value: number) => string {
  if (options.bigNumber && options.formatBigNumber) return options.formatBigNumber;
  if (options.bigNumber) {
    const unit = largest >= YI ? YI : largest >= WAN ? WAN : 1;
    const suffix = unit === YI ? '亿' : unit === WAN ? '万' : '';
    const decimals = Math.min(4, stepDecimals(step / unit));
    return (value) => (value === 0 ? '0' : `${(value / unit).toFixed(decimals)}${suffix}`);
  }
  // The values' own decimals unless the step needs more (a flat price on a wide zoom).
  const shown = Math.min(10, Math.max(0, options.precision, stepDecimals(step)));
  return (value) => groupThousands((value + 0).toFixed(shown).replace(/^-(0\.?0*)$/, '$1'));
}

/** The values of multiples of `step` whose labels fit inside the pane. */
function valuesFitting(
  range: { from: number; to: number },
  step: number,
  options: ValueTickOptions,
): { value: number; y: number }[] {
  const { from, to } = range;
  const half = options.textHeight / 2;
  const fitting: { value: number; y: number }[] = [];
  for (let n = Math.ceil(from / step - 1e-9); n * step <= to + step * 1e-9; n += 1) {
    const value = n * step;
    const y = options.height - ((value - from) / (to - from)) * options.height;
    if (y - half >= 0 && y + half <= options.height) fitting.push({ value, y });
  }
  return fitting;
}

/** The next step of 1, 2 or 5 × 10^k after `step`. */
const nextStep = (step: number) => niceStep(step * 1.01);

/**
 * Ticks of the range `from` (bottom) .. `to` (top) over a pane `height` pixels tall: the
 * largest step that still gives the aimed-at count of labels, or, where even the smallest
 * step that keeps labels apart gives fewer, that one.
 */
export function valueTicks(
  range: { from: number; to: number },
  options: ValueTickOptions,
): ValueTick[] {
  const { from, to } = range;
  const span = to - from;
  if (!(span > 0) || !Number.isFinite(span) || !(options.height > 0)) return [];
  const aim = Math.max(FEWEST_LABELS, Math.round(options.height / LABEL_PITCH));
  const spacing = options.textHeight * SPACING_IN_TEXT_HEIGHTS;
  const first = niceStep((span * spacing) / options.height);
  let best = { step: first, values: valuesFitting(range, first, options) };
  // Larger steps give fewer labels.
  for (let step = nextStep(first); best.values.length > aim; step = nextStep(step)) {
    const values = valuesFitting(range, step, options);
    if (values.length < aim) break;
    best = { step, values };
  }
  const write = valueLabelWriter(best.step, Math.max(Math.abs(from), Math.abs(to)), options);
  return best.values.map(({ value, y }) => ({ value, y, text: write(value) }));
}
