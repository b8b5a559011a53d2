#!/usr/bin/env bash
# The chart engine in headless Chromium: one 800×600 chart of 5,000 bars with four indicator
# panes, the script time of a full redraw and of a scroll and a zoom frame. Prints the table
# and writes build/bench/engine.json.
set -euo pipefail
cd "$(dirname "$0")/../.."
exec node_modules/.bin/vitest run --config bench/engine/vitest.config.ts --silent=false
