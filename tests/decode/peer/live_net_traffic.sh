#!/usr/bin/env bash
# Captures real traffic over a veth pair between two network namespaces of
# this run's own: ping -6 (with the neighbour discovery before it), UDP
# datagrams and a TCP connection over IPv6 and over IPv4, and a ping -6 over
# a VLAN (802.1Q, id 100) on the same pair where the kernel has VLAN links. tcpdump writes the frames seen on
# the client's end into OUT.pcap.
#
#     live_net_traffic.sh OUT.pcap
# Needs root, ip, tcpdump and python3; exits 77 when one is missing. The
# echo requests are sent from a raw socket (no ping program needed).
set -euo pipefail
out=$1
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=SCRIPTDIR/../../support/veth_pair.sh
source "$here/../../support/veth_pair.sh"
veth_pair_require live_net_traffic ip tcpdump python3

veth_pair_open "qnc$$" "qns$$" qn0 qn1
for ns in "$client" "$server"; do
  ip netns exec "$ns" sysctl -qw net.ipv6.conf.all.accept_dad=0 net.ipv6.conf.default.accept_dad=0
done
veth_pair_up 10.23.0
ip -n "$client" addr add fd00:23::1/64 dev qn0 nodad
ip -n "$server" addr add fd00:23::2/64 dev qn1 nodad
# The VLAN only where the kernel has 802.1Q links.
vlan=0
if ip -n "$client" link add link qn0 name qn0.100 type vlan id 100 2>/dev/null &&
   ip -n "$server" link add link qn1 name qn1.100 type vlan id 100 2>/dev/null; then
  vlan=1
  ip -n "$client" link set qn0.100 up
  ip -n "$server" link set qn1.100 up
  ip -n "$client" addr add fd00:100::1/64 dev qn0.100 nodad
  ip -n "$server" addr add fd00:100::2/64 dev qn1.100 nodad
fi

veth_capture_start "$out"

# A server in the other namespace: UDP echo and a TCP listener that answers
# one line, on both versions.
cat >"$work/server.py" <<'PY'
import socket, threading, sys
def udp(family, address):
    s = socket.socket(family, socket.SOCK_DGRAM)
    s.bind((address, 5353))
    while True:
        data, peer = s.recvfrom(2048)
        s.sendto(data, peer)
def tcp(family, address):
    s = socket.socket(family, socket.SOCK_STREAM)
    s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    s.bind((address, 8080))
    s.listen()
    while True:
        c, _ = s.accept()
        c.recv(2048)
        c.sendall(b"pong\n")
        c.close()
for family, address in ((socket.AF_INET6, "fd00:23::2"), (socket.AF_INET, "10.23.0.2")):
    threading.Thread(target=udp, args=(family, address), daemon=True).start()
    threading.Thread(target=tcp, args=(family, address), daemon=True).start()
print("ready", flush=True)
threading.Event().wait()
PY
ip netns exec "$server" python3 "$work/server.py" >"$work/server.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do grep -qs ready "$work/server.log" && break; sleep 0.1; done

VLAN=$vlan ip netns exec "$client" python3 - <<'PY'
import os, socket, struct, time

def checksum(data):
    if len(data) % 2:
        data += b"\0"
    s = sum(struct.unpack("!%dH" % (len(data) // 2), data))
    while s >> 16:
        s = (s & 0xffff) + (s >> 16)
    return ~s & 0xffff

def ping(family, address, count):
    # ICMPv6 raw sockets have their checksum made by the kernel; ICMP's is ours.
    if family == socket.AF_INET6:
        s = socket.socket(family, socket.SOCK_RAW, socket.IPPROTO_ICMPV6)
        kind = 128
    else:
        s = socket.socket(family, socket.SOCK_RAW, socket.IPPROTO_ICMP)
        kind = 8
    s.settimeout(5)
    ident = os.getpid() & 0xffff
    for seq in range(1, count + 1):
        body = b"quillet ping %d" % seq
        head = struct.pack("!BBHHH", kind, 0, 0, ident, seq)
        if family == socket.AF_INET:
            head = struct.pack("!BBHHH", kind, 0, checksum(head + body), ident, seq)
        s.sendto(head + body, (address, 0))
        s.recvfrom(2048)
        time.sleep(0.1)

ping(socket.AF_INET6, "fd00:23::2", 3)
ping(socket.AF_INET, "10.23.0.2", 2)
if os.environ.get("VLAN") == "1":
    ping(socket.AF_INET6, "fd00:100::2", 2)
for family, address in ((socket.AF_INET6, "fd00:23::2"), (socket.AF_INET, "10.23.0.2")):
    u = socket.socket(family, socket.SOCK_DGRAM)
    u.settimeout(5)
    for i in range(3):
        u.sendto(b"datagram %d" % i, (address, 5353))
        u.recvfrom(2048)
    t = socket.create_connection((address, 8080), timeout=5)
    t.sendall(b"ping\n")
    t.recv(2048)
    t.close()
PY
veth_capture_finish "$out"
