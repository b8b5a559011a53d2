// Text widths by font and text, measured once: axes and drawings ask for the same few
// labels on every paint.
const MAX_KEPT = 4000;
const widths = new Map<string, number>();
let context: CanvasRenderingContext2D | null = null;

export function fontOf(size: number, family: string, weight: string | number = 'normal'): string {
  return `${weight} ${size}px ${family}`;
}

export function measureText(text: string, font: string): number {
  const key = `${font}\n${text}`;
  let width = widths.get(key);
  if (width === undefined) {
    context ??= document.createElement('canvas').getContext('2d');
    if (!context) return text.length * 7;
    context.font = font;
    width = context.measureText(text).width;
    if (widths.size >= MAX_KEPT) widths.clear();
    widths.set(key, width);
  }
  return width;
}
