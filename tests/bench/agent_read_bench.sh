#!/usr/bin/env bash
# Runs the agent page-read benchmark against the built program under Xvfb.
set -euo pipefail
cd "$(dirname "$0")/../.."
export QELT_BINARY=${QELT_BINARY:-$PWD/${QELT_BUILD_DIR:-build}/src/main/qelt-desktop}
exec bash scripts/with-display.sh python3 tests/bench/agent_read_bench.py
