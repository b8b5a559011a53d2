import { describe, expect, it } from 'vitest';
import {
  changeClass,
  formatAmount,
  formatBigNumber,
  formatPercent,
  formatPrice,
  formatSigned,
  formatSignedPercent,
  formatVolumeLots,
} from './format';

// The exact decimal value of a double, rounded to `decimals` with halves away from zero:
// the reference the formatters' rounding must agree with.
function exactRound(value: number, decimals: number): string {
  const view = new DataView(new ArrayBuffer(8));
  view.setFloat64(0, Math.abs(value));
  const bits = view.getBigUint64(0);
  const exponentBits = Number((bits >> 52n) & 0x7ffn);
  const fraction = bits & ((1n << 52n) - 1n);
  const mantissa = exponentBits === 0 ? fraction : fraction | (1n << 52n);
  const exponent = (exponentBits === 0 ? -1074 : exponentBits - 1075) + 0;
  let numerator = mantissa * 10n ** BigInt(decimals);
  let denominator = 1n;
  if (exponent >= 0) numerator <<= BigInt(exponent);
  else denominator <<= BigInt(-exponent);
  let digits = numerator / denominator;
  if (2n * (numerator % denominator) >= denominator) digits += 1n;
  const text = digits.toString().padStart(decimals + 1, '0');
  const body = decimals ? `${text.slice(0, -decimals)}.${text.slice(-decimals)}` : text;
  return value < 0 ? `-${body}` : body;
}

const notFinite = [undefined, null, Number.NaN, Number.POSITIVE_INFINITY, '1.5', {}];

describe('rounding', () => {
  it.each([
    [0.125, 2, '0.13'],
    [-0.125, 2, '-0.13'],
    [1.2345, 3, '1.234'],
    [1.005, 2, '1.00'], // stored slightly below,
    [2.5, 0, '3'],
    [-2.5, 0, '-3'],
    [8.345, 2, '8.35'], // stored slightly above,
    [1234.5675, 3, '1234.568'],
  ])('formatPrice(%s, %s) is %s', (value, decimals, text) => {
    expect(formatPrice(value, decimals)).toBe(text);
  });

  it('agrees with the exact value, halves away from zero, on halves and near-halves', () => {
    for (let i = 0; i < 5000; i += 1) {
      const decimals = i % 4;
      const value = ((i % 2 ? -1 : 1) * (i * 7919 + 0.5)) / 10 ** (decimals + 1);
      for (const candidate of [value, value * (1 + Number.EPSILON), value * (1 - Number.EPSILON)]) {
        expect(formatPrice(candidate, decimals)).toBe(exactRound(candidate, decimals));
      }
    }
  });
});

describe('formatters', () => {
  it.each([
    { fn: formatPrice, value: 12.3456, text: '12.346' },
    { fn: formatPrice, value: 0, text: '0.000' },
    { fn: formatSigned, value: 1.23456, text: '+1.235' },
    { fn: formatSigned, value: 0, text: '0.000' },
    { fn: formatSigned, value: -0.5, text: '-0.500' },
    { fn: formatPercent, value: 0.0123, text: '1.23%' },
    { fn: formatPercent, value: -0.005, text: '-0.50%' },
    { fn: formatSignedPercent, value: 0.0123, text: '+1.23%' },
    { fn: formatSignedPercent, value: -0.005, text: '-0.50%' },
    { fn: formatSignedPercent, value: 0, text: '0.00%' },
  ])('$fn.name($value) is $text', ({ fn, value, text }) => {
    expect(fn(value)).toBe(text);
  });

  it.each([
    { fn: formatPrice, args: [1.5, 2], text: '1.50' },
    { fn: formatSigned, args: [1.5, 0], text: '+2' },
    { fn: formatPercent, args: [0.12345, 3], text: '12.345%' },
    { fn: formatPrice, args: [1.5, Number.NaN], text: '1.500' },
    { fn: formatPrice, args: [1.5, -2], text: '2' },
  ])('$fn.name with $args is $text', ({ fn, args, text }) => {
    expect(fn(...(args as [number, number]))).toBe(text);
  });

  it.each([
    formatPrice,
    formatSigned,
    formatPercent,
    formatSignedPercent,
    formatVolumeLots,
    formatAmount,
  ])('%o shows a missing value as "--"', (fn) => {
    for (const value of notFinite) expect(fn(value)).toBe('--');
  });

  it.each([
    [123456789, '1.23亿'],
    [-250000000, '-2.50亿'],
    [98765, '10万'],
    [12345, '1万'],
    [-150000, '-15万'],
    [9999.456, '9999.46'],
    [12.3, '12.3'],
    [5, '5'],
    [-0.001, '0'],
    ['123456', '12万'],
    ['暂无', '暂无'],
    [Number.NaN, 'NaN'],
  ])('formatBigNumber(%j) is %s', (value, text) => {
    expect(formatBigNumber(value)).toBe(text);
  });

  it.each([
    { fn: formatVolumeLots, value: 12345, text: '1.23万手' },
    { fn: formatVolumeLots, value: 100000000, text: '1.00亿手' },
    { fn: formatVolumeLots, value: 999.4, text: '999手' },
    { fn: formatVolumeLots, value: 0, text: '--' },
    { fn: formatAmount, value: 150000000, text: '1.50亿' },
    { fn: formatAmount, value: 12345, text: '1.23万' },
    { fn: formatAmount, value: 9999.5, text: '10000' },
    { fn: formatAmount, value: -5, text: '--' },
  ])('$fn.name($value) is $text', ({ fn, value, text }) => {
    expect(fn(value)).toBe(text);
  });

  it.each([
    [1, 'up'],
    [-0.01, 'down'],
    [0, 'flat'],
    [undefined, 'flat'],
    [Number.NaN, 'flat'],
    ['1', 'flat'],
  ])('changeClass(%j) is %s', (value, cls) => {
    expect(changeClass(value)).toBe(cls);
  });
});
