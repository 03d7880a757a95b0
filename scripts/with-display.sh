#!/usr/bin/env bash
# Runs a command under a fresh session bus and, when there is no display, under Xvfb.
set -euo pipefail
export WEBKIT_DISABLE_COMPOSITING_MODE=1
# No desktop portal runs in tests: GTK must not wait for one.
export GTK_USE_PORTAL=0
export GDK_BACKEND=x11
if [ -n "${DISPLAY:-}" ] && [ -z "${QELT_FORCE_XVFB:-}" ]; then
  exec dbus-run-session -- "$@"
fi
exec dbus-run-session -- xvfb-run -a -s "-screen 0 1024x768x24" "$@"
