#!/usr/bin/env python3
"""Writes the seed corpus of fuzz_capture_file from the bundled sample capture:
its first frames as classic files in both byte orders and both time units, as
pcapng files (one and several interfaces, simple packets, skipped blocks, two
sections), and cut-off copies."""

import struct
from pathlib import Path

top = Path(__file__).resolve().parent.parent.parent
sample = (top / "data" / "sample.cap").read_bytes()
out = top / "fuzz" / "corpus" / "fuzz_capture_file"
out.mkdir(parents=True, exist_ok=True)


def frames(data, count):
    at, found = 24, []
    while at + 16 <= len(data) and len(found) < count:
        sec, frac, cap, wire = struct.unpack_from("<IIII", data, at)
        found.append((sec, frac, data[at + 16:at + 16 + cap], wire))
        at += 16 + cap
    return found


def write(name, records, magic=0xA1B2C3D4, order="<", link=1):
    body = struct.pack("<I", magic) + struct.pack(order + "HHiIII", 2, 4, 0, 0, 65535, link)
    for sec, frac, data, wire in records:
        body += struct.pack(order + "IIII", sec, frac, len(data), wire) + data
    (out / name).write_bytes(body)
    return body


first = frames(sample, 6)
little = write("little-micro.cap", first)
write("big-micro.cap", first, 0xD4C3B2A1, ">")
write("little-nano.cap", first, 0xA1B23C4D)
write("radio-link.cap", first[:2], link=105)
(out / "cut-in-record.cap").write_bytes(little[:len(little) - 7])
(out / "header-only.cap").write_bytes(little[:24])


def block(order, kind, body):
    while len(body) % 4:
        body += b"\0"
    total = 12 + len(body)
    return struct.pack(order + "II", kind, total) + body + struct.pack(order + "I", total)


def section(order):
    return block(order, 0x0A0D0D0A, struct.pack(order + "IHHq", 0x1A2B3C4D, 1, 0, -1))


def interface(order, link=1, snap=0, resolution=None):
    body = struct.pack(order + "HHI", link, 0, snap)
    if resolution is not None:
        body += struct.pack(order + "HHB3x", 9, 1, resolution) + struct.pack(order + "HH", 0, 0)
    return block(order, 1, body)


def enhanced(order, index, ticks, data, wire):
    return block(order, 6, struct.pack(order + "IIIII", index, ticks >> 32, ticks & 0xFFFFFFFF,
                                       len(data), wire) + data)


def simple(order, data, wire):
    return block(order, 3, struct.pack(order + "I", wire) + data)


def ng(order, records, interfaces=1):
    body = section(order) + interface(order)
    for i in range(1, interfaces):
        body += interface(order, resolution=9 if i == 1 else 0x8A)
    for n, (sec, frac, data, wire) in enumerate(records):
        body += enhanced(order, n % interfaces, sec * 1000000 + frac, data, wire)
    return body


one = ng("<", first)
(out / "ng-little.pcapng").write_bytes(one)
(out / "ng-big.pcapng").write_bytes(ng(">", first))
several = ng("<", first, 3) + block("<", 4, b"\0" * 8) + simple("<", first[0][2], first[0][3])
(out / "ng-several.pcapng").write_bytes(several + ng(">", first[:2]))
(out / "ng-cut.pcapng").write_bytes(one[:len(one) - 5])
(out / "ng-cooked.pcapng").write_bytes(section("<") + interface("<", 113))
