#!/usr/bin/env python3
"""Writes the seed corpora of the decoder fuzzers (fuzz/corpus/fuzz_decode_*)."""
import os
import struct


def csum(b):
    if len(b) % 2:
        b += b"\0"
    s = sum(struct.unpack("!%dH" % (len(b) // 2), b))
    while s >> 16:
        s = (s & 0xFFFF) + (s >> 16)
    return ~s & 0xFFFF


def ip(proto, payload, src=b"\xc0\xa8\x00\x05", dst=b"\x0a\x00\x00\x01", opts=b"", frag=0):
    hl = 20 + len(opts)
    h = struct.pack("!BBHHHBBH4s4s", 0x40 | hl // 4, 0, hl + len(payload), 1, frag, 64, proto, 0, src, dst) + opts
    h = h[:10] + struct.pack("!H", csum(h)) + h[12:]
    return h + payload


def eth(t, payload):
    return b"\xff" * 6 + b"\x00\x0a\x95\x9d\x68\x16" + struct.pack("!H", t) + payload


tcp = struct.pack("!HHIIBBHHH", 1032, 80, 1000, 2000, 0x50, 0x12, 8192, 0, 0) + b"data"
udp = struct.pack("!HHHH", 5353, 53, 12, 0) + b"qqqq"
icmp = struct.pack("!BBHHH", 8, 0, 0, 1, 1)
arp = struct.pack("!HHBBH", 1, 0x0800, 6, 4, 1) + b"\x11" * 6 + b"\x0a\x00\x00\x01" + b"\x00" * 6 + b"\x0a\x00\x00\x02"
atm = struct.pack("!HHBBH", 19, 0x0800, 2, 0, 1) + bytes([0, 0, 0, 0]) + b"\x47\x00"
frames = {
    "tcp": eth(0x0800, ip(6, tcp)),
    "udp": eth(0x0800, ip(17, udp)),
    "icmp": eth(0x0800, ip(1, icmp)),
    "igmp": eth(0x0800, ip(2, b"\x00" * 8)),
    "ipip": eth(0x0800, ip(4, ip(17, udp))),
    "lsrr": eth(0x0800, ip(6, tcp, opts=bytes([1, 131, 7, 4, 10, 0, 0, 9]))),
    "fragment": eth(0x0800, ip(17, udp, frag=0x2010)),
    "v6in0800": eth(0x0800, b"\x65" + b"\x00" * 3 + b"\x00\x0c\x00\x00" + b"\x06" * 12 + tcp + b"\x00" * 12),
    "arp": eth(0x0806, arp),
    "rarp": eth(0x8035, arp),
    "atmarp": eth(0x0806, atm),
    "ipv6": eth(0x86DD, b"\x60" + b"\x00" * 39),
    "short": b"\x00\x01\x02\x03\x04\x05\x06\x07\x08\x09",
}

root = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "corpus")
for target in ("fuzz_decode_row", "fuzz_decode_details"):
    folder = os.path.join(root, target)
    os.makedirs(folder, exist_ok=True)
    for name, frame in frames.items():
        lengths = [(len(frame), len(frame)), (len(frame), len(frame) + 100), (max(len(frame) - 6, 0), len(frame))]
        for i, (cap, wire) in enumerate(lengths):
            body = struct.pack("<II", cap, wire) + frame
            if target == "fuzz_decode_details":
                body = b"\x00" + body
            with open(os.path.join(folder, "%s-%d" % (name, i)), "wb") as f:
                f.write(body)
        if target == "fuzz_decode_details":
            record = struct.pack("<IIIIHH", 1766000000, 4512, len(frame), len(frame), 20, 0) + frame
            with open(os.path.join(folder, "%s-record" % name), "wb") as f:
                f.write(b"\x01" + record)
