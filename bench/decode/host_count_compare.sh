#!/usr/bin/env bash
# quillet-cli -r over one million frames from 256, 65,536, 1,048,576 and
# 4,194,304 hosts (written by host_count_bench --write, the shuffled sets) for
# two builds of the program: each build's seconds per file (the median of
# RUNS), its ratio to the 256-host file, and whether the two builds print the
# same rows and the same --details (md5 of the whole output):
#
#   bench/decode/host_count_compare.sh OLD/quillet-cli NEW/quillet-cli [RUNS]
#
# The output comparison means something between builds whose rows are meant
# to be the same (before and after a change to the caches); a build whose
# caches do not grow takes minutes for the larger files.
set -euo pipefail
old=$1
new=$2
runs=${3:-3}
here=$(cd "$(dirname "$0")/../.." && pwd)
# shellcheck source=SCRIPTDIR/../support/timing.sh
. "$here/bench/support/timing.sh"
folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
"$here/build/bench/decode/host_count_bench" --write "$folder"

# The system's classic rows, from a build that has other rows by default
# (older builds print only those and know no --rows).
classic() { "$1" --rows=classic --version >/dev/null 2>&1 && echo --rows=classic || true; }
old_rows=$(classic "$old")
new_rows=$(classic "$new")

printf '%-9s %10s %7s %10s %7s  %s\n' hosts old/s ratio new/s ratio "same rows, same details"
base_old=0 base_new=0
for hosts in 256 65536 1048576 4194304; do
  file="$folder/hosts-$hosts.cap"
  : >"$folder/old" && : >"$folder/new"
  for _ in $(seq "$runs"); do
    elapsed "$old" $old_rows -r "$file" >>"$folder/old"
    elapsed "$new" $new_rows -r "$file" >>"$folder/new"
  done
  a=$(median <"$folder/old")
  b=$(median <"$folder/new")
  [ "$hosts" = 256 ] && base_old=$a && base_new=$b
  same=""
  for mode in "" --details; do
    x=$("$old" $old_rows -r "$file" $mode 2>/dev/null | md5sum)
    y=$("$new" $new_rows -r "$file" $mode 2>/dev/null | md5sum)
    [ "$x" = "$y" ] && same+="yes " || same+="NO "
  done
  awk -v h="$hosts" -v a="$a" -v b="$b" -v a0="$base_old" -v b0="$base_new" -v s="$same" \
    'BEGIN { printf "%-9s %10.3f %7.2f %10.3f %7.2f  %s\n", h, a, a / a0, b, b / b0, s }'
done
