#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test suite,
# checks every name against the convention in .clang-tidy,
# builds the Debian packages and has lintian check them, installs them into
# minimal Debian 12 systems (as root), then gives every fuzz target a short
# smoke run.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
export QT_QPA_PLATFORM=offscreen
cmake --preset default
cmake --build --preset default
ctest --preset default
scripts/check-names.sh
scripts/package.sh build
if [ "$(id -u)" -eq 0 ]; then
  tests/install/chroot_install_test.sh build
else
  echo "test.sh: not root, so the packages are not installed into Debian chroots" >&2
fi
scripts/fuzz-smoke.sh
