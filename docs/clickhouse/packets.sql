-- The table that quillet-cli -T json loads into: one column per field, named
-- and typed as `quillet-cli --list-fields` lists them. Each line of -T json is
-- one flat object with a key per field the frame has; a field the frame lacks
-- loads as its type's default (0 or ''), and frame.protocols tells which
-- layers the frame has ("eth:ip:tcp:http").
--
--   clickhouse-client --multiquery < docs/clickhouse/packets.sql
--   quillet-cli -r F -T json | clickhouse-client --query "INSERT INTO quillet.packets FORMAT JSONEachRow"
--
-- Plain column types only, as ClickHouse 18.16 (Debian 12) takes them.

CREATE DATABASE IF NOT EXISTS quillet;

CREATE TABLE IF NOT EXISTS quillet.packets
(
    `frame.number` UInt64,            -- the packet's number, from 1
    `frame.time_epoch` Float64,       -- arrival time, seconds since 1970-01-01 UTC (6 decimals, 9 with --nano)
    `frame.len` UInt32,               -- the frame's length on the wire
    `frame.cap_len` UInt32,           -- the bytes captured
    `frame.link_type` UInt16,         -- the link type (1: Ethernet)
    `frame.protocols` String,         -- the decoded layers, outermost first ("eth:ip:tcp:http")
    `eth.dst` String,                 -- destination hardware address
    `eth.src` String,                 -- source hardware address
    `eth.type` UInt16,                -- the Ethernet type field (0x8100 when tagged)
    `vlan.id` UInt16,                 -- the VLAN identifier (the outer tag's)
    `vlan.etype` UInt16,              -- the type after the VLAN tags
    `arp.opcode` UInt16,              -- 1 request, 2 reply
    `arp.src.hw_mac` String,          -- sender hardware address
    `arp.src.proto_ipv4` String,      -- sender IPv4 address
    `arp.dst.hw_mac` String,          -- target hardware address
    `arp.dst.proto_ipv4` String,      -- target IPv4 address
    `ip.version` UInt8,               -- 4 or 6
    `ip.hdr_len` UInt8,               -- the header's length in bytes
    `ip.dsfield` UInt8,               -- the differentiated services byte
    `ip.len` UInt16,                  -- total length
    `ip.id` UInt16,                   -- identification
    `ip.flags.df` UInt8,              -- don't fragment, 0 or 1
    `ip.flags.mf` UInt8,              -- more fragments, 0 or 1
    `ip.frag_offset` UInt16,          -- fragment offset in 8-byte units
    `ip.ttl` UInt8,                   -- time to live
    `ip.proto` UInt8,                 -- the carried protocol's number
    `ip.checksum` UInt16,             -- header checksum as sent
    `ip.src` String,                  -- source address
    `ip.dst` String,                  -- destination address
    `ip6.plen` UInt16,                -- payload length
    `ip6.nxt` UInt8,                  -- next header (of the fixed header)
    `ip6.hlim` UInt8,                 -- hop limit
    `ip6.src` String,                 -- source address
    `ip6.dst` String,                 -- destination address
    `icmp.type` UInt8,                -- ICMP type
    `icmp.code` UInt8,                -- ICMP code
    `icmpv6.type` UInt8,              -- ICMPv6 type
    `icmpv6.code` UInt8,              -- ICMPv6 code
    `igmp.type` UInt8,                -- IGMP message type
    `igmp.maddr` String,              -- the group address
    `tcp.srcport` UInt16,             -- source port
    `tcp.dstport` UInt16,             -- destination port
    `tcp.seq_raw` UInt32,             -- sequence number as sent
    `tcp.ack_raw` UInt32,             -- acknowledgement number as sent
    `tcp.hdr_len` UInt8,              -- the header's length in bytes
    `tcp.flags` UInt16,               -- the flag bits (FIN 1, SYN 2, RST 4, PSH 8, ACK 16, URG 32, ECE 64, CWR 128)
    `tcp.window_size_value` UInt16,   -- window as sent
    `tcp.len` UInt32,                 -- payload bytes (from the IP lengths)
    `udp.srcport` UInt16,             -- source port
    `udp.dstport` UInt16,             -- destination port
    `udp.length` UInt16,              -- the UDP length field
    `dns.id` UInt16,                  -- transaction ID
    `dns.flags.response` UInt8,       -- 0 query, 1 response
    `dns.flags.rcode` UInt8,          -- response code
    `dns.qry.name` String,            -- the first question's name
    `dns.qry.type` UInt16,            -- the first question's type
    `dns.count.answers` UInt16,       -- answer records
    `dns.a` String,                   -- the answers' IPv4 addresses, comma-separated
    `tls.sni` String,                 -- the server name of a ClientHello
    `dhcp.option.dhcp` UInt8,         -- the DHCP message type (option 53)
    `ntp.mode` UInt8,                 -- the NTP mode (3 client, 4 server)
    `http.request.method` String,     -- request method
    `http.request.uri` String,        -- request target
    `http.host` String,               -- the Host header
    `http.response.code` UInt16,      -- status code
    `summary` String,                 -- the list row's protocol summary
    `info` String,                    -- the Info text
    -- The arrival time to the second, for partitions and time ranges.
    `time` DateTime MATERIALIZED toDateTime(toUInt32(`frame.time_epoch`))
)
ENGINE = MergeTree
PARTITION BY toYYYYMM(time)
ORDER BY (time, `frame.number`);
