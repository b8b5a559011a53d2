#!/usr/bin/env bash
# fetch_json against a plain libcurl GET (see fetch_bench.cpp). CALLS overrides the count.
set -euo pipefail
cd "$(dirname "$0")/../.."
for bin in "${KORVANE_BUILD:-build/cmake}/bench/net/net_fetch_bench" build/h-net/bench-net/net_fetch_bench; do
  if [[ -x $bin ]]; then
    out=$("$bin" "${CALLS:-200}") || [[ $? -eq 2 ]] || exit 1
    echo "$out"
    ours=$(sed -n 's/^fetch_json.*median \([0-9.]*\) ms.*/\1/p' <<<"$out")
    plain=$(sed -n 's/^plain libcurl.*median \([0-9.]*\) ms.*/\1/p' <<<"$out")
    verdict=$(awk -v a="$ours" -v b="$plain" 'BEGIN { print (a <= b * 1.15) ? "met" : "missed" }')
    node bench/add-goal.mjs --new net "fetch_json 100 KB, median" "$ours" "$plain" ms "<= 1.15x plain libcurl" "$verdict"
    exit 0
  fi
done
echo "net_fetch_bench is not built (cmake --build build/cmake --target net_fetch_bench)" >&2
exit 1
