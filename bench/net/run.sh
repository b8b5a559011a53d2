#!/usr/bin/env bash
# fetch_json against a plain libcurl GET (see fetch_bench.cpp). CALLS overrides the count.
set -euo pipefail
cd "$(dirname "$0")/../.."
for bin in "${KORVANE_BUILD:-build/cmake}/bench/net/net_fetch_bench" build/h-net/bench-net/net_fetch_bench; do
  if [[ -x $bin ]]; then exec "$bin" "${CALLS:-200}"; fi
done
echo "net_fetch_bench is not built (cmake --build build/cmake --target net_fetch_bench)" >&2
exit 1
