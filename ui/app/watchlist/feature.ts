// The watchlist with its quote panel, news and data window, installed in the sidebar: the
// data services they use (search with the local directory, news), the page view, and what
// they follow (the watchlist's changes, the active cell, its quote, the polling cycle).

import type { Disposer } from '../../base/listeners';
import { createNews } from '../../data/news';
import { createSecuritySearch } from '../../data/search';
import { createSecurityDirectory } from '../../data/securityDirectory';
import { createSecurityLookup } from '../../data/securityLookup';
import type { Security } from '../../data/types';
import { disposeAll, readyGrid, type FeatureContext } from '../featureContext';
import { createResearch, type Research } from './research';
import { createResearchView } from './researchView';

/**
 * The directory's work waits until the first screens have their data: the list walk, and
 * naming the securities met meanwhile (their pinyin needs a dictionary of ~300 KB, loaded and
 * built in one long task that would hold up every first chart).
 */
const DIRECTORY_WALK_DELAY_MS = 6000;

/** The local security directory, which starts its walk once the first screens are drawn. */
function createDirectory(context: FeatureContext) {
  const directory = createSecurityDirectory({ store: context.kv });
  let metBeforeWalk: Partial<Security>[] | null = [];
  const remember = (list: readonly Partial<Security>[]): void => {
    if (metBeforeWalk) metBeforeWalk.push(...list);
    else void directory.remember(list).catch(() => undefined);
  };
  const start = (): void => {
    const met = metBeforeWalk ?? [];
    metBeforeWalk = null;
    remember(met);
    void directory.refreshFromList().catch(() => undefined);
  };
  return { directory, remember, start };
}

function createWatchlistResearch(
  context: FeatureContext,
  view: ReturnType<typeof createResearchView>,
  remember: (list: readonly Partial<Security>[]) => void,
  directory: ReturnType<typeof createSecurityDirectory>,
): Research {
  const { shell } = context;
  const search = createSecuritySearch();
  const sources = () => context.market().sources;
  const news = createNews({ isDesktop: () => context.hostInvoke !== null });
  return createResearch({
    view,
    store: () => shell.watchlist(),
    grid: () => readyGrid(shell),
    pollMs: () => shell.settings().getSettings().pollMs,
    getQuotes: (secids, freshness, options) => sources().getQuotes(secids, freshness, options),
    resolveSecurity: (ticker, secid) => sources().resolveSecurity(ticker, secid),
    fetchNews: (secid, count) => news.fetchNews(secid, count),
    lookupSecurities: createSecurityLookup({
      searchSecurities: search.searchSecurities,
      directory,
      schedule: (callback, ms) => setTimeout(callback, ms),
      cancel: (handle) => clearTimeout(handle as ReturnType<typeof setTimeout>),
    }),
    rememberSecurities: remember,
    refreshActiveQuote: (force) => shell.refreshActiveQuote(force),
    isMobile: () => shell.mobile().state().mobile,
    closeMobileSheet: () => shell.mobile().closeMobileSheet(),
  });
}

/** The crosshair moves on every pointer move: the data window follows it only while shown. */
function followDataWindow(context: FeatureContext, research: Research): Disposer {
  const shown = (): boolean => context.shell.contextTabs().current() === 'data';
  context.shell.contextTabs().register('data', { shown: () => research.renderDataWindow() });
  return disposeAll(
    context.on('cellsChanged', ({ active, change }) => {
      if (active && change !== 'activated' && shown()) research.renderDataWindow();
    }),
    context.on('crosshairMoved', ({ timestamp }) => {
      if (shown()) research.renderDataWindow(timestamp);
    }),
  );
}

export function install(context: FeatureContext): Disposer {
  const { shell, on } = context;
  const { directory, remember, start } = createDirectory(context);
  const view = createResearchView(context.doc);
  const research = createWatchlistResearch(context, view, remember, directory);
  const refreshQuotes = (): Promise<void> => research.refreshWatchlistQuotes();

  view.wire(research);
  const unwatch = shell.watchlist().onWatchlistChange((list) => {
    research.renderWatchlist();
    void research.refreshWatchlistQuotes(true).catch(() => undefined);
    remember(list);
  });
  research.renderWatchlist();
  remember(shell.watchlist().listWatchlist());
  const walk = setTimeout(start, DIRECTORY_WALK_DELAY_MS);

  return disposeAll(
    unwatch,
    () => clearTimeout(walk),
    context.services.provide('activeSymbol', research),
    followDataWindow(context, research),
    on('activeCellChanged', () => research.activeCellChanged()),
    on('cellsChanged', ({ change }) => {
      if (change !== 'period') research.renderWatchlist();
    }),
    on('quoteArrived', ({ quote }) => {
      research.quoteArrived(quote);
      remember([quote]);
    }),
    on('quotesDue', () => void refreshQuotes().catch(() => undefined)),
    on('cycle', ({ wait }) => wait(refreshQuotes())),
  );
}
