#!/usr/bin/env bash
# Builds the front-end into web/dist when its sources changed since the signature kept in the
# stamp file (the first argument; scripts/web-signature.sh), replacing only the files of web/dist
# whose bytes changed, so that the native builds embed it again only when it really changed.
set -euo pipefail
cd "$(dirname "$0")/.."
stamp=${1:?usage: build-web.sh STAMP-FILE}
mkdir -p "$(dirname "$stamp")"
fresh_parent=$(cd "$(dirname "$stamp")" && pwd)

signature=$(bash scripts/web-signature.sh web)
if [ -f web/dist/index.html ] && [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$signature" ]; then
  echo "build: the front-end is up to date"
else
  fresh="$fresh_parent/web-dist.new"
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

