#!/usr/bin/env bash
# fetch_json against a plain libcurl GET (see fetch_bench.cpp; CALLS overrides the count),
# then resident memory after oversized answers (memory_bench.cpp), its JSON in build/bench.
set -euo pipefail
cd "$(dirname "$0")/../.."
dir="${KORVANE_BUILD:-build/cmake}/bench/net"
if [[ ! -x $dir/net_fetch_bench || ! -x $dir/net_memory_bench ]]; then
  echo "the net benches are not built (cmake --build build/cmake --target net_fetch_bench net_memory_bench)" >&2
  exit 1
fi
status=0
"$dir/net_fetch_bench" "${CALLS:-200}" || status=$?
mkdir -p build/bench
"$dir/net_memory_bench" | tee build/bench/net-memory.json
exit $status
