#!/usr/bin/env bash
# package.sh [BUILD_DIR]: the Debian package of a built tree (default: build),
# checked by lintian, which fails it on any error. Prints the package's path.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
rm -f "$build"/quillet_*.deb
(cd "$build" && cpack -G DEB >cpack.log) || { cat "$build/cpack.log" >&2; exit 1; }
deb=$(ls "$build"/quillet_*.deb)
lintian --fail-on error --display-info "$deb" >&2
echo "$deb"
