// Compiled-in service addresses of the data layer. The host names are the production
// ones; the desktop host's native gateway allows exactly these names, and the market
// simulator serves them under the same names for tests and the demo.

/** Eastmoney history quote host: K-lines. */
export const eastmoneyHistoryHost = 'https://push2his.eastmoney.com';
/** Eastmoney real-time quote host: quote snapshots. */
export const eastmoneyQuoteHost = 'https://push2.eastmoney.com';
/** Eastmoney suggestion search. Deliberately not native-capable: searches use the page's fetch. */
export const eastmoneySearchHost = 'https://searchapi.eastmoney.com';
/** The `token` the suggestion API expects. */
export const eastmoneySearchToken = '5A0C7E19B24F6D83A1E0C95B7F3D2468';
export const eastmoneyNewsEndpoint = 'https://np-listapi.eastmoney.com/comm/web/getListInfo';

/** Tencent finance proxy host; its paths begin with "/ifzqgtimg". */
export const tencentProxyHost = 'https://proxy.finance.qq.com';
export const tencentQuoteHost = 'https://ifzq.gtimg.cn';
export const tencentWebHost = 'https://web.ifzq.gtimg.cn';

/** The program's own static site (update manifest). */
export const staticSiteHost = 'https://korvane.tavro.app';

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
