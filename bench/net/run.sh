#!/usr/bin/env bash
# fetch_json against a plain libcurl GET (see fetch_bench.cpp; CALLS overrides the count),
# then resident memory after oversized answers (memory_bench.cpp) and the first price with a
# polluted system resolver and in the other networks of polluted_dns_bench.cpp, their JSON in
# build/bench.
set -euo pipefail
cd "$(dirname "$0")/../.."
dir="${KORVANE_BUILD:-build/cmake}/bench/net"
if [[ ! -x $dir/net_fetch_bench || ! -x $dir/net_memory_bench || ! -x $dir/net_polluted_dns_bench ]]; then
  echo "the net benches are not built (make native)" >&2
  exit 1
fi
mkdir -p build/bench
out=$("$dir/net_fetch_bench" "${CALLS:-200}") || [[ $? -eq 2 ]] || exit 1
echo "$out"
ours=$(sed -n 's/^fetch_json.*median \([0-9.]*\) ms.*/\1/p' <<<"$out")
plain=$(sed -n 's/^plain libcurl.*median \([0-9.]*\) ms.*/\1/p' <<<"$out")
verdict=$(awk -v a="$ours" -v b="$plain" 'BEGIN { print (a <= b * 1.15) ? "met" : "missed" }')
node bench/add-goal.mjs --new net "fetch_json 100 KB, median" "$ours" "$plain" ms "<= 1.15x plain libcurl" "$verdict"

# Raw records of the memory and polluted-resolver runs, and their goal rows in net.json.
"$dir/net_memory_bench" | tee build/bench/net-memory.raw.json
"$dir/net_polluted_dns_bench" | tee build/bench/net-polluted-dns.raw.json
# One goal row of net.json from a raw record: goal_row NAME FILE OURS_FIELD BASELINE_FIELD UNIT GOAL
goal_row() {
  node -e '
    const [file, ours, baseline] = process.argv.slice(1);
    const record = JSON.parse(require("fs").readFileSync(file, "utf8"));
    console.log([record[ours], record[baseline], record.met ? "met" : "missed"].join(" "));
  ' "$2" "$3" "$4" | {
    read -r ours baseline met
    node bench/add-goal.mjs net "$1" "$ours" "$baseline" "$5" "$6" "$met"
  }
}
goal_row "fetch_json memory growth after 12 oversized answers" build/bench/net-memory.raw.json \
  residentGrowthMb plainLibcurlGrowthMb MB "<= 120 MB and <= 1.1x plain libcurl"
# The first-price record carries its goal rows whole (not as "goals", so the summary lists them once).
node -e '
  const { execFileSync } = require("child_process");
  const record = JSON.parse(require("fs").readFileSync("build/bench/net-polluted-dns.raw.json", "utf8"));
  for (const g of record.goalRows)
    execFileSync("node", ["bench/add-goal.mjs", "net", g.name, String(g.ours), String(g.baseline),
      g.unit, g.goal, g.met ? "met" : "missed"], { stdio: "inherit" });
'
