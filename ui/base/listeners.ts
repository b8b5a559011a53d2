// A list of listeners whose subscriptions return disposers. Firing walks a snapshot of the
// list, so a listener may subscribe or unsubscribe while it runs (a listener removed during
// a firing is not called later in it), and a listener that throws is reported without
// keeping the later ones from being called.

export type Listener<T> = (value: T) => void;
export type Disposer = () => void;

export interface ListenerList<T> {
  add(listener: Listener<T>): Disposer;
  fire(value: T): void;
  /** How many subscriptions are live. */
  size(): number;
}

function reportToConsole(error: unknown): void {
  console.error('[korvane] listener failed', error);
}

export function createListenerList<T>(
  onError: (error: unknown) => void = reportToConsole,
): ListenerList<T> {
  // Each subscription is its own entry, so adding the same function twice needs two disposals.
  let entries: { listener: Listener<T>; active: boolean }[] = [];
  return {
    add(listener) {
      const entry = { listener, active: true };
      entries = [...entries, entry];
      return () => {
        entry.active = false;
        entries = entries.filter((other) => other !== entry);
      };
    },
    fire(value) {
      for (const entry of entries) {
        if (!entry.active) continue;
        try {
          entry.listener(value);
        } catch (error) {
          onError(error);
        }
      }
    },
    size: () => entries.length,
  };
}
