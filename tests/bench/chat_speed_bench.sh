#!/usr/bin/env bash
# Runs the chat speed benchmark (long chats, streaming, typing, memory) in the real program under Xvfb.
set -euo pipefail
cd "$(dirname "$0")/../.."
export QELT_BINARY=${QELT_BINARY:-$PWD/${QELT_BUILD_DIR:-build}/src/main/qelt-desktop}
exec bash scripts/with-display.sh python3 tests/bench/chat_speed_bench.py
