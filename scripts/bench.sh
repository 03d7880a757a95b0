#!/usr/bin/env bash
# Builds and runs every benchmark; each prints its own figures.
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${QELT_BUILD_DIR:-build}
bash scripts/build.sh
for bench in "$build_dir"/tests/bench/*_bench; do
  [ -x "$bench" ] || continue
  echo "== $(basename "$bench")"
  "$bench"
done
for script in tests/bench/*.sh tests/bench/*.mjs; do
  [ -f "$script" ] || continue
  echo "== $(basename "$script")"
  case "$script" in *.sh) bash "$script" ;; *.mjs) node "$script" ;; esac
done
