// The update check without a page: where the manifest comes from (the user's address, the
// build's, or the built-in one), which platform's installer we look for, how versions
// compare and what a manifest may offer. A manifest is outside input: its installer
// address must resolve to HTTPS (or a loopback debugging address) before anyone may open it.

import { buildConfig } from '../../data/buildConfig';
import { staticSiteHost } from '../../data/config';
import { isWindowsNavigator, type RequestJson } from '../../data/request';
import { readText, writeText, type KeyValueStore } from '../state/keyValueStore';
import { STORE_KEYS } from '../state/keys';
import { asObject } from '../state/fields';

/** Stored instead of an address when the user switched update checks off. */
export const DISABLED_MARKER = '__disabled__';

/** The manifest on the program's own release site, when the build names none. */
export const BUILT_IN_MANIFEST_URL = `${staticSiteHost}/latest.json`;

export const MANIFEST_LABEL = '版本清单';
export const MANIFEST_TIMEOUT_MS = 7000;

export const PLATFORM_LABELS: Readonly<Record<string, string>> = {
  macos: 'macOS',
  windows: 'Windows',
  linux: 'Linux',
  android: 'Android',
};

export const INVALID_SOURCE_MESSAGE = '更新源无效';
export const INSECURE_SOURCE_MESSAGE = '更新源必须使用 HTTPS，本机调试地址除外';
export const NO_SOURCE_MESSAGE = '请先在设置中填写更新清单地址';
export const NO_VERSION_MESSAGE = '更新清单缺少 version 字段';
export const NO_INSTALLER_MESSAGE = '当前平台暂无可用安装包';

const LOOPBACK_HOSTS = new Set(['127.0.0.1', 'localhost']);

export function platformLabel(platform: string): string {
  return PLATFORM_LABELS[platform] ?? platform;
}

/** The manifest address the build asks for, else the built-in one. */
export function defaultManifestUrl(configured: string = buildConfig.updateManifestUrl): string {
  return configured.trim() || BUILT_IN_MANIFEST_URL;
}

/**
 * The address in normalised form, or '' for an empty text. Fails with a Chinese message
 * unless it is an absolute https address (http only on 127.0.0.1 or localhost).
 */
export function validateUpdateSource(text: unknown): string {
  const trimmed = typeof text === 'string' ? text.trim() : '';
  if (trimmed === '') return '';
  let url: URL;
  try {
    url = new URL(trimmed);
  } catch {
    throw new Error(INVALID_SOURCE_MESSAGE);
  }
  const secure =
    url.protocol === 'https:' || (url.protocol === 'http:' && LOOPBACK_HOSTS.has(url.hostname));
  if (!secure) throw new Error(INSECURE_SOURCE_MESSAGE);
  return url.href;
}

function validOrEmpty(text: string): string {
  try {
    return validateUpdateSource(text);
  } catch {
    return '';
  }
}

/** The stored update source: read and written as plain text under its key. */
export function createUpdateSourceStore(kv: KeyValueStore, defaultUrl = defaultManifestUrl()) {
  return {
    /** The effective manifest address, or '' when checks are switched off. */
    updateSource(): string {
      const stored = readText(kv, STORE_KEYS.updateSource);
      if (stored === DISABLED_MARKER) return '';
      return validOrEmpty(stored ?? '') || validOrEmpty(defaultUrl) || defaultUrl;
    },
    /** Stores a valid address, or switches checks off for an empty one; fails like validation. */
    saveUpdateSource(text: unknown): string {
      const address = validateUpdateSource(text);
      writeText(kv, STORE_KEYS.updateSource, address || DISABLED_MARKER);
      return address;
    },
  };
}

export type UpdateSourceStore = ReturnType<typeof createUpdateSourceStore>;

export interface PlatformEnvironment {
  androidShell: boolean;
  navigator?: { userAgent?: unknown; platform?: unknown; userAgentData?: { platform?: unknown } };
}

function mentions(nav: PlatformEnvironment['navigator'], pattern: RegExp): boolean {
  return [nav?.userAgentData?.platform, nav?.platform, nav?.userAgent].some(
    (text) => typeof text === 'string' && pattern.test(text),
  );
}

/** The platform key whose installer the manifest is asked for. */
export function updatePlatform(env: PlatformEnvironment): string {
  if (env.androidShell) return 'android';
  if (isWindowsNavigator(env.navigator)) return 'windows';
  if (mentions(env.navigator, /linux/i) && !mentions(env.navigator, /android/i)) return 'linux';
  return 'macos';
}

function versionParts(version: string): number[] {
  const core = version.replace(/^[vV]/, '').split('-')[0] ?? '';
  return core.split('.').map((part) => (/^\d+$/.test(part) ? Number(part) : 0));
}

/** 1 when a is the newer version, −1 when b is, 0 when equal ("v" prefixes and "-tags" ignored). */
export function compareVersions(a: string, b: string): 1 | -1 | 0 {
  const left = versionParts(a);
  const right = versionParts(b);
  for (let i = 0; i < Math.max(left.length, right.length); i += 1) {
    const difference = (left[i] ?? 0) - (right[i] ?? 0);
    if (difference !== 0) return difference > 0 ? 1 : -1;
  }
  return 0;
}

/** A platform's entry of the manifest: its fields as sent, with an absolute `url`. */
export type UpdateArtifact = Record<string, unknown> & { url: string };

export interface UpdateCheckResult {
  currentVersion: string;
  latestVersion: string;
  updateAvailable: boolean;
  notes: string;
  publishedAt: string;
  platform: string;
  artifact: UpdateArtifact | null;
  source: string;
}

function textField(value: unknown): string {
  return typeof value === 'string' ? value : '';
}

/** The platform's installer, resolved against the manifest; none unless it may be opened. */
function artifactFor(platforms: unknown, platform: string, source: string): UpdateArtifact | null {
  const entry = asObject(asObject(platforms)?.[platform]);
  const url = textField(entry?.url).trim();
  if (!entry || url === '') return null;
  try {
    const resolved = validateUpdateSource(new URL(url, source).href);
    return resolved ? { ...entry, url: resolved } : null;
  } catch {
    return null;
  }
}

/** The check result of a parsed manifest; fails when it names no version. */
export function readManifest(
  manifest: unknown,
  source: string,
  platform: string,
  currentVersion: string,
): UpdateCheckResult {
  const fields = asObject(manifest);
  const version = textField(fields?.version).trim();
  if (!fields || version === '') throw new Error(NO_VERSION_MESSAGE);
  return {
    currentVersion,
    latestVersion: version,
    updateAvailable: compareVersions(version, currentVersion) > 0,
    notes: textField(fields.notes),
    publishedAt: textField(fields.publishedAt),
    platform,
    artifact: artifactFor(fields.platforms, platform, source),
    source,
  };
}

export interface ManifestFetchDeps {
  requestJson: RequestJson;
  platform: string;
  currentVersion: string;
}

/** Fetches and reads the manifest at `source` (which is validated first). */
export async function fetchUpdateManifest(
  deps: ManifestFetchDeps,
  source: string,
): Promise<UpdateCheckResult> {
  const address = validateUpdateSource(source);
  if (address === '') throw new Error(NO_SOURCE_MESSAGE);
  const manifest = await deps.requestJson(address, {
    label: MANIFEST_LABEL,
    timeout: MANIFEST_TIMEOUT_MS,
    retries: 1,
    track: false,
  });
  return readManifest(manifest, address, deps.platform, deps.currentVersion);
}
