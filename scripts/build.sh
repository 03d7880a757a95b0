#!/usr/bin/env bash
# Builds the front-end into web/dist, then the native host (which embeds web/dist).
# QELT_BUILD_DIR (default build) and QELT_BUILD_TYPE choose where and how.
# Both steps are incremental: the front-end is built again only when its sources changed
# (scripts/web-signature.sh), and only the files of web/dist whose bytes changed are replaced, so
# the native build embeds the front-end again, and re-links, only when web/dist really changed.
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${QELT_BUILD_DIR:-build}
mkdir -p "$build_dir"

stamp="$build_dir/web-sources.sha256"
signature=$(bash scripts/web-signature.sh web)
if [ -f web/dist/index.html ] && [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$signature" ]; then
  echo "build: the front-end is up to date"
else
  fresh="$PWD/$build_dir/web-dist.new"
  rm -rf "$fresh"
  (cd web && npx vite build --logLevel warn --outDir "$fresh" --emptyOutDir)
  mkdir -p web/dist
  # Files that are gone from the new build go, then new or changed files replace the old ones.
  (cd web/dist && find . -type f) | while IFS= read -r f; do
    [ -e "$fresh/$f" ] || rm -f "web/dist/$f"
  done
  (cd "$fresh" && find . -type f) | while IFS= read -r f; do
    if ! cmp -s "$fresh/$f" "web/dist/$f"; then
      mkdir -p "$(dirname "web/dist/$f")"
      cp "$fresh/$f" "web/dist/$f"
    fi
  done
  find web/dist -mindepth 1 -type d -empty -delete
  rm -rf "$fresh"
  echo "$signature" >"$stamp"
fi

source scripts/compiler-cache.sh
cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE="${QELT_BUILD_TYPE:-RelWithDebInfo}" \
  -DQELT_TEST_HOOKS="${QELT_TEST_HOOKS:-ON}" ${QELT_CMAKE_ARGS:-} >/dev/null
cmake --build "$build_dir" -j"$(nproc)"
