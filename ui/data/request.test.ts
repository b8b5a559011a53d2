import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { eastmoneyHistoryHost, eastmoneySearchHost } from './config';
import {
  isWindowsNavigator,
  createRequestPipeline,
  type FetchLike,
  type RequestError,
  type RequestPipelineDeps,
  type TransportKey,
} from './request';
import { hostFailureMessage } from './requestErrors';

const NATIVE_URL = `${eastmoneyHistoryHost}/api/qt/stock/kline/get?secid=1.600000`;
const BROWSER_ONLY_URL = `${eastmoneySearchHost}/api/suggest/get?input=pf`;

type Reply = { status: number; body: string } | Error | 'hang';

const json = (value: unknown): Reply => ({ status: 200, body: JSON.stringify(value) });
const networkError = () => new TypeError('Failed to fetch');

function fetchReplying(next: (url: string) => Reply): FetchLike & { calls: string[] } {
  const calls: string[] = [];
  const fetch = (url: string) => {
    calls.push(url);
    const reply = next(url);
    if (reply === 'hang') return new Promise<never>(() => {});
    if (reply instanceof Error) return Promise.reject(reply);
    return Promise.resolve({ status: reply.status, text: async () => reply.body });
  };
  return Object.assign(fetch, { calls });
}

function fetchSequence(replies: Reply[]) {
  return fetchReplying(() => replies.shift() ?? 'hang');
}

/** A fetch whose answers the test releases one by one. */
function fetchByHand() {
  const pending: { url: string; answer(value: unknown): void }[] = [];
  const fetch: FetchLike = (url) =>
    new Promise((resolve) =>
      pending.push({
        url,
        answer: (value) => resolve({ status: 200, text: async () => JSON.stringify(value) }),
      }),
    );
  return { fetch, pending };
}

function pipeline(overrides: Partial<RequestPipelineDeps> = {}) {
  return createRequestPipeline({
    fetch: fetchSequence([]),
    hostInvoke: () => null,
    isAndroidShell: () => false,
    netBridge: () => null,
    random: () => 0.5,
    ...overrides,
  });
}

async function flush() {
  for (let i = 0; i < 20; i += 1) await Promise.resolve();
}

async function failureOf(promise: Promise<unknown>): Promise<RequestError> {
  try {
    await promise;
  } catch (error) {
    return error as RequestError;
  }
  throw new Error('expected the request to fail');
}

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(1_700_000_000_000);
});
afterEach(() => {
  vi.useRealTimers();
});

describe('queue and priority', () => {
  it('runs four at once and lets a high request overtake waiting normal ones', async () => {
    const { fetch, pending } = fetchByHand();
    const { requestJson, getRequestStats } = pipeline({ fetch });
    const results = ['n1', 'n2', 'n3', 'n4', 'n5', 'n6'].map((name) =>
      requestJson(`${BROWSER_ONLY_URL}&q=${name}`),
    );
    const high = requestJson(`${BROWSER_ONLY_URL}&q=high`, { priority: 'high' });
    await flush();
    expect(pending.map((p) => p.url.split('q=')[1])).toEqual(['n1', 'n2', 'n3', 'n4']);
    expect(getRequestStats()).toMatchObject({ inFlight: 4, queued: 3 });

    pending[0]?.answer({ ok: 1 });
    await flush();
    expect(pending.map((p) => p.url.split('q=')[1])).toEqual(['n1', 'n2', 'n3', 'n4', 'high']);
    pending[1]?.answer({});
    await flush();
    expect(pending[5]?.url).toContain('q=n5');
    await expect(results[0]).resolves.toEqual({ ok: 1 });
    for (const p of pending.slice(2)) p.answer({});
    await flush();
    pending[6]?.answer({});
    await Promise.all([...results, high]);
    expect(getRequestStats()).toMatchObject({ inFlight: 0, queued: 0, succeeded: 7 });
  });

  it('holds a second low request while a low one runs, without holding later normal ones', async () => {
    const { fetch, pending } = fetchByHand();
    const { requestJson } = pipeline({ fetch });
    const low1 = requestJson(`${BROWSER_ONLY_URL}&q=low1`, { priority: 'low' });
    const low2 = requestJson(`${BROWSER_ONLY_URL}&q=low2`, { priority: 'low' });
    const normal = requestJson(`${BROWSER_ONLY_URL}&q=normal`, { priority: 'whatever' });
    await flush();
    expect(pending.map((p) => p.url.split('q=')[1])).toEqual(['low1', 'normal']);
    pending[1]?.answer({});
    await normal;
    expect(pending).toHaveLength(2);
    pending[0]?.answer({});
    await low1;
    await flush();
    expect(pending[2]?.url).toContain('q=low2');
    pending[2]?.answer({});
    await low2;
  });
});

