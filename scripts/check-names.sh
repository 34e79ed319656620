#!/usr/bin/env bash
# Checks the whole tree against the one naming convention written in .clang-tidy:
# clang-tidy's identifier-naming check over every unit of the default build and
# the fuzz targets (configured, not built, for their compile commands).
#
#   NAMES_JOBS  clang-tidy processes at the same time (default: the machine's cores)
#
# A name that breaks the convention fails with its place and the name it should
# have; `run-clang-tidy-14 -fix` with the same arguments renames it everywhere.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs="${NAMES_JOBS:-$(nproc)}"
sources='^'"$PWD"'/(abi|app|base|bench|capfile|cli|devhost|driver|hostwire|packaging|platform|quillutl|tests)/'
[ -f build/compile_commands.json ] || cmake --preset default >/dev/null
[ -f build-fuzz/compile_commands.json ] || cmake --preset fuzz >/dev/null

log=$(mktemp)
trap 'rm -f "$log"' EXIT
status=0
run-clang-tidy-14 -j "$jobs" -quiet -p build "$sources" >"$log" 2>&1 || status=1
run-clang-tidy-14 -j "$jobs" -quiet -p build-fuzz '^'"$PWD"'/fuzz/' >>"$log" 2>&1 || status=1
if [ "$status" -ne 0 ]; then
  grep -E -A3 'error:' "$log" >&2 || cat "$log" >&2
  echo "check-names: names that break .clang-tidy's convention (above)" >&2
  exit 1
fi
echo "check-names: every name follows .clang-tidy's convention"
