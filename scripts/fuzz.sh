#!/usr/bin/env bash
# Runs the native gateway's libFuzzer target, built by CMake into build/fuzz (`make fuzz`
# builds it first), for a bounded time (FUZZ_SECONDS, default 60). New inputs collect in
# build/fuzz/corpus.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${FUZZ_SECONDS:-60}
out=${KORVANE_FUZZ_BUILD:-build/fuzz}
if [[ ! -x $out/net_fuzz ]]; then
  echo "the fuzz target is not built (make fuzz)" >&2
  exit 1
fi
mkdir -p "$out/corpus"

# A few seeds so the run starts from the shapes that matter.
# The first byte picks the registry value type and which lookups have answered; escapes are
# expanded by printf.
seed() { printf "$2" > "$out/corpus/seed-$1"; }
seed url '\x01https://19.push2.eastmoney.com/api/qt/stock/get?secid=1.600000&fields=f43'
seed http '\x01http://push2his.eastmoney.com/x?secid=0.1'
seed list '\x01http=127.0.0.1:8080;https=127.0.0.1:8443'
seed doh '\x01{"Answer":[{"type":5,"data":"a."},{"type":1,"data":"1.2.3.4"}]}'
seed utf16 '\x07h\x00t\x00t\x00p\x00=\x00p\x00:\x008\x000\x00\x00\xd8\x00\x00'
seed lookups '\x0f1.1.1.1\n2001:db8::1\n1.1.1.1\n6.6.6.6\n2.2.2.2\n6.6.6.6\n2001:db8::2\n\n3.3.3.1\n3.3.3.2\n3.3.3.1\n9.9.9.9\n6.6.6.6\n3.3.3.1'

"$out/net_fuzz" -max_total_time="$seconds" -max_len=4096 -print_final_stats=1 \
  -artifact_prefix="$out/" "$out/corpus"
