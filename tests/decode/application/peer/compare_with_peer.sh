#!/usr/bin/env bash
# Compares the application fields of every frame, as app_fields reads them,
# with what tshark (a black-box peer) reads from the same frames: DNS question
# names, types, ids and response flags, TLS server names, HTTP methods,
# targets and status codes, DHCP message types and client addresses, NTP
# modes and strata, QUIC versions and connection ids. The captures: one made
# by make_app_capture.py and one of live traffic (live_app_traffic.sh).
#
# The peer runs without TCP reassembly, so each segment is read on its own
# as here; of a field the peer lists several times (coalesced packets,
# several questions) the first is compared.
#
#     compare_with_peer.sh APP_FIELDS
# Exits 77 (skipped) without tshark; the live capture is left out without
# root, tcpdump or openssl.
set -euo pipefail
fields_tool=$1
here=$(cd "$(dirname "$0")" && pwd)
command -v tshark >/dev/null || { echo "compare_with_peer: no tshark, skipped"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

names=(frame.number dns.qry.name dns.qry.type dns.id dns.flags.response
       tls.handshake.extensions_server_name http.request.method http.request.uri
       http.response.code dhcp.option.dhcp dhcp.hw.mac_addr ntp.flags.mode ntp.stratum
       quic.version quic.dcid quic.scid)
peer_args=()
for n in "${names[@]}"; do peer_args+=(-e "$n"); done

status=0
# compare LABEL CAPTURE LEAST: LEAST frames at least must carry fields.
compare() {
  local label=$1 capture=$2 least=$3
  tshark -r "$capture" -o tcp.desegment_tcp_streams:FALSE -T fields -E separator=/t \
    "${peer_args[@]}" 2>/dev/null |
    awk -F'\t' -v OFS='\t' '{ for (i = 1; i <= NF; i++) sub(/,.*/, "", $i); print }' >"$work/peer"
  "$fields_tool" "$capture" >"$work/ours"
  # One line per frame and field: "label frame field peer-value our-value".
  paste "$work/peer" "$work/ours" | awk -F'\t' -v label="$label" -v n="${#names[@]}" -v least="$least" \
    -v list="${names[*]}" '
    BEGIN { split(list, name, " ") }
    {
      if ($1 != $(n + 1)) { printf "%s: frame numbers differ: %s / %s\n", label, $1, $(n + 1); bad++; next }
      used = 0; same = 1
      for (i = 2; i <= n; i++) {
        if ($i == "" && $(n + i) == "") continue
        used = 1
        if ($i != $(n + i)) {
          same = 0
          if (shown++ < 20) printf "%s frame %s %s: peer \"%s\", here \"%s\"\n", label, $1, name[i], $i, $(n + i)
        }
      }
      frames++; if (used) { compared++; if (same) matched++; else bad++ }
    }
    END {
      printf "%s: %d frames, %d with application fields, %d of them match\n", label, frames, compared, matched
      if (compared < least) { printf "%s: fewer than the %d frames with fields that the capture should hold\n", label, least; bad++ }
      exit bad != 0
    }' || status=1
}

python3 "$here/make_app_capture.py" "$work/generated.pcap" 2000
compare generated "$work/generated.pcap" 2000
live=0
"$here/live_app_traffic.sh" "$work/live.pcap" || live=$?
if [ "$live" -eq 0 ]; then
  # 24 DNS, 2 DHCP, 2 NTP, 10 HTTP and 4 TLS hello frames.
  compare live "$work/live.pcap" 42
elif [ "$live" -eq 77 ]; then
  echo "live: left out (no root, tcpdump or openssl)"
else
  echo "live: the capture failed ($live)"
  status=1
fi
exit $status
