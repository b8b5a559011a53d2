// The live answers of one polling round, shown together. The cells poll 40 ms apart on
// purpose (it spreads the load on the services), so shown as they come every answer would
// paint in a frame of its own. Held here, answers are applied together in one task, and so
// drawn in one frame: once every follower has answered since the round began, or
// `LIVE_ROUND_MS` after the first answer still held, whichever comes first, so that a price
// never waits long enough for a trader to see it late.
import type { Timers } from '../../base/timers';

/** The longest an answer waits for the rest of its round. */
export const LIVE_ROUND_MS = 150;

export interface LiveFollower {
  /** Runs `apply` with the rest of the round's answers (at once when it completes the round). */
  hold(apply: () => void): void;
  /** Follows no more: the round no longer waits for it. Work it already handed in still runs. */
  leave(): void;
}

export interface LiveRound {
  join(): LiveFollower;
}

export function createLiveRound(timers: Pick<Timers, 'setTimeout' | 'clearTimeout'>): LiveRound {
  const followers = new Set<object>();
  const answered = new Set<object>();
  let held: (() => void)[] = [];
  let deadline: unknown = null;

  const flush = () => {
    if (deadline !== null) timers.clearTimeout(deadline);
    deadline = null;
    const due = held;
    held = [];
    let failure: unknown;
    for (const apply of due) {
      // One cell that fails to take its answer must not keep the others' from showing.
      try {
        apply();
      } catch (error) {
        failure ??= error;
      }
    }
    if (failure !== undefined) throw failure;
  };

  // Answers since the round began: a round is complete once it holds every follower.
  const completeRound = () => {
    for (const follower of followers) if (!answered.has(follower)) return false;
    answered.clear();
    return true;
  };

  return {
    join() {
      const self = {};
      followers.add(self);
      return {
        hold(apply) {
          held.push(apply);
          answered.add(self);
          if (completeRound()) flush();
          else deadline ??= timers.setTimeout(flush, LIVE_ROUND_MS);
        },
        leave() {
          followers.delete(self);
          answered.delete(self);
          if (held.length > 0 && completeRound()) flush();
        },
      };
    },
  };
}

const rounds = new WeakMap<object, LiveRound>();

/** The one round of every cell on these timers: the window's, or a test's fake clock. */
export function liveRoundOf(timers: Pick<Timers, 'setTimeout' | 'clearTimeout'>): LiveRound {
  let round = rounds.get(timers);
  if (!round) {
    round = createLiveRound(timers);
    rounds.set(timers, round);
  }
  return round;
}
