#!/usr/bin/env bash
# Times quillet-cli reading a capture stream (-i -) against reading the same
# file (-r): a million frames of the realistic mix, the stream once as a file
# on standard input and once through a pipe, in alternation with -r, rows to
# /dev/null. Prints each one's median and the stream's speed as a share of
# -r's (-r's time over the stream's; the goal is at least 0.8).
#
# First it checks what the stream prints: every frame kept ("1000000 packets
# captured, 0 dropped by the driver") and the rows of -r, compared with -t
# (a stream's frames are stamped as they arrive, so only the time differs).
#
#   bench/capture/stream_read_compare.sh [QUILLET-CLI] [RUNS]
#
# It also times the pipe alone (cat FILE | pipe_drain, a reader that only
# drains it as a stream's reader reads): the floor under the pipe's figure,
# since cat and the reader's copies take that long whatever reads the frames.
#
# QUILLET-CLI defaults to the build beside this tree; the file is made with
# its gen_traffic_mix in a temporary folder.
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
# shellcheck source=SCRIPTDIR/../support/timing.sh
. "$here/bench/support/timing.sh"
cli=${1:-$here/build/cli/quillet-cli}
runs=${2:-7}
frames=1000000
folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
file=$folder/million.cap
"$here/build/bench/capture/gen_traffic_mix" "$file" "$frames" >/dev/null

# The stream's rows and summary, once each way.
"$cli" -t -r "$file" >"$folder/rows.r"
"$cli" -t -i - <"$file" >"$folder/rows.in" 2>"$folder/summary.in"
cat "$file" | "$cli" -t -i - >"$folder/rows.pipe" 2>"$folder/summary.pipe"
for way in in pipe; do
  if ! cmp -s "$folder/rows.r" "$folder/rows.$way"; then
    echo "the rows of -i - ($way) are not those of -r" >&2
    exit 1
  fi
  if ! grep -q "^$frames packets captured, 0 dropped by the driver, 0 dropped by the kernel$" \
    "$folder/summary.$way"; then
    echo "the stream ($way) did not keep every frame: $(cat "$folder/summary.$way")" >&2
    exit 1
  fi
done
echo "rows of -i - (file and pipe) are those of -r; $frames of $frames frames kept"

# Seconds of one run of "$@" (standard input from $in, or a pipe from cat).
one() {
  local how=$1 start end
  shift
  start=$(date +%s.%N)
  case $how in
  r) "$@" >/dev/null ;;
  in) "$@" <"$file" >/dev/null 2>&1 ;;
  pipe) cat "$file" | "$@" >/dev/null 2>&1 ;;
  drain) cat "$file" | "$here/build/bench/capture/pipe_drain" ;;
  esac
  end=$(date +%s.%N)
  awk -v a="$start" -v b="$end" 'BEGIN { printf "%.6f\n", b - a }'
}

: >"$folder/t.r" && : >"$folder/t.in" && : >"$folder/t.pipe" && : >"$folder/t.drain"
for _ in $(seq "$runs"); do
  one r "$cli" -r "$file" >>"$folder/t.r"
  one in "$cli" -i - >>"$folder/t.in"
  one pipe "$cli" -i - >>"$folder/t.pipe"
  one drain >>"$folder/t.drain"
done
r=$(median <"$folder/t.r")
in=$(median <"$folder/t.in")
pipe=$(median <"$folder/t.pipe")
drain=$(median <"$folder/t.drain")
awk -v r="$r" -v i="$in" -v p="$pipe" -v d="$drain" -v n="$runs" 'BEGIN {
  printf "medians of %d runs: -r %.3f s, -i - < FILE %.3f s, cat FILE | -i - %.3f s\n", n, r, i, p
  printf "speed of -i - < FILE:        %.2f of -r (goal 0.8)\n", r / i
  printf "speed of cat FILE | -i -:    %.2f of -r (goal 0.8)\n", r / p
  printf "the pipe alone (cat FILE | pipe_drain): %.3f s, %.2f of -r; -i - takes %.2fx it\n", d, r / d, p / d
}'
