#!/usr/bin/env python3
"""Writes data/sample.cap: the capture that the sample replay adapter plays.

A few minutes of a small office network seen from one workstation: address
resolution, name look-ups, web and secure-web connections with their
handshakes and closes, pings, multicast group reports and discovery, an IPv6
exchange, a UDP datagram in three fragments and one TCP segment whose checksum
is wrong. Every other checksum is correct. The output is the same on every
run (fixed seed, fixed start time).

Standard library only. Usage: scripts/make-sample-capture.py [OUTPUT]
"""

import random
import struct
import sys
from pathlib import Path

START = 1710408413  # 2024-03-14 09:26:53 UTC
SNAPLEN = 65535
LINKTYPE_ETHERNET = 1

# Hosts. Hardware addresses are locally administered; IPv4 addresses are a
# private LAN and the documentation ranges.
ME_MAC = bytes.fromhex("021a2b3c4d5e")
GW_MAC = bytes.fromhex("02005e100001")
PEER_MAC = bytes.fromhex("0211223344aa")
PRINTER_MAC = bytes.fromhex("02c0ffee0042")
BCAST = b"\xff" * 6
ME = "192.168.1.23"
GW = "192.168.1.1"
PEER = "192.168.1.40"
PRINTER = "192.168.1.77"
WEB = "203.0.113.5"
SECURE = "203.0.113.80"
PINGED = "198.51.100.10"
NTP = "198.51.100.123"
ME6 = "fe80::1a:2bff:fe3c:4d5e"
PEER6 = "fe80::11:22ff:fe33:44aa"


def ip4(text):
    return bytes(int(x) for x in text.split("."))


def ip6(text):
    head, _, tail = text.partition("::")
    h = [int(x, 16) for x in head.split(":") if x]
    t = [int(x, 16) for x in tail.split(":") if x]
    words = h + [0] * (8 - len(h) - len(t)) + t
    return struct.pack("!8H", *words)


def multicast_mac(group):
    g = ip4(group)
    return bytes([0x01, 0x00, 0x5E, g[1] & 0x7F, g[2], g[3]])


