// Workspace templates: named snapshots of the grid (layout, each slot's security, period,
// chart type, own indicator set and comparisons, and the synchronisation flags), kept in
// the store only, read at every use and written at every change. A stored list that is
// partly damaged keeps every element that can still be read.

import { normalizeComparisons, type Comparison } from '../../chart/comparison';
import { normalizeIndicatorSet, type IndicatorSet } from '../../chart/indicators/catalog';
import { DEFAULT_PERIOD_KEY, isViewPeriodKey } from '../../chart/periods';
import { DEFAULT_CHART_TYPE, isChartType } from '../../chart/styles';
import { asObject, trimmedText } from '../state/fields';
import { readRecord, writeRecord, type KeyValueStore } from '../state/keyValueStore';
import { STORE_KEYS } from '../state/keys';
import { LAYOUTS, normalizeSync, type Layout, type SyncFlags } from '../state/settings';
import {
  normalizeCellSymbol,
  slotMap,
  SLOT_COUNT,
  type CellSymbol,
  type SlotMap,
} from '../state/workspace';

export const MAX_TEMPLATES = 20;
export const MAX_NAME_LENGTH = 40;
export const INVALID_TEMPLATE_MESSAGE = '工作区模板无效';

export interface WorkspaceTemplate {
  id: string;
  name: string;
  layout: Layout;
  cells: CellSymbol[];
  periods: string[];
  chartTypes: string[];
  indicatorsBySlot: SlotMap<IndicatorSet>;
  comparisonsBySlot: SlotMap<Comparison[]>;
  sync: SyncFlags;
  updatedAt: number;
}

/** What a template holds besides its identity: the workspace as `snapshotWorkspace` sees it. */
export type TemplateContent = Omit<WorkspaceTemplate, 'id' | 'name' | 'updatedAt'>;

export interface TemplateClock {
  now(): number;
  /** Uniform in [0, 1). */
  random(): number;
}

function newTemplateId(clock: TemplateClock): string {
  let tail = '';
  while (tail.length < 6) tail += Math.floor(clock.random() * 36).toString(36);
  return `workspace_${clock.now()}_${tail}`;
}

function templateName(value: unknown): string {
  return [...trimmedText(value)].slice(0, MAX_NAME_LENGTH).join('').trim();
}

function keyList(value: unknown, valid: (key: unknown) => boolean, fallback: string): string[] {
  const list = Array.isArray(value) ? value.slice(0, SLOT_COUNT) : [];
  return list.map((key) => (valid(key) ? (key as string) : fallback));
}

/**
 * The template read from anything, or undefined when it is no object or has no name. Its
 * `id` is '' when it had none (the list gives it one).
 */
export function normalizeTemplate(input: unknown, now: number): WorkspaceTemplate | undefined {
  const fields = asObject(input);
  const name = templateName(fields?.name);
  if (!fields || name === '') return undefined;
  const cells = (Array.isArray(fields.cells) ? fields.cells : [])
    .map(normalizeCellSymbol)
    .filter((cell): cell is CellSymbol => cell !== undefined)
    .slice(0, SLOT_COUNT)
    .map(({ ticker, secid }) => (secid ? { ticker, secid } : { ticker }));
  const periods = keyList(fields.periods, isViewPeriodKey, DEFAULT_PERIOD_KEY);
  const storedTypes = Array.isArray(fields.chartTypes) ? fields.chartTypes : [];
  const typeCount = Math.min(
    SLOT_COUNT,
    Math.max(cells.length, periods.length, storedTypes.length, 1),
  );
  const chartTypes = Array.from({ length: typeCount }, (_, slot) =>
    isChartType(storedTypes[slot]) ? (storedTypes[slot] as string) : DEFAULT_CHART_TYPE,
  );
  const comparisons = slotMap(fields.comparisonsBySlot, (list, slot) =>
    normalizeComparisons(list, cells[slot]?.ticker ?? ''),
  );
  const id = trimmedText(fields.id);
  const updatedAt = fields.updatedAt;
  return {
    id,
    name,
    layout: LAYOUTS.includes(fields.layout as Layout) ? (fields.layout as Layout) : 1,
    cells,
    periods,
    chartTypes,
    indicatorsBySlot: slotMap(fields.indicatorsBySlot, normalizeIndicatorSet),
    comparisonsBySlot: Object.fromEntries(
      Object.entries(comparisons).filter(([, list]) => list.length > 0),
    ),
    sync: normalizeSync(fields.sync),
    updatedAt:
      typeof updatedAt === 'number' && Number.isFinite(updatedAt) && updatedAt !== 0
        ? updatedAt
        : now,
  };
}

/** The stored templates, repaired element by element, the last 20. */
export function listTemplates(kv: KeyValueStore | null, now: number): WorkspaceTemplate[] {
  if (!kv) return [];
  const stored = readRecord(kv, STORE_KEYS.workspaceTemplates, []);
  if (!Array.isArray(stored)) return [];
  const seen = new Set<string>();
  return stored
    .map((entry) => normalizeTemplate(entry, now))
    .filter((template): template is WorkspaceTemplate => template !== undefined)
    .slice(-MAX_TEMPLATES)
    .map((template, position) => {
      // A template without an id, or with another's, still needs one to be chosen by.
      const id = template.id && !seen.has(template.id) ? template.id : `workspace_${position}`;
      seen.add(id);
      return { ...template, id };
    });
}

function writeTemplates(kv: KeyValueStore | null, list: readonly WorkspaceTemplate[]): void {
  if (kv) writeRecord(kv, STORE_KEYS.workspaceTemplates, list.slice(-MAX_TEMPLATES));
}

const sameName = (a: string, b: string): boolean =>
  a.toLocaleLowerCase('zh-CN') === b.toLocaleLowerCase('zh-CN');

/**
 * Saves the content under the name, as a new template; one of the same name (compared
 * without case) is replaced in its place. Fails with "工作区模板无效" for an empty name.
 */
export function saveTemplate(
  kv: KeyValueStore | null,
  name: string,
  content: TemplateContent,
  clock: TemplateClock,
): WorkspaceTemplate {
  const now = clock.now();
  const template = normalizeTemplate(
    { ...content, name, id: newTemplateId(clock), updatedAt: now },
    now,
  );
  if (!template) throw new Error(INVALID_TEMPLATE_MESSAGE);
  const list = listTemplates(kv, now);
  const existing = list.findIndex((other) => sameName(other.name, template.name));
  if (existing >= 0) list[existing] = template;
  else list.push(template);
  writeTemplates(kv, list);
  return template;
}

/** Removes the template with the id; whether one was removed. */
export function deleteTemplate(kv: KeyValueStore | null, id: string, now: number): boolean {
  const list = listTemplates(kv, now);
  const kept = list.filter((template) => template.id !== id);
  if (kept.length === list.length) return false;
  writeTemplates(kv, kept);
  return true;
}
