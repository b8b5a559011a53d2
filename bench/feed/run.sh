#!/usr/bin/env bash
# Live bar feed: request count and CPU per poll for eight cells on each of four series.
set -euo pipefail
cd "$(dirname "$0")/../.."
node_modules/.bin/vitest bench --run --project node bench/feed
