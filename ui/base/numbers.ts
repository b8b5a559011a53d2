// Guards for numbers read from services, storage and the chart: a value that is missing or
// not finite stays apart from every real figure (it is shown as "--", never as 0).

export const finite = (value: unknown): value is number =>
  typeof value === 'number' && Number.isFinite(value);

export const finiteOrNull = (value: unknown): number | null => (finite(value) ? value : null);
