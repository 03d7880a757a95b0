#!/usr/bin/env bash
# Runs the agent-browser opening benchmark (the program against a plain WebKitGTK view) under Xvfb.
set -euo pipefail
cd "$(dirname "$0")/../.."
build_dir=${QELT_BUILD_DIR:-build}
export QELT_BINARY=${QELT_BINARY:-$PWD/$build_dir/src/main/qelt-desktop}
export QELT_PLAIN_WEBVIEW=${QELT_PLAIN_WEBVIEW:-$PWD/$build_dir/tests/bench/plain_webview_load}
exec bash scripts/with-display.sh python3 tests/bench/agent_open_bench.py
