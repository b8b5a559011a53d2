import { describe, expect, it, vi } from 'vitest';
import { createMemoryStore } from '../state/keyValueStore';
import { STORE_KEYS } from '../state/keys';
import { createAlertStore, normalizeAlert, type Alert } from './alertStore';
import { createAlertChecker, evaluateAlert } from './evaluate';
import { alertText, notifyAlert } from './notifyAlert';

const NOW = 1_700_000_000_000;
let counter = 0;
const env = { now: () => NOW, newId: () => `id${(counter += 1)}` };

function alertOf(patch: Partial<Alert>): Alert {
  const alert = normalizeAlert(
    {
      ticker: '600519',
      secid: '1.600519',
      name: '贵州茅台',
      condition: 'cross_above',
      threshold: 10,
      ...patch,
    },
    NOW,
    env.newId,
  );
  if (!alert) throw new Error('fixture');
  return alert;
}

/** Feeds the prices one after another and reports which checks fired. */
function run(
  alert: Alert,
  quotes: Array<[number, number | null]>,
): { fired: boolean[]; last: Alert } {
  const fired: boolean[] = [];
  let current = alert;
  for (const [price, changePct] of quotes) {
    const check = evaluateAlert(current, { price, changePct: changePct ?? NaN }, NOW);
    fired.push(check.triggered);
    current = check.alert;
  }
  return { fired, last: current };
}

describe('crossing rules', () => {
  it.each([
    [
      'created above, then back below and up to the level',
      { condition: 'cross_above' },
      [
        [11, 0],
        [9.9, 0],
        [10, 0],
      ],
      [false, false, true],
    ],
    [
      'cross above needs the previous price below',
      { condition: 'cross_above' },
      [
        [10, 0],
        [10.5, 0],
      ],
      [false, false],
    ],
    [
      'a gap across the level counts',
      { condition: 'cross_above' },
      [
        [9, 0],
        [12, 0],
      ],
      [false, true],
    ],
    [
      'cross below from exactly the level does not fire',
      { condition: 'cross_below', lastPrice: 10 },
      [[9, 0]],
      [false],
    ],
    [
      'cross below from above to the level fires',
      { condition: 'cross_below' },
      [
        [10.01, 0],
        [10, 0],
      ],
      [false, true],
    ],
    [
      'once fires a single time',
      { condition: 'cross_above' },
      [
        [9, 0],
        [11, 0],
        [9, 0],
        [11, 0],
      ],
      [false, true, false, false],
    ],
    [
      'always fires again after re-crossing',
      { condition: 'cross_above', repeat: 'always' },
      [
        [9, 0],
        [11, 0],
        [12, 0],
        [9, 0],
        [11, 0],
      ],
      [false, true, false, false, true],
    ],
    [
      'disabled never fires',
      { condition: 'cross_above', enabled: false },
      [
        [9, 0],
        [11, 0],
      ],
      [false, false],
    ],
    [
      'change fires at once when already large',
      { condition: 'change_pct', threshold: 5 },
      [[1, -0.06]],
      [true],
    ],
    [
      'change always re-arms only below the size',
      { condition: 'change_pct', threshold: 5, repeat: 'always' },
      [
        [1, -0.06],
        [1, -0.07],
        [1, 0.04],
        [1, 0.05],
      ],
      [true, false, false, true],
    ],
    [
      'change without a finite change keeps the previous one',
      { condition: 'change_pct', threshold: 5, repeat: 'always' },
      [
        [1, 0.01],
        [1, null],
        [1, 0.06],
      ],
      [false, false, true],
    ],
  ] as const)('%s', (_name, patch, quotes, expected) => {
    expect(
      run(alertOf(patch as Partial<Alert>), quotes as unknown as Array<[number, number | null]>)
        .fired,
    ).toEqual(expected);
  });

  it('a trigger records the time and turns a once alert off; a missing price changes nothing', () => {
    const { last } = run(alertOf({}), [
      [9, 0],
      [10, 0.01],
    ]);
    expect(last).toMatchObject({
      status: 'triggered',
      enabled: false,
      lastTriggeredAt: NOW,
      lastPrice: 10,
      lastChangePct: 0.01,
    });
    const unchanged = evaluateAlert(alertOf({ lastPrice: 9 }), { price: NaN, changePct: 0 }, NOW);
    expect(unchanged).toEqual({
      alert: alertOf({ lastPrice: 9, id: unchanged.alert.id }),
      triggered: false,
    });
  });
});

