// Our style sets as the chart library needs them. Kept apart from the adapter so that it
// can be checked without a page.

/** Style values left undefined mean "not set": the library would copy them over its own. */
function definedOnly(value: unknown): unknown {
  if (Array.isArray(value)) return value.map(definedOnly);
  if (typeof value !== 'object' || value === null) return value;
  const out: Record<string, unknown> = {};
  for (const [key, inner] of Object.entries(value))
    if (inner !== undefined) out[key] = definedOnly(inner);
  return out;
}

/** A fixed last-price colour replaces the rule colours of the line and both labels. */
export function engineStyles(styles: object): object {
  const out = definedOnly(styles) as {
    candle?: { priceMark?: { last?: Record<string, unknown> } };
  };
  const last = out.candle?.priceMark?.last;
  const fixed =
    (last?.line as { color?: unknown } | undefined)?.color ??
    (last?.text as { backgroundColor?: unknown } | undefined)?.backgroundColor;
  if (last && typeof fixed === 'string')
    Object.assign(last, { upColor: fixed, downColor: fixed, noChangeColor: fixed });
  return out;
}
