// Where a page's time goes over a still window: a CDP trace of the browser, its complete
// events reduced to the renderer main thread's self time per event name (a Paint inside a
// FireAnimationFrame counts once, as Paint), busiest first, and to each thread's CPU time
// (the compositor and display threads, which the main thread's task time leaves out). The
// idle goals say how much; this says on what.
import type { Page } from 'playwright-core';

export interface TraceEvent {
  name: string;
  ph: string;
  ts: number;
  dur?: number;
  /** Thread (CPU) time of a complete event, microseconds. */
  tdur?: number;
  pid: number;
  tid: number;
  args?: { name?: string; src_file?: string; src_func?: string; data?: { url?: string } };
}

const CATEGORIES = [
  'devtools.timeline',
  'disabled-by-default-devtools.timeline',
  'blink',
  'cc',
  'v8.execute',
  'toplevel',
].join(',');

export interface MainThreadProfile {
  /** Self CPU milliseconds per second of window, by event name, busiest first. */
  selfMsPerSecond: Record<string, number>;
  /** How often each of those events ran, per second. */
  perSecond: Record<string, number>;
}

const threadKey = (e: TraceEvent) => `${e.pid}:${e.tid}`;

/** Complete events by thread, each list in start order with enclosing events first. */
function spansByThread(events: TraceEvent[]): Map<string, TraceEvent[]> {
  const byThread = new Map<string, TraceEvent[]>();
  for (const e of events) {
    if (e.ph !== 'X' || !e.dur) continue;
    const list = byThread.get(threadKey(e)) ?? [];
    list.push(e);
    byThread.set(threadKey(e), list);
  }
  for (const list of byThread.values())
    list.sort((a, b) => a.ts - b.ts || (b.dur ?? 0) - (a.dur ?? 0));
  return byThread;
}

/** The page's main thread: of the renderers' main threads, the busiest. */
function pageMainThread(events: TraceEvent[], byThread: Map<string, TraceEvent[]>) {
  const mains = events.filter((e) => e.ph === 'M' && e.args?.name === 'CrRendererMain');
  const size = (e: TraceEvent) => byThread.get(threadKey(e))?.length ?? 0;
  return mains.sort((a, b) => size(b) - size(a))[0];
}

/** The page's main thread's complete events, in start order with enclosing events first. */
export function mainThreadSpans(events: TraceEvent[]): TraceEvent[] {
  const byThread = spansByThread(events);
  const main = pageMainThread(events, byThread);
  return main ? (byThread.get(threadKey(main)) ?? []) : [];
}

/**
 * The renderer main thread's self time and count per event name over a window. Thread time,
 * not wall time: on a loaded machine a task's wall time includes the time others ran.
 */
export function selfTimeByName(events: TraceEvent[], windowMs: number): MainThreadProfile {
  const self = new Map<string, number>();
  const count = new Map<string, number>();
  const add = (map: Map<string, number>, name: string, value: number) =>
    map.set(name, (map.get(name) ?? 0) + value);
  const open: { end: number; name: string }[] = [];
  for (const span of mainThreadSpans(events)) {
    while (open.length > 0 && (open.at(-1)?.end ?? 0) <= span.ts) open.pop();
    const parent = open.at(-1);
    const us = span.tdur ?? span.dur ?? 0;
    if (parent) add(self, parent.name, -us);
    add(self, span.name, us);
    add(count, span.name, 1);
    open.push({ end: span.ts + (span.dur ?? 0), name: span.name });
  }
  return perSecondOf(self, count, windowMs / 1000);
}

function perSecondOf(
  selfUs: Map<string, number>,
  count: Map<string, number>,
  seconds: number,
): MainThreadProfile {
  const busiest = [...selfUs]
    .map(([name, us]) => [name, Math.round((us / 1000 / seconds) * 100) / 100] as const)
    .filter(([, ms]) => ms >= 0.05)
    .sort((a, b) => b[1] - a[1]);
  return {
    selfMsPerSecond: Object.fromEntries(busiest),
    perSecond: Object.fromEntries(
      busiest.map(([name]) => [name, Math.round(((count.get(name) ?? 0) / seconds) * 10) / 10]),
    ),
  };
}

/**
 * CPU milliseconds per second of window by thread name (threads of one name summed over the
 * processes), from the thread time of each thread's outermost events.
 */
export function threadCpu(events: TraceEvent[], windowMs: number): Record<string, number> {
  const names = new Map<string, string>();
  for (const e of events)
    if (e.ph === 'M' && e.name === 'thread_name') names.set(threadKey(e), e.args?.name ?? '');
  const cpu = new Map<string, number>();
  for (const [key, spans] of spansByThread(events)) {
    let end = -Infinity;
    let us = 0;
    for (const span of spans) {
      if (span.ts < end) continue;
      us += span.tdur ?? 0;
      end = span.ts + (span.dur ?? 0);
    }
    const name = names.get(key) ?? key;
    cpu.set(name, (cpu.get(name) ?? 0) + us);
  }
  return Object.fromEntries(
    [...cpu]
      .map(([name, us]) => [name, Math.round((us / windowMs) * 10) / 10] as const)
      .filter(([, ms]) => ms >= 0.1)
      .sort((a, b) => b[1] - a[1]),
  );
}

/** Starts tracing the browser for the page; the returned function ends it with its events. */
export async function startTrace(page: Page): Promise<() => Promise<TraceEvent[]>> {
  const cdp = await page.context().newCDPSession(page);
  const events: TraceEvent[] = [];
  cdp.on('Tracing.dataCollected', ({ value }) =>
    events.push(...(value as unknown as TraceEvent[])),
  );
  const complete = new Promise<void>((done) => cdp.once('Tracing.tracingComplete', () => done()));
  await cdp.send('Tracing.start', { categories: CATEGORIES, transferMode: 'ReportEvents' });
  return async () => {
    await cdp.send('Tracing.end');
    await complete;
    await cdp.detach();
    return events;
  };
}

/** The page's trace events over the next `ms`. */
export async function recordTrace(page: Page, ms: number): Promise<TraceEvent[]> {
  const stop = await startTrace(page);
  await page.waitForTimeout(ms);
  return stop();
}

export interface PageProfile extends MainThreadProfile {
  threadCpuMsPerSecond: Record<string, number>;
}

/** Traces the page for `ms`: its main thread's self time per event name, every thread's CPU. */
export async function profilePage(page: Page, ms: number): Promise<PageProfile> {
  const events = await recordTrace(page, ms);
  return { ...selfTimeByName(events, ms), threadCpuMsPerSecond: threadCpu(events, ms) };
}
