import { describe, expect, it } from 'vitest';
import { createNews, newsDate } from './news';

const eastmoney = (list: unknown[]) => ({ code: 1, data: { list } });
const tencent = (data: unknown[]) => ({ code: 0, data: { data } });

function setup(answers: { em?: unknown; qq?: unknown; desktop?: boolean }) {
  const urls: string[] = [];
  let time = 0;
  const news = createNews({
    isDesktop: () => answers.desktop ?? true,
    now: () => time,
    requestJson: async (url) => {
      urls.push(url);
      const answer = url.includes('np-listapi') ? answers.em : answers.qq;
      if (answer instanceof Error) throw answer;
      return answer;
    },
  });
  return { news, urls, advance: (ms: number) => void (time += ms) };
}

describe('news', () => {
  it('reads Eastmoney inside the desktop host, with dates as MM-DD and the original URL as fallback', async () => {
    const t = setup({
      em: eastmoney([
        { Art_Title: ' 茅台公告 ', Art_ShowTime: '2024-05-06 10:30:00', Art_Url: 'http://a/1' },
        { Art_Title: '  ', Art_ShowTime: '2024-05-06 10:00:00' },
        { Art_Title: '原文', Art_ShowTime: '刚刚', Art_OriginUrl: 'http://o/2' },
      ]),
    });
    const result = await t.news.fetchNews('1.600519', 6);
    expect(result).toEqual({
      source: '东方财富',
      items: [
        {
          title: '茅台公告',
          time: '2024-05-06 10:30:00',
          date: '05-06',
          url: 'http://a/1',
          tag: '',
        },
        { title: '原文', time: '刚刚', date: '刚刚', url: 'http://o/2', tag: '' },
      ],
    });
    expect(t.urls).toEqual([
      'https://np-listapi.eastmoney.com/comm/web/getListInfo?client=web&mTypeAndCode=1.600519&type=1&pageSize=6',
    ]);
  });

  it.each([
    ['an empty list', eastmoney([])],
    ['an HTML error page', new Error('东财资讯 返回的数据无法解析')],
    ['code other than 1', { code: -1, message: 'fail' }],
  ])('turns to Tencent after %s', async (_name, em) => {
    const t = setup({
      em,
      qq: tencent([
        { title: '腾讯标题', time: '2026-09-30 19:14:40', url: 'http://q/1', typeStr: '公告' },
      ]),
    });
    const result = await t.news.fetchNews('0.000001', 6);
    expect(result.source).toBe('腾讯');
    expect(result.items[0]).toMatchObject({ date: '09-30', tag: '公告' });
    expect(t.urls[1]).toBe(
      'https://proxy.finance.qq.com/ifzqgtimg/appstock/news/info/search?symbol=sz000001&page=1&n=6&_appver=11.17.0&type=0',
    );
  });

  it('never asks Eastmoney outside the desktop host; Tencent dates fall back to create_time', async () => {
    const t = setup({
      desktop: false,
      qq: tencent([{ title: 'x', create_time: '2026-01-02 08:00' }]),
    });
    expect((await t.news.fetchNews('1.600519')).items[0]).toMatchObject({
      time: '',
      date: '01-02',
    });
    expect(t.urls.every((url) => url.includes('proxy.finance.qq.com'))).toBe(true);
  });

  it('caches a non-empty result for five minutes and never an empty one', async () => {
    const t = setup({ em: eastmoney([{ Art_Title: 'a', Art_ShowTime: '2026-01-01' }]) });
    await t.news.fetchNews('1.600519');
    t.advance(299_999);
    await t.news.fetchNews('1.600519');
    expect(t.urls).toHaveLength(1);
    t.advance(1);
    await t.news.fetchNews('1.600519');
    expect(t.urls).toHaveLength(2);

    const empty = setup({ em: new Error('x'), qq: new Error('HTML') });
    expect(await empty.news.fetchNews('1.600519')).toEqual({ source: '', items: [] });
    await empty.news.fetchNews('1.600519');
    expect(empty.urls).toHaveLength(4);
    expect(await empty.news.fetchNews('')).toEqual({ source: '', items: [] });
    expect(await empty.news.fetchNews('100.HSI')).toEqual({ source: '', items: [] });
    expect(empty.urls).toHaveLength(5);
  });

  it.each([
    ['2024-05-06 10:30:00', '05-06'],
    [' 2024-05-06', '05-06'],
    ['10:30', '10:30'],
    ['', ''],
  ])('date of %s is %s', (time, date) => expect(newsDate(time)).toBe(date));
});