describe('retries and errors', () => {
  it('throws a non-retryable HTTP status at once, without retry or another transport', async () => {
    const fetch = fetchSequence([{ status: 404, body: 'nope' }]);
    const invoke = vi.fn(() => Promise.reject(new Error('shell down')));
    const { requestJson } = pipeline({ fetch, hostInvoke: () => invoke });
    const error = await failureOf(requestJson(NATIVE_URL, { label: 'K线' }));
    expect(error).toMatchObject({
      message: 'K线接口 HTTP 404',
      status: 404,
      isHttpError: true,
      retryable: false,
    });
    expect(fetch.calls).toHaveLength(1);
    expect(invoke).toHaveBeenCalledTimes(1);
  });

  it('pauses with back-off and jitter between passes, then wraps the last error', async () => {
    const fetch = fetchSequence([503, 503, 503].map((status) => ({ status, body: '' })));
    const { requestJson, getRequestStats } = pipeline({ fetch, random: () => 0.999 });
    const settled = failureOf(requestJson(BROWSER_ONLY_URL, { label: 'K线' }));
    await flush();
    expect(fetch.calls).toHaveLength(1);
    // 300 + 119 after the first failure, 600 + 119 after the second.
    await vi.advanceTimersByTimeAsync(418);
    expect(fetch.calls).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(fetch.calls).toHaveLength(2);
    await vi.advanceTimersByTimeAsync(718);
    expect(fetch.calls).toHaveLength(2);
    await vi.advanceTimersByTimeAsync(1);
    const error = await settled;
    expect(fetch.calls).toHaveLength(3);
    expect(error.message).toBe('K线连接失败，请检查网络或代理后重试');
    expect(error.isNetworkError).toBe(true);
    expect(error.detail).toBe('K线接口 HTTP 503');
    expect(error.cause).toMatchObject({ status: 503, isHttpError: true, retryable: true });
    expect(error.transportFailures).toEqual([
      { transport: 'browser', message: 'K线接口 HTTP 503' },
    ]);
    expect('isHttpError' in error || 'status' in error || 'retryable' in error).toBe(false);
    expect(getRequestStats()).toMatchObject({ retried: 2, failed: 1, lastError: error.message });
  });

  it.each([
    {
      name: 'unparsable JSON ends as a data problem',
      replies: [{ status: 200, body: '{' }] as Reply[],
      message: '报价数据异常，正在稍后重试',
      isNetworkError: false,
      causeFlags: { isDataError: true, retryable: true },
    },
    {
      name: 'a network failure is retried',
      replies: [networkError()] as Reply[],
      message: '报价连接失败，请检查网络或代理后重试',
      isNetworkError: true,
      causeFlags: { name: 'TypeError' },
    },
  ])(
    '$name (three passes, final error)',
    async ({ replies, message, isNetworkError, causeFlags }) => {
      const fetch = fetchReplying(() => replies[0] as Reply);
      const { requestJson } = pipeline({ fetch });
      const settled = failureOf(requestJson(BROWSER_ONLY_URL, { label: '报价' }));
      await vi.runAllTimersAsync();
      const error = await settled;
      expect(fetch.calls).toHaveLength(3);
      expect(error).toMatchObject({ message, isNetworkError });
      expect(error.cause).toMatchObject(causeFlags);
    },
  );

  it('aborts the page fetch after its time limit and retries it', async () => {
    const fetch = fetchSequence(['hang', json({ late: false })]);
    const { requestJson } = pipeline({ fetch });
    const result = requestJson(BROWSER_ONLY_URL, { timeout: 1000 });
    await vi.advanceTimersByTimeAsync(999);
    expect(fetch.calls).toHaveLength(1);
    await vi.runAllTimersAsync();
    await expect(result).resolves.toEqual({ late: false });
    expect(fetch.calls).toHaveLength(2);
  });

  it.each([
    { retries: Number.NaN, passes: 3 },
    { retries: -1, passes: 1 },
  ])('makes $passes passes for retries $retries', async ({ retries, passes }) => {
    const fetch = fetchReplying(() => ({ status: 503, body: '' }));
    const settled = failureOf(pipeline({ fetch }).requestJson(BROWSER_ONLY_URL, { retries }));
    await vi.runAllTimersAsync();
    expect((await settled).cause).toMatchObject({ status: 503 });
    expect(fetch.calls).toHaveLength(passes);
  });

  it('makes exactly one pass with retries 0, still wrapping a retryable failure', async () => {
    const fetch = fetchSequence([{ status: 502, body: '' }]);
    const { requestJson } = pipeline({ fetch });
    const error = await failureOf(requestJson(BROWSER_ONLY_URL, { retries: 0 }));
    expect(fetch.calls).toHaveLength(1);
    expect(error.message).toBe('行情请求连接失败，请检查网络或代理后重试');
    expect(error.cause).toMatchObject({ status: 502 });
  });
});

