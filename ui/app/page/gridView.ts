// The grid's elements: the grid container with its layout and posture attributes, and the
// element of each cell slot with the grid's own wiring (activation, maximise, range bar).

import { buildCellElement } from '../../chart/cell/dom';
import type { CellView, GridSurface } from '../grid';

export const MAXIMIZE_LABEL = { on: '⤡', off: '⤢' } as const;
export const MAXIMIZE_TITLE = { on: '退出全屏', off: '全屏当前窗口' } as const;

export function createGridSurface(grid: HTMLElement, root: HTMLElement): GridSurface {
  return {
    showLayout(shown, requested, { columns, rows }) {
      grid.dataset.layout = String(shown);
      grid.dataset.requestedLayout = String(requested);
      grid.dataset.cols = String(columns);
      grid.dataset.rows = String(rows);
    },
    publishProfile(profile) {
      grid.dataset.posture = profile.folded ? 'folded' : 'unfolded';
      grid.dataset.orientation = profile.orientation;
      grid.dataset.compact = String(profile.compact);
      grid.dataset.segmented = String(profile.segmented);
      root.classList.toggle('folded-layout', profile.folded);
      root.classList.toggle('compact-layout', profile.compact);
      root.classList.toggle('portrait-layout', profile.orientation === 'portrait');
      root.classList.toggle('landscape-layout', profile.orientation === 'landscape');
    },
    setMaximized(maximized) {
      grid.classList.toggle('maximized', maximized);
      root.classList.toggle('cell-maximized', maximized);
    },
  };
}

/** What a click in a cell's own controls asks of the grid. */
export interface CellViewActions {
  activate(slot: number): void;
  toggleMaximize(slot: number): void;
  setRange(slot: number, key: string): void;
  goToLatest(slot: number): void;
  cycleAdjust(): void;
}

function wireCell(el: HTMLElement, slot: number, actions: () => CellViewActions): void {
  // Capture, so that the chart's own handlers cannot keep the cell from becoming active.
  el.addEventListener('pointerdown', () => actions().activate(slot), { capture: true });
  el.addEventListener('touchstart', () => actions().activate(slot), {
    capture: true,
    passive: true,
  });
  el.querySelector('.cell-max')?.addEventListener('click', (event) => {
    event.stopPropagation();
    actions().toggleMaximize(slot);
  });
  el.querySelector('.cell-hud')?.addEventListener('dblclick', (event) => {
    if ((event.target as Element).closest('button')) return;
    actions().toggleMaximize(slot);
  });
  el.querySelector('.chart-rangebar')?.addEventListener('click', (event) => {
    const button = (event.target as Element).closest<HTMLElement>('button');
    if (!button) return;
    const grid = actions();
    if (button.dataset.range) {
      grid.activate(slot);
      grid.setRange(slot, button.dataset.range);
    } else if (button.classList.contains('range-go')) {
      grid.activate(slot);
      grid.goToLatest(slot);
    } else if (button.classList.contains('range-adjust')) {
      grid.activate(slot);
      grid.cycleAdjust();
    }
  });
}

/** Builds the view of a slot and appends it to the grid (in slot order). */
export function createCellViewBuilder(
  doc: Document,
  grid: HTMLElement,
  actions: () => CellViewActions,
): (slot: number) => CellView {
  return (slot) => {
    const el = buildCellElement(doc, slot);
    const chartEl = el.querySelector<HTMLElement>('.cell-chart') ?? el;
    const next = [...grid.children].find(
      (other) => Number((other as HTMLElement).dataset.index) > slot,
    );
    grid.insertBefore(el, next ?? null);
    wireCell(el, slot, actions);
    const maxButton = el.querySelector<HTMLElement>('.cell-max');
    return {
      el,
      chartEl,
      setActive: (active) => el.classList.toggle('active', active),
      setMaximized(maximized) {
        el.classList.toggle('maximized', maximized);
        if (!maxButton) return;
        maxButton.textContent = maximized ? MAXIMIZE_LABEL.on : MAXIMIZE_LABEL.off;
        maxButton.title = maximized ? MAXIMIZE_TITLE.on : MAXIMIZE_TITLE.off;
      },
      remove: () => el.remove(),
    };
  };
}
