// Sends paced UDP/IPv4 frames out of one interface through a packet socket,
// for the loss-free-rate bench: `count` frames of `size` bytes (MAC header
// included) at `rate` frames a second, in sendmmsg batches on an absolute
// schedule, so that a slow batch is caught up instead of stretching the run.
//
// The frames go to the peer's hardware address but to an IPv4 address the
// peer does not own, so its kernel drops them without an answer: nothing but
// the bench's own frames crosses the link.
//
//   loss_sender IFACE DEST_MAC SIZE RATE COUNT
//
// Prints "sent N frames in S seconds (R frames/s)" on standard output.

#define _GNU_SOURCE
#include <arpa/inet.h>
#include <errno.h>
#include <linux/if_packet.h>
#include <net/ethernet.h>
#include <net/if.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

enum { BatchMax = 64, MinSize = 64, MaxSize = 1514 };

static uint16_t Checksum(const uint8_t* p, size_t n) {
    uint32_t sum = 0;
    for (size_t i = 0; i + 1 < n; i += 2)
        sum += (uint32_t)((p[i] << 8) | p[i + 1]);
    if (n & 1)
        sum += (uint32_t)(p[n - 1] << 8);
    while (sum >> 16)
        sum = (sum & 0xFFFF) + (sum >> 16);
    return (uint16_t)~sum;
}

static void Put16(uint8_t* p, uint16_t v) {
    p[0] = (uint8_t)(v >> 8);
    p[1] = (uint8_t)v;
}

static int ParseMac(const char* text, uint8_t mac[6]) {
    unsigned v[6];
    if (sscanf(text, "%x:%x:%x:%x:%x:%x", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5]) != 6)
        return 0;
    for (int i = 0; i < 6; ++i) {
        if (v[i] > 0xFF)
            return 0;
        mac[i] = (uint8_t)v[i];
    }
    return 1;
}

// Ethernet, IPv4 (198.18.0.1 > 198.18.255.254, benchmarking space), UDP 9 > 9.
static void BuildFrame(uint8_t* f, size_t size, const uint8_t dst[6], const uint8_t src[6]) {
    memset(f, 0, size);
    memcpy(f, dst, 6);
    memcpy(f + 6, src, 6);
    Put16(f + 12, 0x0800);
    uint8_t* ip = f + 14;
    const size_t ipLength = size - 14;
    ip[0] = 0x45;
    Put16(ip + 2, (uint16_t)ipLength);
    ip[8] = 64;
    ip[9] = 17;
    const uint8_t from[4] = {198, 18, 0, 1};
    const uint8_t to[4] = {198, 18, 255, 254};
    memcpy(ip + 12, from, 4);
    memcpy(ip + 16, to, 4);
    Put16(ip + 10, Checksum(ip, 20));
    uint8_t* udp = ip + 20;
    Put16(udp, 9);
    Put16(udp + 2, 9);
    Put16(udp + 4, (uint16_t)(ipLength - 20));
    for (size_t i = 8; i < ipLength - 20; ++i)
        udp[i] = (uint8_t)i;
}

static double Seconds(const struct timespec* t) {
    return (double)t->tv_sec + (double)t->tv_nsec / 1e9;
}

int main(int argc, char** argv) {
    if (argc != 6) {
        fprintf(stderr, "usage: %s IFACE DEST_MAC SIZE RATE COUNT\n", argv[0]);
        return 2;
    }
    const char* iface = argv[1];
    uint8_t dst[6];
    const long size = strtol(argv[3], NULL, 10);
    const double rate = strtod(argv[4], NULL);
    const long count = strtol(argv[5], NULL, 10);
    if (!ParseMac(argv[2], dst) || size < MinSize || size > MaxSize || rate <= 0 || count <= 0) {
        fprintf(stderr, "%s: bad arguments\n", argv[0]);
        return 2;
    }
    const unsigned index = if_nametoindex(iface);
    if (index == 0) {
        fprintf(stderr, "%s: no interface %s\n", argv[0], iface);
        return 1;
    }
    const int s = socket(AF_PACKET, SOCK_RAW, 0); // protocol 0: sends only, receives nothing
    if (s < 0) {
        perror("socket");
        return 1;
    }
    int sndbuf = 4 << 20;
    setsockopt(s, SOL_SOCKET, SO_SNDBUF, &sndbuf, sizeof sndbuf);
    int bypass = 1;
    setsockopt(s, SOL_PACKET, PACKET_QDISC_BYPASS, &bypass, sizeof bypass);
    prctl(PR_SET_TIMERSLACK, 1UL, 0, 0, 0);

    struct sockaddr_ll to;
    memset(&to, 0, sizeof to);
    to.sll_family = AF_PACKET;
    to.sll_ifindex = (int)index;
    to.sll_halen = 6;
    memcpy(to.sll_addr, dst, 6);

    const uint8_t src[6] = {0x02, 0x51, 0x4C, 0x54, 0x00, 0x01};
    static uint8_t frame[MaxSize];
    BuildFrame(frame, (size_t)size, dst, src);

    // Batches small enough that the pace holds at low rates too.
    long batch = (long)(rate / 20000.0);
    if (batch < 1)
        batch = 1;
    if (batch > BatchMax)
        batch = BatchMax;
    struct iovec iov[BatchMax];
    struct mmsghdr msgs[BatchMax];
    for (int i = 0; i < BatchMax; ++i) {
        iov[i].iov_base = frame;
        iov[i].iov_len = (size_t)size;
        memset(&msgs[i], 0, sizeof msgs[i]);
        msgs[i].msg_hdr.msg_name = &to;
        msgs[i].msg_hdr.msg_namelen = sizeof to;
        msgs[i].msg_hdr.msg_iov = &iov[i];
        msgs[i].msg_hdr.msg_iovlen = 1;
    }

    struct timespec start;
    clock_gettime(CLOCK_MONOTONIC, &start);
    const double begin = Seconds(&start);
    long sent = 0;
    while (sent < count) {
        // The absolute time at which frame number `sent` is due.
        const double due = begin + (double)sent / rate;
        struct timespec at;
        at.tv_sec = (time_t)due;
        at.tv_nsec = (long)((due - (double)at.tv_sec) * 1e9);
        while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, NULL) == EINTR) {
        }
        long n = count - sent < batch ? count - sent : batch;
        const int done = sendmmsg(s, msgs, (unsigned)n, 0);
        if (done < 0) {
            if (errno == ENOBUFS || errno == EAGAIN || errno == EINTR)
                continue; // the link is full: try the same frames again
            perror("sendmmsg");
            return 1;
        }
        sent += done;
    }
    struct timespec end;
    clock_gettime(CLOCK_MONOTONIC, &end);
    const double elapsed = Seconds(&end) - begin;
    printf("sent %ld frames in %.3f seconds (%.0f frames/s)\n", sent, elapsed,
           elapsed > 0 ? (double)sent / elapsed : 0.0);
    close(s);
    return 0;
}
