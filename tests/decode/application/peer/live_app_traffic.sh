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
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=SCRIPTDIR/../../../support/veth_pair.sh
source "$here/../../../support/veth_pair.sh"
veth_pair_require live_app_traffic ip tcpdump openssl python3

veth_pair_open "qapc$$" "qaps$$" qa0 qa1
veth_pair_up 10.22.0

# Background processes are started by `ip netns exec` itself (it becomes the
# program), so the pids kept are the programs' own and cleanup can end them.
in_client() { ip netns exec "$client" "$@"; }

veth_capture_start "$out" not arp and not icmp6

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
veth_capture_finish "$out"
