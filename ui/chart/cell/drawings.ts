// Where the drawings of a cell hook in. Until drawings exist every hook does nothing; the
// cell already calls them where saving and restoring belong (series change, first screen
// loaded, destroy), so the drawings module only has to provide its own set of hooks.

export interface DrawingHooks {
  /** Keeps the drawings of the shown series before it goes away. */
  save(): void;
  /** Forgets which series the shown drawings belong to. */
  forgetKey(): void;
  /** Marks that the next series' drawings have to be brought back. */
  markForRestore(): void;
  /** Brings them back once the new series has loaded. */
  scheduleRestore(): void;
  /** Brings them back now (the first screen of bars has arrived). */
  restore(): void;
  destroy(): void;
}

export const noDrawings: DrawingHooks = Object.freeze({
  save() {},
  forgetKey() {},
  markForRestore() {},
  scheduleRestore() {},
  restore() {},
  destroy() {},
});
