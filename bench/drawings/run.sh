#!/usr/bin/env bash
# Drawings in headless Chromium: 200 drawings on one chart, the redraw per crosshair move,
# and the restore of a stored key written with 200 drawings. Prints the table and writes
# build/bench/drawings.json.
set -euo pipefail
cd "$(dirname "$0")/../.."
exec node_modules/.bin/vitest run --config bench/drawings/vitest.config.ts --silent=false
