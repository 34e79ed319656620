#!/usr/bin/env bash
# Loss-free rate of quillet-cli beside tcpdump on one veth pair between two
# network namespaces of the bench's own: paced UDP frames from loss_sender in
# one namespace, each capture tool in turn on the far end in the other. The
# ground truth is the receiving interface's rx_packets. For every frame size,
# with and without -w, at every rate: frames sent, each tool's frames lost and
# CPU time per captured frame, and the ratios quillet-cli / tcpdump from the
# same run, for every case and at the end for each size and -w. quillet-cli
# runs its driver in process; with --host, each case also runs quillet-cli
# through a driver host that the bench starts in the receiving namespace (so
# that it sees the veth), the host's CPU time (from /proc/PID/stat) added to
# quillet-cli's, with the ratios host / in process. The first lines say which.
# tcpdump runs with TZ=UTC, so that neither tool spends time on a local time
# zone. Needs root (namespaces, capture).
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
#     --host           also capture through a driver host of the bench's own
#                      (never one that runs already)
#     --devhost PATH   that host (default: build/devhost/quillet-devhost)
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
host=no
devhost="$here/build/devhost/quillet-devhost"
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
    --host) host=yes; shift ;;
    --devhost) devhost=$2; shift 2 ;;
    *) echo "unknown option $1" >&2; exit 2 ;;
    esac
done
tools=("$cli" "$sender" "$(command -v tcpdump)")
[ "$host" = yes ] && tools+=("$devhost")
for tool in "${tools[@]}"; do
    [ -x "$tool" ] || { echo "missing: $tool" >&2; exit 1; }
done
[ "$(id -u)" = 0 ] || { echo "needs root" >&2; exit 1; }

