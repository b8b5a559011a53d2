#!/usr/bin/env bash
# Builds the native gateway's libFuzzer target with clang into build/fuzz and runs it for a
# bounded time (FUZZ_SECONDS, default 60). New inputs collect in build/fuzz/corpus.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${FUZZ_SECONDS:-60}
out=build/fuzz
mkdir -p "$out/corpus"

net=host/src/net
clang++ -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  -I"$net" -Ihost/src host/tests/net/net_fuzz.cpp host/src/url/url.cpp \
  "$net"/net_config.cpp "$net"/request_url.cpp "$net"/records.cpp "$net"/system_proxy.cpp \
  "$net"/lookups.cpp "$net"/transfer.cpp host/src/platform/linux/desktop_proxy.cpp \
  $(pkg-config --cflags --libs gio-2.0 libcurl openssl) -lpthread -o "$out/net_fuzz"

# A few seeds so the run starts from the shapes that matter.
# The first byte picks the registry value type; escapes are expanded by printf.
seed() { printf "$2" > "$out/corpus/seed-$1"; }
seed url '\x01https://19.push2.eastmoney.com/api/qt/stock/get?secid=1.600000&fields=f43'
seed http '\x01http://push2his.eastmoney.com/x?secid=0.1'
seed list '\x01http=127.0.0.1:8080;https=127.0.0.1:8443'
seed doh '\x01{"Answer":[{"type":5,"data":"a."},{"type":1,"data":"1.2.3.4"}]}'
seed utf16 '\x07h\x00t\x00t\x00p\x00=\x00p\x00:\x008\x000\x00\x00\xd8\x00\x00'

"$out/net_fuzz" -max_total_time="$seconds" -max_len=4096 -print_final_stats=1 \
  -artifact_prefix="$out/" "$out/corpus"
