// The capture run behind `make screenshots` (tools/screenshots/run.sh sets the variables):
//   KORVANE_SHOTS_SCENES         comma-separated scene names (default: every scene)
//   KORVANE_SHOTS_BEFORE         checkout of the tree before the engine change
//   KORVANE_SHOTS_BEFORE_COMMIT  its commit, shown under its pictures
//   KORVANE_SHOTS_AFTER_COMMIT   today's commit
import { resolve } from 'node:path';
import { it } from 'vitest';
import { captureScenes } from './capture';
import { selectScenes } from './scenes';

const root = resolve(import.meta.dirname, '../..');
const env = process.env;

it('photographs the scenes', async () => {
  await captureScenes({
    scenes: selectScenes(env.KORVANE_SHOTS_SCENES),
    before: env.KORVANE_SHOTS_BEFORE
      ? { root: env.KORVANE_SHOTS_BEFORE, commit: env.KORVANE_SHOTS_BEFORE_COMMIT ?? '' }
      : undefined,
    after: { root, commit: env.KORVANE_SHOTS_AFTER_COMMIT ?? '' },
    outDir: resolve(root, 'docs/screenshots'),
  });
});
