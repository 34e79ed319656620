#!/usr/bin/env bash
# Compares, frame by frame, the network fields of the full decoding level
# (net_fields reads them back from the rows and detail lines) with what
# tshark, a black-box peer, reads from the same frames: source and
# destination addresses (IPv4 and IPv6), TCP and UDP ports, the outer VLAN id
# and the ICMPv6 type. The captures: today's mix from gen_modern_mix behind
# every link kind the decoders read, and traffic captured live over a veth
# pair (live_net_traffic.sh: ping -6, UDP and TCP over both versions, a VLAN).
#
#     compare_net_with_peer.sh NET_FIELDS GEN_MODERN_MIX
# Exits 77 (skipped) without tshark; the live capture is left out without
# root or tcpdump.
set -euo pipefail
fields_tool=$1
generator=$2
here=$(cd "$(dirname "$0")" && pwd)
command -v tshark >/dev/null || { echo "compare_net_with_peer: no tshark, skipped"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

status=0
compare() {
  local label=$1 capture=$2 least=$3
  # One field of each: the first value of a field listed several times (the
  # header an ICMP error carries back, a second VLAN tag), the IPv4 or the
  # IPv6 address, the TCP or the UDP port.
  tshark -r "$capture" -o tcp.desegment_tcp_streams:FALSE -o ip.defragment:FALSE \
    -o ipv6.defragment:FALSE -T fields -E separator=/t \
    -e frame.number -e ip.src -e ipv6.src -e ip.dst -e ipv6.dst -e tcp.srcport -e udp.srcport \
    -e tcp.dstport -e udp.dstport -e vlan.id -e icmpv6.type -e ieee8021ad.id 2>/dev/null |
    awk -F'\t' -v OFS='\t' '
      function first(v) { sub(/,.*/, "", v); return v }
      function either(a, b) { a = first(a); return a != "" ? a : first(b) }
      # The peer names an outer 802.1ad tag apart from the 802.1Q ones.
      { print $1, either($2, $3), either($4, $5), either($6, $7), either($8, $9), either($12, $10), first($11) }
    ' >"$work/peer"
  "$fields_tool" "$capture" >"$work/ours"
  paste "$work/peer" "$work/ours" | awk -F'\t' -v label="$label" -v least="$least" '
    BEGIN { split("number source destination source-port destination-port vlan-id icmpv6-type", name, " ") }
    {
      frames++
      same = 1
      for (i = 1; i <= 7; i++) {
        if ($i != $(i + 7)) {
          same = 0
          if (shown++ < 20) printf "%s frame %s %s: peer \"%s\", here \"%s\"\n", label, $1, name[i], $i, $(i + 7)
        }
        if (i > 1 && $i != "") used[i]++
      }
      if (same) matched++
    }
    END {
      printf "%s: %d frames, %d match the peer in every field", label, frames, matched
      printf " (with addresses %d, ports %d, VLAN ids %d, ICMPv6 types %d)\n", used[2], used[4], used[6], used[7]
      exit (matched != frames || frames < least)
    }' || status=1
}

for link in ethernet cooked cooked2 raw raw6 loopback openbsd-loopback; do
  "$generator" "$work/$link.pcap" 1500 modern "$link" 7
  compare "generated $link" "$work/$link.pcap" 1500
done
live=0
"$here/live_net_traffic.sh" "$work/live.pcap" || live=$?
if [ "$live" -eq 0 ]; then
  compare live "$work/live.pcap" 20
elif [ "$live" -eq 77 ]; then
  echo "live: left out (no root or tcpdump)"
else
  echo "live: the capture failed ($live)"
  status=1
fi
exit $status
