#!/usr/bin/env bash
# Installs the Debian and npm packages that the build, `make run` and `make test` need, only when
# something is missing: a machine that has them all is left as it is.
set -euo pipefail
cd "$(dirname "$0")/.."

debian_packages=(
  # build
  cmake g++ make pkg-config clang clang-format
  libgtk-3-dev libwebkit2gtk-4.1-dev libayatana-appindicator3-dev libnotify-dev
  libx11-dev libxtst-dev libcurl4-openssl-dev nlohmann-json3-dev libsodium-dev
  libbrotli-dev libpng-dev libidn2-dev libsecret-1-dev libsimdjson-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libunistring-dev
  # the compiler cache, and the Debian package with its checks (make package, its test)
  ccache dpkg-dev lintian desktop-file-utils
  # run and tests
  xvfb xauth dbus dbus-x11 openssl chromium webkit2gtk-driver xdotool xdg-utils
  curl python3
  x11-utils libwebkit2gtk-4.1-0
  xclip unzip
  # the web views' recorder (transcodebin, with the encoders and muxers it plugs)
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-plugins-bad
  # a small stacking window manager, started by the host tests of window frames on their own display
  openbox
  # the stand-in's small media files (tools/standin/media/make.sh)
  gstreamer1.0-tools
)

missing=()
for pkg in "${debian_packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$pkg")
  fi
done

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

# Node.js 20 with npm: the machine's own when it has one (it may come from another source than
# Debian's packages), else Debian's.
if ! command -v node >/dev/null 2>&1 || ! command -v npm >/dev/null 2>&1; then
  missing+=(nodejs npm)
fi

if [ ${#missing[@]} -gt 0 ]; then
  echo "install-deps: installing ${missing[*]}"
  as_root apt-get update -qq
  as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# The front-end's packages come from the committed lock file.
if [ ! -d web/node_modules ] || [ web/package-lock.json -nt web/node_modules/.package-lock.json ]; then
  echo "install-deps: npm ci in web/"
  (cd web && npm ci --no-audit --no-fund)
fi
if [ -f tools/standin/package-lock.json ] && [ ! -d tools/standin/node_modules ]; then
  (cd tools/standin && npm ci --no-audit --no-fund)
fi
