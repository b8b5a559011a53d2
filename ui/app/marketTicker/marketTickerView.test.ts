import { describe, expect, it } from 'vitest';
import { createMarketTickerView } from './marketTickerView';

/** Just enough of a document: its visibility, its events and the strip's class list. */
function fakeDocument(initial: DocumentVisibilityState) {
  const classes = new Set<string>();
  const strip = {
    classList: {
      toggle: (name: string, on: boolean) => (on ? classes.add(name) : classes.delete(name), on),
    },
  };
  const events = new EventTarget();
  const doc = Object.assign(events, {
    visibilityState: initial,
    getElementById: (id: string) => (id === 'market-ticker' ? strip : null),
  });
  const show = (state: DocumentVisibilityState) => {
    doc.visibilityState = state;
    doc.dispatchEvent(new Event('visibilitychange'));
  };
  return { doc: doc as unknown as Document, show, paused: () => classes.has('window-hidden') };
}

describe('market ticker view', () => {
  it('stops the strip while the window is hidden and goes on when it shows again', () => {
    const page = fakeDocument('visible');
    createMarketTickerView(page.doc);
    expect(page.paused()).toBe(false);
    page.show('hidden');
    expect(page.paused()).toBe(true);
    page.show('visible');
    expect(page.paused()).toBe(false);
  });

  it('starts stopped in a window opened hidden, and stops following once released', () => {
    const page = fakeDocument('hidden');
    const view = createMarketTickerView(page.doc);
    expect(page.paused()).toBe(true);
    view.dispose();
    page.show('visible');
    expect(page.paused()).toBe(true);
  });
});
