#!/usr/bin/env bash
# A two-minute total outage of the quote services under eight chart cells in headless
# Chromium: simulator requests per minute healthy and during the outage (which must stay at
# or below the healthy rate and fall), and the time until every cell is live again after it.
# KORVANE_OUTAGE_RUNS recovery runs (default 10; the first one has the full two minutes, the
# later ones an outage long enough to reach the longest back-off). Serves build/ui-dist
# (made by `make ui`); the result goes to build/bench/outage.json.
set -euo pipefail
cd "$(dirname "$0")/../.."
[[ -f build/ui-dist/index.html ]] || node_modules/.bin/vite build --logLevel warn
node_modules/.bin/vitest run --config bench/outage/vitest.config.ts
