import { describe, expect, it } from 'vitest';
import { parseOptions } from './options';

describe('the shared store option', () => {
  it.each<[string, string[], NodeJS.ProcessEnv, string | null]>([
    ['absent: works alone', [], {}, null],
    ['flag', ['--redis', 'redis://127.0.0.1:6390'], {}, 'redis://127.0.0.1:6390'],
    ['environment', [], { KORVANE_GATEWAY_REDIS: 'redis://desk:6379/2' }, 'redis://desk:6379/2'],
    [
      'flag over environment',
      ['--redis', 'rediss://a:1'],
      { KORVANE_GATEWAY_REDIS: 'redis://b:2' },
      'rediss://a:1',
    ],
  ])('%s', (_name, args, env, expected) => {
    expect(parseOptions(args, env).redis).toBe(expected);
  });

  it.each([['127.0.0.1:6379'], ['http://127.0.0.1:6379'], ['']])('refuses "%s"', (value) => {
    expect(() => parseOptions(['--redis', value])).toThrow(/--redis wants/);
  });
});

describe('the workers option', () => {
  it.each<[string, string[], NodeJS.ProcessEnv, number]>([
    ['absent: this process alone', [], {}, 1],
    ['flag', ['--workers', '4'], {}, 4],
    ['environment', [], { KORVANE_GATEWAY_WORKERS: '2' }, 2],
    ['flag over environment', ['--workers', '3'], { KORVANE_GATEWAY_WORKERS: '2' }, 3],
  ])('%s', (_name, args, env, expected) => {
    expect(parseOptions(args, env).workers).toBe(expected);
  });

  it.each([['0'], ['65'], ['two']])('refuses %s', (value) => {
    expect(() => parseOptions(['--workers', value])).toThrow(/--workers/);
  });
});
