#!/usr/bin/env bash
# A desk's gateways on one machine: Redis on a loopback port, three gateway instances sharing
# work through it, and HAProxy in front of them at one address. Ctrl-C (or SIGTERM) stops all.
# Arguments go to every instance (e.g. --upstream HOST:PORT --upstream-ca FILE).
# Environment: KORVANE_CLUSTER_PORT (8787), KORVANE_CLUSTER_BIND (127.0.0.1),
# KORVANE_CLUSTER_REDIS_PORT (6390), KORVANE_CLUSTER_FIRST_PORT (8791: instances on it and the next two).
set -euo pipefail
cd "$(dirname "$0")/.."

export KORVANE_CLUSTER_PORT=${KORVANE_CLUSTER_PORT:-8787}
export KORVANE_CLUSTER_BIND=${KORVANE_CLUSTER_BIND:-127.0.0.1}
redis_port=${KORVANE_CLUSTER_REDIS_PORT:-6390}
first=${KORVANE_CLUSTER_FIRST_PORT:-8791}
bundle=build/gateway/gateway.mjs
[[ -f $bundle ]] || node gateway/build.mjs

# Every stream holds a descriptor in an instance and two in HAProxy.
ulimit -n "$(ulimit -Hn)" 2>/dev/null || true

pids=()
stop() {
  trap - EXIT INT TERM
  ((${#pids[@]})) && kill "${pids[@]}" 2>/dev/null
  wait 2>/dev/null || true
}
trap stop EXIT INT TERM

redis-server --port "$redis_port" --bind 127.0.0.1 --save '' --appendonly no --loglevel warning &
pids+=($!)
for i in 1 2 3; do
  port=$((first + i - 1))
  export "KORVANE_GATEWAY_PORT_$i=$port"
  node "$bundle" --port "$port" --redis "redis://127.0.0.1:$redis_port" "$@" &
  pids+=($!)
done
# HAProxy counts an instance in once it answers; the first look should find them all up.
for i in 1 2 3; do
  port=$((first + i - 1))
  for _ in $(seq 100); do
    (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && break
    sleep 0.1
  done
done
haproxy -db -f gateway/cluster/haproxy.cfg &
pids+=($!)
echo "gateway-cluster: http://$KORVANE_CLUSTER_BIND:$KORVANE_CLUSTER_PORT (instances $first-$((first + 2)), Redis $redis_port)" >&2
wait
