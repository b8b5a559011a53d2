#!/usr/bin/env bash
# Runs the terminal against the market simulator: a live-looking market at any hour, with no
# network needed. The terminal runs in its production configuration; only name resolution and
# trust are pointed at the simulator. Closing the terminal stops the simulator.
#   KORVANE_DEMO_CLOCK  simulator clock: shift (default), now, or e.g. 2026-12-15T10:30:00+08:00
#   BUILD               build folder (default build)
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/market-sim.sh

build=${BUILD:-build}
sim_bin=${KORVANE_MARKET_SIM:-$build/cmake/tools/market-sim/market-sim}
host_bin=${KORVANE_HOST_BIN:-$build/cmake/host/tavro-korvane}
for bin in "$sim_bin" "$host_bin"; do
  [[ -x $bin ]] || { echo "demo: $bin is missing; run 'make build' first" >&2; exit 1; }
done

work=$(mktemp -d /tmp/korvane-demo-XXXXXX)
sim_pid=""
cleanup() {
  stop_pid "$sim_pid"
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

start_market_sim "$work"
proxy_port=$(sim_field proxyPort)
echo "demo: market simulator ready (simulated time $(sim_field simNow), proxy 127.0.0.1:$proxy_port)"

KORVANE_DEMO=1 \
KORVANE_NET_OVERRIDE="$work/net-override.json" \
KORVANE_WEBVIEW_PROXY="http://127.0.0.1:$proxy_port" \
KORVANE_WEBVIEW_CA="$(sim_field certFile)" \
  "$host_bin" "$@"
