#!/usr/bin/env bash
# Loss-free rate of quillet-cli beside tcpdump on one veth pair between two
# network namespaces of the bench's own: paced UDP frames from loss_sender in
# one namespace, each capture tool in turn on the far end in the other. The
# ground truth is the receiving interface's rx_packets. For every frame size,
# with and without -w, at every rate: frames sent, each tool's frames lost and
# CPU time per captured frame, and the ratios quillet-cli / tcpdump from the
# same run, for every case and at the end for each size and -w. quillet-cli
# runs its driver in process unless --host names a driver host's socket; the
# first line says which. tcpdump runs with TZ=UTC, so that neither tool
# spends time on a local time zone. Needs root (namespaces, capture).
#
#   bench/live/loss_free_rate.sh [options]
#     --cli PATH       quillet-cli to measure (default: build/cli/quillet-cli)
#     --sender PATH    loss_sender (default: build/bench/live/loss_sender)
#     --sizes "64 1514"          frame sizes, MAC header included
#     --rates "20000 50000 ..."  frames a second
#     --seconds N      length of each run (default 2)
#     --write "no yes" with and without -w
#     --senders N      senders in parallel, each with its share of rate and count
#                      (one sender tops out near a few 100,000 frames/s; default 1)
#     --host PATH      capture through the driver host listening on PATH
#                      (default: the driver in process, whatever host runs)
#     --verbose        also print each tool's own summary from its standard error
set -u

here=$(cd "$(dirname "$0")/../.." && pwd)
cli="$here/build/cli/quillet-cli"
sender="$here/build/bench/live/loss_sender"
sizes="64 1514"
rates="20000 50000 100000 200000 400000 800000 1200000"
seconds=2
writes="no yes"
verbose=no
senders=1
host=""
while [ $# -gt 0 ]; do
    case "$1" in
    --cli) cli=$2; shift 2 ;;
    --sender) sender=$2; shift 2 ;;
    --sizes) sizes=$2; shift 2 ;;
    --rates) rates=$2; shift 2 ;;
    --seconds) seconds=$2; shift 2 ;;
    --write) writes=$2; shift 2 ;;
    --verbose) verbose=yes; shift ;;
    --senders) senders=$2; shift 2 ;;
    --host) host=$2; shift 2 ;;
    *) echo "unknown option $1" >&2; exit 2 ;;
    esac
done
for tool in "$cli" "$sender" "$(command -v tcpdump)"; do
    [ -x "$tool" ] || { echo "missing: $tool" >&2; exit 1; }
done
[ "$(id -u)" = 0 ] || { echo "needs root" >&2; exit 1; }

