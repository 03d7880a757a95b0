# Sourced by the build scripts: builds go through ccache when it is installed and no launcher
# was chosen, with paths taken relative to the checkout so that the test build and the release
# build of one checkout share their objects.
if [ -z "${QELT_CMAKE_ARGS:-}" ] && command -v ccache >/dev/null 2>&1; then
  QELT_CMAKE_ARGS=-DCMAKE_CXX_COMPILER_LAUNCHER=ccache
fi
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$PWD}
