// The update check as a feature: its controller with the stored source for this platform,
// the banner, and the silent check scheduled once the first frame is drawn.

import type { Disposer } from '../../base/listeners';
import { appVersion } from '../../data/buildConfig';
import { requestJson } from '../../data/request';
import { disposeAll, type FeatureContext } from '../featureContext';
import { openDownload } from './openDownload';
import {
  createUpdateSourceStore,
  defaultManifestUrl,
  fetchUpdateManifest,
  updatePlatform,
} from './updateCheck';
import { createUpdateController } from './updateController';
import { wireUpdateBanner } from './updateView';

export function install(context: FeatureContext): Disposer {
  const { doc, win } = context;
  const defaultAddress = defaultManifestUrl();
  const sourceStore = createUpdateSourceStore(context.kv, defaultAddress);
  const platform = updatePlatform({ androidShell: context.androidShell, navigator: win.navigator });
  const controller = createUpdateController({
    currentVersion: appVersion,
    platform,
    timers: context.timers,
    updateSource: sourceStore.updateSource,
    saveUpdateSource: sourceStore.saveUpdateSource,
    fetchManifest: (source) =>
      fetchUpdateManifest({ requestJson, platform, currentVersion: appVersion }, source),
    openDownload: (address) =>
      openDownload(address, {
        hostInvoke: context.hostInvoke,
        androidShell: context.androidShell,
        window: win,
      }),
  });
  return disposeAll(
    context.services.provide('update', { controller, defaultAddress }),
    context.on('firstFrame', () => {
      const banner = doc.getElementById('update-banner');
      if (banner) wireUpdateBanner(banner, controller);
      controller.start();
    }),
  );
}
