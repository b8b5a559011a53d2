// The real simulator binary, one round trip per endpoint, in the shapes the providers parse.
import { connect as tlsConnect } from 'node:tls';
import { request as httpRequest } from 'node:http';
import { readFileSync } from 'node:fs';
import { afterAll, afterEach, beforeAll, describe, expect, it } from 'vitest';
import { startMarketSim, type MarketSim } from '../testkit/sim';

let sim: MarketSim;

beforeAll(async () => {
  sim = await startMarketSim({ clock: '2026-12-15T10:30:00+08:00' });
});
afterAll(async () => {
  await sim?.stop();
});
afterEach(async () => {
  await sim.control.clear();
});

async function getJson(url: string): Promise<Record<string, unknown>> {
  const response = await sim.fetch(url);
  expect(response.status).toBe(200);
  return (await response.json()) as Record<string, unknown>;
}

const klineUrl = (secid: string, klt: number, fqt: number, lmt: number, end = '20500101') =>
  `https://push2his.eastmoney.com/api/qt/stock/kline/get?secid=${encodeURIComponent(secid)}` +
  `&fields1=f1,f2,f3,f4,f5,f6&fields2=f51,f52,f53,f54,f55,f56,f57,f58,f59,f60,f61&klt=${klt}&fqt=${fqt}&end=${end}&lmt=${lmt}`;

const quoteFields = 'f43,f44,f45,f46,f47,f48,f57,f58,f59,f60,f86,f168,f169,f170,f171';

