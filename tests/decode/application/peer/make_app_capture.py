#!/usr/bin/env python3
"""Writes a capture of application-protocol frames for the comparison with a
black-box peer: DNS (also mDNS, LLMNR and over TCP), DHCP, TLS hellos, HTTP
requests and responses, NTP and QUIC long headers, over IPv4 and IPv6, with
names, types and values drawn from a seeded generator (the same file every run).

    make_app_capture.py OUT.pcap [COUNT]
"""
import random
import struct
import sys

rng = random.Random(22)
WORDS = ["example", "org", "www", "mail", "api", "cdn", "local", "quillet", "test", "a1",
         "srv", "eu-west", "x", "long-label-" + "n" * 40, "_ipp", "_tcp", "net", "de"]
TYPES = [1, 2, 5, 6, 12, 15, 16, 28, 33, 65, 255]


def csum(b):
    if len(b) % 2:
        b += b"\0"
    s = sum(struct.unpack("!%dH" % (len(b) // 2), b))
    while s >> 16:
        s = (s & 0xFFFF) + (s >> 16)
    return ~s & 0xFFFF


def ipv4(proto, payload, src, dst):
    h = struct.pack("!BBHHHBBH4s4s", 0x45, 0, 20 + len(payload), rng.randrange(65536), 0x4000, 64,
                    proto, 0, bytes(src), bytes(dst))
    h = h[:10] + struct.pack("!H", csum(h)) + h[12:]
    return 0x0800, h + payload


def ipv6(proto, payload, src, dst):
    h = struct.pack("!IHBB16s16s", 0x60000000, len(payload), proto, 64, bytes(src), bytes(dst))
    return 0x86DD, h + payload


def transport(proto, sport, dport, data, v6):
    if proto == 17:
        seg = struct.pack("!HHHH", sport, dport, 8 + len(data), 0) + data
    else:
        seg = struct.pack("!HHIIBBHHH", sport, dport, rng.randrange(1 << 32), rng.randrange(1 << 32),
                          0x50, 0x18, 64240, 0, 0) + data
    if v6:
        return ipv6(proto, seg, [0x20, 0x01, 0x0d, 0xb8] + [0] * 11 + [1], [0x20, 0x01, 0x0d, 0xb8] + [0] * 11 + [2])
    return ipv4(proto, seg, [192, 168, 0, rng.randrange(2, 250)], [10, 0, 0, rng.randrange(2, 250)])


def eth(etype, payload):
    return b"\x02\x00\x00\x00\x00\x02" + b"\x02\x00\x00\x00\x00\x01" + struct.pack("!H", etype) + payload


def name_of():
    return ".".join(rng.choice(WORDS) for _ in range(rng.randrange(1, 5)))


def wire_name(name):
    out = b""
    for label in name.split("."):
        out += bytes([len(label)]) + label.encode()
    return out + b"\0"


def dns_message(response):
    qname = name_of()
    qtype = rng.choice(TYPES)
    ident = rng.randrange(65536)
    flags = (0x8180 if response else 0x0100) | (3 if response and rng.random() < 0.1 else 0)
    answers = b""
    count = 0
    if response and not flags & 0xF:
        for _ in range(rng.randrange(1, 4)):
            count += 1
            if rng.random() < 0.5:
                answers += struct.pack("!HHHIH", 0xC00C, 1, 1, rng.randrange(86400), 4) + bytes(rng.randrange(256) for _ in range(4))
            else:
                target = wire_name(name_of())
                answers += struct.pack("!HHHIH", 0xC00C, 5, 1, 300, len(target)) + target
    q = wire_name(qname) + struct.pack("!HH", qtype, 1)
    return struct.pack("!HHHHHH", ident, flags, 1, count, 0, 0) + q + answers


def dhcp_message():
    op = rng.choice([1, 2])
    kind = rng.choice([1, 3, 7, 8]) if op == 1 else rng.choice([2, 5, 6])
    mac = bytes([0x02] + [rng.randrange(256) for _ in range(5)])
    yiaddr = bytes([192, 168, 1, rng.randrange(2, 250)]) if op == 2 else b"\0" * 4
    fixed = struct.pack("!BBBBIHH4s4s4s4s", op, 1, 6, 0, rng.randrange(1 << 32), 0, 0x8000,
                        b"\0" * 4, yiaddr, b"\0" * 4, b"\0" * 4) + mac + b"\0" * 10 + b"\0" * 192
    options = bytes([99, 130, 83, 99, 53, 1, kind])
    if kind == 3:
        options += bytes([50, 4, 192, 168, 1, rng.randrange(2, 250)])
    options += bytes([12, 5]) + b"host" + bytes([0x30 + rng.randrange(10)]) + b"\xff"
    return (68, 67) if op == 1 else (67, 68), fixed + options


def ext(kind, data):
    return struct.pack("!HH", kind, len(data)) + data


def client_hello():
    host = name_of()
    entry = b"\0" + struct.pack("!H", len(host)) + host.encode()
    exts = ext(0, struct.pack("!H", len(entry)) + entry) + ext(43, b"\x04\x03\x04\x03\x03") + ext(10, b"\x00\x02\x00\x1d")
    if rng.random() < 0.5:
        exts = ext(0x1A1A, b"") + exts
    body = b"\x03\x03" + bytes(rng.randrange(256) for _ in range(32)) + b"\x20" + bytes(32) + \
        b"\x00\x04\x13\x01\x13\x02\x01\x00" + struct.pack("!H", len(exts)) + exts
    hs = b"\x01" + struct.pack("!I", len(body))[1:] + body
    return b"\x16\x03\x01" + struct.pack("!H", len(hs)) + hs


def http_message():
    if rng.random() < 0.6:
        method = rng.choice(["GET", "POST", "HEAD", "PUT", "DELETE", "OPTIONS"])
        uri = "/" + "/".join(rng.choice(WORDS) for _ in range(rng.randrange(0, 4)))
        if rng.random() < 0.3:
            uri += "?q=%d&x=y" % rng.randrange(1000)
        return ("%s %s HTTP/1.1\r\nHost: %s\r\nUser-Agent: gen\r\n\r\n" % (method, uri, name_of())).encode()
    code, reason = rng.choice([(200, "OK"), (301, "Moved Permanently"), (404, "Not Found"), (500, "Internal Server Error")])
    return ("HTTP/1.1 %d %s\r\nContent-Length: 0\r\n\r\n" % (code, reason)).encode()


def ntp_message():
    mode = rng.choice([3, 4])
    stratum = 0 if mode == 3 else rng.randrange(1, 5)
    ref = b"GPS\0" if stratum == 1 else bytes([10, 0, 0, 1])
    return struct.pack("!BBbbII4s", (4 << 3) | mode, stratum, 6, -20, 0, 0, ref) + bytes(16) + \
        struct.pack("!II", 3913056000 + rng.randrange(10**6), 0) + struct.pack("!II", 3913056000, 1 << 31)


def quic_initial():
    dcid = bytes(rng.randrange(256) for _ in range(rng.choice([8, 16, 20])))
    scid = bytes(rng.randrange(256) for _ in range(rng.choice([0, 4, 8])))
    payload = bytes(rng.randrange(256) for _ in range(60))
    return bytes([0xC3]) + struct.pack("!I", 1) + bytes([len(dcid)]) + dcid + bytes([len(scid)]) + scid + \
        b"\x00" + struct.pack("!H", 0x4000 | len(payload)) + payload


def frames(count):
    for _ in range(count):
        kind = rng.randrange(9)
        v6 = rng.random() < 0.25
        eph = rng.randrange(30000, 60000)
        if kind <= 1:
            msg = dns_message(kind == 1)
            yield transport(17, 53 if kind else eph, eph if kind else 53, msg, v6)
        elif kind == 2:
            port = rng.choice([5353, 5355])
            yield transport(17, port, port if port == 5353 else eph, dns_message(rng.random() < 0.5), v6)
        elif kind == 3:
            msg = dns_message(rng.random() < 0.5)
            yield transport(6, eph, 53, struct.pack("!H", len(msg)) + msg, v6)
        elif kind == 4:
            ports, msg = dhcp_message()
            yield transport(17, ports[0], ports[1], msg, False)
        elif kind == 5:
            yield transport(6, eph, 443, client_hello(), v6)
        elif kind == 6:
            msg = http_message()
            server = rng.choice([80, 8080])
            yield transport(6, eph, server, msg, v6) if msg.startswith(b"HTTP") is False else transport(6, server, eph, msg, v6)
        elif kind == 7:
            yield transport(17, eph, 123, ntp_message(), v6)
        else:
            yield transport(17, eph, 443, quic_initial(), v6)


def main():
    out = sys.argv[1]
    count = int(sys.argv[2]) if len(sys.argv) > 2 else 600
    with open(out, "wb") as f:
        f.write(struct.pack("<IHHiIII", 0xA1B2C3D4, 2, 4, 0, 0, 65535, 1))
        for i, (etype, packet) in enumerate(frames(count)):
            frame = eth(etype, packet)
            f.write(struct.pack("<IIII", 1766000000 + i, 0, len(frame), len(frame)) + frame)


if __name__ == "__main__":
    main()
