// What a parameter field makes of its text: the number to write, the value the set will store
// after its normalisation, and the line shown beside the field when the two differ or the
// text is no number at all.

import {
  normalizeParamValue,
  readFiniteNumber,
  type IndicatorParam,
} from '../../chart/indicators/catalog';

export interface ParamReading {
  /** The typed number, or undefined when the text does not read as one. */
  value: number | undefined;
  /** What the set stores for it. */
  stored: number | undefined;
  message: string;
}

export function readParamText(param: IndicatorParam, text: string): ParamReading {
  const value = readFiniteNumber(text);
  if (value === undefined) return { value, stored: undefined, message: '请输入数字' };
  const stored = normalizeParamValue(param, value);
  let message = '';
  if (value < param.min || value > param.max)
    message = `超出范围 ${param.min}–${param.max}，按 ${stored} 生效`;
  else if (stored !== value)
    message = param.step >= 1 ? `只取整数，按 ${stored} 生效` : `最多两位小数，按 ${stored} 生效`;
  return { value, stored, message };
}

export const restoredMessage = (current: number): string => `不是数字，已恢复为 ${current}`;

/** Arrow keys step the value from what the field shows (or the stored value). */
export function steppedValue(param: IndicatorParam, text: string, current: number, up: boolean) {
  const base = readFiniteNumber(text) ?? current;
  return normalizeParamValue(param, base + (up ? param.step : -param.step));
}
