#!/usr/bin/env bash
# Search and watchlist: directory search per keystroke over 5,000 securities, and requests
# per watchlist refresh cycle of 50 securities. Writes build/bench/search.json.
set -euo pipefail
cd "$(dirname "$0")/../.."
exec node_modules/.bin/vitest run --config bench/search/vitest.config.ts --reporter=verbose --silent=false
