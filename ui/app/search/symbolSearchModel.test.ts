import { describe, expect, it } from 'vitest';
import type { Security } from '../../data/types';
import { createSymbolSearchModel, opensSymbolSearch } from './symbolSearchModel';

const sec = (ticker: string, kind = '股票'): Security => ({
  ticker,
  secid: `1.${ticker}`,
  name: `名${ticker}`,
  pinyin: '',
  kind,
  exchange: 'SH',
});

function deferred<T>() {
  let resolve!: (value: T) => void;
  let reject!: (error: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

function modelWith(answers: Promise<unknown>[]) {
  const asked: [string, number][] = [];
  const recent = [sec('000001', '指数'), sec('600519')];
  const model = createSymbolSearchModel({
    searchSecurities: (text, limit) => {
      asked.push([text, limit]);
      return answers.shift() ?? Promise.resolve([]);
    },
    listRecentSymbols: (limit) => recent.slice(0, limit),
  });
  return { model, asked };
}

describe('symbol search results', () => {
  it('shows only the latest answer; a close makes a pending one stale', async () => {
    const slow = deferred<unknown>();
    const fast = deferred<unknown>();
    const { model, asked } = modelWith([slow.promise, fast.promise]);
    const first = model.run(' 60 ');
    const second = model.run('600519');
    fast.resolve([sec('600519')]);
    expect(await second).toBe(true);
    slow.resolve([sec('600000'), sec('600036')]);
    expect(await first).toBe(false);
    expect(model.rows().map((row) => row.ticker)).toEqual(['600519']);
    expect(asked).toEqual([
      ['60', 24],
      ['600519', 24],
    ]);

    const late = deferred<unknown>();
    const again = modelWith([late.promise]).model;
    const pending = again.run('gzmt');
    again.invalidate();
    late.resolve([sec('600519')]);
    expect(await pending).toBe(false);
    expect(again.rows()).toEqual([]);
  });

  it.each([
    [
      'an empty query',
      '  ',
      () => Promise.resolve([]),
      ['000001', '600519'],
      '输入代码、名称或拼音开始搜索',
    ],
    ['no match', 'zzz', () => Promise.resolve([]), [], '没有找到“zzz”'],
    ['a non-list answer', 'zzz', () => Promise.resolve({ oops: 1 }), [], '没有找到“zzz”'],
    ['a failure', 'x', () => Promise.reject(new Error('证券搜索超时')), [], '证券搜索超时'],
    [
      'a failure without a message',
      'x',
      () => Promise.reject(new Error('')),
      [],
      '证券搜索暂不可用',
    ],
  ])('%s shows its rows and message', async (_name, query, answer, tickers, message) => {
    const { model } = modelWith([answer()]);
    await model.run(query);
    expect(model.rows().map((row) => row.ticker)).toEqual(tickers);
    expect(model.message()).toBe(message);
    expect(model.lastQuery()).toBe(query.trim());
  });

  it('filters by kind, keeps the selection within the rows and prefers a typed code on Enter', async () => {
    const list = [sec('000300', '指数'), sec('510300', 'ETF'), sec('600519'), sec('600036')];
    const { model } = modelWith([Promise.resolve(list)]);
    await model.run('3');
    model.move(10);
    expect(model.selected()).toBe(3);
    expect(model.choiceFor('600036')?.ticker).toBe('600036');
    expect(model.choiceFor('000300')?.ticker).toBe('000300');
    expect(model.choiceFor('zgpa')?.ticker).toBe('600036');
    expect(model.setFilter('债券')).toBe(false);
    expect(model.setFilter('股票')).toBe(true);
    expect(model.rows().map((row) => row.ticker)).toEqual(['600519', '600036']);
    expect(model.selected()).toBe(0);
    model.move(-1);
    expect(model.selected()).toBe(0);
    expect(model.choiceFor('000300')?.ticker).toBe('600519');
    model.setFilter('ETF');
    model.move(1);
    expect(model.selected()).toBe(0);
    expect(model.choiceFor('')?.ticker).toBe('510300');

    const empty = modelWith([Promise.resolve([])]).model;
    await empty.run('zzz');
    empty.move(1);
    expect(empty.selected()).toBe(0);
    expect(empty.choiceFor('600519')).toBeUndefined();
  });
});

describe('typing at the page opens the search', () => {
  const none = { ctrlKey: false, altKey: false, metaKey: false };
  const idle = { typing: false, dialogOpen: false };
  it.each([
    ['a digit', { key: '6', ...none }, idle, true],
    ['a letter', { key: 'g', ...none }, idle, true],
    ['a capital (Shift held)', { key: 'G', ...none }, idle, true],
    ['Ctrl with a letter', { key: 'k', ...none, ctrlKey: true }, idle, false],
    ['Alt with a digit', { key: '1', ...none, altKey: true }, idle, false],
    ['Meta with a letter', { key: 'z', ...none, metaKey: true }, idle, false],
    ['a named key', { key: 'Enter', ...none }, idle, false],
    ['punctuation', { key: '/', ...none }, idle, false],
    ['a space', { key: ' ', ...none }, idle, false],
    ['a key during composition', { key: 'g', ...none, isComposing: true }, idle, false],
    ['a digit in a text field', { key: '6', ...none }, { ...idle, typing: true }, false],
    ['a digit with a dialog open', { key: '6', ...none }, { ...idle, dialogOpen: true }, false],
  ])('%s → %s', (_name, event, page, opens) => {
    expect(opensSymbolSearch(event, page)).toBe(opens);
  });
});
