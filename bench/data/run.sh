#!/usr/bin/env bash
# Data-layer benchmarks: formatter throughput and request pipeline overhead.
set -euo pipefail
cd "$(dirname "$0")/../.."
exec node_modules/.bin/vitest run --config bench/data/vitest.config.ts --reporter=verbose --silent=false
