// The quote host's list of every A-share stock, ETF and index, by board: the page URLs,
// the reading of one page, and the walk through a board's pages at low priority.

import { eastmoneyQuoteHost } from './config';
import { exchangeOf, isSecid } from './eastmoney';
import { member } from './jsonValues';
import type { RequestJson } from './request';
import type { Security } from './types';

export const LIST_PAGE_SIZE = 100;
const MAX_LIST_PAGES = 120;
const LIST_LABEL = '证券列表';

export type ListRow = Omit<Security, 'pinyin'>;

/** The boards walked, each with the kind its rows get. */
export const LIST_BOARDS: readonly { fs: string; kind: string }[] = [
  { fs: 'm:1+t:2,m:1+t:23,m:0+t:6,m:0+t:80', kind: '股票' },
  { fs: 'b:MK0021,b:MK0022,b:MK0023,b:MK0024', kind: 'ETF' },
  { fs: 'm:1+s:2,m:0+t:5', kind: '指数' },
];

export function listPageUrl(fs: string, page: number): string {
  const query = [
    `pn=${page}`,
    `pz=${LIST_PAGE_SIZE}`,
    'po=1',
    'np=1',
    'fltt=2',
    'fid=f12',
    `fs=${encodeURIComponent(fs)}`,
    'fields=f12,f13,f14',
  ];
  return `${eastmoneyQuoteHost}/api/qt/clist/get?${query.join('&')}`;
}

/** The page's rows, which the service sends as a list or as an object keyed by position. */
function listOf(diff: unknown): unknown[] {
  if (Array.isArray(diff)) return diff;
  return diff && typeof diff === 'object' ? Object.values(diff) : [];
}

/** One row of a page, or null when it is no six-digit security with a name. */
function listRow(row: unknown, kind: string): ListRow | null {
  const code = String(member(row, 'f12') ?? '').trim();
  const secid = `${String(member(row, 'f13') ?? '').trim()}.${code}`;
  const name = String(member(row, 'f14') ?? '').trim();
  if (!/^\d{6}$/.test(code) || !isSecid(secid) || name === '' || name === '-') return null;
  return { ticker: code, secid, name, kind, exchange: exchangeOf(secid) };
}

/** Rows of one list page and the list's total; any other shape is no rows. */
export function parseListPage(answer: unknown, kind: string): { total: number; rows: ListRow[] } {
  const data = member(answer, 'data');
  const total = Number(member(data, 'total'));
  const rows = listOf(member(data, 'diff'))
    .map((row) => listRow(row, kind))
    .filter((row): row is ListRow => row !== null);
  return { total: Number.isFinite(total) && total > 0 ? total : 0, rows };
}

/** Walks one board page by page, handing each page's rows to `accept`; rejects on a failed page. */
export async function walkListBoard(
  requestJson: RequestJson,
  board: { fs: string; kind: string },
  accept: (rows: ListRow[]) => void,
): Promise<void> {
  let collected = 0;
  for (let page = 1; page <= MAX_LIST_PAGES; page += 1) {
    const answer = await requestJson(listPageUrl(board.fs, page), {
      priority: 'low',
      retries: 1,
      label: LIST_LABEL,
    });
    const { total, rows } = parseListPage(answer, board.kind);
    accept(rows);
    // Counted by rows, not by pages: the service caps a page below the size asked for.
    collected += rows.length;
    if (rows.length === 0 || collected >= total) return;
  }
}
