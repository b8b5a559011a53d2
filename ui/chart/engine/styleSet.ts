// The style set a chart draws with: the page's full set laid over our defaults, and later
// partial sets deep-merged into it (lists replace lists).
import { buildChartStyles } from '../styles';

export type StyleTree = Record<string, unknown>;

function isTree(value: unknown): value is StyleTree {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

/**
 * `patch` laid over `base`: nested records merged, anything else (lists too) replaced. A key
 * given as undefined is unset again (a last-price colour that is no longer fixed).
 */
export function mergeStyles(base: StyleTree, patch: unknown): StyleTree {
  if (!isTree(patch)) return base;
  const out: StyleTree = { ...base };
  for (const [key, value] of Object.entries(patch)) {
    if (value === undefined) {
      delete out[key];
      continue;
    }
    out[key] = isTree(value) && isTree(base[key]) ? mergeStyles(base[key], value) : value;
  }
  return out;
}

/** What a chart draws with before the page sets anything (the SAR points' colours included). */
export function defaultStyles(): StyleTree {
  return mergeStyles(buildChartStyles() as unknown as StyleTree, {
    indicator: {
      circles: [
        {
          style: 'fill',
          borderStyle: 'solid',
          borderSize: 1,
          upColor: 'rgba(45, 192, 142, 0.7)',
          downColor: 'rgba(249, 40, 85, 0.7)',
          noChangeColor: '#76808F',
        },
      ],
    },
  });
}

/** Reads a nested style value, or `fallback` when it is missing or of another type. */
export function styleAt<T>(styles: StyleTree, path: string, fallback: T): T {
  let node: unknown = styles;
  for (const key of path.split('.')) {
    if (typeof node !== 'object' || node === null) return fallback;
    node = (node as Record<string, unknown>)[key];
  }
  return node === undefined || node === null || typeof node !== typeof fallback
    ? fallback
    : (node as T);
}
