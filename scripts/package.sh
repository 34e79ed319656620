#!/usr/bin/env bash
# package.sh [BUILD_DIR]: the Debian packages of a built tree (default: build),
# quillet-cli, quillet-devhost and quillet, each checked by lintian, which fails
# it on any error. Prints the packages' paths.
#
# The packages are reproducible: every time stamp in them is the last commit's
# (SOURCE_DATE_EPOCH, unless the caller gives one), so two builds of the same
# commit give the same bytes.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
  SOURCE_DATE_EPOCH=$(git log -1 --format=%ct 2>/dev/null || echo 0)
fi
export SOURCE_DATE_EPOCH
rm -f "$build"/quillet_*.deb "$build"/quillet-cli_*.deb "$build"/quillet-devhost_*.deb
(cd "$build" && cpack -G DEB >cpack.log) || { cat "$build/cpack.log" >&2; exit 1; }
debs=("$build"/quillet-cli_*.deb "$build"/quillet-devhost_*.deb)
if compgen -G "$build/quillet_*.deb" >/dev/null; then
  debs+=("$build"/quillet_*.deb)
fi
for deb in "${debs[@]}"; do
  lintian --fail-on error --display-info "$deb" >&2
done
printf '%s\n' "${debs[@]}"