describe('Eastmoney', () => {
  it.each([
    [5, /^2026-12-1[0-5] \d\d:\d\d$/],
    [15, /^2026-12-1[0-5] \d\d:\d\d$/],
    [30, /^2026-\d\d-\d\d \d\d:\d\d$/],
    [60, /^2026-\d\d-\d\d \d\d:\d\d$/],
    [101, /^\d{4}-\d\d-\d\d$/],
    [102, /^\d{4}-\d\d-\d\d$/],
    [103, /^\d{4}-\d\d-\d\d$/],
  ])('K-lines of klt %i carry eleven columns, newest last', async (klt, datePattern) => {
    const answer = await getJson(klineUrl('1.600000', klt, 1, 10));
    const data = answer.data as { code: string; decimal: number; klines: string[] };
    expect(data.code).toBe('600000');
    expect(data.klines).toHaveLength(10);
    const rows = data.klines.map((line) => line.split(','));
    for (const row of rows) {
      expect(row).toHaveLength(11);
      expect(row[0]).toMatch(datePattern);
      const [open, close, high, low] = row.slice(1, 5).map(Number);
      expect(high).toBeGreaterThanOrEqual(Math.max(open!, close!));
      expect(low).toBeLessThanOrEqual(Math.min(open!, close!));
    }
    expect(rows.at(-1)![0]!.startsWith('2026-12-15')).toBe(true);
  });

  it('labels minute bars by their end, pages with end, and adjusts prices by fqt', async () => {
    const day = (await getJson(klineUrl('1.000300', 5, 0, 48, '20261214'))).data as {
      klines: string[];
    };
    expect(day.klines[0]!.split(',')[0]).toBe('2026-12-14 09:35');
    expect(day.klines.at(-1)!.split(',')[0]).toBe('2026-12-14 15:00');
    const raw = (await getJson(klineUrl('1.600036', 101, 0, 2000))).data as { klines: string[] };
    const forward = (await getJson(klineUrl('1.600036', 101, 1, 2000))).data as {
      klines: string[];
    };
    const backward = (await getJson(klineUrl('1.600036', 101, 2, 2000))).data as {
      klines: string[];
    };
    const closes = (lines: string[]) => lines.map((line) => Number(line.split(',')[2]));
    expect(closes(forward.klines).at(-1)).toBe(closes(raw.klines).at(-1));
    expect(closes(forward.klines)[0]).toBeLessThan(closes(raw.klines)[0]!);
    expect(closes(backward.klines).at(-1)).toBeGreaterThan(closes(raw.klines).at(-1)!);
  });

  it('answers unknown ids with null data', async () => {
    expect((await getJson(klineUrl('1.999999', 101, 1, 10))).data).toBeNull();
    const quote = await getJson(
      `https://push2.eastmoney.com/api/qt/stock/get?secid=1.999999&fields=${quoteFields}`,
    );
    expect(quote.data).toBeNull();
  });

  it.each([
    ['1.513090', 3, '513090'],
    ['1.000001', 2, '000001'],
    ['100.HSI', 2, 'HSI'],
    ['101.GC00Y', 1, 'GC00Y'],
    ['102.CL00Y', 2, 'CL00Y'],
  ])('quote snapshot of %s scales prices by f59 = %i', async (secid, decimals, code) => {
    const answer = await getJson(
      `https://82.push2.eastmoney.com/api/qt/stock/get?secid=${encodeURIComponent(secid)}&fields=${quoteFields}`,
    );
    const data = answer.data as Record<string, number | string>;
    expect(data.f57).toBe(code);
    expect(data.f59).toBe(decimals);
    for (const field of ['f43', 'f44', 'f45', 'f46', 'f60', 'f169', 'f170', 'f171']) {
      expect(Number.isInteger(data[field]), field).toBe(true);
    }
    expect(data.f44 as number).toBeGreaterThanOrEqual(data.f45 as number);
  });

  it('searches by code, name and pinyin, including entries of other markets', async () => {
    const search = (input: string) =>
      getJson(
        `https://searchapi.eastmoney.com/api/suggest/get?input=${encodeURIComponent(input)}&type=14&token=5A0C7E19B24F6D83A1E0C95B7F3D2468&count=20`,
      );
    const byCode = (await search('000001')).QuotationCodeTable as {
      Data: Array<Record<string, string>>;
    };
    expect(byCode.Data.map((entry) => entry.QuoteID)).toEqual(
      expect.arrayContaining(['1.000001', '0.000001']),
    );
    for (const key of ['QuoteID', 'Code', 'Name', 'PinYin', 'SecurityTypeName', 'Classify']) {
      expect(typeof byCode.Data[0]![key]).toBe('string');
    }
    const byPinyin = (await search('gzmt')).QuotationCodeTable as {
      Data: Array<Record<string, string>>;
    };
    expect(byPinyin.Data[0]!.Name).toBe('贵州茅台');
    const other = (await search('腾讯')).QuotationCodeTable as {
      Data: Array<Record<string, string>>;
    };
    expect(other.Data.map((entry) => entry.QuoteID)).toContain('116.00700');
    const none = (await search('没有这个')).QuotationCodeTable as { Data: unknown };
    expect(none.Data).toBeNull();
  });

  it('lists news for a security', async () => {
    const answer = await getJson(
      'https://np-listapi.eastmoney.com/comm/web/getListInfo?client=web&mTypeAndCode=1.600519&type=1&pageSize=6',
    );
    expect(answer.code).toBe(1);
    const list = (answer.data as { list: Array<Record<string, string>> }).list;
    expect(list).toHaveLength(6);
    expect(list[0]!.Art_ShowTime).toMatch(/^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d$/);
    expect(list[0]!.Art_Title).toContain('贵州茅台');
    // Any A-share id has headlines, named by its code when the simulated market lacks it.
    const other = await getJson(
      'https://np-listapi.eastmoney.com/comm/web/getListInfo?client=web&mTypeAndCode=0.002999&type=1&pageSize=3',
    );
    expect((other.data as { list: Array<Record<string, string>> }).list[0]!.Art_Title).toContain(
      '证券002999',
    );
  });

  it('pages the security list by board, as a list with np=1 and keyed rows without', async () => {
    const page = (fs: string, pn: number, np = 1) =>
      getJson(
        `https://push2.eastmoney.com/api/qt/clist/get?pn=${pn}&pz=100&po=1&np=${np}&fltt=2&fid=f12&fs=${encodeURIComponent(fs)}&fields=f12,f13,f14`,
      );
    const stocks = (await page('m:1+t:2,m:1+t:23,m:0+t:6,m:0+t:80', 1)).data as {
      total: number;
      diff: { f12: string; f13: number; f14: string }[];
    };
    expect(stocks.total).toBeGreaterThan(100);
    expect(stocks.diff).toHaveLength(100);
    expect(
      stocks.diff.every((row) => /^\d{6}$/.test(row.f12) && (row.f13 === 0 || row.f13 === 1)),
    ).toBe(true);
    const last = Math.ceil(stocks.total / 100);
    expect((await page('m:1+t:2,m:1+t:23,m:0+t:6,m:0+t:80', last + 1)).data).toBeNull();
    const etfs = (await page('b:MK0021,b:MK0022,b:MK0023,b:MK0024', 1, 0)).data as {
      diff: Record<string, { f14: string }>;
    };
    expect(Object.keys(etfs.diff)[0]).toBe('0');
    expect(Object.values(etfs.diff).every((row) => row.f14.includes('ETF'))).toBe(true);
    const indices = (await page('m:1+s:2,m:0+t:5', 1)).data as { diff: { f14: string }[] };
    expect(indices.diff.map((row) => row.f14)).toContain('上证指数');
  });
});

