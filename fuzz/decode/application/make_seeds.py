#!/usr/bin/env python3
"""Writes the seed corpora of the application-protocol fuzzers
(fuzz/corpus/fuzz_app_*/) from the messages of the comparison capture's
generator, with the fuzzers' own first byte where they read one."""
import hashlib
import os
import struct
import sys

here = os.path.dirname(os.path.abspath(__file__))
root = os.path.normpath(os.path.join(here, "..", "..", ".."))
# The comparison capture's generator, imported from its folder.
sys.path.insert(0, os.path.join(root, "tests", "decode", "application", "peer"))
import make_app_capture as gen  # noqa: E402


def write(target, data):
    folder = os.path.join(root, "fuzz", "corpus", target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, hashlib.sha1(data).hexdigest()), "wb") as f:
        f.write(data)


for i in range(8):
    msg = gen.dns_message(i % 2 == 1)
    write("fuzz_app_dns", bytes([i % 3]) + msg)
    write("fuzz_app_dns", b"\x03" + struct.pack("!H", len(msg)) + msg)
    write("fuzz_app_dhcp", gen.dhcp_message()[1])
    write("fuzz_app_tls", bytes([i % 2]) + gen.client_hello())
    write("fuzz_app_http", bytes([i % 2]) + gen.http_message())
    write("fuzz_app_ntp", gen.ntp_message())
    write("fuzz_app_quic", bytes([i % 2]) + gen.quic_initial())
# A compression loop, a TLS flight of several records, a version negotiation.
write("fuzz_app_dns", b"\x00" + struct.pack("!HHHHHH", 1, 0x100, 1, 0, 0, 0) + b"\x01a\xc0\x0c\x00\x01\x00\x01")
write("fuzz_app_tls", b"\x01" + b"\x14\x03\x03\x00\x01\x01" + b"\x17\x03\x03\x00\x04abcd" + b"\x15\x03\x03\x00\x02\x02\x28")
write("fuzz_app_quic", b"\x01" + b"\x80\x00\x00\x00\x00\x02ab\x02cd\x00\x00\x00\x01\x6b\x33\x43\xcf")
