// The program's entry: the real page handed to the shell with the window's features, listed
// in start-up order. A feature is a folder whose `install(context)` subscribes to the shell's
// events, renders into its own part of the page and returns its disposer.

import { install as alerts } from './alerts/feature';
import { install as compare } from './compare/feature';
import { install as depth } from './depth/feature';
import { install as diagnostics } from './diagnostics/feature';
import { install as drawings } from './drawings/feature';
import { install as exportChart } from './export/feature';
import { bindFeatures } from './featureContext';
import { install as indicators } from './indicators/feature';
import { install as keyboard } from './keyboard/feature';
import { install as marketTicker } from './marketTicker/feature';
import { install as menus } from './page/menusFeature';
import { createPageEnvironment } from './pageEnvironment';
import { pageShellDeps } from './pageShell';
import { install as palette } from './palette/feature';
import { install as symbolSearch } from './search/feature';
import { install as settings } from './settings/feature';
import { createShell, type Shell } from './shell';
import { install as templates } from './templates/feature';
import { install as update } from './update/feature';
import { install as watchlist } from './watchlist/feature';

const program = createPageEnvironment(document, window);

const shell: Shell = createShell({
  ...pageShellDeps(program, () => shell),
  features: bindFeatures(program.env, {
    menus,
    exportChart,
    drawings,
    alerts,
    palette,
    symbolSearch,
    compare,
    watchlist,
    depth,
    settings,
    templates,
    keyboard,
    update,
    marketTicker,
    diagnostics,
    indicators,
  }),
});

document.documentElement.dataset.host = program.env.hostInvoke ? 'desktop' : 'browser';
shell.start();
