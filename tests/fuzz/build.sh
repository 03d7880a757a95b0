#!/usr/bin/env bash
# Builds the URL parser's libFuzzer target into build-fuzz/ and runs it for a bounded time.
#
#   bash tests/fuzz/build.sh [SECONDS [LIBFUZZER FLAGS...]]     (default: 60 seconds)
#
# The seed corpus is made from the URL Standard's conformance data; what the fuzzer finds on top of
# it stays in build-fuzz/corpus, and crashing inputs land in build-fuzz/ as crash-*.
#
# libstdc++ 12's <expected> is only enabled for compilers that announce C++20 concepts in full
# (__cpp_concepts >= 202002L); Debian's clang 14 and 16 do not, clang 19 does. When no clang on
# PATH can build it, this script installs Debian's clang-19 with its sanitizer runtimes.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
out="$root/build-fuzz"
seconds="${1:-60}"
shift || true
mkdir -p "$out/corpus" "$out/seeds"

flags=(-std=c++2b -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined)

probe="$out/probe.cpp"
cat > "$probe" <<'CPP'
#include <cstddef>
#include <cstdint>
#include <expected>
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t*, std::size_t n) {
    std::expected<std::size_t, int> e = n;
    return static_cast<int>(*e * 0);
}
CPP
find_compiler() {
    for candidate in clang++-19 clang++-18 clang++-17 clang++; do
        if command -v "$candidate" > /dev/null &&
            "$candidate" "${flags[@]}" "$probe" -o "$out/probe" 2> /dev/null; then
            echo "$candidate"
            return
        fi
    done
}
cxx="$(find_compiler)"
if [ -z "$cxx" ]; then
    echo "fuzz: no clang that builds std::expected; installing clang-19"
    as_root() { if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi; }
    as_root apt-get update -qq
    as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends clang-19 libclang-rt-19-dev
    cxx="$(find_compiler)"
    [ -n "$cxx" ] || { echo "fuzz: clang-19 cannot build the target" >&2; exit 1; }
fi

echo "fuzz: building with $cxx"
"$cxx" "${flags[@]}" -I"$root/src" -I"$root" "$root"/src/base/url/*.cpp "$root/tests/fuzz/url_fuzz.cpp" \
    -o "$out/url_fuzz" -lidn2 -lunistring

# Seeds: every conformance case as <base length byte><base><input>.
testdata="${QELT_TESTDATA_DIR:-$root/../shared/testdata}/url/urltestdata.json"
if [ -f "$testdata" ] && command -v python3 > /dev/null; then
    python3 - "$testdata" "$out/seeds" <<'PY'
import json, sys, os
cases = [c for c in json.load(open(sys.argv[1], encoding="utf-8")) if isinstance(c, dict)]
for i, c in enumerate(cases):
    enc = lambda s: s.encode("utf-8", "replace") if s else b""
    base, text = enc(c.get("base"))[:255], enc(c["input"])
    with open(os.path.join(sys.argv[2], "case-%04d" % i), "wb") as f:
        f.write(bytes([len(base)]) + base + text)
PY
fi

cd "$out"
./url_fuzz -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=4096 "$@" corpus seeds
