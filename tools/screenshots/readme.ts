// The README of docs/screenshots: every picture there, by group, with what it shows.
import type { Scene, SceneGroup } from './scenes';

const GROUPS: Record<SceneGroup, { heading: string; intro: string }> = {
  engine: {
    heading: 'Chart engine: before and after',
    intro:
      'Left: the chart drawn by klinecharts, before our own Canvas 2D engine replaced it; ' +
      'right: the same scene drawn by our engine today.',
  },
  intraday: {
    heading: 'Intraday views',
    intro: 'Today’s terminal only.',
  },
};

export function screenshotsReadme(scenes: readonly Scene[], beforeCommit?: string): string {
  const lines = [
    '# Screenshots',
    '',
    'Made by `make screenshots` (tools/screenshots/, never edited by hand): the terminal in',
    'Chromium on the market simulator with a fixed seed, its clock pinned to a weekday afternoon',
    'China time, each scene set up through the stored settings and workspace the terminal reads',
    `at start${beforeCommit ? `; the tree before the engine change is commit ${beforeCommit}` : ''}.`,
    'One scene: `make screenshots SCENES=drawings-dark` (a trailing `*` takes every scene with',
    'that beginning).',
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
