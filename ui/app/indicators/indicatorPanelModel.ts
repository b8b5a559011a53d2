// The indicator panel's state and operations, without a page: which set it edits (the global
// one or the active cell's own), the selected entry, the search, the one pending edit of a
// field being typed in, and the note of a refused addition. It writes sets through the
// injected store and window callbacks and tells the view what to draw again.

import { normalizeIndicatorSet, type IndicatorSet } from '../../chart/indicators/catalog';
import type { Timers } from '../../base/timers';
import {
  addEntry,
  changeField,
  editEntry,
  firstEntryKey,
  hasEntry,
  removeEntry,
  resetEntry,
  toggleEntryVisible,
  type EntryChange,
} from './indicatorEdits';
import { buildIndicatorList, type IndicatorList } from './indicatorList';

export type IndicatorScope = 'global' | 'window';

/** The active cell's set, as the grid offers it (each may be missing). */
export interface WindowScope {
  /** Its own set, or the global one when it has none. */
  getWindowSet?(): IndicatorSet | null | undefined;
  /** Makes the set the active cell's own. */
  setWindowSet?(set: IndicatorSet): void;
  /** Drops the active cell's own set. */
  resetWindowSet?(): void;
  /** Ticker and name, or empty. */
  getWindowLabel?(): string;
  /** The active cell shows 分时 or 五日, which draw volume and nothing else. */
  showsSessionView?(): boolean;
}

export const SESSION_VIEW_NOTICE = '分时与五日图只显示成交量，其他指标在 K 线周期中显示';

/** What the view draws again after an operation. */
export interface PanelRender {
  all(): void;
  list(): void;
  editor(): void;
  note(text: string): void;
}

export interface IndicatorPanelModelDeps {
  timers: Pick<Timers, 'setTimeout' | 'clearTimeout'>;
  getGlobalSet(): IndicatorSet;
  setGlobalSet(set: IndicatorSet): void;
  render: PanelRender;
}

/** Typing in a field writes the set at most once per pause of this length. */
export const PENDING_EDIT_MS = 260;
export const NOTE_MS = 2400;

interface PendingEdit {
  key: string;
  change: EntryChange;
  timer: unknown;
}

/**
 * The one edit of a field being typed in: a new change restarts the timer, a change of another
 * field writes the old one first, and `flush` writes it now.
 */
function createPendingEdit(
  timers: IndicatorPanelModelDeps['timers'],
  apply: (key: string, change: EntryChange) => void,
) {
  let pending: PendingEdit | null = null;
  const cancel = (): void => {
    if (pending) timers.clearTimeout(pending.timer);
    pending = null;
  };
  function flush(): void {
    if (!pending) return;
    const { key, change } = pending;
    cancel();
    apply(key, change);
  }
  return {
    flush,
    stage(key: string, change: EntryChange): void {
      if (pending && (pending.key !== key || changeField(pending.change) !== changeField(change)))
        flush();
      cancel();
      pending = { key, change, timer: timers.setTimeout(flush, PENDING_EDIT_MS) };
    },
    /** A field whose text stopped being a number takes back what it had staged. */
    drop(key: string, field: string): void {
      if (pending && pending.key === key && changeField(pending.change) === field) cancel();
    },
  };
}

/** Shows a note and hides it `NOTE_MS` after the latest one. */
function noteShower(timers: IndicatorPanelModelDeps['timers'], render: PanelRender) {
  let timer: unknown = null;
  return (text: string): void => {
    if (timer !== null) timers.clearTimeout(timer);
    render.note(text);
    timer = timers.setTimeout(() => {
      timer = null;
      render.note('');
    }, NOTE_MS);
  };
}

/**
 * Which set the panel edits and how it writes it: the global one, or the active cell's own
 * in the window scope. `saving` is set while a write notifies the settings listeners.
 */
