#!/usr/bin/env bash
# The market gateway on loopback in front of the simulator. One instance: 1,000 stream clients
# over eight series (upstream requests per minute, bar latency to the last client, resident
# memory, dropped clients), then cached /kline throughput (wrk) against a bare Node server
# answering the same bytes. Three instances sharing work through Redis behind HAProxy: 3,000
# stream clients, one instance killed halfway. KORVANE_BENCH_MS sets each stream run's length
# (default 60000). Results: build/bench/gateway.json and build/bench/gateway-cluster.json.
set -euo pipefail
cd "$(dirname "$0")/../.."
node gateway/build.mjs
nice node_modules/.bin/vitest run --config bench/gateway/vitest.config.ts
