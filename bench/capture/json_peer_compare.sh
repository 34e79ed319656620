#!/usr/bin/env bash
# Times quillet-cli -T json against the field-printing analyser's -T json on
# the same capture of the realistic mix, in alternation, and prints each
# one's median and how many times faster quillet-cli is (the goal: 20):
#
#   bench/capture/json_peer_compare.sh [QUILLET_CLI [FRAMES [RUNS]]]
#
# Defaults: build/cli/quillet-cli, 100,000 frames, 3 runs. The file is made
# with the gen_traffic_mix of the build beside this tree in a temporary
# folder; both programs write to /dev/null, the analyser with its settings in
# that folder.
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
# shellcheck source=SCRIPTDIR/../support/timing.sh
. "$here/bench/support/timing.sh"
cli=${1:-$here/build/cli/quillet-cli}
frames=${2:-100000}
runs=${3:-3}
folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
"$here/build/bench/capture/gen_traffic_mix" "$folder/mix.cap" "$frames" >/dev/null

# Seconds of one run, its output to /dev/null.
one() { elapsed "$@" 2>/dev/null; }

: >"$folder/ours" && : >"$folder/theirs"
for _ in $(seq "$runs"); do
  one "$cli" -r "$folder/mix.cap" -T json >>"$folder/ours"
  HOME=$folder XDG_CONFIG_HOME=$folder one tshark -r "$folder/mix.cap" -T json >>"$folder/theirs"
done
ours=$(median <"$folder/ours")
theirs=$(median <"$folder/theirs")
awk -v n="$frames" -v a="$ours" -v b="$theirs" 'BEGIN {
  printf "%d frames: quillet-cli -T json %.3f s (%.0f frames/s), tshark -T json %.3f s\n", n, a, n / a, b
  printf "quillet-cli is %.1f times as fast (goal: 20)\n", b / a }'
