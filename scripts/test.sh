#!/usr/bin/env bash
# `make test`: installs what is missing, builds, runs the checks, the native unit tests, the host
# tests under Xvfb with a session bus, the page tests (Vitest) and the browser tests (Playwright).
set -euo pipefail
cd "$(dirname "$0")/.."
export QELT_BUILD_DIR=${QELT_BUILD_DIR:-build}

bash scripts/install-deps.sh
bash scripts/build.sh
bash scripts/lint.sh

echo "== incremental build"
bash tests/build/incremental_test.sh

echo "== native unit tests"
ctest --test-dir "$QELT_BUILD_DIR" -L native --output-on-failure -j"$(nproc)"

echo "== host tests"
if ctest --test-dir "$QELT_BUILD_DIR" -N -L host | grep -q "Total Tests: [1-9]"; then
  bash scripts/with-display.sh ctest --test-dir "$QELT_BUILD_DIR" -L host --output-on-failure
fi

echo "== page tests"
node --test tools/standin/test/*.test.mjs
(cd web && npx vitest run)

echo "== browser tests"
(cd web && npm run --silent e2e)
