#!/usr/bin/env bash
# Runs every benchmark folder's run.sh in turn (each prints its own figures and writes its JSON
# to build/bench/), then prints one summary table of every goal. A missed goal is a reported
# figure: the status is 0 once the benches have run, whatever they measured.
set -uo pipefail
cd "$(dirname "$0")/.."
mkdir -p build/bench
since_ms=$(($(date +%s%3N) - 1000))
failed=()
for script in bench/*/run.sh; do
  [[ -f $script ]] || continue
  name=${script%/run.sh}
  echo "=== $name"
  bash "$script" || failed+=("${name#bench/}")
done
echo
echo "=== summary (build/bench/*.json; load average now: $(cut -d' ' -f1-3 /proc/loadavg))"
node bench/summary.mjs build/bench "$since_ms" "${failed[@]}"