describe('alert records', () => {
  it.each([
    ['not an object', 'x'],
    ['ticker of five digits', { ticker: '60051', condition: 'cross_above', threshold: 1 }],
    ['unknown condition', { ticker: '600519', condition: 'cross', threshold: 1 }],
    ['threshold text', { ticker: '600519', condition: 'cross_above', threshold: '1' }],
    ['threshold infinite', { ticker: '600519', condition: 'cross_above', threshold: Infinity }],
  ])('rejects %s', (_name, input) => {
    expect(normalizeAlert(input, NOW)).toBeUndefined();
  });

  it('repairs fields one by one', () => {
    expect(
      normalizeAlert(
        {
          ticker: '000001',
          secid: '2.000001',
          condition: 'change_pct',
          threshold: 3,
          repeat: 'twice',
          status: 'triggered',
          createdAt: 0,
          lastPrice: 'x',
          lastTriggeredAt: 0,
        },
        NOW,
        () => 'fresh',
      ),
    ).toEqual({
      id: 'fresh',
      ticker: '000001',
      secid: '',
      name: '000001',
      condition: 'change_pct',
      threshold: 3,
      repeat: 'once',
      enabled: false,
      status: 'triggered',
      createdAt: NOW,
      lastPrice: null,
      lastChangePct: null,
      lastTriggeredAt: null,
    });
  });

  it('a damaged list keeps every readable alert and at most the last 100', () => {
    const readable = Array.from({ length: 102 }, (_, i) => ({
      id: `a${i}`,
      ticker: '600519',
      condition: 'cross_above',
      threshold: i + 1,
    }));
    const kv = createMemoryStore({
      [STORE_KEYS.alerts]: JSON.stringify([
        { ticker: 'bad' },
        null,
        ...readable,
        { condition: 'x' },
      ]),
    });
    const list = createAlertStore(kv, env).listAlerts();
    expect(list).toHaveLength(100);
    expect(list[0]?.id).toBe('a2');
    expect(
      createAlertStore(createMemoryStore({ [STORE_KEYS.alerts]: '{not json' }), env).listAlerts(),
    ).toEqual([]);
  });

  it.each(['name', 'id', 'ticker', 'createdAt', 'lastTriggeredAt'])(
    'a %s nested 50,000 lists deep costs only its own record',
    (field) => {
      const deep = `${'['.repeat(50_000)}"600519"${']'.repeat(50_000)}`;
      const fields = `"ticker":"600519","condition":"cross_above","threshold":1`;
      const kv = createMemoryStore({
        [STORE_KEYS.alerts]: `[{"id":"good",${fields}},{${fields},"${field}":${deep}}]`,
      });
      const list = createAlertStore(kv, env).listAlerts();
      expect(list[0]).toMatchObject({ id: 'good', name: '600519' });
      const bad = list[1];
      if (bad) {
        // Kept only with the nested field read as absent.
        expect(bad.name).toBe('600519');
        expect(bad.id).not.toBe('good');
        expect(bad.createdAt).toBe(NOW);
        expect(bad.lastTriggeredAt).toBeNull();
      } else {
        expect(field).toBe('ticker');
      }
    },
  );

  it('creates, updates and deletes through the store, refusing bad input with its message', () => {
    const kv = createMemoryStore();
    const store = createAlertStore(kv, env);
    const created = store.createAlert({
      ticker: '600519',
      secid: '1.600519',
      name: '贵州茅台',
      condition: 'cross_below',
      threshold: 1500,
      repeat: 'always',
    });
    expect(created).toMatchObject({
      status: 'armed',
      enabled: true,
      createdAt: NOW,
      repeat: 'always',
    });
    expect(() =>
      store.createAlert({
        ticker: '600519',
        secid: '',
        name: '',
        condition: 'cross_below',
        threshold: NaN,
        repeat: 'once',
      }),
    ).toThrow('预警参数无效');
    expect(
      store.updateAlert(created.id, { enabled: false, status: 'disabled', id: 'other' }),
    ).toMatchObject({ id: created.id, enabled: false });
    expect(store.updateAlert('missing', {})).toBeUndefined();
    expect(store.deleteAlert('missing')).toBe(false);
    expect(store.deleteAlert(created.id)).toBe(true);
    expect(store.listAlerts()).toEqual([]);
    expect(createAlertStore(null, env).listAlerts()).toEqual([]);
  });
});

