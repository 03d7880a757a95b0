#!/usr/bin/env bash
# The release build of the executable (no test control socket) in build-release, and what
# `make install` and `make package` do with it:
#   package.sh install   installs under PREFIX (default /usr/local), below DESTDIR when set
#   package.sh package   makes the Debian package build-release/qelt-desktop_<version>_<arch>.deb
# QELT_RELEASE_DIR chooses the build folder. The front-end is built first when its sources
# changed; web/dist and its signature are shared with the test build (QELT_BUILD_DIR, default build).
set -euo pipefail
cd "$(dirname "$0")/.."
mode=${1:?usage: package.sh install|package}
build_dir=${QELT_RELEASE_DIR:-build-release}
case "$mode" in
  install) prefix=${PREFIX:-/usr/local} ;;
  package) prefix=/usr ;;
  *) echo "package.sh: unknown mode $mode" >&2; exit 2 ;;
esac

bash scripts/build-web.sh "${QELT_BUILD_DIR:-build}/web-sources.sha256"

# The same build type and flags as scripts/build.sh, so the compiler cache serves every object
# that the test hooks do not change.
source scripts/compiler-cache.sh
cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQELT_TEST_HOOKS=OFF \
  -DQELT_BUILD_TESTS=OFF -DQELT_BUILD_BENCHMARKS=OFF -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON \
  -DCMAKE_INSTALL_PREFIX="$prefix" ${QELT_CMAKE_ARGS:-} >/dev/null
cmake --build "$build_dir" --target qelt-desktop -j"$(nproc)"

if [ "$mode" = install ]; then
  DESTDIR=${DESTDIR:-} cmake --install "$build_dir"
else
  rm -f "$build_dir"/qelt-desktop_*.deb
  (cd "$build_dir" && cpack -G DEB >/dev/null)
  ls "$build_dir"/qelt-desktop_*.deb
fi
