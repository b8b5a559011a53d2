#!/usr/bin/env bash
# Indicator calculations: our 25 over 5,000 bars, beside the chart library's own.
set -euo pipefail
cd "$(dirname "$0")/../.."
exec node_modules/.bin/vitest run --config bench/chart/vitest.config.ts --reporter=verbose --silent=false
