#!/usr/bin/env bash
# Builds the front-end into web/dist, then the native host (which embeds web/dist).
# QELT_BUILD_DIR (default build) and QELT_BUILD_TYPE choose where and how.
# Both steps are incremental (the front-end's: scripts/build-web.sh), so the native build embeds
# the front-end again, and re-links, only when web/dist really changed.
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${QELT_BUILD_DIR:-build}
mkdir -p "$build_dir"

bash scripts/build-web.sh "$build_dir/web-sources.sha256"

source scripts/compiler-cache.sh
cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE="${QELT_BUILD_TYPE:-RelWithDebInfo}" \
  -DQELT_TEST_HOOKS="${QELT_TEST_HOOKS:-ON}" ${QELT_CMAKE_ARGS:-} >/dev/null
cmake --build "$build_dir" -j"$(nproc)"
