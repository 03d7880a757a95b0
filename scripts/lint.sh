#!/usr/bin/env bash
# One entry point for the checks: prints [OK] or [FAIL] for each and fails when any failed.
set -uo pipefail
cd "$(dirname "$0")/.."
status=0
check() {
  local name=$1
  shift
  if out=$("$@" 2>&1); then
    echo "[OK]   $name"
  else
    echo "[FAIL] $name"
    echo "$out" | head -40
    status=1
  fi
}

native_sources() {
  git ls-files -co --exclude-standard -- 'src/*.cpp' 'src/*.hpp' 'config/*.cpp' 'config/*.hpp' \
    'tests/*.cpp' 'tests/*.hpp' 'tools/*.cpp'
}
check clang-format bash -c 'files=$(git ls-files -co --exclude-standard -- "src/*.cpp" "src/*.hpp" "config/*.cpp" "config/*.hpp" "tests/*.cpp" "tests/*.hpp" "tools/*.cpp"); [ -z "$files" ] || clang-format --dry-run --Werror $files'
check tsc bash -c 'cd web && npx tsc --noEmit'
check eslint bash -c 'cd web && npx eslint --max-warnings 0 .'
check colours bash -c 'cd web && node eslint/hexColours.js'
check prettier bash -c 'cd web && npx prettier --check . --log-level warn'
exit $status
