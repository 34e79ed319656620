#!/usr/bin/env python3
"""The clients of live_app_traffic.sh against the servers at ADDRESS: DNS
queries of several names and types, a DHCP discover, an NTP request and
HTTP requests."""
import http.client
import random
import socket
import struct
import sys
import time

server = sys.argv[1]
rng = random.Random(4)


def name(text):
    return b"".join(bytes([len(p)]) + p.encode() for p in text.split(".")) + b"\0"


def dns():
    sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    sock.settimeout(10)
    for text, qtype in [("example.org", 1), ("www.quillet.test", 28), ("mail.example.net", 15),
                        ("gone.invalid", 1), ("_ipp._tcp.local", 12), ("txt.example.org", 16),
                        ("a.b.c.d.e.f.quillet.test", 1), ("x", 255), ("svc.example.org", 33),
                        ("long-" + "l" * 58 + ".example.org", 65)]:
        sock.sendto(query(text, qtype), (server, 53))
        sock.recvfrom(2048)
    # Over TCP: the message after its two-byte length.
    for text, qtype in [("tcp.example.org", 1), ("big.quillet.test", 252)]:
        message = query(text, qtype)
        with socket.create_connection((server, 53), timeout=10) as conn:
            conn.sendall(struct.pack("!H", len(message)) + message)
            length = struct.unpack("!H", conn.recv(2))[0]
            while length > 0:
                length -= len(conn.recv(length))


def query(text, qtype):
    return struct.pack("!HHHHHH", rng.randrange(65536), 0x0100, 1, 0, 0, 0) + name(text) + struct.pack("!HH", qtype, 1)


def dhcp():
    sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    sock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    sock.bind(("0.0.0.0", 68))
    sock.settimeout(10)
    mac = bytes([0x02, 0x22, 0x33, 0x44, 0x55, 0x66])
    discover = struct.pack("!BBBBIHH", 1, 1, 6, 0, 0x12345678, 0, 0) + bytes(16) + mac + bytes(10 + 192) + \
        bytes([99, 130, 83, 99, 53, 1, 1, 50, 4, 10, 22, 0, 50, 255])
    sock.sendto(discover, (server, 67))
    sock.recvfrom(2048)


def ntp():
    sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    sock.settimeout(10)
    request = bytes([(4 << 3) | 3]) + bytes(39) + struct.pack("!II", int(time.time()) + 2208988800, 0)
    sock.sendto(request, (server, 123))
    sock.recvfrom(2048)


def web():
    for method, path in [("GET", "/index.html"), ("GET", "/missing"), ("GET", "/a/b?c=d"),
                         ("HEAD", "/index.html"), ("GET", "/%7Euser/x%20y")]:
        conn = http.client.HTTPConnection(server, 80, timeout=10)
        conn.request(method, path)
        conn.getresponse().read()
        conn.close()


dns()
dhcp()
ntp()
web()
