#!/usr/bin/env bash
# Captures real application traffic over a veth pair between two network
# namespaces of this run's own: DNS queries to a small server, TLS handshakes
# between openssl's s_client and s_server (TLS 1.3 and 1.2, each with its own
# server name), HTTP GETs to a local web server, a DHCP discover and offer and
# an NTP exchange. The frames are written by tcpdump into OUT.pcap.
#
#     live_app_traffic.sh OUT.pcap
# Needs root, ip, tcpdump, openssl and python3; exits 77 when one is missing.
set -euo pipefail
out=$1
for tool in ip tcpdump openssl python3; do
  command -v "$tool" >/dev/null || { echo "live_app_traffic: no $tool" >&2; exit 77; }
done
[ "$(id -u)" -eq 0 ] || { echo "live_app_traffic: needs root" >&2; exit 77; }

here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
client="qapc$$"
server="qaps$$"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  ip netns del "$client" 2>/dev/null || true
  ip netns del "$server" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

ip netns add "$client"
ip netns add "$server"
ip link add qa0 netns "$client" type veth peer name qa1 netns "$server"
ip -n "$client" addr add 10.22.0.1/24 dev qa0
ip -n "$server" addr add 10.22.0.2/24 dev qa1
for ns in "$client" "$server"; do
  ip -n "$ns" link set lo up
done
ip -n "$client" link set qa0 up
ip -n "$server" link set qa1 up

# Background processes are started by `ip netns exec` itself (it becomes the
# program), so the pids kept are the programs' own and cleanup can end them.
in_client() { ip netns exec "$client" "$@"; }

ip netns exec "$client" tcpdump -i qa0 -U -s 0 -w "$out" not arp and not icmp6 2>"$work/tcpdump.log" &
pids+=($!)
for _ in $(seq 50); do grep -qs "listening" "$work/tcpdump.log" && break; sleep 0.1; done

# The servers: DNS, DHCP and NTP answer one datagram each time; HTTP and TLS listen.
ip netns exec "$server" python3 "$here/live_servers.py" 10.22.0.2 &
pids+=($!)
openssl req -x509 -newkey rsa:2048 -nodes -subj /CN=quillet.test -days 1 \
  -keyout "$work/key.pem" -out "$work/cert.pem" 2>/dev/null
ip netns exec "$server" openssl s_server -quiet -accept 443 -cert "$work/cert.pem" -key "$work/key.pem" \
  -naccept 4 </dev/null >/dev/null 2>&1 &
pids+=($!)
# Every server listens before the first client starts.
for _ in $(seq 200); do
  listening=$(ip netns exec "$server" ss -ltnu)
  if grep -q ':443 ' <<<"$listening" && grep -q ':80 ' <<<"$listening" &&
     grep -q ':53 ' <<<"$listening" && grep -q ':123 ' <<<"$listening"; then
    break
  fi
  sleep 0.1
done

in_client python3 "$here/live_clients.py" 10.22.0.2
for args in "-servername quillet.test" "-servername www.example.org -tls1_2" \
            "-servername a.b.c.quillet.test -tls1_3" "-servername api.example.net"; do
  # shellcheck disable=SC2086
  echo | in_client timeout 20 openssl s_client -connect 10.22.0.2:443 $args >/dev/null 2>&1 || true
done
# tcpdump may lag behind the traffic on a busy machine: it stops only once
# its file has not grown for a second (at most twenty seconds).
size=-1
for _ in $(seq 20); do
  sleep 1
  now=$(stat -c %s "$out" 2>/dev/null || echo 0)
  [ "$now" = "$size" ] && break
  size=$now
done
kill "${pids[0]}" 2>/dev/null || true
wait "${pids[0]}" 2>/dev/null || true
