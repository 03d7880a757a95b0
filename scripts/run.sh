#!/usr/bin/env bash
# `make run`: installs what is missing, builds, starts the stand-in service with the development
# CA and opens the main window (under Xvfb when there is no display).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh
bash scripts/dev-ca.sh
ca_dir=${QELT_DEV_CA_DIR:-$PWD/build/dev-ca}
export QELT_CA_FILE="$ca_dir/ca.pem"
port=${QELT_STANDIN_PORT:-8443}
node tools/standin/server.mjs --port "$port" --cert "$ca_dir/server.pem" --key "$ca_dir/server.key" &
standin=$!
trap 'kill $standin 2>/dev/null || true' EXIT
export QELT_SERVICE_ORIGIN="https://app.localhost:$port"
if [ -z "${DISPLAY:-}" ]; then
  xvfb-run -a -s "-screen 0 1280x800x24" "${QELT_BUILD_DIR:-build}/src/main/qelt-desktop" "$@"
else
  "${QELT_BUILD_DIR:-build}/src/main/qelt-desktop" "$@"
fi
