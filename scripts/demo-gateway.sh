#!/usr/bin/env bash
# The terminal on our market gateway: market simulator → gateway → terminal. The gateway serves
# a bundle built with a relative gateway address, so the page finds the gateway where it was
# loaded from; the page opens in a Chromium app window that reaches the simulator under the
# production host names for what does not go through the gateway (news, overview, search).
# Closing the window stops the gateway and the simulator.
#   KORVANE_DEMO_CLOCK     simulator clock: shift (default), now, or e.g. 2026-12-15T10:30:00+08:00
#   KORVANE_GATEWAY_PORT   the gateway's port (default: a free one)
#   KORVANE_CHROMIUM       the browser (default /usr/bin/chromium)
#   BUILD                  build folder (default build)
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/market-sim.sh

build=${BUILD:-build}
sim_bin=${KORVANE_MARKET_SIM:-$build/cmake/tools/market-sim/market-sim}
gateway_js=$build/gateway/gateway.mjs
chromium=${KORVANE_CHROMIUM:-/usr/bin/chromium}
for file in "$sim_bin" "$gateway_js" "$chromium"; do
  [[ -e $file ]] || { echo "demo-gateway: $file is missing; run 'make demo-gateway'" >&2; exit 1; }
done

ui_dist=$build/ui-gateway-dist
KORVANE_GATEWAY_URL=/ node_modules/.bin/vite build --logLevel warn --outDir "$(realpath -m "$ui_dist")" --emptyOutDir

work=$(mktemp -d /tmp/korvane-demo-gateway-XXXXXX)
sim_pid=""
gateway_pid=""
cleanup() {
  stop_pid "$gateway_pid"
  stop_pid "$sim_pid"
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

start_market_sim "$work"
echo "demo-gateway: market simulator ready (simulated time $(sim_field simNow))"

node "$gateway_js" --port "${KORVANE_GATEWAY_PORT:-0}" --ui-dir "$ui_dist" \
  --upstream "127.0.0.1:$(sim_field httpsPort)" --upstream-ca "$(sim_field caFile)" \
  >"$work/gateway.json" 2> >(sed 's/^/gateway: /' >&2) &
gateway_pid=$!
for _ in $(seq 1 100); do
  [[ -s $work/gateway.json ]] && break
  kill -0 "$gateway_pid" 2>/dev/null || exit 1
  sleep 0.1
done
gateway_url=$(sed -n 's/.*"url":"\([^"]*\)".*/\1/p' "$work/gateway.json")
[[ -n $gateway_url ]] || { echo "demo-gateway: the gateway did not start" >&2; exit 1; }
echo "demo-gateway: gateway ready at $gateway_url (cells show gateway-sse once live)"

rules=$(node -e 'const r = JSON.parse(process.argv[1]); console.log(r.hosts.map((h) => `MAP ${h} 127.0.0.1:${r.httpsPort}`).join(", "))' "$sim_ready")
"$chromium" --no-sandbox --no-first-run --disable-quic --user-data-dir="$work/profile" \
  --host-resolver-rules="$rules" --ignore-certificate-errors-spki-list="$(sim_field spkiHash)" \
  --app="$gateway_url/" "$@"
