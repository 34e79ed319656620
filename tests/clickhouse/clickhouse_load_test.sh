#!/usr/bin/env bash
# quillet-cli -T json into Debian's ClickHouse server, as docs/clickhouse/
# says: a server of its own in a temporary folder (its own configuration, a
# free loopback port), the shipped table, a generated 100,000-frame capture
# loaded with the documented line, and then the per-protocol counts and the
# top talkers from SQL against quillet-cli --stats and a direct count of the
# tool's own fields. Prints the frames loaded per second.
#
#   clickhouse_load_test.sh QUILLET_CLI GEN_TRAFFIC_MIX SOURCE_DIR
#
# Exit 77 (skipped) without the server; ctest runs it under the label
# "clickhouse" (scripts/test.sh runs every label).
set -euo pipefail
cli=$1
generate=$2
source_dir=$3
frames=100000

if ! command -v clickhouse-server >/dev/null || ! command -v clickhouse-client >/dev/null; then
  echo "clickhouse-server or clickhouse-client is not installed (scripts/install-deps.sh)"
  exit 77
fi

work=$(mktemp -d)
server=
cleanup() {
  if [ -n "$server" ]; then
    kill "$server" 2>/dev/null || true
    wait "$server" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT
# quillet-cli keeps its named objects, registry and settings in the caller's
# folders; the test gives it folders of its own (clickhouse-client its home).
export HOME="$work/home" XDG_RUNTIME_DIR="$work/runtime" XDG_CONFIG_HOME="$work/config" \
  XDG_STATE_HOME="$work/state" XDG_CACHE_HOME="$work/cache"
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_STATE_HOME" "$XDG_CACHE_HOME"
mkdir -m 0700 "$XDG_RUNTIME_DIR"

port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
mkdir -p "$work/data" "$work/tmp" "$work/user_files" "$work/format_schemas" "$work/log"
cat >"$work/config.xml" <<XML
<?xml version="1.0"?>
<yandex>
    <logger>
        <level>warning</level>
        <log>$work/log/server.log</log>
        <errorlog>$work/log/error.log</errorlog>
        <console>0</console>
    </logger>
    <tcp_port>$port</tcp_port>
    <listen_host>127.0.0.1</listen_host>
    <path>$work/data/</path>
    <tmp_path>$work/tmp/</tmp_path>
    <user_files_path>$work/user_files/</user_files_path>
    <format_schema_path>$work/format_schemas/</format_schema_path>
    <users_config>$work/users.xml</users_config>
    <default_profile>default</default_profile>
    <default_database>default</default_database>
    <mark_cache_size>268435456</mark_cache_size>
</yandex>
XML
cat >"$work/users.xml" <<XML
<?xml version="1.0"?>
<yandex>
    <profiles><default></default></profiles>
    <users>
        <default>
            <password></password>
            <networks><ip>127.0.0.1</ip></networks>
            <profile>default</profile>
            <quota>default</quota>
        </default>
    </users>
    <quotas><default></default></quotas>
</yandex>
XML

clickhouse-server --config-file="$work/config.xml" >"$work/log/stdout" 2>&1 &
server=$!
sql() { clickhouse-client --host 127.0.0.1 --port "$port" "$@"; }
for _ in $(seq 300); do
  if sql --query "SELECT 1" >/dev/null 2>&1; then
    break
  fi
  if ! kill -0 "$server" 2>/dev/null; then
    echo "the server ended at start:"; cat "$work/log/stdout" "$work/log/error.log" 2>/dev/null
    exit 1
  fi
  sleep 0.1
done
sql --multiquery <"$source_dir/docs/clickhouse/packets.sql"

"$generate" "$work/mix.cap" "$frames" >/dev/null
start=$(date +%s.%N)
"$cli" -r "$work/mix.cap" -T json | sql --query "INSERT INTO quillet.packets FORMAT JSONEachRow"
end=$(date +%s.%N)
awk -v n="$frames" -v a="$start" -v b="$end" \
  'BEGIN { printf "loaded %d frames in %.3f s: %.0f frames a second\n", n, b - a, n / (b - a) }'

failed=0
check() { # what, expected, got
  if [ "$2" != "$3" ]; then
    echo "FAIL $1: expected $2, SQL says $3"
    failed=1
  else
    echo "ok   $1: $3"
  fi
}

# --stats: "  TCP: 61956 (62%)", "Total Packets: N", "IPv6: N (6%)".
stats=$("$cli" -r "$work/mix.cap" --stats --rows=classic | grep -v '^[0-9]')
declare -A layer=([Ethernet]=eth [ARP]=arp [IP]=ip [ICMP]=icmp [IGMP]=igmp [TCP]=tcp [UDP]=udp
  [IPv6]=ipv6 [ICMPv6]=icmpv6 [VLAN-tagged]=vlan [DNS]=dns [DHCP]=dhcp [TLS]=tls [HTTP]=http
  [QUIC]=quic)
counted=0
while IFS= read -r line; do
  name=$(sed -E 's/^ *([^:]+):.*/\1/' <<<"$line")
  value=$(sed -E 's/^[^:]+: ([0-9]+).*/\1/' <<<"$line")
  case $name in
  "Total Packets")
    check "$name" "$value" "$(sql --query 'SELECT count() FROM quillet.packets')" ;;
  "Total Bytes")
    # The statistics count each record's 20-byte header too.
    check "$name" "$value" "$(sql --query 'SELECT sum(`frame.cap_len`) + 20 * count() FROM quillet.packets')" ;;
  *)
    [ -n "${layer[$name]:-}" ] || continue
    check "$name" "$value" "$(sql --query "SELECT countIf(has(splitByChar(':', \`frame.protocols\`), '${layer[$name]}')) FROM quillet.packets")" ;;
  esac
  counted=$((counted + 1))
done < <(grep ':' <<<"$stats")
[ "$counted" -ge 10 ] || { echo "FAIL: only $counted statistics lines"; failed=1; }

# The ten sources that sent the most bytes, from SQL and counted directly.
from_sql=$(sql --query 'SELECT `ip.src`, sum(`frame.len`) AS bytes FROM quillet.packets
  WHERE `ip.src` != '"''"' GROUP BY `ip.src` ORDER BY bytes DESC, `ip.src` LIMIT 10 FORMAT TSV')
direct=$("$cli" -r "$work/mix.cap" -T fields -e ip.src -e frame.len |
  awk -F'\t' '$1 != "" { bytes[$1] += $2 } END { for (a in bytes) printf "%s\t%d\n", a, bytes[a] }' |
  sort -t$'\t' -k2,2nr -k1,1 | awk 'NR <= 10')
check "top talkers" "$direct" "$from_sql"
sed -n 1,3p <<<"$from_sql"

exit "$failed"
