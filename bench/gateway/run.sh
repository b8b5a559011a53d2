#!/usr/bin/env bash
# The market gateway on loopback in front of the simulator: 1,000 stream clients over eight
# series (upstream requests per minute, bar latency to the last client, resident memory,
# dropped clients), then cached /kline throughput against the simulator's own. KORVANE_BENCH_MS
# sets the stream run length (default 60000). The result goes to build/bench/gateway.json.
set -euo pipefail
cd "$(dirname "$0")/../.."
node gateway/build.mjs
nice node_modules/.bin/vitest run --config bench/gateway/vitest.config.ts