tag="$$$RANDOM"
tag=${tag:0:9}
ns_s="qlb-s-$tag" ns_r="qlb-r-$tag" v_s="qls$tag" v_r="qlr$tag"
work=$(mktemp -d /tmp/quillet-lossbench.XXXXXX)
host_pid=""
cleanup() {
    if [ -n "$host_pid" ]; then
        kill "$host_pid" 2>/dev/null
        wait "$host_pid" 2>/dev/null
    fi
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
# The driver: in process, or the bench's own host; never a host found by chance.
qenv=(env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME="$work/xdg" XDG_RUNTIME_DIR="$work/xdg"
    XDG_CONFIG_HOME="$work/xdg/config" XDG_STATE_HOME="$work/xdg/state"
    XDG_DATA_HOME="$work/xdg/data" TZ=UTC)
socket="$work/host/devhost.sock"
if [ "$host" = yes ]; then
    # Started as root, the host serves as a user of its own (a number nobody
    # has), who must reach the state folder the host makes beside its socket.
    chmod 711 "$work"
    host_user=""
    for candidate in $(seq 61000 61999); do
        getent passwd "$candidate" >/dev/null || { host_user=$candidate; break; }
    done
    ip netns exec "$ns_r" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin "$devhost" \
        --socket "$socket" --group root --user "$host_user" 2>"$work/host.log" &
    host_pid=$!
    for _ in $(seq 100); do
        grep -q "serving" "$work/host.log" && break
        sleep 0.05
    done
    grep -q "serving" "$work/host.log" || { cat "$work/host.log" >&2; exit 1; }
    # ip netns exec became the host (it execs).
    echo "quillet-cli's driver: in process, and through $devhost (pid $host_pid, uid" \
        "$host_user) in the receiving namespace, its CPU time added to quillet-cli's"
else
    echo "quillet-cli's driver: in process"
fi
clock_ticks=$(getconf CLK_TCK)
# The host's CPU time so far, in seconds (user and system, every thread).
host_cpu() {
    awk -v t="$clock_ticks" '{ sub(/^.*\) /, ""); printf "%.3f", ($12 + $13) / t }' \
        "/proc/$host_pid/stat"
}
echo "tcpdump: $(command -v tcpdump), TZ=UTC"

# run_one TOOL SIZE WRITE RATE: prints "truth captured cpu_seconds achieved_rate".
# TOOL: tcpdump, quillet (driver in process) or hosted (through the host; the
# host's CPU time in the run is added).
run_one() {
    local tool=$1 size=$2 write=$3 rate=$4
    local count=$((rate * seconds))
    local rows="$work/rows" file="$work/capture.pcap" cpu="$work/cpu" err="$work/err"
    rm -f "$rows" "$file" "$cpu"
    local cmd
    if [ "$tool" = tcpdump ]; then
        cmd=(env TZ=UTC tcpdump -i "$v_r" -n)
        [ "$write" = yes ] && cmd+=(-w "$file")
    elif [ "$tool" = hosted ]; then
        cmd=("${qenv[@]}" QUILLET_DEVHOST="$socket" "$cli" -i "$v_r")
        [ "$write" = yes ] && cmd+=(-w "$file")
    else
        cmd=("${qenv[@]}" QUILLET_DEVHOST=off "$cli" -i "$v_r")
        [ "$write" = yes ] && cmd+=(-w "$file")
    fi
    local host_before=0
    [ "$tool" = hosted ] && host_before=$(host_cpu)
    ip netns exec "$ns_r" /usr/bin/time -f "%U %S" -o "$cpu" "${cmd[@]}" >"$rows" 2>"$err" &
    local outer=$!
    sleep 1.5 # the capture is running well before the first frame
    local before after
    before=$(rx)
    local achieved=0 i senders_pids=()
    for ((i = 0; i < senders; i++)); do
        ip netns exec "$ns_s" "$sender" "$v_s" "$mac" "$size" "$((rate / senders))" \
            "$((count / senders))" >"$work/sent.$i" &
        senders_pids+=($!)
    done
    wait "${senders_pids[@]}"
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
    local usage host_used=0
    [ "$tool" = hosted ] && host_used=$(awk -v a="$(host_cpu)" -v b="$host_before" 'BEGIN { print a - b }')
    usage=$(awk -v h="$host_used" '{print $1 + $2 + h}' "$cpu" 2>/dev/null)
    if [ "$verbose" = yes ]; then
        grep -E "captured|dropped|received" "$err" | sed "s/^/    $tool: /" >&2
    fi
    echo "$((after - before)) ${captured:-0} ${usage:-0} ${achieved:-0}"
}

summary="$work/summary"
# rate: asked for; sent/s: what the sender reached (a loaded machine may not
# reach the rate asked for; the frames are all sent, over a longer time).
hosted_head=""
[ "$host" = yes ] && hosted_head=$(printf ' | %9s %9s %9s %6s' hosted lost ns/frame cpu.h)
printf '%-5s %-3s %8s %8s %9s | %9s %9s %9s | %9s %9s %9s | %6s%s\n' size -w rate sent/s sent \
    tcpd.cap lost ns/frame quillet lost ns/frame cpu.x "$hosted_head"
for size in $sizes; do
    for write in $writes; do
        best_t=0 best_q=0 best_h=0 broken=0 cpu_both=0 cpu_hosted=0
        for rate in $rates; do
            read -r truth_t cap_t cpu_t sent_t < <(run_one tcpdump "$size" "$write" "$rate")
            read -r truth_q cap_q cpu_q sent_q < <(run_one quillet "$size" "$write" "$rate")
            lost_t=$((truth_t - cap_t))
            lost_q=$((truth_q - cap_q))
            ns_t=$(awk -v c="$cpu_t" -v n="$cap_t" 'BEGIN { printf "%.0f", n ? c * 1e9 / n : 0 }')
            ns_q=$(awk -v c="$cpu_q" -v n="$cap_q" 'BEGIN { printf "%.0f", n ? c * 1e9 / n : 0 }')
            ratio=$(awk -v a="$ns_q" -v b="$ns_t" 'BEGIN { printf "%.2f", b ? a / b : 0 }')
            sent_rate=$((sent_t < sent_q ? sent_t : sent_q))
            hosted_cols=""
            if [ "$host" = yes ]; then
                read -r truth_h cap_h cpu_h sent_h < <(run_one hosted "$size" "$write" "$rate")
                lost_h=$((truth_h - cap_h))
                ns_h=$(awk -v c="$cpu_h" -v n="$cap_h" 'BEGIN { printf "%.0f", n ? c * 1e9 / n : 0 }')
                ratio_h=$(awk -v a="$ns_h" -v b="$ns_q" 'BEGIN { printf "%.2f", b ? a / b : 0 }')
                hosted_cols=$(printf ' | %9s %9s %9s %6s' "$cap_h" "$lost_h" "$ns_h" "$ratio_h")
                sent_rate=$((sent_h < sent_rate ? sent_h : sent_rate))
                [ "$lost_h" -le 0 ] && [ "$sent_h" -gt "$best_h" ] && best_h=$sent_h
                # The CPU ratio host / in process at the highest rate where neither lost a frame.
                if [ "$lost_q" -le 0 ] && [ "$lost_h" -le 0 ]; then cpu_hosted=$ratio_h; fi
            fi
            printf '%-5s %-3s %8s %8s %9s | %9s %9s %9s | %9s %9s %9s | %6s%s\n' "$size" "$write" \
                "$rate" "$sent_rate" "$truth_t" "$cap_t" "$lost_t" "$ns_t" "$cap_q" "$lost_q" \
                "$ns_q" "$ratio" "$hosted_cols"
            # The rates the sender reached, not the ones asked for.
            [ "$lost_t" -le 0 ] && [ "$sent_t" -gt "$best_t" ] && best_t=$sent_t
            [ "$lost_q" -le 0 ] && [ "$sent_q" -gt "$best_q" ] && best_q=$sent_q
            if [ "$lost_t" -le 0 ] && [ "$lost_q" -gt 0 ]; then broken=1; fi
            # The CPU ratio at the highest rate where neither lost a frame.
            if [ "$lost_t" -le 0 ] && [ "$lost_q" -le 0 ]; then cpu_both=$ratio; fi
        done
        echo "$size $write $best_t $best_q $broken $cpu_both $best_h $cpu_hosted" >>"$summary"
    done
done
echo
echo "highest loss-free rate (frames/s), ratio quillet-cli / tcpdump, and the CPU ratio"
echo "per captured frame at the highest rate where neither lost a frame:"
while read -r size write best_t best_q broken cpu_both best_h cpu_hosted; do
    ratio=$(awk -v a="$best_q" -v b="$best_t" 'BEGIN { printf "%.2f", b ? a / b : 0 }')
    verdict=$([ "$broken" = 0 ] && echo "no loss wherever tcpdump had none" ||
        echo "LOST frames where tcpdump lost none")
    printf '  %4s bytes, -w %-3s: tcpdump %8s  quillet-cli %8s  ratio %s  cpu.x %s  (%s)\n' \
        "$size" "$write" "$best_t" "$best_q" "$ratio" "$cpu_both" "$verdict"
done <"$summary"
if [ "$host" = yes ]; then
    echo
    echo "through the driver host against in process: highest loss-free rate (frames/s), its"
    echo "ratio host / in process, and the CPU ratio per captured frame (host included) at the"
    echo "highest rate where neither lost a frame:"
    while read -r size write best_t best_q broken cpu_both best_h cpu_hosted; do
        ratio=$(awk -v a="$best_h" -v b="$best_q" 'BEGIN { printf "%.2f", b ? a / b : 0 }')
        printf '  %4s bytes, -w %-3s: in process %8s  through the host %8s  ratio %s  cpu.h %s\n' \
            "$size" "$write" "$best_q" "$best_h" "$ratio" "$cpu_hosted"
    done <"$summary"
fi
