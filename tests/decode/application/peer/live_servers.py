#!/usr/bin/env python3
"""The servers of live_app_traffic.sh, on ADDRESS: DNS on 53, over UDP and TCP (an A record for
every name asked, NXDomain for names under .invalid), DHCP on 67 (an offer
for every discover), NTP on 123 (a stratum-2 reply) and HTTP on 80."""
import http.server
import socket
import struct
import sys
import threading

address = sys.argv[1]


def answer(query):
    ident, flags, qd = struct.unpack("!HHH", query[:6])
    end = 12
    while query[end]:
        end += query[end] + 1
    question = query[12:end + 5]
    qname = query[12:end + 1]
    if b"\x07invalid\x00" in qname:
        return struct.pack("!HHHHHH", ident, 0x8183, 1, 0, 0, 0) + question
    record = struct.pack("!HHHIH", 0xC00C, 1, 1, 60, 4) + bytes([10, 22, 0, 9])
    return struct.pack("!HHHHHH", ident, 0x8180, 1, 1, 0, 0) + question + record


def dns(sock):
    while True:
        query, peer = sock.recvfrom(2048)
        sock.sendto(answer(query), peer)


def dns_tcp(listener):
    while True:
        conn, _ = listener.accept()
        with conn:
            length = struct.unpack("!H", conn.recv(2))[0]
            query = b""
            while len(query) < length:
                query += conn.recv(length - len(query))
            reply = answer(query)
            conn.sendall(struct.pack("!H", len(reply)) + reply)


def dhcp(sock):
    while True:
        discover, peer = sock.recvfrom(2048)
        offer = bytearray(discover[:240])
        offer[0] = 2
        offer[16:20] = bytes([10, 22, 0, 50])
        offer += bytes([53, 1, 2, 54, 4, 10, 22, 0, 2, 51, 4, 0, 0, 14, 16, 255])
        sock.sendto(bytes(offer), (peer[0], 68))


def ntp(sock):
    while True:
        request, peer = sock.recvfrom(2048)
        reply = bytearray(request[:48])
        reply[0] = (4 << 3) | 4
        reply[1] = 2
        reply[12:16] = bytes([10, 22, 0, 2])
        reply[24:32] = request[40:48]
        sock.sendto(bytes(reply), peer)


def udp(port, serve):
    sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    sock.bind((address, port) if port != 67 else ("0.0.0.0", port))
    threading.Thread(target=serve, args=(sock,), daemon=True).start()


class Quiet(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def do_GET(self):
        body = b"hello\n" if self.path != "/missing" else None
        if body is None:
            self.send_error(404)
            return
        self.send_response(200)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)


udp(53, dns)
tcp_dns = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
tcp_dns.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
tcp_dns.bind((address, 53))
tcp_dns.listen()
threading.Thread(target=dns_tcp, args=(tcp_dns,), daemon=True).start()
udp(67, dhcp)
udp(123, ntp)
http.server.ThreadingHTTPServer((address, 80), Quiet).serve_forever()
