// Puts the research views together for the program: the data services they use (search
// with the local directory, news, overview), the page views, and the shell's panel steps
// they answer (watchlist and its quotes, quote panel, news, data window, ticker strip).

import { createNews } from '../../data/news';
import { createMarketOverview } from '../../data/overview';
import { createSecuritySearch } from '../../data/search';
import { createSecurityDirectory } from '../../data/securityDirectory';
import { createSecurityLookup } from '../../data/securityLookup';
import type { SourceSelection } from '../../data/source';
import type { Security } from '../../data/types';
import { createMarketDepth } from '../depth/marketDepth';
import { createTickerRenderer } from '../marketTicker/marketTicker';
import { createMarketDepthView } from '../depth/marketDepthView';
import { createMarketTickerView } from '../marketTicker/marketTickerView';
import { createResearchView } from './researchView';
import { createResearch, type Research } from './research';
import type { Shell, ShellPanels } from '../shell';
import type { KeyValueStore } from '../state/keyValueStore';

/**
 * The directory's work waits until the first screens have their data: the list walk, and
 * naming the securities met meanwhile (their pinyin needs a dictionary of ~300 KB, loaded and
 * built in one long task that would hold up every first chart).
 */
const DIRECTORY_WALK_DELAY_MS = 6000;

export interface ResearchPanelsDeps {
  doc: Document;
  kv: KeyValueStore;
  desktop: boolean;
  shell(): Shell;
  sources(): SourceSelection;
}

/** The book and trades cost two requests per poll: only while the details tab shows. */
function createDepthPanel(deps: ResearchPanelsDeps) {
  return createMarketDepth({
    view: createMarketDepthView(deps.doc),
    activeSecid: () => {
      try {
        return deps.shell().grid().activeCell()?.state.secid || null;
      } catch {
        return null;
      }
    },
    isShown: () => deps.shell().contextTabs().current() === 'details',
    fetchOrderBook: (secid, options) => deps.sources().fetchOrderBook(secid, options),
    fetchTrades: (secid, count, options) => deps.sources().fetchTrades(secid, count, options),
  });
}

export function createResearchPanels(deps: ResearchPanelsDeps): {
  panels: Partial<ShellPanels>;
  research: Research;
} {
  const { doc } = deps;
  const view = createResearchView(doc);
  const directory = createSecurityDirectory({ store: deps.kv });
  const search = createSecuritySearch();
  const lookupSecurities = createSecurityLookup({
    searchSecurities: search.searchSecurities,
    directory,
    schedule: (callback, ms) => setTimeout(callback, ms),
    cancel: (handle) => clearTimeout(handle as ReturnType<typeof setTimeout>),
  });
  const news = createNews({ isDesktop: () => deps.desktop });
  const overview = createMarketOverview({
    getQuote: (secid, freshness, options) => deps.sources().getQuote(secid, freshness, options),
  });
  const renderMarketTicker = createTickerRenderer(createMarketTickerView(doc));
  let metBeforeWalk: Partial<Security>[] | null = [];
  const remember = (list: readonly Partial<Security>[]): void => {
    if (metBeforeWalk) metBeforeWalk.push(...list);
    else void directory.remember(list).catch(() => undefined);
  };
  const startDirectory = (): void => {
    const met = metBeforeWalk ?? [];
    metBeforeWalk = null;
    remember(met);
    void directory.refreshFromList().catch(() => undefined);
  };

  const research = createResearch({
    view,
    store: () => deps.shell().watchlist(),
    grid: () => {
      try {
        return deps.shell().grid();
      } catch {
        return null;
      }
    },
    pollMs: () => deps.shell().settings().getSettings().pollMs,
    getQuotes: (secids, freshness, options) => deps.sources().getQuotes(secids, freshness, options),
    resolveSecurity: (ticker, secid) => deps.sources().resolveSecurity(ticker, secid),
    fetchNews: (secid, count) => news.fetchNews(secid, count),
    lookupSecurities,
    rememberSecurities: remember,
    refreshActiveQuote: (force) => deps.shell().refreshActiveQuote(force),
    isMobile: () => deps.shell().mobile().state().mobile,
    closeMobileSheet: () => deps.shell().mobile().closeMobileSheet(),
  });

  const depth = createDepthPanel(deps);

  function wirePanels(): void {
    const shell = deps.shell();
    view.wire(research);
    shell.watchlist().onWatchlistChange((list) => {
      research.renderWatchlist();
      void research.refreshWatchlistQuotes(true).catch(() => undefined);
      remember(list);
    });
    shell.contextTabs().register('data', { shown: () => research.renderDataWindow() });
    shell.contextTabs().register('details', { shown: () => void depth.refresh() });
    research.renderWatchlist();
    remember(shell.watchlist().listWatchlist());
    setTimeout(startDirectory, DIRECTORY_WALK_DELAY_MS);
  }

  // The crosshair moves on every pointer move; the data window follows it only while it is the
  // tab on show (showing the tab renders it).
  const dataWindowShown = (): boolean => deps.shell().contextTabs().current() === 'data';

  const panels: Partial<ShellPanels> = {
    wirePanels,
    renderWatchlist: () => research.renderWatchlist(),
    activeCellChanged: () => {
      research.activeCellChanged();
      depth.reset();
      void depth.refresh();
    },
    refreshDataWindow: () => {
      if (dataWindowShown()) research.renderDataWindow();
    },
    showDataWindowBar: (timestamp) => {
      if (dataWindowShown()) research.renderDataWindow(timestamp);
    },
    refreshWatchlistQuotes: () => research.refreshWatchlistQuotes(),
    quoteArrived(quote) {
      research.quoteArrived(quote);
      depth.quoteArrived(quote);
      remember([quote]);
    },
    refreshMarketTicker: async () => renderMarketTicker(await overview.fetchMarketOverview()),
  };
  return { panels, research };
}
