// Seeded random walks of five-minute bars for the dev pages: the same seed draws the same chart.
import type { ChartBar } from '../chart/engine/types';

export function walkBars(count: number, seed: number, startMs: number): ChartBar[] {
  let state = seed;
  const random = () => (state = (state * 1103515245 + 12345) % 2147483648) / 2147483648;
  let close = 10;
  return Array.from({ length: count }, (_, i) => {
    const open = close;
    close = Math.max(1, open * (1 + (random() - 0.49) * 0.02));
    return {
      timestamp: startMs + i * 5 * 60_000,
      open,
      high: Math.max(open, close) * (1 + random() * 0.006),
      low: Math.min(open, close) * (1 - random() * 0.006),
      close,
      volume: Math.round(8000 + random() * 30000),
    };
  });
}
