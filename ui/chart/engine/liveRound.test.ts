import { describe, expect, it } from 'vitest';
import { createLiveRound, type LiveFollower } from './liveRound';

function manualTimers() {
  let now = 0;
  let next = 1;
  const due = new Map<number, { at: number; run: () => void }>();
  return {
    setTimeout(run: () => void, ms: number) {
      due.set(next, { at: now + ms, run });
      return next++;
    },
    clearTimeout: (handle: unknown) => void due.delete(handle as number),
    advanceTo(until: number) {
      for (;;) {
        const first = [...due].sort((a, b) => a[1].at - b[1].at)[0];
        if (!first || first[1].at > until) break;
        due.delete(first[0]);
        now = first[1].at;
        first[1].run();
      }
      now = until;
    },
    pending: () => due.size,
    now: () => now,
  };
}

/** Followers that answer at the given times (null: never); when and in which order each is shown. */
function playRound(answerTimes: (number | null)[]) {
  const timers = manualTimers();
  const live = createLiveRound(timers);
  const followers = answerTimes.map(() => live.join());
  const shownAt: (number | null)[] = answerTimes.map(() => null);
  const order: number[] = [];
  const answers = answerTimes
    .map((at, index) => ({ at, index }))
    .filter((answer): answer is { at: number; index: number } => answer.at !== null)
    .sort((a, b) => a.at - b.at);
  for (const { at, index } of answers) {
    timers.advanceTo(at);
    followers[index]?.hold(() => {
      shownAt[index] = timers.now();
      order.push(index);
    });
  }
  return { shownAt, order, timers };
}

describe('live round', () => {
  it.each([
    // One cell: nothing to wait for.
    { answers: [0], shown: [0] },
    // Three cells 40 ms apart: all with the last answer.
    { answers: [0, 40, 80], shown: [80, 80, 80] },
    // Eight cells 40 ms apart: the first four wait the longest allowed, the rest for the last.
    {
      answers: [0, 40, 80, 120, 160, 200, 240, 280],
      shown: [150, 150, 150, 150, 280, 280, 280, 280],
    },
    // A cell that answers nothing holds the others no longer than the deadline (150 ms).
    { answers: [0, 40, null], shown: [150, 150, null] },
  ])('shows the answers $answers together, in their order', ({ answers, shown }) => {
    const { shownAt, order, timers } = playRound(answers);
    timers.advanceTo(1000);
    expect(shownAt).toEqual(shown);
    // The answers of each table row come in the order of their cells.
    expect(order).toEqual(answers.flatMap((at, index) => (at === null ? [] : [index])));
    expect(timers.pending()).toBe(0);
  });

  it('completes the round when the last follower still awaited leaves', () => {
    const timers = manualTimers();
    const live = createLiveRound(timers);
    const [a, b] = [live.join(), live.join()] as [LiveFollower, LiveFollower];
    const shown: string[] = [];
    a.hold(() => shown.push('a'));
    expect(shown).toEqual([]);
    b.leave();
    expect(shown).toEqual(['a']);
    expect(timers.pending()).toBe(0);
    a.hold(() => shown.push('a again'));
    expect(shown).toEqual(['a', 'a again']);
  });

  it('shows every other answer of the round when one fails, then reports the failure', () => {
    const timers = manualTimers();
    const live = createLiveRound(timers);
    const [a, b] = [live.join(), live.join()] as [LiveFollower, LiveFollower];
    const shown: string[] = [];
    a.hold(() => {
      throw new Error('broken cell');
    });
    expect(() => b.hold(() => shown.push('b'))).toThrow('broken cell');
    expect(shown).toEqual(['b']);
  });
});
