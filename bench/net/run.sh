#!/usr/bin/env bash
# fetch_json against a plain libcurl GET (see fetch_bench.cpp; CALLS overrides the count),
# then resident memory after oversized answers (memory_bench.cpp) and the first price with a
# polluted system resolver (polluted_dns_bench.cpp), their JSON in build/bench.
set -euo pipefail
cd "$(dirname "$0")/../.."
dir="${KORVANE_BUILD:-build/cmake}/bench/net"
if [[ ! -x $dir/net_fetch_bench || ! -x $dir/net_memory_bench || ! -x $dir/net_polluted_dns_bench ]]; then
  echo "the net benches are not built (make native)" >&2
  exit 1
fi
status=0
"$dir/net_fetch_bench" "${CALLS:-200}" || status=$?
mkdir -p build/bench
"$dir/net_memory_bench" | tee build/bench/net-memory.json
"$dir/net_polluted_dns_bench" | tee build/bench/net-polluted-dns.json
exit $status
