import { spawnSync } from 'node:child_process';
import { existsSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { describe, expect, it } from 'vitest';
import { eastmoneySearchHost, nativeCapableHosts } from './config';

// The host's allowlist lives in the host; this asks the host's own check about every host
// the page sends through `fetch_json`, so neither list is copied into the other.
const repoRoot = resolve(dirname(fileURLToPath(import.meta.url)), '../..');
const checker = join(repoRoot, 'build/cmake/host/src/net/tests/korvane_allowlist_check');

function verdicts(hosts: string[]): string[] {
  if (!existsSync(checker)) throw new Error(`${checker} not found; build the host first`);
  const run = spawnSync(checker, hosts, { encoding: 'utf8' });
  expect(run.status).toBe(0);
  return run.stdout.trim().split('\n');
}

describe('native gateway allowlist', () => {
  it('allows every host the page sends through the native gateway', () => {
    const hosts = [...nativeCapableHosts];
    expect(verdicts(hosts)).toEqual(hosts.map((host) => `allowed ${host}`));
  });

  it('still refuses the search host, which always goes through the page', () => {
    const search = new URL(eastmoneySearchHost).hostname;
    expect(nativeCapableHosts.has(search)).toBe(false);
    expect(verdicts([search])).toEqual([`refused ${search}`]);
  });
});