def checksum(data):
    if len(data) % 2:
        data += b"\0"
    total = sum(struct.unpack("!%dH" % (len(data) // 2), data))
    while total >> 16:
        total = (total & 0xFFFF) + (total >> 16)
    return (~total) & 0xFFFF


def ether(dst, src, ethertype, payload):
    frame = dst + src + struct.pack("!H", ethertype) + payload
    return frame + b"\0" * max(0, 60 - len(frame))


class Ipv4:
    def __init__(self):
        self.ident = {}

    def next_id(self, src):
        value = self.ident.get(src, random.randrange(0x1000, 0xF000))
        self.ident[src] = (value + 1) & 0xFFFF
        return value

    def packet(self, src, dst, proto, payload, ttl=64, df=True, ident=None,
               frag_offset=0, more=False, options=b""):
        ihl = 5 + len(options) // 4
        if ident is None:
            ident = self.next_id(src)
        flags = (0x4000 if df else 0) | (0x2000 if more else 0) | (frag_offset // 8)
        header = struct.pack("!BBHHHBBH4s4s", 0x40 | ihl, 0, ihl * 4 + len(payload), ident,
                             flags, ttl, proto, 0, ip4(src), ip4(dst)) + options
        header = header[:10] + struct.pack("!H", checksum(header)) + header[12:]
        return header + payload


def pseudo4(src, dst, proto, length):
    return ip4(src) + ip4(dst) + struct.pack("!BBH", 0, proto, length)


def udp(src, dst, sport, dport, payload):
    seg = struct.pack("!HHHH", sport, dport, 8 + len(payload), 0) + payload
    c = checksum(pseudo4(src, dst, 17, len(seg)) + seg) or 0xFFFF
    return seg[:6] + struct.pack("!H", c) + seg[8:]


def tcp(src, dst, sport, dport, seq, ack, flags, payload=b"", window=64240, options=b"",
        corrupt=False):
    offset = (20 + len(options)) // 4
    seg = struct.pack("!HHIIBBHHH", sport, dport, seq & 0xFFFFFFFF, ack & 0xFFFFFFFF,
                      offset << 4, flags, window, 0, 0) + options + payload
    c = checksum(pseudo4(src, dst, 6, len(seg)) + seg)
    if corrupt:
        c ^= 0x5A5A
    return seg[:16] + struct.pack("!H", c) + seg[18:]


FIN, SYN, RST, PSH, ACK = 0x01, 0x02, 0x04, 0x08, 0x10


class Capture:
    def __init__(self):
        self.frames = []
        self.t = 0.0
        self.ip = Ipv4()

    def wait(self, seconds):
        self.t += seconds

    def add(self, frame, gap=0.0004):
        self.t += gap
        self.frames.append((self.t, frame))

    def ipv4(self, dst_mac, src_mac, src, dst, proto, payload, gap=0.0004, **kw):
        self.add(ether(dst_mac, src_mac, 0x0800, self.ip.packet(src, dst, proto, payload, **kw)),
                 gap)

    def write(self, path):
        out = bytearray(struct.pack("<IHHiIII", 0xA1B2C3D4, 2, 4, 0, 0, SNAPLEN,
                                    LINKTYPE_ETHERNET))
        for t, frame in self.frames:
            micros = int(round(t * 1e6))
            out += struct.pack("<IIII", START + micros // 1000000, micros % 1000000, len(frame),
                               len(frame))
            out += frame
        Path(path).write_bytes(bytes(out))


def arp(op, sha, spa, tha, tpa):
    return struct.pack("!HHBBH6s4s6s4s", 1, 0x0800, 6, 4, op, sha, ip4(spa), tha, ip4(tpa))


def dns_name(name):
    return b"".join(bytes([len(p)]) + p.encode() for p in name.split(".")) + b"\0"


def dns_query(ident, name, qtype=1):
    return struct.pack("!HHHHHH", ident, 0x0100, 1, 0, 0, 0) + dns_name(name) + \
        struct.pack("!HH", qtype, 1)


def dns_answer(ident, name, addresses, qtype=1):
    body = struct.pack("!HHHHHH", ident, 0x8180, 1, len(addresses), 0, 0) + dns_name(name) + \
        struct.pack("!HH", qtype, 1)
    for a in addresses:
        data = ip4(a) if qtype == 1 else ip6(a)
        body += struct.pack("!HHHIH", 0xC00C, qtype, 1, 300, len(data)) + data
    return body


def resolve(cap, ident, name, addresses, sport):
    cap.ipv4(GW_MAC, ME_MAC, ME, GW, 17, udp(ME, GW, sport, 53, dns_query(ident, name)),
             gap=0.2, df=False)
    cap.ipv4(ME_MAC, GW_MAC, GW, ME, 17, udp(GW, ME, 53, sport, dns_answer(ident, name, addresses)),
             gap=0.012 + random.random() * 0.02, df=False)


def tcp_session(cap, server, sport, dport, requests, corrupt_once=False):
    """A connection from the workstation: handshake, exchanges, close."""
    mss = struct.pack("!BBH", 2, 4, 1460) + b"\x01\x03\x03\x07" + b"\x01\x01\x04\x02"
    c_seq = random.randrange(1 << 32)
    s_seq = random.randrange(1 << 32)
    rtt = 0.018 + random.random() * 0.01

    def out(flags, payload=b"", gap=0.0003, corrupt=False, options=b""):
        cap.ipv4(GW_MAC, ME_MAC, ME, server, 6,
                 tcp(ME, server, sport, dport, c_seq, s_seq, flags, payload, options=options,
                     corrupt=corrupt), gap=gap)

    def back(flags, payload=b"", gap=rtt, options=b""):
        cap.ipv4(ME_MAC, GW_MAC, server, ME, 6,
                 tcp(server, ME, dport, sport, s_seq, c_seq, flags, payload, window=65160,
                     options=options), gap=gap, ttl=54)

    out(SYN, options=mss, gap=0.05)
    c_seq += 1
    back(SYN | ACK, options=mss[:4] + b"\x01\x01\x04\x02" + b"\x01\x03\x03\x07")
    s_seq += 1
    out(ACK)
    corrupted = False
    for request, response_size in requests:
        out(PSH | ACK, request, gap=0.001)
        c_seq += len(request)
        back(ACK)
        body = bytes(random.randrange(32, 127) for _ in range(response_size))
        for i in range(0, len(body), 1448):
            piece = body[i:i + 1448]
            last = i + 1448 >= len(body)
            back((PSH | ACK) if last else ACK, piece, gap=0.0009)
            s_seq += len(piece)
            if (i // 1448) % 2 == 1 or last:
                # The checksum of one acknowledgement is damaged on the way.
                bad = corrupt_once and not corrupted
                out(ACK, gap=0.0002, corrupt=bad)
                corrupted = corrupted or bad
        cap.wait(0.3 + random.random())
    out(FIN | ACK, gap=0.5)
    c_seq += 1
    back(FIN | ACK)
    s_seq += 1
    out(ACK)


def http_get(host, path):
    return ("GET %s HTTP/1.1\r\nHost: %s\r\nUser-Agent: Quillet-sample/1.0\r\n"
            "Accept: */*\r\nConnection: keep-alive\r\n\r\n" % (path, host)).encode()


def icmp_echo(kind, ident, seq, payload):
    msg = struct.pack("!BBHHH", kind, 0, 0, ident, seq) + payload
    return msg[:2] + struct.pack("!H", checksum(msg)) + msg[4:]


def pings(cap, count):
    ident = random.randrange(1, 0xFFFF)
    payload = bytes(range(0x10, 0x10 + 48))
    for seq in range(1, count + 1):
        cap.ipv4(GW_MAC, ME_MAC, ME, PINGED, 1, icmp_echo(8, ident, seq, payload), gap=1.0)
        cap.ipv4(ME_MAC, GW_MAC, PINGED, ME, 1, icmp_echo(0, ident, seq, payload),
                 gap=0.021 + random.random() * 0.004, ttl=57, df=False)


def igmp_report(cap, src_mac, src, group):
    msg = struct.pack("!BBH4s", 0x16, 0, 0, ip4(group))
    msg = msg[:2] + struct.pack("!H", checksum(msg)) + msg[4:]
    router_alert = b"\x94\x04\x00\x00"
    cap.ipv4(multicast_mac(group), src_mac, src, group, 2, msg, gap=0.3, ttl=1, df=False,
             options=router_alert)


def igmp_query(cap):
    msg = struct.pack("!BBH4s", 0x11, 100, 0, b"\0\0\0\0")
    msg = msg[:2] + struct.pack("!H", checksum(msg)) + msg[4:]
    cap.ipv4(multicast_mac("224.0.0.1"), GW_MAC, GW, "224.0.0.1", 2, msg, gap=0.4, ttl=1,
             df=False, options=b"\x94\x04\x00\x00")


def ssdp(cap):
    body = ("M-SEARCH * HTTP/1.1\r\nHOST: 239.255.255.250:1900\r\nMAN: \"ssdp:discover\"\r\n"
            "MX: 1\r\nST: ssdp:all\r\n\r\n").encode()
    cap.ipv4(multicast_mac("239.255.255.250"), ME_MAC, ME, "239.255.255.250", 17,
             udp(ME, "239.255.255.250", 50123, 1900, body), gap=0.2, ttl=4, df=False)


def ntp(cap):
    request = bytes([0x23]) + b"\0" * 39 + struct.pack("!II", START + 2208988800, 0)
    cap.ipv4(GW_MAC, ME_MAC, ME, NTP, 17, udp(ME, NTP, 123, 123, request), gap=0.3, df=False)
    reply = bytes([0x24, 2, 6, 0xE9]) + b"\0" * 36 + struct.pack("!II", START + 2208988801, 0)
    cap.ipv4(ME_MAC, GW_MAC, NTP, ME, 17, udp(NTP, ME, 123, 123, reply), gap=0.03, ttl=55,
             df=False)


def arp_exchange(cap, asker_mac, asker, target_mac, target):
    cap.add(ether(BCAST, asker_mac, 0x0806, arp(1, asker_mac, asker, b"\0" * 6, target)),
            gap=0.3)
    cap.add(ether(asker_mac, target_mac, 0x0806, arp(2, target_mac, target, asker_mac, asker)),
            gap=0.0015)


def fragmented_udp(cap):
    """A 3000-byte datagram to a peer, sent in three fragments."""
    payload = b"".join(struct.pack("!I", i) for i in range(750))
    datagram = udp(ME, PEER, 40000, 9999, payload)
    ident = cap.ip.next_id(ME)
    step = 1480
    for offset in range(0, len(datagram), step):
        piece = datagram[offset:offset + step]
        cap.ipv4(PEER_MAC, ME_MAC, ME, PEER, 17, piece, gap=0.0002, df=False, ident=ident,
                 frag_offset=offset, more=offset + step < len(datagram))


def ipv6_ping(cap):
    def icmp6(src, dst, kind, ident, seq):
        payload = b"quillet sample ipv6"
        msg = struct.pack("!BBHHH", kind, 0, 0, ident, seq) + payload
        pseudo = ip6(src) + ip6(dst) + struct.pack("!I3xB", len(msg), 58)
        msg = msg[:2] + struct.pack("!H", checksum(pseudo + msg)) + msg[4:]
        header = struct.pack("!IHBB", 0x60000000, len(msg), 58, 64) + ip6(src) + ip6(dst)
        return header + msg

    cap.add(ether(PEER_MAC, ME_MAC, 0x86DD, icmp6(ME6, PEER6, 128, 0x0777, 1)), gap=0.4)
    cap.add(ether(ME_MAC, PEER_MAC, 0x86DD, icmp6(PEER6, ME6, 129, 0x0777, 1)), gap=0.0006)


def printer_traffic(cap):
    """The printer announces itself on the LAN now and then."""
    body = b"\x00\x00\x84\x00\x00\x00\x00\x01\x00\x00\x00\x00" + dns_name("printer.local") + \
        struct.pack("!HHIH", 1, 0x8001, 120, 4) + ip4(PRINTER)
    cap.ipv4(multicast_mac("224.0.0.251"), PRINTER_MAC, PRINTER, "224.0.0.251", 17,
             udp(PRINTER, "224.0.0.251", 5353, 5353, body), gap=0.25, ttl=255, df=False)


def main():
    random.seed(20240314)
    cap = Capture()
    arp_exchange(cap, ME_MAC, ME, GW_MAC, GW)
    igmp_report(cap, ME_MAC, ME, "239.255.255.250")
    ssdp(cap)
    ntp(cap)
    resolve(cap, 0x1a2b, "www.example.com", [WEB], 53001)
    tcp_session(cap, WEB, 51514, 80,
                [(http_get("www.example.com", "/"), 4200),
                 (http_get("www.example.com", "/style.css"), 2900)],
                corrupt_once=True)
    pings(cap, 4)
    arp_exchange(cap, PEER_MAC, PEER, ME_MAC, ME)
    fragmented_udp(cap)
    ipv6_ping(cap)
    igmp_query(cap)
    igmp_report(cap, ME_MAC, ME, "239.255.255.250")
    igmp_report(cap, PRINTER_MAC, PRINTER, "224.0.0.251")
    printer_traffic(cap)
    for n, (name, address) in enumerate([("mail.example.org", "203.0.113.25"),
                                         ("secure.example.net", SECURE),
                                         ("cdn.example.com", "203.0.113.90")]):
        resolve(cap, 0x2000 + n, name, [address], 53100 + n)
    tls_hello = bytes([0x16, 0x03, 0x01, 0x00, 0xC8]) + bytes(random.randrange(256)
                                                              for _ in range(200))
    tcp_session(cap, SECURE, 51600, 443, [(tls_hello, 5200), (bytes(180), 1100)])
    for _ in range(3):
        printer_traffic(cap)
        arp_exchange(cap, GW_MAC, GW, ME_MAC, ME)
        pings(cap, 2)
        ntp(cap)
    tcp_session(cap, WEB, 51520, 80, [(http_get("www.example.com", "/news"), 9000)])
    ssdp(cap)
    # A quieter stretch of browsing: a look-up, a page and a ping each time.
    pages = ["/about", "/contact", "/img/logo.png", "/blog/2024/03", "/search?q=capture",
             "/docs/index.html", "/favicon.ico", "/feed.xml", "/shop/cart", "/login",
             "/api/v1/status", "/robots.txt"]
    for n, page in enumerate(pages):
        name = "site%d.example.com" % (n + 1)
        address = "203.0.113.%d" % (120 + n)
        resolve(cap, 0x3000 + n, name, [address], 53200 + n)
        tcp_session(cap, address, 51700 + n, 80,
                    [(http_get(name, page), 1500 + 1700 * (n % 4))])
        if n % 3 == 0:
            pings(cap, 1)
        if n % 4 == 1:
            printer_traffic(cap)
        if n % 4 == 3:
            arp_exchange(cap, ME_MAC, ME, PEER_MAC, PEER)
    ntp(cap)
    out = sys.argv[1] if len(sys.argv) > 1 else str(Path(__file__).resolve().parent.parent /
                                                    "data" / "sample.cap")
    cap.write(out)
    print("%s: %d frames over %.1f s" % (out, len(cap.frames), cap.t))


if __name__ == "__main__":
    main()
