// Build-time settings of the user interface, read once by Vite and Vitest. The version is
// package.json's; the settings come from korvane.build.json, and an environment variable
// of the same meaning replaces a file value for one build (demo and test builds).
import { readFileSync } from 'node:fs';
import { resolve } from 'node:path';

export interface KorvaneBuildConfig {
  version: string;
  updateManifestUrl: string;
  marketGatewayBaseUrl: string;
}

const readJson = (name: string): Record<string, unknown> =>
  JSON.parse(readFileSync(resolve(import.meta.dirname, name), 'utf8')) as Record<string, unknown>;

const text = (value: unknown): string => (typeof value === 'string' ? value : '');

export function readBuildConfig(env: NodeJS.ProcessEnv = process.env): KorvaneBuildConfig {
  const file = readJson('korvane.build.json');
  return {
    version: text(readJson('package.json').version),
    updateManifestUrl: env.KORVANE_UPDATE_MANIFEST_URL ?? text(file.updateManifestUrl),
    marketGatewayBaseUrl: env.KORVANE_GATEWAY_URL ?? text(file.marketGatewayBaseUrl),
  };
}

/** The `define` entries both Vite and Vitest use. */
export function buildDefines(): Record<string, string> {
  return { __KORVANE_BUILD__: JSON.stringify(readBuildConfig()) };
}
