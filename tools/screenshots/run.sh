#!/usr/bin/env bash
# Screenshots of the chart views before and after the engine change: today's tree and a
# checkout of the commit before the change (made once under build/, its node_modules hard
# links to ours), both on the market simulator. Writes docs/screenshots/.
#   SCENES  comma-separated scene names (default: all; "grid*" takes every name so beginning)
#   BEFORE  the tree before the change (default: a worktree of BEFORE_COMMIT under build/)
set -euo pipefail
cd "$(dirname "$0")/../.."
# klinecharts still drew the charts at this commit; the next ones brought our engine in.
before_commit=${BEFORE_COMMIT:-287a99d}
before=${BEFORE:-$PWD/build/screenshots/before-$before_commit}

if [[ ! -d $before ]]; then
  echo "screenshots: checking out $before_commit into $before"
  # A checkout removed with the build folder leaves its record behind.
  git worktree prune
  git worktree add --detach "$before" "$before_commit" >/dev/null
fi
if [[ ! -d $before/node_modules ]]; then
  # Our packages are a superset of that tree's: hard links cost no space.
  cp -al node_modules "$before/node_modules"
  rm -rf "$before/node_modules/.vite"
fi

KORVANE_SHOTS_SCENES=${SCENES:-} \
KORVANE_SHOTS_BEFORE=$before \
KORVANE_SHOTS_BEFORE_COMMIT=$(git -C "$before" rev-parse --short HEAD) \
KORVANE_SHOTS_AFTER_COMMIT=$(git rev-parse --short HEAD) \
  exec node_modules/.bin/vitest run --config tools/screenshots/vitest.config.ts --silent=false