describe('Tencent', () => {
  const daily = (host: string, prefix: string, param: string) =>
    `https://${host}${prefix}/appstock/app/fqkline/get?param=${param}`;

  it.each([
    ['proxy.finance.qq.com', '/ifzqgtimg', 'sh600000,day,,,1024,qfq', 'sh600000', 'qfqday'],
    ['ifzq.gtimg.cn', '', 'sh600000,week,,,1024,hfq', 'sh600000', 'hfqweek'],
    ['web.ifzq.gtimg.cn', '', 'sh600000,day,,,1024,', 'sh600000', 'day'],
    ['proxy.finance.qq.com', '/ifzqgtimg', 'sh000001,day,,,1024,qfq', 'sh000001', 'day'],
    ['proxy.finance.qq.com', '/ifzqgtimg', 'sh513090,month,,,1024,qfq', 'sh513090', 'qfqmonth'],
  ])('%s%s %s names its rows %s', async (host, prefix, param, code, member) => {
    const answer = await getJson(daily(host, prefix, param));
    const node = (answer.data as Record<string, Record<string, unknown>>)[code]!;
    const rows = node[member] as unknown[][];
    expect(rows.length).toBeGreaterThan(10);
    expect(rows.at(-1)![0]).toMatch(/^\d{4}-\d\d-\d\d$/);
    expect(
      rows
        .at(-1)!
        .slice(1, 6)
        .every((value) => typeof value === 'string'),
    ).toBe(true);
  });

  it('sends the quote list with at least 43 positions and the price text decimals', async () => {
    const answer = await getJson(
      daily('proxy.finance.qq.com', '/ifzqgtimg', 'sh513090,day,,,1,qfq'),
    );
    const node = (answer.data as Record<string, { qt: Record<string, string[]> }>).sh513090!;
    const qt = node.qt.sh513090!;
    expect(qt.length).toBeGreaterThanOrEqual(43);
    expect(qt[1]).toBe('香港证券ETF');
    expect(qt[3]).toMatch(/^\d+\.\d{3}$/);
    expect(qt[30]).toMatch(/^20261215\d{6}$/);
    expect(Number.isFinite(Number(qt[43]))).toBe(true);
  });

  it('answers an unknown code with an empty quote list and no rows', async () => {
    const answer = await getJson(
      daily('proxy.finance.qq.com', '/ifzqgtimg', 'sh999999,day,,,1024,qfq'),
    );
    expect(answer.data).toEqual({
      sh999999: { qt: { sh999999: [] }, prec: '0.00', version: '16' },
    });
  });

  it.each(['proxy.finance.qq.com/ifzqgtimg', 'ifzq.gtimg.cn'])(
    'serves minute K-lines on %s',
    async (base) => {
      const answer = await getJson(
        `https://${base}/appstock/app/kline/mkline?param=sz000001,m5,,1024`,
      );
      const rows = (answer.data as Record<string, Record<string, string[][]>>).sz000001!.m5!;
      expect(rows.length).toBe(1024);
      expect(rows.at(-1)![0]).toBe('202612151030');
      expect(rows.find((row) => row[0]!.endsWith('0930'))).toBeUndefined();
    },
  );

  it('has no minute K-lines on the web host and answers news on the proxy host', async () => {
    expect(
      (await sim.fetch('https://web.ifzq.gtimg.cn/appstock/app/kline/mkline?param=sz000001,m5,,10'))
        .status,
    ).toBe(404);
    const news = await getJson(
      'https://proxy.finance.qq.com/ifzqgtimg/appstock/news/info/search?symbol=sh600000&page=1&n=6&_appver=11.17.0&type=0',
    );
    const items = (news.data as { data: Array<Record<string, string>> }).data;
    expect(items).toHaveLength(6);
    expect(items[0]!.title).toContain('浦发银行');
  });
});

