#!/usr/bin/env bash
# Eight chart cells on the market simulator in headless Chromium, for one minute: time to
# candles in all cells, requests per minute, heap, long tasks and frame rate while the
# crosshair sweeps. Serves build/ui-dist (made by `make ui`); the result goes to
# build/bench/eight-windows.json. Then the same in the desktop host's web view when the host
# is built (build/bench/eight-windows-host.json; WebKit reports no heap and no long tasks).
set -euo pipefail
cd "$(dirname "$0")/../.."
[[ -f build/ui-dist/index.html ]] || node_modules/.bin/vite build --logLevel warn
node_modules/.bin/vitest run --config bench/eight-windows/vitest.config.ts
