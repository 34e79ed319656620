#!/usr/bin/env python3
"""Writes the seed corpus of fuzz_follow_stream (fuzz/corpus/fuzz_follow_stream)."""
import hashlib
import os
import struct


def eth(t, payload, src=1, dst=2):
    return bytes([2, 0, 0, 0, 0, dst, 2, 0, 0, 0, 0, src]) + struct.pack("!H", t) + payload


def ip4(proto, payload, src=1, dst=2):
    return struct.pack("!BBHHHBBH", 0x45, 0, 20 + len(payload), 1, 0, 64, proto, 0) + \
        bytes([10, 0, 0, src, 10, 0, 0, dst]) + payload


def ip6(nxt, payload, src=1, dst=2):
    a = lambda t: bytes([0x20, 1, 0xd, 0xb8] + [0] * 11 + [t])
    return struct.pack("!IHBB", 0x60000000, len(payload), nxt, 64) + a(src) + a(dst) + payload


def tcp(sp, dp, seq, flags, data):
    return struct.pack("!HHIIBBHHH", sp, dp, seq, 0, 0x50, flags, 65535, 0, 0) + data


def udp(sp, dp, data):
    return struct.pack("!HHHH", sp, dp, 8 + len(data), 0) + data


def frames(*fs):
    return b"".join(struct.pack("!H", len(f)) + f for f in fs)


seeds = [
    frames(eth(0x0800, ip4(6, tcp(1032, 80, 999, 0x02, b""))),
           eth(0x0800, ip4(6, tcp(80, 1032, 4999, 0x12, b""), 2, 1), 2, 1),
           eth(0x0800, ip4(6, tcp(1032, 80, 1004, 0x18, b"/ HTTP/1.0\r\n"))),
           eth(0x0800, ip4(6, tcp(1032, 80, 1000, 0x18, b"GET "))),
           eth(0x0800, ip4(6, tcp(80, 1032, 5000, 0x18, b"HTTP/1.0 200 OK\r\n"), 2, 1), 2, 1),
           eth(0x0800, ip4(6, tcp(1032, 80, 1030, 0x18, b"after a hole")))),
    frames(eth(0x86DD, ip6(17, udp(5000, 53, b"query"))),
           eth(0x86DD, ip6(17, udp(53, 5000, b"answer"), 2, 1), 2, 1)),
    frames(eth(0x86DD, ip6(0, bytes([44, 0, 0, 0, 0, 0, 0, 0]) + bytes([6, 0, 0, 1, 0, 0, 0, 9]) +
                           tcp(443, 40000, 0xFFFFFFFE, 0x18, b"wraps")))),
    frames(eth(0x8100, struct.pack("!HH", 100, 0x0800) + ip4(17, udp(1, 2, b"vlan")))),
]
out = os.path.join(os.path.dirname(__file__), "..", "corpus", "fuzz_follow_stream")
os.makedirs(out, exist_ok=True)
for s in seeds:
    with open(os.path.join(out, hashlib.sha1(s).hexdigest()), "wb") as f:
        f.write(s)
