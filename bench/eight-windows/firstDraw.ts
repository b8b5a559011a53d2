// Where the first draw's time goes: one warm navigation of the terminal's page traced and
// sampled from the navigation to its last cell's candles. The main thread's self time by kind
// of work and every thread's CPU (from the trace), the waits on the way (the document, the
// bundle, each cell's first market request, fonts, from the page's own resource timing), the
// shell's start-up steps in order with their script time (from a CPU profile, whose frames
// carry the steps' names), and the layouts and style recalculations the start-up's one task
// forced (a chart measuring its box right after the page was written to). Tracing and
// sampling slow the page: its draw time is printed beside the untraced ones, not counted
// among them.
import type { Page } from 'playwright-core';
import type { ChromiumSession } from '../../tools/testkit/chromium';
import { STARTUP_ORDER } from '../../ui/app/startup';
import {
  mainThreadSpans,
  startTrace,
  selfTimeByName,
  threadCpu,
  type TraceEvent,
} from './pageTrace';
import { openTarget, SECURITIES, waitDrawn, type Servers } from './pages';

/** Milliseconds since navigation, whole. */
type Ms = number;

interface Wait {
  what: string;
  start: Ms;
  end: Ms;
}

interface StepTime {
  step: string;
  /** First and last sample inside the step, since navigation. */
  start: Ms;
  end: Ms;
  /** Sampled script time inside the step. */
  scriptMs: number;
}

/** The one task that runs the start-up steps, and the rendering work forced inside it. */
interface StartupTask {
  start: Ms;
  end: Ms;
  layouts: number;
  layoutMs: number;
  styleRecalcs: number;
  styleMs: number;
}

export interface FirstDrawProfile {
  drawnMs: Ms;
  /** Main-thread self CPU ms by kind of work, from navigation to the last cell drawn. */
  mainThreadMs: Record<string, number>;
  /** The busiest event names behind those kinds. */
  mainThreadByName: Record<string, number>;
  threadCpuMs: Record<string, number>;
  waits: Wait[];
  /** Each cell's first market request: when it went out and when its answer arrived. */
  cellRequests: Wait[];
  /** Every market request that went out before the last cell was drawn, in order. */
  marketRequests: Wait[];
  steps: StepTime[];
  startupTask: StartupTask | null;
  /** The page's own marks and paint entries. */
  marks: Record<string, Ms | null>;
}

const KINDS: [kind: string, test: RegExp][] = [
  [
    'loading, HTML parse',
    /ParseHTML|ResourceFetcher|TextResourceDecoder|FinishedParsing|SimpleWatcher|ResourceLoad/,
  ],
  ['script parse/compile', /compile|Compile|parse|Parse|ScriptStreamer|produceCache/],
  [
    'script run',
    /^(v8\.|V8\.|FunctionCall|EvaluateScript|RunMicrotasks|TimerFire|FireAnimationFrame|EventDispatch|XHR|GCEvent|MinorGC|MajorGC|BlinkGC|ThreadState)/,
  ],
  ['canvas', /Canvas/],
  [
    'style/layout',
    /Layout|Style|recalcStyle|InlineNode|Shape|HitTest|PrePaint|Layerize|IntersectionObserver/,
  ],
  ['paint', /Paint/],
  ['raster/composite', /Raster|Decode|Composit|Commit|Draw|LayerTreeHost/],
  ['task overhead', /RunTask/],
];

const kindOf = (name: string) => KINDS.find(([, test]) => test.test(name))?.[0] ?? 'other';

const round = (value: number) => Math.round(value * 10) / 10;

/** Totals of a by-name table grouped by kind of work, busiest first. */
function byKind(selfMs: Record<string, number>): Record<string, number> {
  const kinds = new Map<string, number>();
  for (const [name, ms] of Object.entries(selfMs))
    kinds.set(kindOf(name), (kinds.get(kindOf(name)) ?? 0) + ms);
  return Object.fromEntries(
    [...kinds].map(([k, ms]) => [k, round(ms)] as const).sort((a, b) => b[1] - a[1]),
  );
}

