// Headlines of one security: Eastmoney's news list inside the desktop host (its news host
// is only reachable through the host's native fetch), else Tencent's news search. Never
// fails: a source that errs or answers an error page simply has no items. A non-empty
// result is kept for five minutes per security.

import { eastmoneyNewsEndpoint, tencentProxyHost } from './config';
import { member } from './jsonValues';
import { requestJson as pipelineRequest, type RequestJson } from './request';
import { toTencentCode } from './tencent';

export const NEWS_CACHE_MS = 300_000;
export const DEFAULT_NEWS_COUNT = 6;

export interface NewsItem {
  title: string;
  time: string;
  date: string;
  url: string;
  tag: string;
}

export interface NewsResult {
  source: '东方财富' | '腾讯' | '';
  items: NewsItem[];
}

export interface NewsDeps {
  requestJson?: RequestJson;
  isDesktop(): boolean;
  now?: () => number;
}

const text = (value: unknown): string =>
  typeof value === 'string' ? value.trim() : typeof value === 'number' ? String(value) : '';

/** "MM-DD" from a leading YYYY-MM-DD, else the trimmed time text. */
export function newsDate(time: string): string {
  const match = /^\d{4}-(\d{2})-(\d{2})/.exec(time.trim());
  return match ? `${match[1]}-${match[2]}` : time.trim();
}

function newsItem(title: unknown, time: unknown, dateFrom: unknown, url: unknown, tag: unknown) {
  return {
    title: text(title),
    time: text(time),
    date: newsDate(text(dateFrom)),
    url: text(url),
    tag: text(tag),
  };
}

const listOf = (value: unknown): unknown[] => (Array.isArray(value) ? value : []);

export function parseEastmoneyNews(answer: unknown): NewsItem[] {
  return listOf(member(member(answer, 'data'), 'list'))
    .map((row) =>
      newsItem(
        member(row, 'Art_Title'),
        member(row, 'Art_ShowTime'),
        member(row, 'Art_ShowTime'),
        member(row, 'Art_Url') ?? member(row, 'Art_OriginUrl'),
        '',
      ),
    )
    .filter((item) => item.title !== '');
}

export function parseTencentNews(answer: unknown): NewsItem[] {
  return listOf(member(member(answer, 'data'), 'data'))
    .map((row) =>
      newsItem(
        member(row, 'title'),
        member(row, 'time'),
        member(row, 'time') ?? member(row, 'create_time'),
        member(row, 'url'),
        member(row, 'typeStr'),
      ),
    )
    .filter((item) => item.title !== '');
}

export function eastmoneyNewsUrl(secid: string, count: number): string {
  return `${eastmoneyNewsEndpoint}?client=web&mTypeAndCode=${encodeURIComponent(secid)}&type=1&pageSize=${count}`;
}

export function tencentNewsUrl(code: string, count: number): string {
  return `${tencentProxyHost}/ifzqgtimg/appstock/news/info/search?symbol=${code}&page=1&n=${count}&_appver=11.17.0&type=0`;
}

export function createNews(deps: NewsDeps) {
  const requestJson = deps.requestJson ?? pipelineRequest;
  const now = deps.now ?? Date.now;
  const cache = new Map<string, { at: number; result: NewsResult }>();

  async function attempt(url: string, label: string, parse: (answer: unknown) => NewsItem[]) {
    try {
      return parse(await requestJson(url, { retries: 1, label }));
    } catch {
      return [];
    }
  }

  async function fetchNews(secid: string, count: number = DEFAULT_NEWS_COUNT): Promise<NewsResult> {
    const id = String(secid ?? '').trim();
    if (id === '') return { source: '', items: [] };
    const cached = cache.get(id);
    if (cached && now() - cached.at < NEWS_CACHE_MS) return cached.result;
    let result: NewsResult = { source: '', items: [] };
    if (deps.isDesktop()) {
      const items = await attempt(eastmoneyNewsUrl(id, count), '东财资讯', parseEastmoneyNews);
      if (items.length > 0) result = { source: '东方财富', items };
    }
    const code = result.items.length === 0 ? toTencentCode(id) : null;
    if (code) {
      const items = await attempt(tencentNewsUrl(code, count), '腾讯资讯', parseTencentNews);
      if (items.length > 0) result = { source: '腾讯', items };
    }
    if (result.items.length > 0) cache.set(id, { at: now(), result });
    return result;
  }

  return { fetchNews };
}