function createSetTarget(deps: IndicatorPanelModelDeps) {
  let requestedScope: IndicatorScope = 'global';
  let windowScope: WindowScope = {};
  let saving = false;

  // Without a way to read the active cell's set the window scope falls back to the global one.
  const scope = (): IndicatorScope =>
    requestedScope === 'window' && windowScope.getWindowSet ? 'window' : 'global';
  const windowWritable = (): boolean => scope() === 'window' && !!windowScope.setWindowSet;

  return {
    scope,
    windowWritable,
    saving: () => saving,
    canReadWindow: () => !!windowScope.getWindowSet,
    canResetWindow: () => windowWritable() && !!windowScope.resetWindowSet,
    windowLabel: () => (windowScope.getWindowLabel?.() ?? '').trim(),
    sessionNotice: () => (windowScope.showsSessionView?.() ? SESSION_VIEW_NOTICE : ''),
    setWindowScope(next: WindowScope): void {
      windowScope = next;
    },
    requestScope(next: IndicatorScope): void {
      requestedScope = next === 'window' ? 'window' : 'global';
    },
    currentSet(): IndicatorSet {
      const own = scope() === 'window' ? windowScope.getWindowSet?.() : undefined;
      return own ?? deps.getGlobalSet();
    },
    write(set: IndicatorSet): void {
      saving = true;
      try {
        const normalized = normalizeIndicatorSet(set);
        if (windowWritable()) windowScope.setWindowSet?.(normalized);
        else deps.setGlobalSet(normalized);
      } finally {
        saving = false;
      }
    },
    /** Drops the active cell's own set; false when the window scope cannot. */
    resetWindow(): boolean {
      if (!windowWritable() || !windowScope.resetWindowSet) return false;
      windowScope.resetWindowSet();
      return true;
    },
  };
}

interface AddContext {
  currentSet(): IndicatorSet;
  flush(): void;
  commitSet(set: IndicatorSet): void;
  showNote(text: string): void;
  render: PanelRender;
  select(key: string): void;
}

/** Adds the key's default entry and selects it; a present key is only selected. */
function addIndicator(key: string, ctx: AddContext): void {
  ctx.flush();
  const result = addEntry(ctx.currentSet(), key);
  if (result.kind === 'unknown') return;
  if (result.kind === 'full') {
    ctx.showNote(result.note);
    return;
  }
  ctx.select(key);
  if (result.kind === 'present') ctx.render.all();
  else ctx.commitSet(result.set);
}

export type IndicatorPanelModel = ReturnType<typeof createIndicatorPanelModel>;

export function createIndicatorPanelModel(deps: IndicatorPanelModelDeps) {
  const { render } = deps;
  const target = createSetTarget(deps);
  const { currentSet } = target;
  let selected: string | null = null;
  let search = '';

  const list = (): IndicatorList => buildIndicatorList(currentSet(), search);

  function ensureSelection(): void {
    const set = currentSet();
    if (!hasEntry(set, selected)) selected = firstEntryKey(set);
  }

  const pending = createPendingEdit(deps.timers, (key, change) => applyEdit(key, change));
  const { flush } = pending;
  const showNote = noteShower(deps.timers, render);

  function commitSet(set: IndicatorSet): void {
    target.write(set);
    render.all();
  }

  /** Writes one change now; the editor keeps its focus, only the list is drawn again. */
  function applyEdit(key: string, change: EntryChange): void {
    const next = editEntry(currentSet(), key, change);
    if (!next) return;
    target.write(next);
    render.list();
  }

  /** Runs an entry operation after the pending edit and writes its result, if any. */
  const writeEntry =
    (operation: (set: IndicatorSet, key: string) => IndicatorSet | undefined) =>
    (key: string): void => {
      flush();
      const next = operation(currentSet(), key);
      if (next) commitSet(next);
    };

  const select = (key: string | null): void => void (selected = key);
  const addContext: AddContext = { currentSet, flush, commitSet, showNote, render, select };

  const model = {
    ...target,
    selected: () => selected,
    search: () => search,
    list,
    flush,
    stageEdit: pending.stage,
    dropEdit: pending.drop,
    select(key: string): void {
      flush();
      selected = key;
      render.all();
    },
    add: (key: string) => addIndicator(key, addContext),
    remove(key: string): void {
      flush();
      const next = removeEntry(currentSet(), key);
      if (selected === key) selected = firstEntryKey(next);
      commitSet(next);
    },
    toggleVisible: writeEntry(toggleEntryVisible),
    resetEntry: writeEntry(resetEntry),
    setVisible(key: string, visible: boolean): void {
      writeEntry((set) => editEntry(set, key, { kind: 'visible', value: visible }))(key);
    },
    chooseScope(next: IndicatorScope): void {
      flush();
      target.requestScope(next);
      ensureSelection();
      render.all();
    },
    useGlobal(): void {
      flush();
      if (!target.resetWindow()) return;
      selected = firstEntryKey(currentSet());
      render.all();
    },
    setSearch(text: string): void {
      search = text;
      render.list();
    },
    /** Enter in the search: adds the first addable match of a non-empty search. */
    addFirstMatch(): void {
      const first = search.trim() === '' ? undefined : list().addableKeys[0];
      if (first) model.add(first);
    },
    /** Before showing: select the given key, or keep a selection the set still has. */
    prepareOpen(key?: string): void {
      if (key) {
        flush();
        selected = key;
      } else ensureSelection();
    },
    ensureSelection,
    close(): void {
      flush();
      search = '';
    },
  };
  return model;
}
