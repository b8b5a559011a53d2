// The stored form of a drawing and what the panels see of one. Records come back from
// storage and from the chart; each is repaired on its own or dropped on its own, so one
// broken drawing never costs the others.
import { finite } from '../../base/numbers';
import type { OverlayInstance } from '../engine/types';
import { noteText } from './geometry';
import { isDrawingTemplate, templateLabel, templatePoints, TEXT_NOTE } from './tools';

export interface DrawingPoint {
  timestamp: number;
  value: number;
}

export interface DrawingRecord {
  name: string;
  points: DrawingPoint[];
  visible: boolean;
  lock: boolean;
  zLevel?: number;
  styles?: Record<string, unknown>;
  extendData?: unknown;
}

/** What the cell hands to the objects panel and the inspector. */
export interface DrawingView {
  id: string;
  name: string;
  label: string;
  visible: boolean;
  locked: boolean;
  zLevel: number;
  extendData: unknown;
  styles: Record<string, unknown> | null;
  points: DrawingPoint[];
}

export const MAX_POINTS = 12;
export const MAX_RECORDS = 60;
export const MAX_EXTEND_TEXT = 2000;

const isPlainObject = (value: unknown): value is Record<string, unknown> =>
  typeof value === 'object' && value !== null && !Array.isArray(value);

function finitePoints(raw: unknown): DrawingPoint[] {
  if (!Array.isArray(raw)) return [];
  const points: DrawingPoint[] = [];
  for (const point of raw as unknown[]) {
    if (!isPlainObject(point)) continue;
    const { timestamp, value } = point;
    if (finite(timestamp) && finite(value)) points.push({ timestamp, value });
  }
  return points.slice(0, MAX_POINTS);
}

/** A copy of free data as JSON, or nothing when it is not JSON or too long to keep. */
function keptExtendData(raw: unknown): unknown {
  if (raw === undefined || raw === null) return undefined;
  try {
    const text = JSON.stringify(raw);
    if (text === undefined || text.length > MAX_EXTEND_TEXT) return undefined;
    return JSON.parse(text) as unknown;
  } catch {
    return undefined;
  }
}

/**
 * One record repaired field by field, or null when it cannot be drawn: no known template,
 * fewer finite points than the template takes (it would reopen placement), or a text note
 * without text.
 */
export function normalizeRecord(raw: unknown): DrawingRecord | null {
  if (!isPlainObject(raw) || !isDrawingTemplate(raw.name)) return null;
  const name = raw.name;
  const points = finitePoints(raw.points);
  if (points.length < templatePoints(name)) return null;
  const extendData = keptExtendData(raw.extendData);
  if (name === TEXT_NOTE && !noteText(extendData)) return null;
  const record: DrawingRecord = {
    name,
    points,
    visible: raw.visible !== false,
    lock: raw.lock === true,
  };
  if (finite(raw.zLevel)) record.zLevel = raw.zLevel;
  if (isPlainObject(raw.styles)) {
    const styles = keptExtendData(raw.styles);
    if (isPlainObject(styles)) record.styles = styles;
  }
  if (extendData !== undefined) record.extendData = extendData;
  return record;
}

/** A list for storing and for the undo history: drawable records only, at most 60. */
export function sanitizeList(raw: unknown): DrawingRecord[] {
  if (!Array.isArray(raw)) return [];
  const list: DrawingRecord[] = [];
  for (const entry of raw as unknown[]) {
    const record = normalizeRecord(entry);
    if (record) list.push(record);
    if (list.length === MAX_RECORDS) break;
  }
  return list;
}

/** The note's text, else the tool label of the template, else its name. */
export function drawingLabel(name: string, extendData: unknown): string {
  return noteText(extendData) || templateLabel(name);
}

export function drawingView(overlay: OverlayInstance): DrawingView {
  return {
    id: overlay.id,
    name: overlay.name,
    label: drawingLabel(overlay.name, overlay.extendData),
    visible: overlay.visible,
    locked: overlay.lock,
    zLevel: finite(overlay.zLevel) ? overlay.zLevel : 0,
    extendData: keptExtendData(overlay.extendData) ?? null,
    styles: isPlainObject(overlay.styles) ? { ...overlay.styles } : null,
    points: overlay.points.map((point) => ({
      timestamp: point.timestamp ?? NaN,
      value: point.value ?? NaN,
    })),
  };
}
