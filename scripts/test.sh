#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test suite,
# builds the Debian package and has lintian check it, then gives every fuzz
# target a short smoke run.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
export QT_QPA_PLATFORM=offscreen
cmake --preset default
cmake --build --preset default
ctest --preset default
scripts/package.sh build
scripts/fuzz-smoke.sh
