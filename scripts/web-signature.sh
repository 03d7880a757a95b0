#!/usr/bin/env bash
# Prints one hash of everything in a front-end folder (default web) that goes into its build: the
# sources, pages, configuration and the installed packages' lock, without the build output, the
# installed packages themselves, test results and the page tests (Vitest files are not bundled).
# scripts/build.sh runs the front-end build only when this hash differs from the last build's.
set -euo pipefail
root=${1:-web}
cd "$root"
{
  find . \( -path ./node_modules -o -path ./dist -o -path ./test-results \) -prune -o \
    -type f ! -name '*.test.ts' ! -name '*.test.tsx' -print0
  [ -f node_modules/.package-lock.json ] && printf '%s\0' node_modules/.package-lock.json
} | LC_ALL=C sort -z | xargs -0 -r sha256sum | sha256sum | cut -d' ' -f1