interface CpuProfile {
  nodes: {
    id: number;
    parent?: number;
    children?: number[];
    callFrame: { functionName: string };
  }[];
  startTime: number;
  samples: number[];
  timeDeltas: number[];
}

const BEFORE_STEPS = '(before the steps: top level of the bundle)';
const AFTER_STEPS = '(after the steps: answers and first screens of the cells)';
const NOT_SCRIPT = new Set(['(idle)', '(program)', '(root)']);

/**
 * Script time per start-up step, from navigation to the draw: each sample counts for the
 * nearest step on its stack; script outside every step counts as before or after them.
 */
function stepTimes(profile: CpuProfile, navigationUs: number, drawnMs: Ms): StepTime[] {
  const parent = new Map<number, number>();
  const name = new Map<number, string>();
  for (const node of profile.nodes) {
    name.set(node.id, node.callFrame.functionName);
    for (const child of node.children ?? []) parent.set(child, node.id);
  }
  const steps = new Set<string>(STARTUP_ORDER);
  const stepOf = (id: number | undefined): string | null => {
    for (let at = id; at !== undefined; at = parent.get(at)) {
      const fn = name.get(at) ?? '';
      if (steps.has(fn)) return fn;
    }
    return null;
  };
  const found = new Map<string, StepTime>();
  let at = profile.startTime;
  let stepsBegun = false;
  profile.samples.forEach((id, i) => {
    at += profile.timeDeltas[i] ?? 0;
    const ms = (at - navigationUs) / 1000;
    if (ms < 0 || ms > drawnMs || NOT_SCRIPT.has(name.get(id) ?? '')) return;
    const inStep = stepOf(id);
    stepsBegun ||= inStep !== null;
    const step = inStep ?? (stepsBegun ? AFTER_STEPS : BEFORE_STEPS);
    const interval = (profile.timeDeltas[i + 1] ?? 0) / 1000;
    const entry = found.get(step) ?? { step, start: ms, end: ms, scriptMs: 0 };
    entry.end = ms;
    entry.scriptMs += interval;
    found.set(step, entry);
  });
  return [...found.values()]
    .map((s) => ({
      ...s,
      start: Math.round(s.start),
      end: Math.round(s.end),
      scriptMs: round(s.scriptMs),
    }))
    .sort((a, b) => a.start - b.start);
}

interface PageTiming {
  navigation: {
    fetchStart: Ms;
    responseStart: Ms;
    responseEnd: Ms;
    domInteractive: Ms;
    domContentLoaded: Ms;
    load: Ms;
  };
  resources: { url: string; start: Ms; end: Ms }[];
  marks: Record<string, Ms | null>;
}

/** The page's own resource timing and marks, every time since its navigation. */
const pageTiming = (page: Page): Promise<PageTiming> =>
  page.evaluate(() => {
    const nav = performance.getEntriesByType('navigation')[0] as PerformanceNavigationTiming;
    const scope = window as unknown as Record<string, number | undefined>;
    const paints = Object.fromEntries(
      performance.getEntriesByType('paint').map((e) => [e.name, Math.round(e.startTime)]),
    );
    return {
      navigation: {
        fetchStart: nav.fetchStart,
        responseStart: Math.round(nav.responseStart),
        responseEnd: Math.round(nav.responseEnd),
        domInteractive: Math.round(nav.domInteractive),
        domContentLoaded: Math.round(nav.domContentLoadedEventEnd),
        load: Math.round(nav.loadEventEnd),
      },
      resources: performance
        .getEntriesByType('resource')
        .map((e) => e as PerformanceResourceTiming)
        .map((e) => ({
          url: e.name,
          start: Math.round(e.startTime),
          end: Math.round(e.responseEnd),
        })),
      marks: {
        ...paints,
        ready: scope.__TAVRO_READY_AT__ ?? null,
        splashDismissed: scope.__TAVRO_SPLASH_DISMISS_AT__ ?? null,
        firstQuote: scope.__TAVRO_FIRST_QUOTE_AT__ ?? null,
      },
    };
  });

