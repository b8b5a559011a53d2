// Compiled-in service addresses of the data layer. The host names are the production
// ones, kept in korvane.hosts.json, which the desktop host's build reads too: its native
// gateway allows exactly these names, and the market simulator serves them under the same
// names for tests and the demo.

import hosts from '../../korvane.hosts.json';

const https = (host: string): string => `https://${host}`;

/** Eastmoney history quote host: K-lines. */
export const eastmoneyHistoryHost = https(hosts.eastmoneyHistory);
/** Eastmoney real-time quote host: quote snapshots. */
export const eastmoneyQuoteHost = https(hosts.eastmoneyQuote);
/** Eastmoney suggestion search. Deliberately not native-capable: searches use the page's fetch. */
export const eastmoneySearchHost = https(hosts.eastmoneySearch);
/** The `token` the suggestion API expects. */
export const eastmoneySearchToken = '5A0C7E19B24F6D83A1E0C95B7F3D2468';
export const eastmoneyNewsEndpoint = `${https(hosts.eastmoneyNews)}/comm/web/getListInfo`;

/** Tencent finance proxy host; its paths begin with "/ifzqgtimg". */
export const tencentProxyHost = https(hosts.tencentProxy);
export const tencentQuoteHost = https(hosts.tencentQuote);
export const tencentWebHost = https(hosts.tencentWeb);

/** The program's own static site (update manifest). */
export const staticSiteHost = https(hosts.staticSite);

const hostOf = (baseUrl: string): string => new URL(baseUrl).hostname;

/** Hosts that the desktop host's `fetch_json` and the Android bridge may carry (exact match). */
export const nativeCapableHosts: ReadonlySet<string> = new Set(
  [
    eastmoneyHistoryHost,
    eastmoneyQuoteHost,
    tencentQuoteHost,
    tencentWebHost,
    staticSiteHost,
    eastmoneyNewsEndpoint,
    tencentProxyHost,
  ].map(hostOf),
);