describe('periodic check', () => {
  const quote = (secid: string, price: number) => ({ secid, price, changePct: 0 }) as never;

  it('fetches once per secid, respects alerts changed meanwhile, notifies and skips overlapping runs', async () => {
    const store = createAlertStore(createMemoryStore(), env);
    const first = store.createAlert({
      ticker: '600519',
      secid: '1.600519',
      name: '贵州茅台',
      condition: 'cross_above',
      threshold: 10,
      repeat: 'once',
    });
    store.updateAlert(first.id, { lastPrice: 9 });
    store.createAlert({
      ticker: '600519',
      secid: '',
      name: '',
      condition: 'cross_below',
      threshold: 1,
      repeat: 'once',
    });
    let release: (quotes: never[]) => void = () => {};
    const getQuotes = vi.fn(() => new Promise<never[]>((resolve) => (release = resolve)));
    const notify = vi.fn();
    const checked = vi.fn();
    const check = createAlertChecker({
      store,
      getQuotes,
      pollMs: () => 3000,
      now: () => NOW,
      notify,
      checked,
    });
    const running = check();
    await check();
    expect(getQuotes).toHaveBeenCalledTimes(1);
    expect(getQuotes).toHaveBeenCalledWith(['1.600519'], 2750, { timeout: 6000, retries: 1 });
    const late = store.createAlert({
      ticker: '000001',
      secid: '0.000001',
      name: '平安银行',
      condition: 'cross_above',
      threshold: 1,
      repeat: 'once',
    });
    release([quote('1.600519', 11)]);
    await running;
    const after = store.listAlerts();
    expect(after.map((alert) => alert.id)).toContain(late.id);
    expect(after[0]).toMatchObject({ status: 'triggered', enabled: false });
    expect(notify).toHaveBeenCalledTimes(1);
    expect(checked).toHaveBeenCalledTimes(1);
  });

  it('a failed fetch leaves the alerts as they were', async () => {
    const store = createAlertStore(createMemoryStore(), env);
    store.createAlert({
      ticker: '600519',
      secid: '',
      name: '',
      condition: 'change_pct',
      threshold: 1,
      repeat: 'once',
    });
    const before = store.listAlerts();
    await createAlertChecker({
      store,
      getQuotes: () => Promise.reject(new Error('down')),
      pollMs: () => 3000,
      now: () => NOW,
      notify: vi.fn(),
      checked: vi.fn(),
    })();
    expect(store.listAlerts()).toEqual(before);
  });
});

describe('notifying', () => {
  const alert = alertOf({ condition: 'change_pct', name: '<b>茅台</b>' });

  it('shows a notice and vibrates; a system notification only with permission granted beforehand', () => {
    const toast = vi.fn();
    const vibrate = vi.fn(() => true);
    const created: unknown[] = [];
    const makeRuntime = (permission: string) => ({
      navigator: { vibrate },
      Notification: class {
        static permission = permission;
        constructor(title: string, options: unknown) {
          created.push([title, options]);
        }
      },
    });
    notifyAlert(alert, toast, makeRuntime('default'));
    expect(created).toEqual([]);
    notifyAlert(alert, toast, makeRuntime('granted'));
    expect(toast).toHaveBeenCalledWith('600519 <b>茅台</b> 已触发涨跌幅预警');
    expect(vibrate).toHaveBeenCalledWith([80, 40, 80]);
    expect(created).toEqual([['Tavro Korvane', { body: alertText(alert), tag: alert.id }]]);
    expect(() => notifyAlert(alert, toast, {})).not.toThrow();
  });
});
