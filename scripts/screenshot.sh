#!/usr/bin/env bash
# Makes the README's picture of the terminal: the host on the simulated market in a 1440×900
# Xvfb screen (the window's own size), eight cells, the sidebar and the ticker, taken once the
# page says every part has drawn (scripts/screenshot_probe.js).
#   OUT    picture to write (default docs/terminal.png)
#   BUILD  build folder (default build)
set -euo pipefail
cd "$(dirname "$0")/.."
out=${OUT:-docs/terminal.png}

if [[ -z ${KORVANE_SCREENSHOT_DISPLAY:-} ]]; then
  exec xvfb-run -a -s "-screen 0 1440x900x24" env KORVANE_SCREENSHOT_DISPLAY=1 bash "$0" "$@"
fi

source scripts/market-sim.sh
build=${BUILD:-build}
sim_bin=${KORVANE_MARKET_SIM:-$build/cmake/tools/market-sim/market-sim}
host_bin=${KORVANE_HOST_BIN:-$build/cmake/host/tavro-korvane}
for bin in "$sim_bin" "$host_bin"; do
  [[ -x $bin ]] || { echo "screenshot: $bin is missing; run 'make build' first" >&2; exit 1; }
done

work=$(mktemp -d /tmp/korvane-screenshot-XXXXXX)
sim_pid=""
host_pid=""
cleanup() {
  stop_pid "$host_pid"
  stop_pid "$sim_pid"
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

start_market_sim "$work"
mkdir -p "$work/signal" "$work/home"
# A fresh data folder: the default watchlist and workspace, as a new user first sees them.
KORVANE_DEMO=1 \
KORVANE_NET_OVERRIDE="$work/net-override.json" \
KORVANE_WEBVIEW_PROXY="http://127.0.0.1:$(sim_field proxyPort)" \
KORVANE_WEBVIEW_CA="$(sim_field certFile)" \
KORVANE_TEST_PROBE="$PWD/scripts/screenshot_probe.js" \
KORVANE_TEST_PROBE_TIMEOUT=600 \
KORVANE_SAVE_DIR="$work/signal" \
XDG_DATA_HOME="$work/home/data" XDG_CACHE_HOME="$work/home/cache" XDG_CONFIG_HOME="$work/home/config" \
GSETTINGS_BACKEND=memory NO_AT_BRIDGE=1 \
  "$host_bin" >"$work/host.out" 2>"$work/host.log" &
host_pid=$!

for _ in $(seq 1 1200); do
  [[ -f $work/signal/ready.txt ]] && break
  kill -0 "$host_pid" 2>/dev/null || { tail -20 "$work/host.log" "$work/host.out" >&2; exit 1; }
  sleep 0.1
done
[[ -f $work/signal/ready.txt ]] || { echo "screenshot: the terminal never got ready" >&2; exit 1; }

mkdir -p "$(dirname "$out")"
# No metadata chunks: the same screen gives the same file.
import -window root -strip -define png:exclude-chunks=date,time "$out"
echo "screenshot: $out ($(identify -format '%wx%h' "$out"))"