describe('DNS-over-HTTPS, update manifest and the rest', () => {
  it.each([
    ['https://dns.alidns.com/resolve?name=push2his.eastmoney.com&type=A', false],
    ['https://223.5.5.5/resolve?name=push2his.eastmoney.com&type=A', false],
    ['https://doh.pub/dns-query?name=push2his.eastmoney.com&type=A', true],
    ['https://1.1.1.1/dns-query?name=push2his.eastmoney.com&type=A', true],
  ])('%s lists the simulator as the address', async (url, questionIsList) => {
    const response = await sim.fetch(url, { headers: { accept: 'application/dns-json' } });
    const answer = (await response.json()) as {
      Status: number;
      Question: unknown;
      Answer: Array<{ type: number; data: string }>;
    };
    expect(answer.Status).toBe(0);
    expect(Array.isArray(answer.Question)).toBe(questionIsList);
    expect(
      answer.Answer.filter((record) => record.type === 1).map((record) => record.data),
    ).toEqual(['127.0.0.1']);
  });

  it('serves the update manifest', async () => {
    const manifest = await getJson('https://korvane.tavro.app/latest.json');
    expect(manifest.version).toBe('1.6.2');
    expect((manifest.platforms as Record<string, { url: string }>).windows!.url).toBe(
      'downloads/Tavro-Korvane-1.6.2-setup.exe',
    );
  });

  it('answers unknown paths with 404, CORS headers and preflights', async () => {
    const missing = await sim.fetch('https://push2.eastmoney.com/nothing/here');
    expect(missing.status).toBe(404);
    expect(missing.headers.get('access-control-allow-origin')).toBe('*');
    const preflight = await sim.fetch('https://push2.eastmoney.com/api/qt/stock/get', {
      method: 'OPTIONS',
      headers: { origin: 'http://localhost:5173', 'access-control-request-headers': 'x-test' },
    });
    expect(preflight.status).toBe(204);
    expect(preflight.headers.get('access-control-allow-headers')).toBe('x-test');
  });
});

