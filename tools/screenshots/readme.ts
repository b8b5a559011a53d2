// The README of docs/screenshots: every picture there, by group, with what it shows.
import type { Scene, SceneGroup } from './scenes';

export interface ReadmeFacts {
  /** Commits of the two trees (the first absent when no tree before the change was given). */
  beforeCommit?: string;
  afterCommit: string;
  /** Pinned time of the simulator and of the pages. */
  time: string;
  seed: number;
}

const GROUPS: Record<SceneGroup, { heading: string; intro: string }> = {
  engine: {
    heading: 'Chart engine: before and after',
    intro:
      'Left: the chart drawn by klinecharts, before our own Canvas 2D engine replaced it; ' +
      'right: the same scene drawn by our engine. Single cells show the Shanghai Composite ' +
      '(000001) on forward-adjusted daily bars with the 3M range chosen.',
  },
  intraday: {
    heading: 'Intraday views',
    intro:
      'Today’s terminal only. The 分时 and 五日 scenes (tools/screenshots/scenes.ts) are ' +
      'taken once the terminal’s period buttons offer those periods.',
  },
};

export function screenshotsReadme(scenes: readonly Scene[], facts: ReadmeFacts): string {
  const trees = facts.beforeCommit
    ? `commit ${facts.beforeCommit} (before the engine change) and ${facts.afterCommit}`
    : `commit ${facts.afterCommit}`;
  const lines = [
    '# Screenshots',
    '',
    'Made by `make screenshots` (tools/screenshots/; never edited by hand): the terminal of',
    `${trees} in Chromium on the market simulator with seed ${facts.seed}, the simulator and`,
    `the pages pinned to ${facts.time}. Each scene is set up through the stored settings and`,
    'workspace the terminal reads at start, and the range or tab buttons a user would click.',
    'Some scenes only: `make screenshots SCENES=drawings-dark,grid*`.',
  ];
  for (const [group, text] of Object.entries(GROUPS)) {
    const members = scenes.filter((scene) => scene.group === group);
    if (members.length === 0) continue;
    lines.push('', `## ${text.heading}`, '', text.intro, '', '| Picture | Scene |', '|---|---|');
    for (const scene of members)
      lines.push(`| [${scene.name}](${group}/${scene.name}.png) | ${scene.title} |`);
  }
  return `${lines.join('\n')}\n`;
}
