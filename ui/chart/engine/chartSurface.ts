// The elements of one chart in its area: the base canvas (panes, axes, series, the drawings
// at rest), the label canvas over the value-axis column (the last-price label and the
// countdown under it, so its once-a-second repaint leaves the big canvas alone), the overlay
// canvas above both (crosshair, handles, a drawing being placed or dragged), and one
// transparent element per pane's drawing area for the page's pointer handlers. Sizes come from a ResizeObserver; painting only writes to the elements.
import type { ChartLayout } from './paneLayout';

export interface Surface {
  root: HTMLElement;
  base: HTMLCanvasElement;
  label: HTMLCanvasElement;
  overlay: HTMLCanvasElement;
  baseContext: CanvasRenderingContext2D;
  labelContext: CanvasRenderingContext2D;
  overlayContext: CanvasRenderingContext2D;
  /** The size last observed, in CSS pixels. */
  size(): { width: number; height: number };
  /** Reads the area's size now (outside a frame); answers whether it changed. */
  measure(): boolean;
  /** Sizes the base and overlay canvases for the size and pixel ratio; answers whether they were resized (and so cleared). */
  fit(ratio: number): boolean;
  /**
   * Places the label canvas over the base canvas from CSS column `x` to the right edge, on the
   * base canvas's device-pixel grid; answers the device column it starts at.
   */
  fitLabel(x: number, ratio: number): number;
  /** The element over a pane's drawing area, made on first use. */
  paneTarget(paneId: string): HTMLElement;
  placePaneTargets(layout: ChartLayout): void;
  destroy(): void;
}

/** Sizes the label canvas to the base canvas's columns from a CSS x on, resizing (and so clearing) it only on change. */
function labelFitter(
  base: HTMLCanvasElement,
  label: HTMLCanvasElement,
): (x: number, ratio: number) => number {
  let fitted = { left: -1, width: -1, height: -1, ratio: 0 };
  return (x, ratio) => {
    const left = Math.min(base.width, Math.max(0, Math.floor(x * ratio)));
    const next = { left, width: base.width - left, height: base.height, ratio };
    const same =
      next.left === fitted.left &&
      next.width === fitted.width &&
      next.height === fitted.height &&
      next.ratio === fitted.ratio;
    if (same) return left;
    fitted = next;
    label.width = next.width;
    label.height = next.height;
    label.style.left = `${left / ratio}px`;
    label.style.width = `${next.width / ratio}px`;
    label.style.height = `${next.height / ratio}px`;
    return left;
  };
}

export function createSurface(container: HTMLElement, onResize: () => void): Surface | undefined {
  const doc = container.ownerDocument;
  const root = doc.createElement('div');
  root.style.cssText =
    'position:relative;width:100%;height:100%;overflow:hidden;touch-action:none;user-select:none';
  root.tabIndex = -1;
  const canvas = () => {
    const element = doc.createElement('canvas');
    element.style.cssText = 'position:absolute;left:0;top:0;pointer-events:none';
    return element;
  };
  const base = canvas();
  const label = canvas();
  const overlay = canvas();
  const baseContext = base.getContext('2d');
  const labelContext = label.getContext('2d');
  const overlayContext = overlay.getContext('2d');
  if (!baseContext || !labelContext || !overlayContext) return undefined;
  root.append(base, label, overlay);
  container.append(root);
  const targets = new Map<string, HTMLElement>();
  // The layout of the last full paint: a target asked for later takes its place at once.
  let placedLayout: ChartLayout | null = null;
  const place = (id: string, target: HTMLElement, layout: ChartLayout) => {
    const pane = layout.panes.find((p) => p.id === id);
    const style = target.style;
    style.left = `${layout.left}px`;
    style.top = `${pane?.top ?? 0}px`;
    style.width = `${pane ? layout.plotWidth : 0}px`;
    style.height = `${pane?.height ?? 0}px`;
  };
  let size = { width: 0, height: 0 };
  let fitted = { width: -1, height: -1, ratio: 0 };

  const setSize = (width: number, height: number): boolean => {
    const next = { width: Math.max(0, Math.floor(width)), height: Math.max(0, Math.floor(height)) };
    if (next.width === size.width && next.height === size.height) return false;
    size = next;
    return true;
  };
  setSize(container.clientWidth, container.clientHeight);
  const observer =
    typeof ResizeObserver === 'function'
      ? new ResizeObserver((entries) => {
          const box = entries.at(-1)?.contentRect;
          if (box && setSize(box.width, box.height)) onResize();
        })
      : null;
  observer?.observe(container);

  return {
    root,
    base,
    label,
    overlay,
    baseContext,
    labelContext,
    overlayContext,
    size: () => size,
    measure: () => setSize(container.clientWidth, container.clientHeight),
    fit(ratio) {
      if (fitted.width === size.width && fitted.height === size.height && fitted.ratio === ratio)
        return false;
      fitted = { ...size, ratio };
      for (const element of [base, overlay]) {
        element.width = Math.round(size.width * ratio);
        element.height = Math.round(size.height * ratio);
        element.style.width = `${size.width}px`;
        element.style.height = `${size.height}px`;
      }
      return true;
    },
    fitLabel: labelFitter(base, label),
    paneTarget(paneId) {
      let target = targets.get(paneId);
      if (!target) {
        target = doc.createElement('div');
        target.dataset.paneId = paneId;
        target.style.cssText = 'position:absolute;left:0;top:0;width:0;height:0';
        root.insertBefore(target, overlay);
        targets.set(paneId, target);
        if (placedLayout) place(paneId, target, placedLayout);
      }
      return target;
    },
    placePaneTargets(layout) {
      placedLayout = layout;
      for (const [id, target] of targets) place(id, target, layout);
    },
    destroy() {
      observer?.disconnect();
      root.remove();
    },
  };
}
