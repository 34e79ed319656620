#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each over its seed corpus
# (fuzz/corpus/<target>/) plus a few thousand new inputs, so that no target rots.
set -euo pipefail
cd "$(dirname "$0")/.."
runs="${FUZZ_RUNS:-4000}"
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz
shopt -s nullglob
status=0
for target in build-fuzz/fuzz/*/fuzz_*; do
  [ -x "$target" ] || continue
  name=$(basename "$target")
  corpus="fuzz/corpus/$name"
  mkdir -p "$corpus"
  work=$(mktemp -d)
  echo "== $name"
  if ! "$target" -runs="$runs" -max_total_time=120 -timeout=10 -rss_limit_mb=2048 "$work" "$corpus" >"$work.log" 2>&1; then
    tail -n 40 "$work.log"
    status=1
  else
    tail -n 1 "$work.log"
  fi
  rm -rf "$work" "$work.log"
done
exit $status
