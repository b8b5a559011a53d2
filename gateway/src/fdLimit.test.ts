import { describe, expect, it } from 'vitest';
import { connectionBound, parseFileLimit } from './fdLimit';

const limits = (soft: string, hard: string) =>
  [
    'Limit                     Soft Limit           Hard Limit           Units     ',
    'Max processes             63499                63499                processes ',
    `Max open files            ${soft.padEnd(20)} ${hard.padEnd(20)} files     `,
    'Max locked memory         8388608              8388608              bytes     ',
  ].join('\n');

describe('open-file limit', () => {
  it.each([
    [limits('1024', '524288'), { soft: 1024, hard: 524288 }],
    [limits('unlimited', 'unlimited'), { soft: Infinity, hard: Infinity }],
    ['Max processes 10 10 processes', null],
    [limits('many', '10'), null],
  ])('reads %#', (text, expected) => {
    expect(parseFileLimit(text)).toEqual(expected);
  });

  it.each([
    [4096, { soft: 1024, hard: 1024 }, 896],
    [4096, { soft: 65536, hard: 65536 }, 4096],
    [4096, { soft: 100, hard: 100 }, 50],
    [4096, { soft: Infinity, hard: Infinity }, 4096],
    [4096, null, 4096],
    [10, { soft: 1024, hard: 1024 }, 10],
    [4096, { soft: 1, hard: 1 }, 1],
  ])('bounds %i connections under %o at %i', (asked, limit, bound) => {
    expect(connectionBound(asked, limit)).toBe(bound);
  });
});
