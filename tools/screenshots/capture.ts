// Photographs the chosen scenes on today's tree and, for the before/after scenes, on the tree
// before the engine change, all on one market simulator with a fixed seed and a pinned clock,
// and writes docs/screenshots/<group>/<scene>.png and the README that lists them.
import { existsSync, mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { launchChromium } from '../testkit/chromium';
import { startMarketSim, type MarketSim } from '../testkit/sim';
import { composeRow, hasPngquant, shrinkPng, type Panel } from './compose';
import { screenshotsReadme } from './readme';
import { SCENES, missingPeriods, type DailyBar, type Scene } from './scenes';
import { sceneStore } from './sceneStore';
import { openTree } from './treeSession';

/** A weekday afternoon, China time: the market is open, so cells show their live look. */
export const SCENE_TIME = '2026-12-15T14:30:00+08:00';
const SEED = 20261215;

export interface Tree {
  root: string;
  /** Commit shown under the pictures. */
  commit: string;
}

export interface CaptureOptions {
  scenes: Scene[];
  /** The tree before the engine change; without it the before/after scenes are skipped. */
  before?: Tree;
  after: Tree;
  outDir: string;
}

type Pictures = Map<string, Buffer>;

async function dailyBars(sim: MarketSim, secid: string): Promise<DailyBar[]> {
  const url =
    'https://push2his.eastmoney.com/api/qt/stock/kline/get?' +
    `secid=${secid}&fields1=f1,f2,f3,f4,f5,f6&fields2=f51,f52,f53,f54,f55,f56,f57` +
    '&klt=101&fqt=1&end=20500101&lmt=320';
  const answer = (await (await sim.fetch(url)).json()) as { data?: { klines?: string[] } };
  return (answer.data?.klines ?? []).map((line) => {
    const [date, open, close, high, low] = line.split(',');
    return {
      timestamp: Date.parse(`${date}T00:00:00+08:00`),
      open: Number(open),
      high: Number(high),
      low: Number(low),
      close: Number(close),
    };
  });
}

async function shootTree(
  name: string,
  tree: Tree,
  scenes: Scene[],
  sim: MarketSim,
): Promise<Pictures> {
  const pictures: Pictures = new Map();
  if (scenes.length === 0) return pictures;
  const session = await openTree(tree.root, sim, new Date(SCENE_TIME));
  try {
    for (const scene of scenes) {
      const missing = missingPeriods(scene, session.periodKeys);
      if (missing.length > 0) {
        console.log(
          `screenshots: ${scene.name} skipped on ${name}: no period ${missing.join(', ')}`,
        );
        continue;
      }
      try {
        const first = scene.cells[0];
        const bars = scene.drawings && first ? await dailyBars(sim, first.secid) : [];
        const store = sceneStore(scene, session.periodKeys, bars);
        pictures.set(scene.name, await session.capture(scene, store));
        console.log(`screenshots: ${scene.name} taken on ${name}`);
      } catch (error) {
        // One scene that cannot be set up on a tree costs that picture, not the run.
        console.log(`screenshots: ${scene.name} failed on ${name}: ${String(error)}`);
      }
    }
  } finally {
    await session.close();
  }
  return pictures;
}

/** Each scene's finished picture: the pair for before/after scenes, else today's alone. */
async function finishedPictures(
  options: CaptureOptions,
  before: Pictures,
  after: Pictures,
): Promise<Pictures> {
  const finished: Pictures = new Map();
  const session = await launchChromium({ viewport: { width: 2100, height: 1400 } });
  try {
    const page = await session.browser.newPage();
    for (const scene of options.scenes) {
      const now = after.get(scene.name);
      const then = before.get(scene.name);
      if (!now) continue;
      if (!scene.compare) {
        finished.set(scene.name, now);
      } else if (then && options.before) {
        const panels: Panel[] = [
          { picture: then, caption: 'klinecharts', note: options.before.commit },
          { picture: now, caption: '自研引擎', note: options.after.commit },
        ];
        finished.set(scene.name, await composeRow(page, panels));
      } else {
        console.log(`screenshots: ${scene.name} has no picture before the change; not written`);
      }
    }
  } finally {
    await session.close();
  }
  return finished;
}

function writePictures(options: CaptureOptions, pictures: Pictures): void {
  const shrink = hasPngquant();
  if (!shrink) console.log('screenshots: pngquant not found; pictures are written as taken');
  for (const scene of options.scenes) {
    const picture = pictures.get(scene.name);
    if (!picture) continue;
    const folder = join(options.outDir, scene.group);
    mkdirSync(folder, { recursive: true });
    const file = join(folder, `${scene.name}.png`);
    const small = shrink ? shrinkPng(picture) : picture;
    writeFileSync(file, small);
    console.log(`screenshots: ${file} (${Math.round(small.length / 1024)} KB)`);
  }
  const present = SCENES.filter((scene) =>
    existsSync(join(options.outDir, scene.group, `${scene.name}.png`)),
  );
  writeFileSync(
    join(options.outDir, 'README.md'),
    screenshotsReadme(present, {
      beforeCommit: options.before?.commit,
      afterCommit: options.after.commit,
      time: SCENE_TIME,
      seed: SEED,
    }),
  );
}

export async function captureScenes(options: CaptureOptions): Promise<void> {
  // Chromium inherits the zone: bar times and the clock read as in China.
  process.env.TZ = 'Asia/Shanghai';
  const sim = await startMarketSim({ clock: SCENE_TIME, seed: SEED });
  try {
    const compared = options.scenes.filter((scene) => scene.compare);
    if (!options.before && compared.length > 0)
      console.log('screenshots: no tree before the change given; before/after scenes skipped');
    const before = options.before
      ? await shootTree('before', options.before, compared, sim)
      : new Map<string, Buffer>();
    const after = await shootTree('today', options.after, options.scenes, sim);
    writePictures(options, await finishedPictures(options, before, after));
  } finally {
    await sim.stop();
  }
}
