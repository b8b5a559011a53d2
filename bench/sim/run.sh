#!/usr/bin/env bash
# Requests per second and p99 latency of the market simulator's K-line and quote endpoints over
# HTTPS on loopback. Goal: at least 5000 requests/s with p99 under 10 ms on 2 cores. Writes
# build/bench/sim.json.
set -euo pipefail
cd "$(dirname "$0")/../.."

sim_bin=${KORVANE_MARKET_SIM:-}
if [[ -z $sim_bin ]]; then
  for candidate in build/cmake/tools/market-sim/market-sim build/h-sim/tools/market-sim/market-sim; do
    [[ -x $candidate ]] && { sim_bin=$candidate; break; }
  done
fi
[[ -x ${sim_bin:-} ]] || { echo "bench/sim: market-sim is not built" >&2; exit 1; }
command -v wrk >/dev/null || { echo "bench/sim: wrk is not installed" >&2; exit 1; }

duration=${SIM_BENCH_SECONDS:-5}
connections=${SIM_BENCH_CONNECTIONS:-8}
work=$(mktemp -d /tmp/korvane-sim-bench-XXXXXX)
"$sim_bin" --clock 2026-12-15T10:30:00+08:00 --tls-dir "$work" >"$work/ready.json" 2>"$work/sim.log" &
sim_pid=$!
trap 'kill "$sim_pid" 2>/dev/null; wait "$sim_pid" 2>/dev/null; rm -rf "$work"' EXIT
for _ in $(seq 1 100); do [[ -s $work/ready.json ]] && break; sleep 0.1; done
port=$(sed -n 's/.*"httpsPort":\([0-9]*\).*/\1/p' "$work/ready.json")
[[ -n $port ]] || { echo "bench/sim: the simulator did not start" >&2; exit 1; }

run() {
  local name=$1 host=$2 path=$3
  # The first request builds the security's history; measure the steady state.
  curl -sk -o /dev/null -H "Host: $host" "https://127.0.0.1:$port$path"
  local out rps p99 p99ms
  out=$(SIM_HOST=$host wrk -t2 -c"$connections" -d"${duration}s" --latency -s bench/sim/host.lua \
    "https://127.0.0.1:$port$path")
  rps=$(awk '/^Requests\/sec:/ {print $2}' <<<"$out")
  p99=$(awk '$1 == "99%" {print $2}' <<<"$out")
  p99ms=$(awk -v v="$p99" 'BEGIN {
    n = v + 0; if (v ~ /us$/) n /= 1000; else if (v ~ /ms$/) n += 0; else if (v ~ /s$/) n *= 1000; print n }')
  local verdict="goal met" rate=met latency=met
  awk -v r="$rps" 'BEGIN { exit !(r >= 5000) }' || rate=missed
  awk -v p="$p99ms" 'BEGIN { exit !(p < 10) }' || latency=missed
  [[ $rate$latency == metmet ]] || verdict="goal missed"
  printf '%-22s %10s req/s   p99 %8s   (%s)\n' "$name" "$rps" "$p99" "$verdict"
  node bench/add-goal.mjs $first sim "$name: requests/s" "$rps" - req/s ">= 5000 req/s" "$rate"
  first=
  node bench/add-goal.mjs sim "$name: p99" "$p99ms" - ms "< 10 ms" "$latency"
}
first=--new

run "eastmoney kline 5m" push2his.eastmoney.com \
  "/api/qt/stock/kline/get?secid=1.600519&fields1=f1,f2,f3,f4,f5,f6&fields2=f51,f52,f53,f54,f55,f56,f57,f58,f59,f60,f61&klt=5&fqt=1&end=20500101&lmt=320"
run "eastmoney kline day" push2his.eastmoney.com \
  "/api/qt/stock/kline/get?secid=1.000001&fields1=f1,f2,f3,f4,f5,f6&fields2=f51,f52,f53,f54,f55,f56,f57,f58,f59,f60,f61&klt=101&fqt=1&end=20500101&lmt=320"
run "eastmoney quote" push2.eastmoney.com \
  "/api/qt/stock/get?secid=1.600000&fields=f43,f44,f45,f46,f47,f48,f57,f58,f59,f60,f86,f168,f169,f170,f171"
run "tencent daily" proxy.finance.qq.com "/ifzqgtimg/appstock/app/fqkline/get?param=sh600000,day,,,320,qfq"
# Missed goals are figures in build/bench/sim.json, not a failure of the run.
exit 0
