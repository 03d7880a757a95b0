#!/usr/bin/env bash
# Runs the idle memory benchmark (the program against MiniBrowser) under Xvfb with a session bus.
set -euo pipefail
cd "$(dirname "$0")/../.."
export QELT_BINARY=${QELT_BINARY:-$PWD/${QELT_BUILD_DIR:-build}/src/main/qelt-desktop}
exec bash scripts/with-display.sh python3 tests/bench/memory_bench.py
