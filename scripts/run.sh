#!/usr/bin/env bash
# `make run`: installs what is missing, builds, starts the stand-in service with the development
# CA and opens the main window (under Xvfb when there is no display). Arguments go to the program
# (for example --hidden).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh
bash scripts/dev-ca.sh
build_dir=${QELT_BUILD_DIR:-build}
ca_dir=${QELT_DEV_CA_DIR:-$PWD/build/dev-ca}
export QELT_CA_FILE="$ca_dir/ca.pem"
port=${QELT_STANDIN_PORT:-8443}

node tools/standin/server.mjs --port "$port" --cert "$ca_dir/server.pem" --key "$ca_dir/server.key" &
standin=$!
trap 'kill "$standin" 2>/dev/null || true' EXIT
# The window opens once the stand-in answers over TLS verified against the development CA.
for _ in $(seq 1 100); do
  if curl -fsS --cacert "$QELT_CA_FILE" "https://app.localhost:$port/api/health" >/dev/null 2>&1; then
    break
  fi
  if ! kill -0 "$standin" 2>/dev/null; then
    echo "run: the stand-in service did not start (is port $port taken? set QELT_STANDIN_PORT)" >&2
    exit 1
  fi
  sleep 0.1
done

export QELT_SERVICE_ORIGIN="https://app.localhost:$port"
program="$build_dir/src/main/qelt-desktop"
if [ -z "${DISPLAY:-}" ]; then
  echo "run: no display; the window opens under Xvfb"
  WEBKIT_DISABLE_COMPOSITING_MODE=1 xvfb-run -a -s "-screen 0 1280x800x24" "$program" "$@"
else
  "$program" "$@"
fi
