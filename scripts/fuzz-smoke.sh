#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and gives each a short run over its seed
# corpus (fuzz/corpus/<target>/), so that no target rots and the seeds' paths stay
# clean under AddressSanitizer and UndefinedBehaviorSanitizer.
#
# Every target gets the same time budget, whatever its speed: the fastest run millions
# of inputs in it, the slowest (whole capture files, control-code sequences) some
# ten thousand. The seeds are read first and always run to the end.
#
#   FUZZ_SECONDS  seconds per target (default 10)
#   FUZZ_JOBS     targets run at the same time (default 4)
#   FUZZ_RUNS     stop each target after this many new inputs (the time budget still holds)
#
# A crashing input is kept as build-fuzz/artifacts/<target>/crash-<hash>; replay it
# with `build-fuzz/fuzz/<folder>/<target> <file>`.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${FUZZ_SECONDS:-10}"
jobs="${FUZZ_JOBS:-4}"
runs="${FUZZ_RUNS:--1}"
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz

results=$(mktemp -d)
trap 'rm -rf "$results"' EXIT

# One target: its run in a scratch corpus (the committed seeds are only read), one
# summary line, and the log's tail when it fails.
run_one() {
  local target=$1 name corpus work artifacts start status
  name=$(basename "$target")
  corpus="fuzz/corpus/$name"
  artifacts="build-fuzz/artifacts/$name"
  mkdir -p "$corpus" "$artifacts"
  work=$(mktemp -d)
  start=$(date +%s)
  status=0
  "$target" -runs="$runs" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$artifacts/" "$work" "$corpus" \
    >"$results/$name.log" 2>&1 || status=$?
  local executed
  executed=$(sed -n 's/^stat::number_of_executed_units: *//p' "$results/$name.log")
  if [ "$status" -ne 0 ]; then
    echo "FAIL $name (status $status)" >"$results/$name.line"
    tail -n 40 "$results/$name.log" >>"$results/$name.line"
  else
    echo "ok   $name: ${executed:-?} runs in $(($(date +%s) - start)) s," \
      "$(find "$corpus" -type f | wc -l) seeds" >"$results/$name.line"
  fi
  rm -rf "$work"
  return "$status"
}
export -f run_one
export results seconds runs

shopt -s nullglob
targets=()
for target in build-fuzz/fuzz/*/fuzz_* build-fuzz/fuzz/*/*/fuzz_*; do
  [ -x "$target" ] && [ -f "$target" ] && targets+=("$target")
done
if [ ${#targets[@]} -eq 0 ]; then
  echo "no fuzz targets were built" >&2
  exit 1
fi

status=0
printf '%s\n' "${targets[@]}" | xargs -P "$jobs" -I{} bash -c 'run_one "$1"' _ {} || status=1
for target in "${targets[@]}"; do
  cat "$results/$(basename "$target").line"
done
exit $status
