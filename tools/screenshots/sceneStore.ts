// A scene as the terminal's key-value store holds it: the records a user who had set the scene
// up by hand would have left behind, written before the page starts.
import type { DailyBar, IndicatorChoice, Scene } from './scenes';

const SLOTS = 8;
/** A fixed save time, so the stored drawings are the same on every run. */
const SAVED_AT = Date.parse('2026-12-01T00:00:00+08:00');

function indicatorSet(choice: IndicatorChoice) {
  // Entries with only a key: the store fills in the catalogue's parameters and colours.
  return {
    main: choice.main.map((key) => ({ key })),
    panes: choice.panes.map((key) => ({ key })),
  };
}

/**
 * Store keys and texts for the scene. `periodKeys` maps period labels to the tree's keys
 * (the scene was checked to need no other); `bars` are the first cell's daily bars.
 */
export function sceneStore(
  scene: Scene,
  periodKeys: ReadonlyMap<string, string>,
  bars: DailyBar[] = [],
): Record<string, string> {
  const periods = scene.cells.map((cell) => periodKeys.get(cell.period) ?? '');
  const chartTypes = Array.from(
    { length: SLOTS },
    (_, i) => scene.cells[i]?.chartType ?? 'candles',
  );
  const store: Record<string, string> = {
    'korvane.settings.v1': JSON.stringify({
      appearance: scene.appearance,
      scheme: 'cn',
      adjust: 1,
      live: true,
      pollMs: 3000,
      layout: scene.layout,
      indicators: indicatorSet(scene.indicators),
    }),
    'korvane.cells.v1': JSON.stringify(
      scene.cells.map((cell) => ({ ticker: cell.secid.slice(2), secid: cell.secid })),
    ),
    'korvane.periods.v1': JSON.stringify(periods),
    'korvane.chartTypes.v1': JSON.stringify(chartTypes),
    'korvane.watchlist.collapsed.v1': scene.sidebarCollapsed ? '1' : '0',
    // No update banner over the picture.
    'korvane.update.source.v1': '__disabled__',
    'korvane.source.v1': 'eastmoney',
  };
  const first = scene.cells[0];
  const drawings = first && scene.drawings ? scene.drawings(bars) : [];
  if (first && drawings.length > 0) {
    store['korvane.drawings.v1'] = JSON.stringify({
      [`${first.secid}|${periods[0]}`]: { at: SAVED_AT, list: drawings },
    });
  }
  return store;
}
