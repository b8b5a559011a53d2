#!/usr/bin/env bash
# Runs the terminal against the market simulator: a live-looking market at any hour, with no
# network needed. The terminal runs in its production configuration; only name resolution and
# trust are pointed at the simulator. Closing the terminal stops the simulator.
#   KORVANE_DEMO_CLOCK  simulator clock: shift (default), now, or e.g. 2026-12-15T10:30:00+08:00
#   BUILD               build folder (default build)
set -euo pipefail
cd "$(dirname "$0")/.."

build=${BUILD:-build}
sim_bin=${KORVANE_MARKET_SIM:-$build/cmake/tools/market-sim/market-sim}
host_bin=${KORVANE_HOST_BIN:-$build/cmake/host/tavro-korvane}
for bin in "$sim_bin" "$host_bin"; do
  [[ -x $bin ]] || { echo "demo: $bin is missing; run 'make build' first" >&2; exit 1; }
done

work=$(mktemp -d /tmp/korvane-demo-XXXXXX)
sim_pid=""
cleanup() {
  if [[ -n $sim_pid ]] && kill -0 "$sim_pid" 2>/dev/null; then
    kill "$sim_pid" 2>/dev/null || true
    wait "$sim_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

"$sim_bin" --clock "${KORVANE_DEMO_CLOCK:-shift}" --tls-dir "$work/tls" \
  --override-file "$work/net-override.json" >"$work/ready.json" 2>"$work/sim.log" &
sim_pid=$!

for _ in $(seq 1 150); do
  [[ -s $work/ready.json ]] && break
  kill -0 "$sim_pid" 2>/dev/null || { cat "$work/sim.log" >&2; exit 1; }
  sleep 0.1
done
[[ -s $work/ready.json ]] || { echo "demo: the market simulator did not start" >&2; exit 1; }

ready=$(head -n 1 "$work/ready.json")
field() { sed -n "s/.*\"$1\":\"\{0,1\}\([^\",]*\).*/\1/p" <<<"$ready"; }
proxy_port=$(field proxyPort)
echo "demo: market simulator ready (simulated time $(field simNow), proxy 127.0.0.1:$proxy_port)"

KORVANE_DEMO=1 \
KORVANE_NET_OVERRIDE="$work/net-override.json" \
KORVANE_WEBVIEW_PROXY="http://127.0.0.1:$proxy_port" \
KORVANE_WEBVIEW_CA="$(field certFile)" \
  "$host_bin" "$@"
