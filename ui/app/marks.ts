// Start-up timing marks, in milliseconds since the page started loading, kept as
// process-wide variables so that the diagnostics panel and outside tools can read them.

export const READY_MARK = '__TAVRO_READY_AT__';
export const SPLASH_DISMISS_MARK = '__TAVRO_SPLASH_DISMISS_AT__';
export const SPLASH_HIDDEN_MARK = '__TAVRO_SPLASH_HIDDEN_AT__';
export const FIRST_QUOTE_MARK = '__TAVRO_FIRST_QUOTE_AT__';

export type MarkName =
  | typeof READY_MARK
  | typeof SPLASH_DISMISS_MARK
  | typeof SPLASH_HIDDEN_MARK
  | typeof FIRST_QUOTE_MARK;

export type RecordMark = (name: MarkName) => void;

/** Marks on a scope (the page's global object), timed by the page's own clock. */
export function markRecorder(
  scope: object = globalThis,
  sinceLoad: () => number = () => performance.now(),
): RecordMark {
  return (name) => {
    (scope as Record<string, unknown>)[name] = Math.round(sinceLoad());
  };
}