tag="$$$RANDOM"
tag=${tag:0:9}
ns_s="qlb-s-$tag" ns_r="qlb-r-$tag" v_s="qls$tag" v_r="qlr$tag"
work=$(mktemp -d /tmp/quillet-lossbench.XXXXXX)
cleanup() {
    ip netns del "$ns_s" 2>/dev/null
    ip netns del "$ns_r" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

ip netns add "$ns_s" && ip netns add "$ns_r" || exit 1
for ns in "$ns_s" "$ns_r"; do
    # No IPv6: no router solicitations or address checks on the link.
    ip netns exec "$ns" sysctl -qw net.ipv6.conf.all.disable_ipv6=1 net.ipv6.conf.default.disable_ipv6=1
    ip -n "$ns" link set lo up
done
ip link add "$v_s" netns "$ns_s" type veth peer name "$v_r" netns "$ns_r" || exit 1
ip -n "$ns_s" link set "$v_s" up
ip -n "$ns_r" link set "$v_r" up
mac=$(ip netns exec "$ns_r" cat "/sys/class/net/$v_r/address")
rx() { ip netns exec "$ns_r" cat "/sys/class/net/$v_r/statistics/rx_packets"; }

# The capture tool's own folders, so that nothing of the caller's is touched.
mkdir -p "$work/xdg" && chmod 700 "$work/xdg"
# The driver: in process unless --host, never a host found by chance.
qenv=(env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME="$work/xdg" XDG_RUNTIME_DIR="$work/xdg"
    XDG_CONFIG_HOME="$work/xdg/config" XDG_STATE_HOME="$work/xdg/state"
    XDG_DATA_HOME="$work/xdg/data" TZ=UTC QUILLET_DEVHOST="${host:-off}")
if [ -n "$host" ]; then
    [ -S "$host" ] || { echo "no driver host socket at $host" >&2; exit 1; }
    echo "quillet-cli's driver: the driver host at $host"
else
    echo "quillet-cli's driver: in process"
fi
echo "tcpdump: $(command -v tcpdump), TZ=UTC"

# run_one TOOL SIZE WRITE RATE: prints "truth captured cpu_seconds achieved_rate".
run_one() {
    local tool=$1 size=$2 write=$3 rate=$4
    local count=$((rate * seconds))
    local rows="$work/rows" file="$work/capture.pcap" cpu="$work/cpu" err="$work/err"
    rm -f "$rows" "$file" "$cpu"
    local cmd
    if [ "$tool" = tcpdump ]; then
        cmd=(env TZ=UTC tcpdump -i "$v_r" -n)
        [ "$write" = yes ] && cmd+=(-w "$file")
    else
        cmd=("${qenv[@]}" "$cli" -i "$v_r")
        [ "$write" = yes ] && cmd+=(-w "$file")
    fi
    ip netns exec "$ns_r" /usr/bin/time -f "%U %S" -o "$cpu" "${cmd[@]}" >"$rows" 2>"$err" &
    local outer=$!
    sleep 1.5 # the capture is running well before the first frame
    local before after
    before=$(rx)
    local achieved=0 i
    for ((i = 0; i < senders; i++)); do
        ip netns exec "$ns_s" "$sender" "$v_s" "$mac" "$size" "$((rate / senders))" \
            "$((count / senders))" >"$work/sent.$i" &
    done
    wait $(jobs -p | grep -vx "$outer")
    for ((i = 0; i < senders; i++)); do
        achieved=$((achieved + $(sed -n 's/.*(\([0-9]*\) frames\/s).*/\1/p' "$work/sent.$i")))
    done
    sleep 1
    after=$(rx)
    # ip netns exec became time; the tool is its child. Interrupt the tool:
    # both print their summaries and end.
    local inner
    inner=$(pgrep -P "$outer" | head -1)
    [ -n "$inner" ] && kill -INT "$inner"
    wait "$outer"
    local captured
    if [ "$write" = yes ]; then
        captured=$(capinfos -Mc "$file" 2>/dev/null | awk -F: '/Number of packets/ {gsub(/ /, "", $2); print $2}')
    else
        captured=$(wc -l <"$rows")
    fi
    local usage
    usage=$(awk '{print $1 + $2}' "$cpu" 2>/dev/null)
    if [ "$verbose" = yes ]; then
        grep -E "captured|dropped|received" "$err" | sed "s/^/    $tool: /" >&2
    fi
    echo "$((after - before)) ${captured:-0} ${usage:-0} ${achieved:-0}"
}

summary="$work/summary"
# rate: asked for; sent/s: what the sender reached (a loaded machine may not
# reach the rate asked for; the frames are all sent, over a longer time).
printf '%-5s %-3s %8s %8s %9s | %9s %9s %9s | %9s %9s %9s | %6s\n' size -w rate sent/s sent \
    tcpd.cap lost ns/frame quillet lost ns/frame cpu.x
for size in $sizes; do
    for write in $writes; do
        best_t=0 best_q=0 broken=0 cpu_both=0
        for rate in $rates; do
            read -r truth_t cap_t cpu_t sent_t < <(run_one tcpdump "$size" "$write" "$rate")
            read -r truth_q cap_q cpu_q sent_q < <(run_one quillet "$size" "$write" "$rate")
            lost_t=$((truth_t - cap_t))
            lost_q=$((truth_q - cap_q))
            ns_t=$(awk -v c="$cpu_t" -v n="$cap_t" 'BEGIN { printf "%.0f", n ? c * 1e9 / n : 0 }')
            ns_q=$(awk -v c="$cpu_q" -v n="$cap_q" 'BEGIN { printf "%.0f", n ? c * 1e9 / n : 0 }')
            ratio=$(awk -v a="$ns_q" -v b="$ns_t" 'BEGIN { printf "%.2f", b ? a / b : 0 }')
            sent_rate=$((sent_t < sent_q ? sent_t : sent_q))
            printf '%-5s %-3s %8s %8s %9s | %9s %9s %9s | %9s %9s %9s | %6s\n' "$size" "$write" \
                "$rate" "$sent_rate" "$truth_t" "$cap_t" "$lost_t" "$ns_t" "$cap_q" "$lost_q" \
                "$ns_q" "$ratio"
            # The rates the sender reached, not the ones asked for.
            [ "$lost_t" -le 0 ] && [ "$sent_t" -gt "$best_t" ] && best_t=$sent_t
            [ "$lost_q" -le 0 ] && [ "$sent_q" -gt "$best_q" ] && best_q=$sent_q
            if [ "$lost_t" -le 0 ] && [ "$lost_q" -gt 0 ]; then broken=1; fi
            # The CPU ratio at the highest rate where neither lost a frame.
            if [ "$lost_t" -le 0 ] && [ "$lost_q" -le 0 ]; then cpu_both=$ratio; fi
        done
        echo "$size $write $best_t $best_q $broken $cpu_both" >>"$summary"
    done
done
echo
echo "highest loss-free rate (frames/s), ratio quillet-cli / tcpdump, and the CPU ratio"
echo "per captured frame at the highest rate where neither lost a frame:"
while read -r size write best_t best_q broken cpu_both; do
    ratio=$(awk -v a="$best_q" -v b="$best_t" 'BEGIN { printf "%.2f", b ? a / b : 0 }')
    verdict=$([ "$broken" = 0 ] && echo "no loss wherever tcpdump had none" ||
        echo "LOST frames where tcpdump lost none")
    printf '  %4s bytes, -w %-3s: tcpdump %8s  quillet-cli %8s  ratio %s  cpu.x %s  (%s)\n' \
        "$size" "$write" "$best_t" "$best_q" "$ratio" "$cpu_both" "$verdict"
done <"$summary"
