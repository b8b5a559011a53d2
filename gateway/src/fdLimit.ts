// The process's open-file limit bounds its connections: a connection past it is refused by
// the kernel before the gateway can answer it. Node cannot raise the limit itself (the
// launcher does, with `ulimit -n`), so the connection bound is kept below what is granted.

import { readFileSync } from 'node:fs';

export interface FileLimit {
  soft: number;
  hard: number;
}

/** Descriptors kept aside for upstream sockets, the shared store, files and the listener. */
const RESERVED = 128;

/** The "Max open files" line of a /proc/<pid>/limits text; Infinity for "unlimited". */
export function parseFileLimit(text: string): FileLimit | null {
  const match = /^Max open files\s+(\S+)\s+(\S+)/m.exec(text);
  if (!match) return null;
  const value = (field: string) => (field === 'unlimited' ? Infinity : Number(field));
  const soft = value(match[1] as string);
  const hard = value(match[2] as string);
  return Number.isNaN(soft) || Number.isNaN(hard) ? null : { soft, hard };
}

export function readFileLimit(): FileLimit | null {
  try {
    return parseFileLimit(readFileSync('/proc/self/limits', 'utf8'));
  } catch {
    return null;
  }
}

/** The connections the process can hold and still answer every refusal itself. */
export function connectionBound(asked: number, limit: FileLimit | null): number {
  if (!limit || !Number.isFinite(limit.soft)) return asked;
  const reserve = Math.min(RESERVED, Math.floor(limit.soft / 2));
  return Math.max(1, Math.min(asked, limit.soft - reserve));
}
