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
# shellcheck source=SCRIPTDIR/../support/timing.sh
. "$here/bench/support/timing.sh"
folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
"$here/build/bench/capture/gen_traffic_mix" "$folder/million.cap" 1000000 >/dev/null

for filter in "" "tcp port 80"; do
  : >"$folder/old" && : >"$folder/new"
  for _ in $(seq "$runs"); do
    if [ -z "$filter" ]; then
      elapsed "$old" -r "$folder/million.cap" >>"$folder/old"
      elapsed "$new" -r "$folder/million.cap" >>"$folder/new"
    else
      elapsed "$old" -r "$folder/million.cap" --filter "$filter" >>"$folder/old"
      elapsed "$new" -r "$folder/million.cap" --filter "$filter" >>"$folder/new"
    fi
  done
  a=$(median <"$folder/old")
  b=$(median <"$folder/new")
  awk -v f="${filter:-unfiltered}" -v a="$a" -v b="$b" \
    'BEGIN { printf "%-12s old %.3f s  new %.3f s  new/old %.3f\n", f, a, b, b / a }' 
done
