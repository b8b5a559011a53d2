import { describe, expect, it } from 'vitest';
import type { FetchLike } from '../../data/request';
import {
  EASTMONEY_PROBE_URL,
  runNetworkDiagnosis,
  TENCENT_PROBE_URL,
  type NetworkDiagnosisDeps,
} from './networkDiagnosis';

type Answer = number | Error;

/** A fetch answering each probe URL with a status (and a 2-byte body) or by throwing. */
function fakeFetch(eastmoney: Answer, tencent: Answer, seen: string[] = []): FetchLike {
  return (url) => {
    seen.push(url);
    const answer =
      url === EASTMONEY_PROBE_URL ? eastmoney : url === TENCENT_PROBE_URL ? tencent : 500;
    if (answer instanceof Error) return Promise.reject(answer);
    return Promise.resolve({ status: answer, text: async () => '{}' });
  };
}

function deps(over: Partial<NetworkDiagnosisDeps>): NetworkDiagnosisDeps {
  let clock = 0;
  return {
    invoke: null,
    fetch: fakeFetch(200, 200),
    now: () => (clock += 5),
    environment: '浏览器',
    localTime: () => '2026/12/15 10:30:00',
    ...over,
  };
}

const hostRecord = {
  platform: 'linux',
  version: '1.6.1',
  url: EASTMONEY_PROBE_URL,
  host: 'push2.eastmoney.com',
  proxy: null,
  systemDns: ['10.0.0.1', '2001:db8::1'],
  dohDns: [],
  fallbacks: [
    { host: '19.push2.eastmoney.com', addresses: ['10.0.0.2'] },
    { host: 'push2his.eastmoney.com', addresses: [] },
  ],
  attempts: [
    {
      strategy: 'https-ipv4@push2.eastmoney.com',
      target: '10.0.0.1:443',
      ok: false,
      detail: 'connect | refused',
    },
    {
      strategy: 'https-ipv4@19.push2.eastmoney.com',
      target: '10.0.0.2:443',
      ok: false,
      detail: 'HTTP 502',
    },
    { strategy: null, target: '10.0.0.2:80', ok: true },
  ],
};

describe('runNetworkDiagnosis', () => {
  it('writes the host record, both probes in order and the first conclusion when a native path answered', async () => {
    const calls: unknown[] = [];
    const seen: string[] = [];
    const result = await runNetworkDiagnosis(
      deps({
        invoke: (command, args) => {
          calls.push([command, args]);
          return Promise.resolve(hostRecord);
        },
        fetch: fakeFetch(404, new TypeError('Failed to fetch'), seen),
        environment: 'Tavro Korvane 桌面版 (UA)',
      }),
    );
    expect(calls).toEqual([['diagnose_network', { url: EASTMONEY_PROBE_URL }]]);
    expect(seen).toEqual([EASTMONEY_PROBE_URL, TENCENT_PROBE_URL]);
    expect(result.ok).toBe(true);
    expect(result.report.split('\n')).toEqual([
      '平台：Tavro Korvane 桌面版 (UA)',
      '基线时间：2026/12/15 10:30:00',
      '',
      '原生传输层 · v1.6.1 · linux',
      `请求：${EASTMONEY_PROBE_URL}`,
      '系统代理：未检测到',
      '系统 DNS：10.0.0.1, 2001:db8::1',
      'DoH 备用解析：无结果',
      '备用入口解析：',
      '  19.push2.eastmoney.com → 10.0.0.2',
      '  push2his.eastmoney.com → 无结果',
      '候选路径（按顺序试到成功即停）：',
      '  ✘ https-ipv4@push2.eastmoney.com → 10.0.0.1:443 · connect | refused',
      '  ✘ https-ipv4@19.push2.eastmoney.com → 10.0.0.2:443 · HTTP 502',
      '  ✔ ? → 10.0.0.2:80 · ',
      '',
      'WebView 东方财富：✘ 失败 · HTTP 404 · 2 字节 · 5ms',
      'WebView 腾讯代理：✘ 失败 · TypeError: Failed to fetch · 5ms',
      '',
      '结论：原生传输层可用，应用会优先走它。',
    ]);
  });

  it('takes the conclusion from the first row that applies', async () => {
    const failing = { ...hostRecord, systemDns: [], fallbacks: [], attempts: [] };
    const cases: {
      name: string;
      invoke: NetworkDiagnosisDeps['invoke'];
      east: Answer;
      tencent: Answer;
      line: string;
      ok: boolean;
    }[] = [
      {
        name: 'host rejects, Tencent answers',
        invoke: () => Promise.reject({ message: 'bad args' }),
        east: 500,
        tencent: 200,
        line: '结论：东方财富不可用，但腾讯代理可用，应用会切换到腾讯行情。',
        ok: true,
      },
      {
        name: 'no native path, Eastmoney page fetch answers',
        invoke: () => Promise.resolve(failing),
        east: 200,
        tencent: 503,
        line: '结论：原生传输层异常，但东方财富 WebView 可用，应用已回退到 WebView。',
        ok: true,
      },
      {
        name: 'nothing at all in the host',
        invoke: () => Promise.resolve(failing),
        east: 500,
        tencent: new Error('aborted'),
        line: '结论：东方财富与腾讯代理均不可用，请检查网络或代理。',
        ok: false,
      },
      {
        name: 'browser, Tencent answers',
        invoke: null,
        east: 200,
        tencent: 200,
        line: '结论：腾讯代理可用，应用可正常取数。',
        ok: true,
      },
      {
        name: 'browser, Eastmoney answers',
        invoke: null,
        east: 200,
        tencent: 404,
        line: '结论：东方财富可用，应用可正常取数。',
        ok: true,
      },
      {
        name: 'browser, nothing answers',
        invoke: null,
        east: 502,
        tencent: 502,
        line: '结论：东方财富与腾讯代理均不可用，请检查网络或代理。',
        ok: false,
      },
    ];
    for (const c of cases) {
      const result = await runNetworkDiagnosis(
        deps({ invoke: c.invoke, fetch: fakeFetch(c.east, c.tencent) }),
      );
      const lines = result.report.split('\n');
      expect(lines.at(-1), c.name).toBe(c.line);
      expect(result.ok, c.name).toBe(c.ok);
      if (c.invoke === null)
        expect(lines[3], c.name).toBe(
          '原生传输层：当前环境没有（浏览器或非 Tavro Korvane 桌面版 壳）',
        );
    }
    const rejected = await runNetworkDiagnosis(
      deps({ invoke: () => Promise.reject({ message: 'bad args' }) }),
    );
    expect(rejected.report).toContain('\n原生传输层不可用：bad args\n');
    const empty = await runNetworkDiagnosis(deps({ invoke: () => Promise.resolve(failing) }));
    expect(empty.report).toContain(
      '系统 DNS：解析失败\nDoH 备用解析：无结果\n备用入口解析：无结果\n候选路径：无可用候选',
    );
  });
});
