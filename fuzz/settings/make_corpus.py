#!/usr/bin/env python3
"""Writes the seed corpus of fuzz_settings_load: settings files, plain and
enciphered (two-key triple DES in CBC with a zero IV, key = MD5 of 00..0f, as
the fuzz target's cipher), each behind the target's selector byte."""
import hashlib, os, struct, subprocess, sys

out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "corpus", "fuzz_settings_load")
os.makedirs(out, exist_ok=True)
KEY = hashlib.md5(bytes(range(16))).hexdigest()

def name(n): return n.encode().ljust(32, b"\0")
def key(n, t, v): return name(n) + struct.pack("<II", t, len(v)) + v
def section(n, keys): return name(n) + struct.pack("<I", len(keys)) + b"".join(keys)
def i32(v): return struct.pack("<i", v)
def u16(t, term): return (t + ("\0" if term else "")).encode("utf-16-le")

def body(sections):
    return b"".join(section(n, ks) for n, ks in sorted(sections, key=lambda s: name(s[0])))

def header(enc, count): return struct.pack("<IIII", 0xAABB1122, 0x3344CCDD, enc, count)

def encrypt(plain):
    return subprocess.run(["openssl", "enc", "-des-ede-cbc", "-K", KEY, "-iv", "0" * 16],
                          input=plain, capture_output=True, check=True).stdout

defaults = [
    ("BASIC", [key("InstallDir", 1, u16("/usr/bin/", False)), key("Version", 1, b"2.21\0")]),
    ("OPTIONS", sorted([key("ClearViewOnStart", 2, i32(1)), key("PromiscuousMode", 2, i32(0)),
                        key("SoundsEnabled", 2, i32(1)), key("FilterEnabled", 2, i32(0)),
                        key("DefaultAdapter", 2, i32(0)), key("AdapterName", 1, u16(" ", True)),
                        key("AdapterDescription", 1, u16(" ", True)),
                        key("MaxPacketsInMem", 2, i32(1000)), key("MaxPacketSize", 2, i32(1536)),
                        key("MaxLogFileSize", 2, i32(500))])),
    ("FILTER", sorted([key(k, 2, i32(-1)) for k in ("LastFilterType", "LastFilterCnd1", "LastFilterIs1",
                                                     "LastFilterSecond", "LastFilterCnd2", "LastFilterIs2")]
                      + [key(k, 1, b"") for k in ("LastFilter1", "LastFilter2", "FilterExpression")])),
]
small = [("A", [key("K", 2, i32(7))]), ("B", [])]

seeds = {
    "defaults-plain": b"\x00" + header(0, 3) + body(defaults),
    "defaults-plain-merge": b"\x02" + header(0, 3) + body(defaults),
    "defaults-encrypted": b"\x01" + header(1, 3) + encrypt(body(defaults)),
    "defaults-encrypted-merge": b"\x03" + header(1, 3) + encrypt(body(defaults)),
    "small-plain": b"\x00" + header(0, 2) + body(small),
    "small-encrypted": b"\x01" + header(1, 2) + encrypt(body(small)),
    "claims-too-much": b"\x00" + header(0, 0xFFFFFFFF) + section("A", [key("K", 2, b"\x01")])[:-1],
    "header-only": b"\x00" + header(0, 0),
}
for n, data in seeds.items():
    with open(os.path.join(out, n), "wb") as f:
        f.write(data)
print(f"{len(seeds)} seeds in {os.path.normpath(out)}")
