// The ticker strip on the page: two identical sequences of ticks one after the other (the
// second hidden from assistive technology) so the scrolling loop has no seam, and the texts
// of every tick updated in place. The scroll stands still while the window is hidden or
// minimised.

import type { Tick, TickerView } from './marketTicker';

function span(doc: Document, className: string, text = ''): HTMLSpanElement {
  const node = doc.createElement('span');
  node.className = className;
  node.textContent = text;
  return node;
}

function tickElement(doc: Document, tick: Tick): HTMLElement {
  const node = span(doc, 'market-tick');
  node.dataset.marketKey = tick.key;
  node.append(
    span(doc, 'market-tick-label', tick.label),
    span(doc, 'market-tick-price', '--'),
    span(doc, 'market-tick-change flat', '--'),
  );
  const session = span(doc, 'market-tick-session');
  session.append(span(doc, 'market-tick-dot'), span(doc, 'market-tick-session-label'));
  node.append(session);
  return node;
}

/** Pixels the strip moves at each step (its speed stays the same whatever the step). */
const TICKER_STEP_PX = 2;

/**
 * The strip moves in steps of whole pixels, `TICKER_STEP_PX` at a time over the loop. Every
 * step is a compositor frame (without a GPU, a software one), and each frame also wakes the
 * page's main thread: steps of one pixel would cost some forty frames a second, most of
 * them for a shift the eye does not tell from the next.
 */
function stepByWholePixels(doc: Document, track: HTMLElement): void {
  const Observer = doc.defaultView?.ResizeObserver;
  if (!Observer) return;
  new Observer(([entry]) => {
    // The track holds two sequences; the loop moves it by one.
    const loopPx = (entry?.contentRect.width ?? 0) / 2;
    track.style.setProperty(
      '--ticker-steps',
      String(Math.max(1, Math.round(loopPx / TICKER_STEP_PX))),
    );
  }).observe(track);
}

/**
 * A minimised terminal runs on for hours: its scroll, though nobody sees it, would still
 * cost a repaint on every step. Returns the release of the listener.
 */
function pauseWhileHidden(doc: Document): () => void {
  const follow = (): void => {
    doc
      .getElementById('market-ticker')
      ?.classList.toggle('window-hidden', doc.visibilityState === 'hidden');
  };
  follow();
  doc.addEventListener('visibilitychange', follow);
  return () => doc.removeEventListener('visibilitychange', follow);
}

export function createMarketTickerView(doc: Document): TickerView & { dispose(): void } {
  const track = (): HTMLElement | null => doc.getElementById('market-ticker-track');
  let observed: HTMLElement | null = null;
  const release = pauseWhileHidden(doc);
  return {
    dispose: release,
    hasTrack: () => track() !== null,
    rebuild(ticks) {
      const target = track();
      if (target && target !== observed) {
        observed = target;
        stepByWholePixels(doc, target);
      }
      const sequences = [0, 1].map((copy) => {
        const sequence = span(doc, 'market-ticker-sequence');
        if (copy === 1) sequence.setAttribute('aria-hidden', 'true');
        sequence.append(...ticks.map((tick) => tickElement(doc, tick)));
        return sequence;
      });
      track()?.replaceChildren(...sequences);
    },
    update(ticks) {
      const byKey = new Map(ticks.map((tick) => [tick.key, tick]));
      for (const node of track()?.querySelectorAll<HTMLElement>('.market-tick') ?? []) {
        const tick = byKey.get(node.dataset.marketKey ?? '');
        if (!tick) continue;
        node.dataset.session = tick.session;
        node.title = tick.tooltip;
        const set = (selector: string, text: string) => {
          const part = node.querySelector(selector);
          if (part && part.textContent !== text) part.textContent = text;
        };
        set('.market-tick-price', tick.price);
        set('.market-tick-change', tick.change);
        set('.market-tick-session-label', tick.sessionLabel);
        const change = node.querySelector('.market-tick-change');
        change?.classList.remove('up', 'down', 'flat');
        change?.classList.add(tick.changeClass);
      }
    },
  };
}
