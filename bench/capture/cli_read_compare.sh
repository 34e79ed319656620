#!/usr/bin/env bash
# Times quillet-cli -r over a million frames of the realistic mix for two
# builds of the program, in alternation, unfiltered and filtered, and prints
# each one's median and the ratio of the second to the first:
#
#   bench/capture/cli_read_compare.sh OLD/quillet-cli NEW/quillet-cli [RUNS]
#
# The file is made with the gen_traffic_mix of the build beside this tree
# (build/bench/capture/gen_traffic_mix) in a temporary folder.
set -euo pipefail
old=$1
new=$2
runs=${3:-5}
here=$(cd "$(dirname "$0")/../.." && pwd)
folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
"$here/build/bench/capture/gen_traffic_mix" "$folder/million.cap" 1000000 >/dev/null

# Seconds of one run, rows to /dev/null.
one() {
  local start end
  start=$(date +%s.%N)
  "$@" >/dev/null
  end=$(date +%s.%N)
  awk -v a="$start" -v b="$end" 'BEGIN { printf "%.6f\n", b - a }' 
}

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

for filter in "" "tcp port 80"; do
  : >"$folder/old" && : >"$folder/new"
  for _ in $(seq "$runs"); do
    if [ -z "$filter" ]; then
      one "$old" -r "$folder/million.cap" >>"$folder/old"
      one "$new" -r "$folder/million.cap" >>"$folder/new"
    else
      one "$old" -r "$folder/million.cap" --filter "$filter" >>"$folder/old"
      one "$new" -r "$folder/million.cap" --filter "$filter" >>"$folder/new"
    fi
  done
  a=$(median <"$folder/old")
  b=$(median <"$folder/new")
  awk -v f="${filter:-unfiltered}" -v a="$a" -v b="$b" \
    'BEGIN { printf "%-12s old %.3f s  new %.3f s  new/old %.3f\n", f, a, b, b / a }' 
done
