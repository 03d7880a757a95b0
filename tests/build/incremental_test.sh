#!/usr/bin/env bash
# The build is incremental: run right after a build, a second scripts/build.sh with no change
# builds nothing (no front-end build, no embedding, no compiling, no linking: the build's own
# log says so and the outputs keep their times), and the front-end's signature follows exactly the
# files that go into the front-end build.
set -euo pipefail
cd "$(dirname "$0")/../.."
build_dir=${QELT_BUILD_DIR:-build}
fail() {
  echo "incremental_test: $*" >&2
  exit 1
}

# The signature: a source, a page or the lock file changes it; a page test or build output not.
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
mkdir -p "$tree/core" "$tree/dist" "$tree/node_modules"
echo 'export const a = 1;' >"$tree/core/a.ts"
echo 'test("a", () => {});' >"$tree/core/a.test.ts"
echo '<!doctype html>' >"$tree/index.html"
echo '{}' >"$tree/node_modules/.package-lock.json"
sig() { bash scripts/web-signature.sh "$tree"; }
base=$(sig)
[ "$(sig)" = "$base" ] || fail "the signature of an unchanged tree changed"
echo 'test("b", () => {});' >"$tree/core/a.test.ts"
echo 'built' >"$tree/dist/index.html"
touch "$tree/core/a.ts"
[ "$(sig)" = "$base" ] || fail "a page test, build output or a file's time changed the signature"
for change in "echo 'export const a = 2;' >$tree/core/a.ts" "echo x >$tree/core/b.tsx" \
  "rm $tree/index.html" "echo '{\"v\":1}' >$tree/node_modules/.package-lock.json"; do
  before=$(sig)
  eval "$change"
  [ "$(sig)" != "$before" ] || fail "the signature missed: $change"
done

# A second build after a build does nothing.
exe="$build_dir/src/main/qelt-desktop"
[ -x "$exe" ] || fail "no $exe: build first"
times() { stat -c '%n %Y.%y' "$exe" web/dist/index.html "$build_dir"/config/generated/web_assets.cpp; }
before=$(times)
log=$(bash scripts/build.sh 2>&1) || fail "the second build failed: $log"
grep -q '^build: the front-end is up to date$' <<<"$log" || fail "the front-end was built again: $log"
if grep -E 'Building|Linking|Embedding|Generating' <<<"$log"; then
  fail "the second build rebuilt something (above)"
fi
[ "$(times)" = "$before" ] || fail "outputs were rewritten: $before -> $(times)"
echo "incremental_test: ok"