describe('fault injection and counters', () => {
  const quoteUrl = `https://push2.eastmoney.com/api/qt/stock/get?secid=1.000001&fields=${quoteFields}`;

  it.each([
    [{ kind: 'status', status: 503 } as const, 503, ''],
    [{ kind: 'html' } as const, 501, '<center>stgw</center>'],
    [{ kind: 'empty' } as const, 200, ''],
  ])('scripts %j for the next request only', async (rule, status, bodyPart) => {
    await sim.control.fault({ ...rule, route: 'eastmoney.quote', times: 1 });
    const faulted = await sim.fetch(quoteUrl);
    expect(faulted.status).toBe(status);
    const body = await faulted.text();
    if (bodyPart) expect(body).toContain(bodyPart);
    else expect(body).toBe('');
    expect((await sim.fetch(quoteUrl)).status).toBe(200);
  });

  it('cuts, wraps and delays answers', async () => {
    await sim.control.fault({ kind: 'malformed', host: 'push2.eastmoney.com', times: 1 });
    await expect(sim.fetch(quoteUrl).then((r) => r.json())).rejects.toThrow();
    await sim.control.fault({ kind: 'jsonp', route: 'eastmoney.search', times: 1 });
    const jsonp = await (
      await sim.fetch('https://searchapi.eastmoney.com/api/suggest/get?input=600&type=14&count=5')
    ).text();
    expect(jsonp).toMatch(/^jQuery\d+_\d+\(\{"QuotationCodeTable".*\);$/);
    await sim.control.fault({ kind: 'delay', delayMs: 300, times: 1 });
    const started = Date.now();
    expect((await sim.fetch(quoteUrl)).status).toBe(200);
    expect(Date.now() - started).toBeGreaterThanOrEqual(290);
  });

  it('resets connections until cleared, on HTTPS and plain HTTP', async () => {
    await sim.control.fault({ kind: 'reset', host: 'push2his.eastmoney.com' });
    await expect(sim.fetch(klineUrl('1.600000', 101, 1, 1))).rejects.toThrow();
    await expect(
      sim.fetch(klineUrl('1.600000', 101, 1, 1).replace('https:', 'http:')),
    ).rejects.toThrow();
    await sim.control.clear();
    expect((await sim.fetch(klineUrl('1.600000', 101, 1, 1))).status).toBe(200);
  });

  it('pollutes DoH answers and aborts on signal', async () => {
    await sim.control.fault({
      kind: 'pollute',
      route: 'doh.alidns',
      addresses: ['127.0.0.77'],
      times: 1,
    });
    const polluted = (await getJson(
      'https://dns.alidns.com/resolve?name=push2.eastmoney.com&type=A',
    )) as {
      Answer: Array<{ data: string }>;
    };
    expect(polluted.Answer.map((record) => record.data)).toEqual(['127.0.0.77']);
    await sim.control.fault({ kind: 'delay', delayMs: 2000, times: 1 });
    const controller = new AbortController();
    setTimeout(() => controller.abort(), 50);
    await expect(sim.fetch(quoteUrl, { signal: controller.signal })).rejects.toThrow(/abort/i);
  });

  it('counts requests per route and host', async () => {
    await sim.fetch(quoteUrl);
    await sim.fetch(quoteUrl.replace('push2.', '39.push2.'));
    await sim.fetch('https://push2.eastmoney.com/unknown');
    const counters = await sim.control.counters();
    expect(counters.total).toBe(3);
    expect(counters.routes['eastmoney.quote']).toBe(2);
    expect(counters.routes.unknown).toBe(1);
    expect(counters.hosts['39.push2.eastmoney.com']).toBe(1);
    expect(counters.hostRoutes['push2.eastmoney.com eastmoney.quote']).toBe(1);
  });

  it('rejects malformed rules', async () => {
    await expect(sim.control.fault({ kind: 'explode' } as never)).rejects.toThrow(/unknown kind/);
  });
});

describe('CONNECT proxy and override file', () => {
  it('tunnels any CONNECT to the HTTPS server', async () => {
    const socket = await new Promise<import('node:net').Socket>((resolve, reject) => {
      const req = httpRequest({
        host: '127.0.0.1',
        port: sim.proxyPort,
        method: 'CONNECT',
        path: 'ifzq.gtimg.cn:443',
      });
      req.on('connect', (response, tunnel) =>
        response.statusCode === 200
          ? resolve(tunnel)
          : reject(new Error(String(response.statusCode))),
      );
      req.on('error', reject);
      req.end();
    });
    const text = await new Promise<string>((resolve, reject) => {
      const tls = tlsConnect(
        { socket, servername: 'ifzq.gtimg.cn', ca: readFileSync(sim.caFile) },
        () => {
          tls.write(
            'GET /appstock/app/fqkline/get?param=sz000001,day,,,1,qfq HTTP/1.1\r\nHost: ifzq.gtimg.cn\r\nConnection: close\r\n\r\n',
          );
        },
      );
      let received = '';
      tls.setEncoding('utf8');
      tls.on('data', (chunk: string) => (received += chunk));
      tls.on('end', () => resolve(received));
      tls.on('error', reject);
    });
    expect(text.startsWith('HTTP/1.1 200')).toBe(true);
    expect(text).toContain('"qfqday"');
  });

  it('writes the override file and the browser switches', () => {
    const override = JSON.parse(readFileSync(sim.overrideFile, 'utf8')) as Record<string, unknown>;
    expect(override).toMatchObject({
      resolve: { '*': ['127.0.0.1'] },
      connect: { '223.5.5.5': '127.0.0.1', '1.12.12.12': '127.0.0.1', '1.1.1.1': '127.0.0.1' },
      caFile: sim.caFile,
      httpsPort: sim.httpsPort,
      httpPort: sim.httpPort,
    });
    const [rules, spki] = sim.chromiumArgs();
    expect(rules).toContain(`MAP *.push2.eastmoney.com 127.0.0.1:${sim.httpsPort}`);
    expect(spki).toBe(`--ignore-certificate-errors-spki-list=${sim.spkiHash}`);
    expect(sim.hostEnv().KORVANE_WEBVIEW_PROXY).toBe(`http://127.0.0.1:${sim.proxyPort}`);
  });
});
