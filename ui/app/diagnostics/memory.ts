// Memory figures. Chromium reports its JavaScript heap to the page; WebKit reports nothing,
// so inside the desktop host the host measures the web process's resident memory instead.
// The two are different figures and are labelled as such wherever they are shown.

import type { HostInvoke } from '../../data/hostBridge';

export interface HeapSnapshot {
  supported: boolean;
  used?: number;
  total?: number;
  limit?: number;
}

interface HeapScope {
  performance?: {
    memory?: { usedJSHeapSize?: unknown; totalJSHeapSize?: unknown; jsHeapSizeLimit?: unknown };
  };
}

const positive = (value: unknown): value is number =>
  typeof value === 'number' && Number.isFinite(value) && value > 0;

export function heapSnapshot(scope: HeapScope = globalThis as HeapScope): HeapSnapshot {
  const memory = scope.performance?.memory;
  if (!memory || !positive(memory.usedJSHeapSize)) return { supported: false };
  return {
    supported: true,
    used: memory.usedJSHeapSize,
    total: positive(memory.totalJSHeapSize) ? memory.totalJSHeapSize : 0,
    limit: positive(memory.jsHeapSizeLimit) ? memory.jsHeapSizeLimit : 0,
  };
}

export interface ResidentMemory {
  /** Resident bytes of the web view's processes, as the desktop host measured them. */
  bytes: number;
  measuredAt: number;
}

export interface ResidentMemoryProbe {
  /** Asks the host again; resolves when the answer (or its failure) is in. */
  refresh(): Promise<void>;
  latest(): ResidentMemory | null;
}

export function createResidentMemoryProbe(
  invoke: HostInvoke | null,
  now: () => number,
): ResidentMemoryProbe {
  let latest: ResidentMemory | null = null;
  let inFlight: Promise<void> | null = null;
  return {
    refresh() {
      if (!invoke) return Promise.resolve();
      inFlight ??= invoke('web_process_memory', {})
        .then((answer) => {
          const bytes = (answer as { residentBytes?: unknown } | null)?.residentBytes;
          latest = positive(bytes) ? { bytes, measuredAt: now() } : null;
        })
        .catch(() => {
          latest = null;
        })
        .finally(() => {
          inFlight = null;
        });
      return inFlight;
    },
    latest: () => latest,
  };
}

export type MemoryKind = 'heap' | 'resident';

/** The one memory figure a card or baseline shows: the heap where reported, else the resident set. */
export interface MemoryFigure {
  kind: MemoryKind | null;
  used: number | null;
  limit: number | null;
}

export function memoryFigure(heap: HeapSnapshot, resident: ResidentMemory | null): MemoryFigure {
  if (heap.supported && positive(heap.used))
    return { kind: 'heap', used: heap.used, limit: positive(heap.limit) ? heap.limit : null };
  if (resident) return { kind: 'resident', used: resident.bytes, limit: null };
  return { kind: null, used: null, limit: null };
}

/** The note shown where the runtime does not expose its memory. */
export const MEMORY_NOT_EXPOSED = '运行环境未公开 JS 内存';
export const RESIDENT_LABEL = '网页进程常驻内存（宿主测量）';
