# shellcheck shell=bash
# Two network namespaces of this run's own joined by a veth pair, and tcpdump
# on the client's end: what the scripts that capture live traffic between a
# client and a server share. Sourced (under set -euo pipefail) by them:
#
#     veth_pair_require LABEL TOOL...
#         exits 77 with "LABEL: no TOOL" or "LABEL: needs root" on stderr
#         when a tool is missing or the script does not run as root.
#     veth_pair_open CLIENT SERVER CLIENT_LINK SERVER_LINK
#         a temporary folder in $work; the namespaces CLIENT and SERVER (in
#         $client and $server) with lo up; the pair's ends CLIENT_LINK in the
#         one and SERVER_LINK in the other, still down. From here on every
#         exit, a failure or a signal included, ends the programs whose pids
#         the script adds to $pids, deletes both namespaces and $work.
#     veth_pair_up NET
#         the ends up, the client's with NET.1/24 and the server's with NET.2/24.
#     veth_capture_start OUT [EXPRESSION...]
#         tcpdump writes the frames of the client's end (those EXPRESSION
#         selects) into OUT; returns once it listens (at most five seconds).
#     veth_capture_finish OUT
#         waits until OUT has not grown for a second, then ends tcpdump.

veth_pair_require() {
  local label=$1 tool
  shift
  for tool in "$@"; do
    command -v "$tool" >/dev/null || { echo "$label: no $tool" >&2; exit 77; }
  done
  [ "$(id -u)" -eq 0 ] || { echo "$label: needs root" >&2; exit 77; }
}

veth_pair_cleanup() {
  local pid
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  ip netns del "$client" 2>/dev/null || true
  ip netns del "$server" 2>/dev/null || true
  rm -rf "$work"
}

veth_pair_open() {
  client=$1
  server=$2
  client_link=$3
  server_link=$4
  pids=()
  work=$(mktemp -d)
  trap veth_pair_cleanup EXIT
  # A signal ends the script through its EXIT trap, so nothing is left behind.
  trap 'exit 129' HUP
  trap 'exit 130' INT
  trap 'exit 143' TERM
  ip netns add "$client"
  ip netns add "$server"
  ip link add "$client_link" netns "$client" type veth peer name "$server_link" netns "$server"
  ip -n "$client" link set lo up
  ip -n "$server" link set lo up
}

veth_pair_up() {
  local net=$1
  ip -n "$client" link set "$client_link" up
  ip -n "$server" link set "$server_link" up
  ip -n "$client" addr add "$net.1/24" dev "$client_link"
  ip -n "$server" addr add "$net.2/24" dev "$server_link"
}

veth_capture_start() {
  local out=$1
  shift
  ip netns exec "$client" tcpdump -i "$client_link" -U -s 0 -w "$out" "$@" 2>"$work/tcpdump.log" &
  capture_pid=$!
  pids+=("$capture_pid")
  for _ in $(seq 50); do grep -qs "listening" "$work/tcpdump.log" && break; sleep 0.1; done
}

veth_capture_finish() {
  local out=$1 size=-1 now
  # tcpdump may lag behind the traffic on a busy machine: it is stopped only
  # once its file has not grown for a second (at most twenty seconds).
  for _ in $(seq 20); do
    sleep 1
    now=$(stat -c %s "$out" 2>/dev/null || echo 0)
    [ "$now" = "$size" ] && break
    size=$now
  done
  kill "$capture_pid" 2>/dev/null || true
  wait "$capture_pid" 2>/dev/null || true
}
