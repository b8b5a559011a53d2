// Records shared by every layer of the terminal. Plain data, passed by value.

import type { Fqt, Klt } from '../base/periods';

/** One candle. `timestamp` is the service's date (and minute) read as local wall-clock time. */
export interface Bar {
  timestamp: number;
  open: number;
  high: number;
  low: number;
  close: number;
  /** Lots (手). */
  volume: number;
  /** Amount in yuan; Tencent bars have none. */
  turnover?: number;
}

export type Exchange = 'SH' | 'SZ';

export interface Security {
  ticker: string;
  secid: string;
  name: string;
  pinyin: string;
  kind: string;
  exchange: Exchange;
}

export interface QuoteSnapshot {
  secid: string;
  ticker: string;
  name: string;
  decimal: number;
  price: number | null;
  open: number | null;
  high: number | null;
  low: number | null;
  lastClose: number | null;
  changeAmount: number | null;
  /** Rates are fractions: 0.0123 is 1.23 %. */
  changePct: number | null;
  turnoverRate: number | null;
  amplitude: number | null;
  volume: number;
  turnover: number;
}

export type { Fqt, Klt };

export interface KlineRequest {
  secid: string;
  klt: Klt;
  fqt?: Fqt;
  limit?: number;
  /** YYYYMMDD; the default 20500101 reaches the present. */
  end?: string;
}
