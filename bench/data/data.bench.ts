// Throughput of the formatters and the request pipeline's own cost per request.
// Goals: each formatter at least 5e6 calls/s; pipeline overhead at most 20 µs per request.
import { it } from 'vitest';
import { formatBigNumber, formatPrice, formatSignedPercent } from '../../ui/data/format';
import { createRequestPipeline } from '../../ui/data/request';
import { atLeast, atMost, writeBenchResult, type Goal } from '../goals';

// Both tests add their goals; the file is written after each so a failed test keeps the other's.
const goals: Goal[] = [];
const record = (goal: Goal) => {
  goals.push(goal);
  writeBenchResult('data', goals);
};

const FORMAT_CALLS = 1_000_000;
const REQUESTS = 10_000;

function report(name: string, value: string, goal: string): void {
  console.log(`${name.padEnd(34)} ${value.padStart(14)}   (goal ${goal})`);
}

function callsPerSecond(format: (value: number) => string): number {
  // Varied inputs so no call is a constant the engine can fold away.
  const inputs = Array.from({ length: 1024 }, (_, i) => (i - 512) * 1234.5678 + i / 7);
  let sink = 0;
  for (let i = 0; i < 100_000; i += 1) sink += format(inputs[i & 1023] as number).length;
  // Per CPU second: the machine's other load does not count against the formatter.
  const cpuBefore = process.cpuUsage();
  for (let i = 0; i < FORMAT_CALLS; i += 1) sink += format(inputs[i & 1023] as number).length;
  const cpu = process.cpuUsage(cpuBefore);
  const seconds = (cpu.user + cpu.system) / 1e6;
  if (sink < 0) console.log(sink);
  return FORMAT_CALLS / seconds;
}

it('formatter throughput', () => {
  const cases: [string, (value: number) => string][] = [
    ['formatPrice', (value) => formatPrice(value)],
    ['formatBigNumber', (value) => formatBigNumber(value)],
    ['formatSignedPercent', (value) => formatSignedPercent(value / 1e5)],
  ];
  for (const [name, format] of cases) {
    const rate = callsPerSecond(format) / 1e6;
    report(name, `${rate.toFixed(2)}e6 calls/s`, '>= 5e6 calls/s');
    record(atLeast(name, rate, 5, 'e6 calls/s'));
  }
});

it('pipeline overhead per request', async () => {
  const body = JSON.stringify({ rc: 0, data: { klines: [] } });
  const { requestJson } = createRequestPipeline({
    fetch: async () => ({ status: 200, text: async () => body }),
    hostInvoke: () => null,
    isAndroidShell: () => false,
  });
  const url = 'https://searchapi.eastmoney.com/api/suggest/get?input=600000';
  // CPU time is the pipeline's own cost; wall time also counts whatever else the
  // machine runs, so both are printed.
  const measure = async (count: number) => {
    const cpuBefore = process.cpuUsage();
    const started = performance.now();
    // Batches of 64 keep the queue busy as the real program does, without one giant backlog.
    for (let i = 0; i < count; i += 64) {
      await Promise.all(Array.from({ length: Math.min(64, count - i) }, () => requestJson(url)));
    }
    const cpu = process.cpuUsage(cpuBefore);
    return {
      wall: ((performance.now() - started) * 1000) / count,
      cpu: (cpu.user + cpu.system) / count,
    };
  };
  await measure(2000);
  const { wall, cpu } = await measure(REQUESTS);
  report('requestJson, CPU', `${cpu.toFixed(2)} µs/request`, '<= 20 µs/request');
  report('requestJson, wall', `${wall.toFixed(2)} µs/request`, '<= 20 µs/request');
  record(atMost('requestJson overhead, CPU', cpu, 20, 'µs/request'));
});