describe('transports', () => {
  function recordingTransports(outcome: 'fail' | 'succeed') {
    const order: TransportKey[] = [];
    const answer = (key: TransportKey) => {
      order.push(key);
      return outcome === 'fail'
        ? Promise.reject(key === 'browser' ? networkError() : { message: `${key} down` })
        : Promise.resolve({ status: 200, body: '{"via":"host"}' });
    };
    return {
      order,
      fetch: (() =>
        outcome === 'fail'
          ? answer('browser')
          : (order.push('browser'),
            Promise.resolve({ status: 200, text: async () => '{}' }))) as FetchLike,
      invoke: vi.fn(() => answer('shell')),
      bridge: { fetchJson: vi.fn(() => answer('android')) },
    };
  }

  it.each([
    { platform: 'android shell', url: NATIVE_URL, expected: ['android', 'browser'] },
    { platform: 'desktop', url: NATIVE_URL, expected: ['shell', 'browser'] },
    { platform: 'browser', url: NATIVE_URL, expected: ['browser'] },
    { platform: 'desktop', url: BROWSER_ONLY_URL, expected: ['browser'] },
    { platform: 'android shell', url: 'not a url', expected: ['browser'] },
  ])('on $platform for $url tries $expected', async ({ platform, url, expected }) => {
    const t = recordingTransports('fail');
    const { requestJson } = pipeline({
      fetch: t.fetch,
      isAndroidShell: () => platform === 'android shell',
      netBridge: () => t.bridge,
      hostInvoke: () => (platform === 'desktop' ? t.invoke : null),
    });
    await failureOf(requestJson(url, { retries: 0 }));
    expect(t.order).toEqual(expected);
  });

  it('does not retry when the host transport came first and every transport failed', async () => {
    const t = recordingTransports('fail');
    const { requestJson, getRequestStats } = pipeline({
      fetch: t.fetch,
      hostInvoke: () => t.invoke,
    });
    const error = await failureOf(requestJson(NATIVE_URL, { label: 'K线' }));
    expect(t.order).toEqual(['shell', 'browser']);
    expect(error.message).toBe('K线连接失败，请检查网络或代理后重试');
    expect(error.cause).toMatchObject({
      message: 'K线连接失败：shell: shell down | browser: Failed to fetch',
      isNetworkError: true,
      retryable: false,
    });
    expect(error.transportFailures).toEqual([
      { transport: 'shell', message: 'shell down' },
      { transport: 'browser', message: 'Failed to fetch' },
    ]);
    expect(getRequestStats().transportFailures).toEqual({ browser: 1, shell: 1, android: 0 });
  });

  it('retries a failing page fetch that came first, carrying the pass failures on its error', async () => {
    const t = recordingTransports('fail');
    const { requestJson } = pipeline({ fetch: t.fetch });
    const settled = failureOf(requestJson(NATIVE_URL));
    await vi.runAllTimersAsync();
    const error = await settled;
    expect(t.order).toEqual(['browser', 'browser', 'browser']);
    expect(error.cause).toBeInstanceOf(TypeError);
    expect(error.transportFailures).toEqual([{ transport: 'browser', message: 'Failed to fetch' }]);
  });

  it('reads the host result of the desktop bridge and the Android plugin', async () => {
    const t = recordingTransports('succeed');
    const desktop = pipeline({ hostInvoke: () => t.invoke });
    await expect(desktop.requestJson(NATIVE_URL)).resolves.toEqual({ via: 'host' });
    expect(t.invoke).toHaveBeenCalledWith('fetch_json', { url: NATIVE_URL });
    const android = pipeline({ isAndroidShell: () => true, netBridge: () => t.bridge });
    await expect(android.requestJson(NATIVE_URL)).resolves.toEqual({ via: 'host' });
    expect(t.bridge.fetchJson).toHaveBeenCalledWith({ url: NATIVE_URL });
    expect(desktop.getRequestStats().byTransport).toEqual({ browser: 0, shell: 1, android: 0 });
    expect(android.getRequestStats().byTransport).toEqual({ browser: 0, shell: 0, android: 1 });
  });

  it('throws a host 404 at once as 行情接口 HTTP 404, whatever the label', async () => {
    const fetch = fetchSequence([]);
    const result = { status: 404, body: '' };
    const { requestJson } = pipeline({
      fetch,
      hostInvoke: () => async () => result,
    });
    const error = await failureOf(requestJson(NATIVE_URL, { label: 'K线' }));
    expect(error).toMatchObject({
      message: '行情接口 HTTP 404',
      status: 404,
      isHttpError: true,
      native: result,
    });
    expect(fetch.calls).toHaveLength(0);
  });

  it.each([
    { result: null, message: '原生行情响应格式无效' },
    { result: { status: '200', body: '{}' }, message: '原生行情响应格式无效' },
    { result: { status: 200, body: '<html>' }, message: '原生行情响应无法解析' },
    { result: { status: 200 }, message: '原生行情响应无法解析' },
  ])('notes the host result $result as "$message"', async ({ result, message }) => {
    const { requestJson } = pipeline({
      fetch: fetchReplying(() => networkError()),
      hostInvoke: () => async () => result,
    });
    const error = await failureOf(requestJson(NATIVE_URL, { retries: 0 }));
    expect(error.transportFailures).toEqual([
      { transport: 'shell', message },
      { transport: 'browser', message: 'Failed to fetch' },
    ]);
  });

  it('stops waiting for the host after 24 s', async () => {
    const { requestJson } = pipeline({
      fetch: fetchReplying(() => networkError()),
      hostInvoke: () => () => new Promise(() => {}),
    });
    const settled = failureOf(requestJson(NATIVE_URL, { retries: 0 }));
    await vi.advanceTimersByTimeAsync(24_000);
    const error = await settled;
    expect(error.transportFailures?.[0]).toEqual({
      transport: 'shell',
      message: 'request timed out',
    });
  });
});

