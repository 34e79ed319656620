#!/usr/bin/env python3
"""Writes the seed corpus of fuzz_capture_file from the bundled sample capture:
its first frames in both byte orders and both time units, and cut-off copies."""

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
