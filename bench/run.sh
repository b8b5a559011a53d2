#!/usr/bin/env bash
# Runs every benchmark folder's run.sh in turn; each prints its own figures.
set -uo pipefail
cd "$(dirname "$0")/.."
status=0
for script in bench/*/run.sh; do
  [[ -f $script ]] || continue
  echo "=== ${script%/run.sh}"
  bash "$script" || status=1
done
exit $status