/** The waits on the way to the draw: the document, the bundle's files, fonts, the rest. */
function waitsOf(timing: PageTiming, origin: string): Wait[] {
  const local = timing.resources.filter((r) => r.url.startsWith(origin));
  const span = (what: string, list: { start: Ms; end: Ms }[]): Wait[] =>
    list.length === 0
      ? []
      : [
          {
            what,
            start: Math.min(...list.map((r) => r.start)),
            end: Math.max(...list.map((r) => r.end)),
          },
        ];
  return [
    { what: 'document', start: 0, end: timing.navigation.responseEnd },
    ...span(
      'bundle (scripts, styles)',
      local.filter((r) => /\.(js|css)(\?|$)/.test(r.url)),
    ),
    ...span(
      'fonts',
      timing.resources.filter((r) => /\.(woff2?|ttf|otf)(\?|$)/.test(r.url)),
    ),
    ...span(
      'other local files',
      local.filter((r) => !/\.(js|css|woff2?|ttf|otf)(\?|$)/.test(r.url)),
    ),
    { what: 'DOM interactive', start: 0, end: timing.navigation.domInteractive },
    { what: 'DOMContentLoaded', start: 0, end: timing.navigation.domContentLoaded },
  ];
}

/** Each cell's first market request (its secid's first request of any service), in order. */
function cellRequestsOf(timing: PageTiming, origin: string): Wait[] {
  const market = timing.resources.filter((r) => !r.url.startsWith(origin));
  return SECURITIES.map(({ secid }) => {
    const first = market.find((r) => new URL(r.url).searchParams.get('secid') === secid);
    if (!first) return { what: secid, start: -1, end: -1 };
    return { what: requestName(first.url), start: first.start, end: first.end };
  }).sort((a, b) => a.start - b.start);
}

const requestName = (url: string) => {
  const { pathname, searchParams } = new URL(url);
  return `${searchParams.get('secid') ?? searchParams.get('secids')?.slice(0, 30) ?? ''} ${pathname}`;
};

function marketRequestsOf(timing: PageTiming, origin: string, drawnMs: Ms): Wait[] {
  return timing.resources
    .filter((r) => !r.url.startsWith(origin) && r.start <= drawnMs)
    .map((r) => ({ what: requestName(r.url), start: r.start, end: r.end }));
}

/**
 * The main-thread task around the given moment (the first start-up step), with the
 * layouts and style recalculations inside it: each one there was forced by a script reading
 * the page's geometry after writing to it.
 */
function startupTaskOf(events: TraceEvent[], navigationUs: number, at: Ms): StartupTask | null {
  const spans = mainThreadSpans(events);
  const atUs = navigationUs + at * 1000;
  const task = spans.find(
    (e) => e.name === 'RunTask' && e.ts <= atUs && e.ts + (e.dur ?? 0) >= atUs,
  );
  if (!task) return null;
  const end = task.ts + (task.dur ?? 0);
  const inside = (name: string) =>
    spans.filter((e) => e.name === name && e.ts >= task.ts && e.ts <= end);
  const ms = (list: TraceEvent[]) => round(list.reduce((sum, e) => sum + (e.dur ?? 0), 0) / 1000);
  const layouts = inside('Layout');
  const styles = inside('UpdateLayoutTree');
  return {
    start: Math.round((task.ts - navigationUs) / 1000),
    end: Math.round((end - navigationUs) / 1000),
    layouts: layouts.length,
    layoutMs: ms(layouts),
    styleRecalcs: styles.length,
    styleMs: ms(styles),
  };
}

/** The trace's navigation start on the trace clock: the document request going out. */
function navigationTs(events: TraceEvent[], url: string, fetchStartMs: Ms): number {
  const sent = events.find((e) => e.name === 'ResourceSendRequest' && e.args?.data?.url === url);
  return (sent?.ts ?? events[0]?.ts ?? 0) - fetchStartMs * 1000;
}

