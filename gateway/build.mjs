// Bundles the gateway (its own sources and the data layer it reuses) into one Node module.
import { readFileSync } from 'node:fs';
import { resolve } from 'node:path';
import { build } from 'rolldown';

const root = resolve(import.meta.dirname, '..');
const version = JSON.parse(readFileSync(resolve(root, 'package.json'), 'utf8')).version;

await build({
  input: resolve(import.meta.dirname, 'src/main.ts'),
  platform: 'node',
  transform: { define: { __GATEWAY_VERSION__: JSON.stringify(version) } },
  output: { file: resolve(root, 'build/gateway/gateway.mjs'), format: 'esm' },
  logLevel: 'warn',
});
