import { describe, expect, it } from 'vitest';
import { createAnswerCache } from './answerCache';
import { createMemoryStore } from './memoryStore';
import { createSharedAnswers } from './sharedAnswers';

/** Two instances' caches over one store, each with its own counted upstream. */
function setup() {
  let now = 10_000;
  const store = createMemoryStore(() => now);
  const sources = new WeakMap<object, string>();
  const tags = {
    sourceOf: (value: object) => sources.get(value),
    markSource: (value: object, source: string) => void sources.set(value, source),
  };
  const instance = () => {
    const cache = createAnswerCache<{ price: number }>({
      freshMs: 1000,
      maxEntries: 10,
      now: () => now,
      shared: createSharedAnswers(store, 'quote', tags),
    });
    let calls = 0;
    let failing = false;
    const load = async () => {
      calls += 1;
      if (failing) throw new Error('upstream down');
      const value = { price: now };
      sources.set(value, 'tencent');
      return value;
    };
    return {
      get: () => cache.get('1.600000', load),
      calls: () => calls,
      fail: (on: boolean) => void (failing = on),
    };
  };
  return { store, tags, a: instance(), b: instance(), advance: (ms: number) => void (now += ms) };
}

const flush = () => new Promise<void>((done) => setImmediate(done));

describe('answers shared between instances', () => {
  it('a cold instance serves the answer another fetched, with its age and source', async () => {
    const { a, b, advance, tags } = setup();
    await a.get();
    await flush();
    advance(400);
    const warm = await b.get();
    expect(warm).toMatchObject({ value: { price: 10_000 }, at: 10_000, stale: false });
    expect(tags.sourceOf(warm.value)).toBe('tencent');
    expect([a.calls(), b.calls()]).toEqual([1, 0]);
  });

  it.each([
    ['fresh elsewhere: served, no upstream request', 500, false, { price: 10_000 }, false, 0],
    ['old elsewhere: fetched anew', 1500, false, { price: 11_500 }, false, 1],
    [
      'old elsewhere and upstream down: the shared one, stale',
      1500,
      true,
      { price: 10_000 },
      true,
      1,
    ],
  ])('%s', async (_name, later, upstreamDown, value, stale, calls) => {
    const { a, b, advance } = setup();
    await a.get();
    await flush();
    advance(later);
    b.fail(upstreamDown);
    expect(await b.get()).toMatchObject({ value, stale });
    expect(b.calls()).toBe(calls);
  });

  it('works alone while the store is away, and shares again once it is back', async () => {
    const { a, b, store, advance } = setup();
    store.setAvailable(false);
    await a.get();
    await b.get();
    expect([a.calls(), b.calls()]).toEqual([1, 1]);
    store.setAvailable(true);
    advance(1500);
    await a.get();
    await flush();
    advance(100);
    await b.get();
    expect([a.calls(), b.calls()]).toEqual([2, 1]);
  });
});

describe('an answer past its freshness', () => {
  it('is served while one refresh runs, until twice the freshness; then requests wait for upstream', async () => {
    let now = 0;
    let calls = 0;
    const cache = createAnswerCache<{ n: number }>({
      freshMs: 1000,
      maxEntries: 10,
      now: () => now,
    });
    const load = async () => ({ n: ++calls });
    await cache.get('k', load);
    now = 1500;
    const during = await Promise.all([cache.get('k', load), cache.get('k', load)]);
    expect(during.map((answer) => [answer.value.n, answer.at, answer.stale])).toEqual([
      [1, 0, false],
      [1, 0, false],
    ]);
    await flush();
    expect(calls).toBe(2);
    expect(cache.fresh('k')).toMatchObject({ value: { n: 2 }, at: 1500 });
    now = 1500 + 2500;
    expect((await cache.get('k', load)).value.n).toBe(3);
  });
});
