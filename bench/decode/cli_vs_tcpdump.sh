#!/usr/bin/env bash
# quillet-cli -r against tcpdump -n -r (a black-box peer) over the same file:
# a million frames of today's mix (IPv6 and IPv4, DNS, TLS, HTTP, QUIC,
# ICMPv6, VLAN tags; gen_modern_mix), rows to /dev/null, the median of RUNS
# alternating runs each, and the ratio quillet-cli / tcpdump (goal: at most 0.12).
#
#   bench/decode/cli_vs_tcpdump.sh [BUILD_DIR [RUNS [FRAMES]]]
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
# shellcheck source=SCRIPTDIR/../support/timing.sh
. "$here/bench/support/timing.sh"
build=${1:-$here/build}
runs=${2:-5}
frames=${3:-1000000}
command -v tcpdump >/dev/null || { echo "cli_vs_tcpdump: no tcpdump"; exit 77; }
folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
"$build/bench/decode/gen_modern_mix" "$folder/mix.cap" "$frames" modern ethernet

# Seconds of one run, its output to /dev/null.
one() { elapsed "$@" 2>/dev/null; }

: >"$folder/ours"
: >"$folder/peer"
for _ in $(seq "$runs"); do
  one "$build/cli/quillet-cli" -r "$folder/mix.cap" >>"$folder/ours"
  one env TZ=UTC tcpdump -n -r "$folder/mix.cap" >>"$folder/peer"
done
ours=$(median <"$folder/ours")
peer=$(median <"$folder/peer")
awk -v o="$ours" -v p="$peer" -v n="$frames" 'BEGIN {
  printf "%d frames: quillet-cli -r %.3f s, tcpdump -n -r %.3f s, ratio %.3f (goal at most 0.12)\n", n, o, p, o / p
}'