describe('host failure messages', () => {
  it.each([
    { reason: undefined, text: 'unknown' },
    { reason: 'bridge closed', text: 'bridge closed' },
    { reason: { message: 'request timed out', attempts: [] }, text: 'request timed out' },
    {
      reason: {
        message: '所有传输路径均失败（2 条）：HTTP 502',
        attempts: [
          {
            strategy: 'https-ipv4@push2his.eastmoney.com',
            target: '1.2.3.4:443',
            ok: false,
            detail: 'timeout',
          },
          { ok: true, target: '5.6.7.8:80', detail: 'HTTP 502' },
        ],
      },
      text: '所有传输路径均失败（2 条）：HTTP 502 [✗ https-ipv4@push2his.eastmoney.com 1.2.3.4:443 timeout ; OK ? 5.6.7.8:80 HTTP 502]',
    },
    { reason: { code: 7 }, text: '{"code":7}' },
    { reason: { message: '' }, text: '{"message":""}' },
  ])('$text', ({ reason, text }) => {
    expect(hostFailureMessage(reason)).toBe(text);
  });
});

describe('statistics', () => {
  it('reports a snapshot with its fields in order and prunes the last minute', async () => {
    const fetch = fetchSequence([
      json(1),
      { status: 404, body: '' },
      json(3),
      { status: 410, body: '' },
    ]);
    const { requestJson, getRequestStats } = pipeline({ fetch });
    expect(getRequestStats()).toEqual({
      total: 0,
      succeeded: 0,
      failed: 0,
      retried: 0,
      inFlight: 0,
      queued: 0,
      perMinute: 0,
      averageMs: 0,
      successRate: null,
      lastDurationMs: 0,
      lastUrl: '',
      lastError: '',
      lastSuccessAt: null,
      lastFailureAt: null,
      byTransport: { browser: 0, shell: 0, android: 0 },
      transportFailures: { browser: 0, shell: 0, android: 0 },
    });
    await requestJson(`${BROWSER_ONLY_URL}&n=1`);
    await vi.advanceTimersByTimeAsync(30_000);
    await failureOf(requestJson(`${BROWSER_ONLY_URL}&n=2`, { label: '证券搜索' }));
    await vi.advanceTimersByTimeAsync(30_001);
    await requestJson(`${BROWSER_ONLY_URL}&n=3`, { track: false });
    await failureOf(requestJson(`${BROWSER_ONLY_URL}&n=4`, { track: false, label: '其他' }));

    const stats = getRequestStats();
    expect(Object.keys(stats)).toEqual(Object.keys(pipeline().getRequestStats()));
    expect(stats).toMatchObject({
      total: 2,
      succeeded: 1,
      failed: 1,
      perMinute: 1,
      successRate: 0.5,
      lastUrl: `${BROWSER_ONLY_URL}&n=2`,
      lastError: '证券搜索接口 HTTP 404',
      lastSuccessAt: 1_700_000_000_000,
      lastFailureAt: 1_700_000_030_000,
      byTransport: { browser: 2, shell: 0, android: 0 },
      transportFailures: { browser: 2, shell: 0, android: 0 },
    });
  });

  it('averages durations including queue time, halves rounded up', async () => {
    const { fetch, pending } = fetchByHand();
    const { requestJson, getRequestStats } = pipeline({ fetch });
    const first = requestJson(BROWSER_ONLY_URL);
    const second = requestJson(BROWSER_ONLY_URL);
    await flush();
    vi.advanceTimersByTime(10);
    pending[0]?.answer({});
    await first;
    vi.advanceTimersByTime(1);
    pending[1]?.answer({});
    await second;
    expect(getRequestStats()).toMatchObject({ lastDurationMs: 11, averageMs: 11 });
    const third = requestJson(BROWSER_ONLY_URL);
    await flush();
    pending[2]?.answer({});
    await third;
    // (10 + 11 + 0) / 3 = 7
    expect(getRequestStats().averageMs).toBe(7);
  });
});

describe('Windows test', () => {
  it.each([
    { nav: { userAgentData: { platform: 'Windows' } }, windows: true },
    { nav: { platform: 'Win32' }, windows: true },
    { nav: { userAgent: 'Mozilla/5.0 (Windows NT 10.0; WIN64; x64)' }, windows: true },
    {
      nav: { platform: 'Linux x86_64', userAgent: 'Mozilla/5.0 (X11; Linux x86_64)' },
      windows: false,
    },
    { nav: undefined, windows: false },
  ])('$nav → $windows', ({ nav, windows }) => {
    expect(isWindowsNavigator(nav)).toBe(windows);
  });
});
