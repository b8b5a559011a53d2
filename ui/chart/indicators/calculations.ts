// Every catalogue key's calculation, by key. Pure: bars and parameters in, rows out.
import {
  calcAo,
  calcCci,
  calcKdj,
  calcMacd,
  calcMtm,
  calcPsy,
  calcRoc,
  calcRsi,
  calcTrix,
  calcWr,
} from './momentum';
import { calcBbi, calcBoll, calcEma, calcMa, calcSar } from './overlays';
import type { IndicatorBar, IndicatorRow } from './series';
import { calcBias, calcBrar, calcCr, calcDma, calcDmi, calcEmv } from './trend';
import { calcObv, calcPvt, calcVol, calcVr } from './volume';

export type IndicatorCalc = (
  bars: readonly IndicatorBar[],
  params: readonly number[],
) => IndicatorRow[];

export const INDICATOR_CALCS: Readonly<Record<string, IndicatorCalc>> = {
  MA: calcMa,
  EMA: calcEma,
  BOLL: calcBoll,
  BBI: calcBbi,
  SAR: calcSar,
  MACD: calcMacd,
  KDJ: calcKdj,
  RSI: calcRsi,
  CCI: calcCci,
  WR: calcWr,
  ROC: calcRoc,
  MTM: calcMtm,
  TRIX: calcTrix,
  AO: calcAo,
  PSY: calcPsy,
  VOL: calcVol,
  OBV: calcObv,
  VR: calcVr,
  PVT: calcPvt,
  DMI: calcDmi,
  DMA: calcDma,
  EMV: calcEmv,
  BIAS: calcBias,
  BRAR: calcBrar,
  CR: calcCr,
};

export type { IndicatorBar, IndicatorRow };
