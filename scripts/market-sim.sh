# Sourced by the demo scripts: starts the market simulator in the background and reads its ready
# line. After `start_market_sim WORK`, sim_pid is set and `sim_field NAME` reads a ready field.
start_market_sim() {
  local work=$1
  "$sim_bin" --clock "${KORVANE_DEMO_CLOCK:-shift}" --tls-dir "$work/tls" \
    --override-file "$work/net-override.json" >"$work/ready.json" 2>"$work/sim.log" &
  sim_pid=$!
  for _ in $(seq 1 150); do
    [[ -s $work/ready.json ]] && break
    kill -0 "$sim_pid" 2>/dev/null || { cat "$work/sim.log" >&2; exit 1; }
    sleep 0.1
  done
  [[ -s $work/ready.json ]] || { echo "demo: the market simulator did not start" >&2; exit 1; }
  sim_ready=$(head -n 1 "$work/ready.json")
}

sim_field() { sed -n "s/.*\"$1\":\"\{0,1\}\([^\",]*\).*/\1/p" <<<"$sim_ready"; }

stop_pid() {
  if [[ -n ${1:-} ]] && kill -0 "$1" 2>/dev/null; then
    kill "$1" 2>/dev/null || true
    wait "$1" 2>/dev/null || true
  fi
}