/** Starts sampling the page's script; the returned function ends it with its profile. */
async function startCpuProfile(page: Page): Promise<() => Promise<CpuProfile>> {
  const cdp = await page.context().newCDPSession(page);
  await cdp.send('Profiler.enable');
  // Fine enough that a start-up step of a millisecond or two shows.
  await cdp.send('Profiler.setSamplingInterval', { interval: 200 });
  await cdp.send('Profiler.start');
  return async () => {
    const { profile } = await cdp.send('Profiler.stop');
    await cdp.detach();
    return profile as unknown as CpuProfile;
  };
}

/** One traced and sampled warm navigation of the terminal's page with `cells` cells. */
export async function profileFirstDraw(
  session: ChromiumSession,
  servers: Servers,
  cells: number,
): Promise<FirstDrawProfile> {
  const recorders: { trace?: () => Promise<TraceEvent[]>; cpu?: () => Promise<CpuProfile> } = {};
  const page = await openTarget(session, servers, 'ours', cells, '5m', async (seeded) => {
    recorders.trace = await startTrace(seeded);
    recorders.cpu = await startCpuProfile(seeded);
  });
  try {
    const drawnMs = Math.round(await waitDrawn(page, 'ours', cells));
    const timing = await pageTiming(page);
    const profile = await recorders.cpu?.();
    const events = (await recorders.trace?.()) ?? [];
    const navUs = navigationTs(events, servers.ours, timing.navigation.fetchStart);
    const drawnUs = navUs + drawnMs * 1000;
    const inWindow = events.filter((e) => e.ph !== 'X' || (e.ts >= navUs && e.ts <= drawnUs));
    const selfMs = selfTimeByName(inWindow, 1000).selfMsPerSecond;
    const origin = new URL(servers.ours).origin;
    const steps = profile ? stepTimes(profile, navUs, drawnMs) : [];
    const firstStep = steps.find((s) => s.step === STARTUP_ORDER[0]);
    return {
      drawnMs,
      mainThreadMs: byKind(selfMs),
      mainThreadByName: Object.fromEntries(Object.entries(selfMs).slice(0, 20)),
      threadCpuMs: threadCpu(inWindow, 1000),
      waits: waitsOf(timing, origin),
      cellRequests: cellRequestsOf(timing, origin),
      marketRequests: marketRequestsOf(timing, origin, drawnMs),
      steps,
      startupTask: firstStep ? startupTaskOf(events, navUs, firstStep.start) : null,
      marks: timing.marks,
    };
  } finally {
    await page.close();
  }
}

/** The profile as printed lines. */
export function firstDrawLines(p: FirstDrawProfile): string[] {
  const span = (w: { start: Ms; end: Ms }) => `${w.start}-${w.end} ms`;
  return [
    `first draw, traced warm navigation: drawn at ${p.drawnMs} ms`,
    `  main thread self ms: ${Object.entries(p.mainThreadMs)
      .map(([k, v]) => `${k} ${v}`)
      .join(', ')}`,
    `  threads CPU ms: ${Object.entries(p.threadCpuMs)
      .map(([k, v]) => `${k} ${v}`)
      .join(', ')}`,
    ...p.waits.map((w) => `  ${w.what.padEnd(28)}${span(w)}`),
    "  each cell's first market request:",
    ...p.cellRequests.map((w) => `    ${w.what.padEnd(40)}${span(w)}`),
    `  market requests before the last draw: ${p.marketRequests.length}`,
    `  marks: ${Object.entries(p.marks)
      .map(([k, v]) => `${k} ${v}`)
      .join(', ')}`,
    ...(p.startupTask
      ? [
          `  start-up task ${span(p.startupTask)}: forced layouts ${p.startupTask.layouts} ` +
            `(${p.startupTask.layoutMs} ms), style recalculations ${p.startupTask.styleRecalcs} ` +
            `(${p.startupTask.styleMs} ms)`,
        ]
      : []),
    '  start-up steps (first-last sample, script ms):',
    ...p.steps.map((s) => `    ${s.step.padEnd(26)}${span(s)}  ${s.scriptMs}`),
  ];
}
