// Address, port, type and time texts; the caches behind them.

#include "app/decode/address_prefetch.h"
#include "app/decode/address_text.h"
#include "app/decode/format_caches.h"
#include "app/decode/format_failure.h"
#include "app/decode/format_packet_row.h"
#include "app/decode/host_name_resolver.h"
#include "app/decode/port_text.h"
#include "app/decode/time_text.h"
#include "base/bytes.h"
#include "tests/decode/frame_builder.h"

#include <array>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace quillet::test {
namespace {

TEST(HardwareAddressText, DropsLeadingZeroNibbles) {
    struct Case {
        std::uint8_t bytes[6];
        const char* text;
    } cases[] = {
        {{0x00, 0x0a, 0x95, 0x9d, 0x68, 0x16}, "0:a:95:9d:68:16"},
        {{0xff, 0xff, 0xff, 0xff, 0xff, 0xff}, "ff:ff:ff:ff:ff:ff"},
        {{0x01, 0x00, 0x5e, 0x00, 0x00, 0x01}, "1:0:5e:0:0:1"},
        {{0x10, 0x20, 0x30, 0x40, 0x50, 0x60}, "10:20:30:40:50:60"},
    };
    for (const Case& c : cases) {
        std::string_view text = HardwareAddressText(c.bytes);
        EXPECT_EQ(text, c.text);
        EXPECT_EQ(text.data()[text.size()], '\0');
        // A value met again yields the very same cached text.
        EXPECT_EQ(HardwareAddressText(c.bytes).data(), text.data());
    }
}

TEST(LinkAddressText, AnyLengthWithItsOwnKey) {
    const std::uint8_t bytes[] = {0, 1, 2, 3, 4, 5, 6, 7, 8};
    const std::uint8_t other[] = {0, 1, 2, 3, 4, 5, 6, 9};
    struct Case {
        const std::uint8_t* bytes;
        std::size_t count;
        const char* text;
    } cases[] = {
        {bytes, 8, "0:1:2:3:4:5:6:7"},
        {other, 8, "0:1:2:3:4:5:6:9"}, // same key words as the line above
        {bytes, 9, "0:1:2:3:4:5:6:7:8"},
        {bytes, 6, "0:1:2:3:4:5"},
        {bytes, 4, "0:1:2:3"},
        {bytes, 5, "0:1:2:3:4"}, // same words as 4 bytes, different count
        {bytes + 1, 1, "1"},
        {bytes, 0, "(none)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LinkAddressText(c.bytes, c.count), c.text) << c.count;
    for (const Case& c : cases) // and again, now from the cache
        EXPECT_EQ(LinkAddressText(c.bytes, c.count), c.text) << c.count;
    EXPECT_EQ(LinkAddressText(bytes, 6).data(), HardwareAddressText(bytes).data());
}

std::atomic<int> g_resolverCalls{0};

std::optional<std::string> CountingResolver(const std::uint8_t* a) {
    g_resolverCalls.fetch_add(1);
    if (a[0] == 10 && a[1] == 77 && a[2] == 1 && a[3] == 1)
        return std::string("printer.lan");
    if (a[0] == 10 && a[1] == 77 && a[2] == 2)
        return std::string("odd\tname\n.lan");
    if (a[0] == 10 && a[1] == 77 && a[2] == 3)
        return std::string(".lan");
    return std::nullopt;
}

struct ResolverScope {
    ResolverScope() {
        g_resolverCalls = 0;
        SetHostNameResolver(&CountingResolver);
    }
    ~ResolverScope() { SetHostNameResolver(&TestHostName); }
};

// The slot where the probe of `key` starts in a cache's first index.
std::size_t HomeSlot(std::uint64_t key) {
    return decode_detail::HomeSlot(decode_detail::KeyHash(key), decode_detail::kFirstIndexBits);
}

// The first number above `key` (and below 2^16) whose key shares its home slot.
std::uint32_t SameBucket(std::uint32_t key) {
    for (std::uint32_t other = key + 1; other < 0x10000; ++other)
        if (HomeSlot(other) == HomeSlot(key))
            return other;
    ADD_FAILURE() << "no key shares the bucket of " << key;
    return key;
}

TEST(NumberTexts, TypesAndPorts) {
    EXPECT_EQ(EtherTypeText(0x0800), "0800");
    EXPECT_EQ(EtherTypeText(0x8035), "8035");
    EXPECT_EQ(EtherTypeText(0x86dd), "86dd");
    EXPECT_EQ(EtherTypeText(0x0001), "0001");
    char type[8];
    std::snprintf(type, sizeof type, "%04x", SameBucket(0x0001));
    EXPECT_EQ(EtherTypeText(static_cast<std::uint16_t>(SameBucket(0x0001))), type);
    EXPECT_EQ(EtherTypeText(0x0001), "0001");
    EXPECT_EQ(TcpPortText(0), "0");
    EXPECT_EQ(TcpPortText(65535), "65535");
    const std::uint32_t sharing = SameBucket(53);
    EXPECT_EQ(UdpPortText(static_cast<std::uint16_t>(sharing)), std::to_string(sharing));
    EXPECT_EQ(UdpPortText(53), "53");
    EXPECT_EQ(UdpPortText(53).data(), UdpPortText(53).data());
}

// The most keys of `keys` that share one home slot of a table of 4096 slots.
template <typename Key>
std::size_t LongestChain(std::uint32_t count, Key key) {
    std::vector<std::size_t> chains(4096, 0);
    std::size_t longest = 0;
    for (std::uint32_t i = 0; i < count; ++i)
        longest = std::max(
            longest, ++chains.at(decode_detail::HomeSlot(decode_detail::KeyHash(key(i)), 12)));
    return longest;
}

std::string Dotted(const std::array<std::uint8_t, 4>& a) {
    return std::to_string(a[0]) + "." + std::to_string(a[1]) + "." + std::to_string(a[2]) + "." +
           std::to_string(a[3]);
}

TEST(NameCache, KeysOfOneHomeSlotKeepTheirOwnEntries) {
    // Forty addresses whose probes all start in one slot of the first index:
    // each is found on the way past the others, with its own text.
    decode_detail::FormatCaches caches;
    const std::uint8_t first[] = {10, 1, 9, 9};
    const std::size_t home = HomeSlot(LoadLe32(first));
    std::vector<std::array<std::uint8_t, 4>> addresses;
    for (std::uint32_t i = 0; addresses.size() < 40 && i < (1u << 24); ++i) {
        const std::array<std::uint8_t, 4> a = {10, static_cast<std::uint8_t>(i >> 16),
                                               static_cast<std::uint8_t>(i >> 8),
                                               static_cast<std::uint8_t>(i)};
        if (HomeSlot(LoadLe32(a.data())) == home)
            addresses.push_back(a);
    }
    ASSERT_EQ(addresses.size(), 40u);
    std::vector<std::string_view> texts;
    for (const auto& a : addresses)
        texts.push_back(decode_detail::IPv4AddressText(caches, a.data(), NameLookUp::No));
    for (std::size_t i = 0; i < addresses.size(); ++i) {
        const decode_detail::NameNode* e =
            decode_detail::FindNumber(caches.ipv4, LoadLe32(addresses[i].data()));
        ASSERT_NE(e, nullptr) << i;
        EXPECT_EQ(e->Text().data(), texts[i].data()) << i;
        EXPECT_EQ(texts[i], Dotted(addresses[i]));
    }
    const std::uint8_t absent[] = {192, 0, 2, 1};
    EXPECT_EQ(decode_detail::FindNumber(caches.ipv4, LoadLe32(absent)), nullptr);
}

TEST(NameCache, GrowingKeepsEveryFirstText) {
    // 300,000 addresses make the index grow from 1024 slots to over half a
    // million; every text handed out before a growth is still the one found
    // after it (same text, same memory), names learned first included.
    ResolverScope scope;
    decode_detail::FormatCaches caches;
    constexpr std::uint32_t kCount = 300000;
    auto address = [](std::uint32_t i) {
        return std::array<std::uint8_t, 4>{10, static_cast<std::uint8_t>(77 + (i >> 16)),
                                           static_cast<std::uint8_t>(i >> 8),
                                           static_cast<std::uint8_t>(i)};
    };
    std::vector<const char*> first(kCount);
    for (std::uint32_t i = 0; i < kCount; ++i)
        first[i] =
            decode_detail::IPv4AddressText(caches, address(i).data(), NameLookUp::Yes).data();
    for (std::uint32_t i = 0; i < kCount; ++i) {
        const std::array<std::uint8_t, 4> a = address(i);
        std::string_view text = decode_detail::IPv4AddressText(caches, a.data(), NameLookUp::No);
        ASSERT_EQ(text.data(), first[i]) << Dotted(a);
        if (Dotted(a) == "10.77.1.1")
            EXPECT_EQ(text, "printer");
        else if (a[1] == 77 && a[2] == 2)
            EXPECT_EQ(text, "odd?name?");
        else
            EXPECT_EQ(text, Dotted(a));
    }
}

// Names as long as the address's last byte says, of letters only.
std::optional<std::string> NamesOfLength(const std::uint8_t* a) {
    if (a[0] != 10 || a[1] != 78)
        return std::nullopt;
    return std::string(a[3], static_cast<char>('a' + a[2]));
}

TEST(NameCache, TextsOfEveryLengthAroundTheEntrysOwnRoom) {
    // Short texts live in the entry, longer ones on the heap: lengths on
    // either side of the border come back whole and NUL-terminated, the same
    // memory each time, next to their neighbours.
    SetHostNameResolver(&NamesOfLength);
    decode_detail::FormatCaches caches;
    const std::size_t border = decode_detail::kInlineTextBytes;
    std::vector<std::pair<std::array<std::uint8_t, 4>, std::string_view>> seen;
    for (std::size_t length :
         {std::size_t{1}, border - 2, border - 1, border, border + 1, std::size_t{200}}) {
        for (std::uint8_t neighbour = 0; neighbour < 3; ++neighbour) {
            const std::array<std::uint8_t, 4> a = {10, 78, neighbour,
                                                   static_cast<std::uint8_t>(length)};
            const std::string_view text =
                decode_detail::IPv4AddressText(caches, a.data(), NameLookUp::Yes);
            EXPECT_EQ(text, std::string(length, static_cast<char>('a' + neighbour))) << length;
            EXPECT_EQ(text.data()[text.size()], '\0') << length;
            seen.emplace_back(a, text);
        }
    }
    SetHostNameResolver(&TestHostName);
    for (const auto& [a, text] : seen) {
        const std::string_view again =
            decode_detail::IPv4AddressText(caches, a.data(), NameLookUp::No);
        EXPECT_EQ(again.data(), text.data()) << text.size();
        EXPECT_EQ(again, text);
    }
}

TEST(AddressTextPrefetcher, ReadsNoFrameBeyondItsSizeAndChangesNoText) {
    // With process caches grown past the size it leaves alone, frames of
    // every length up to the UDP ports, each in memory of exactly its size
    // (AddressSanitizer sees any read past it), and the ends of batches.
    for (std::uint32_t i = 0; i < 40000; ++i) {
        const std::uint8_t a[4] = {10, 250, static_cast<std::uint8_t>(i >> 8),
                                   static_cast<std::uint8_t>(i)};
        (void)IPv4AddressText(a, NameLookUp::No);
        (void)UdpPortText(static_cast<std::uint16_t>(i));
    }
    ASSERT_TRUE(decode_detail::ProcessFormatCaches().ipv4.Large());
    ASSERT_TRUE(decode_detail::ProcessFormatCaches().udpPort.Large());
    const Bytes ip =
        Ethernet(kBroadcast, kMacA, 0x0800, Ipv4(Ip(17).Source({{10, 250, 1, 2}}), Repeat(0, 8)));
    const std::uint8_t address[] = {10, 250, 1, 2};
    const std::string_view before = IPv4AddressText(address, NameLookUp::No);
    AddressTextPrefetcher prefetcher;
    for (std::size_t size = 0; size <= 14 + 20 + 4; ++size) {
        {
            // Gone right after the push: the later stages keep what they
            // need, not the frame.
            std::vector<std::uint8_t> frame(ip.begin(),
                                            ip.begin() + static_cast<std::ptrdiff_t>(size));
            prefetcher.Push(frame.empty() ? nullptr : frame.data(), frame.size());
        }
        for (std::size_t i = 0; i < AddressTextPrefetcher::kAhead; ++i)
            prefetcher.Push(nullptr, 0);
    }
    EXPECT_EQ(IPv4AddressText(address, NameLookUp::No).data(), before.data());
    EXPECT_EQ(before, "10.250.1.2");
}

TEST(NameCache, TheHostsOfOneSubnetSpreadOverAllBuckets) {
    // 65,536 keys in 4096 buckets make chains of 16 on average. Keys that
    // differ only in their high bits (IPv4 keys hold the first address byte
    // lowest, so 192.168.x.y all end in the same 12 bits) or only in the last
    // two bytes of an Ethernet address must not pile up in a few chains.
    struct Case {
        const char* keys;
        std::uint64_t (*key)(std::uint32_t);
    } cases[] = {
        {"192.168.x.y",
         [](std::uint32_t i) -> std::uint64_t {
             const std::uint8_t a[4] = {192, 168, static_cast<std::uint8_t>(i >> 8),
                                        static_cast<std::uint8_t>(i)};
             return LoadLe32(a);
         }},
        {"10.x.y.0",
         [](std::uint32_t i) -> std::uint64_t {
             const std::uint8_t a[4] = {10, static_cast<std::uint8_t>(i >> 8),
                                        static_cast<std::uint8_t>(i), 0};
             return LoadLe32(a);
         }},
        {"ports", [](std::uint32_t i) -> std::uint64_t { return i; }},
        {"2:0:0:0:x:y",
         [](std::uint32_t i) -> std::uint64_t {
             return std::uint64_t{0x0200} << 32 | (i & 0xffff);
         }},
        {"0:a:x:y:0:0",
         [](std::uint32_t i) -> std::uint64_t {
             return std::uint64_t{0x000a} << 32 | std::uint64_t{i & 0xffff} << 16;
         }},
    };
    for (const Case& c : cases)
        EXPECT_LE(LongestChain(65536, c.key), 32u) << c.keys;
}

TEST(DottedDecimalText, NoLeadingZerosAndNoCache) {
    const std::uint8_t a[] = {192, 168, 0, 5}, zero[] = {0, 0, 0, 0}, all[] = {255, 255, 255, 255};
    EXPECT_EQ(DottedDecimalText(a), "192.168.0.5");
    EXPECT_EQ(DottedDecimalText(zero), "0.0.0.0");
    EXPECT_EQ(DottedDecimalText(all), "255.255.255.255");
}

TEST(IPv4AddressText, AnAddressFirstShownWithoutLookUpIsNeverResolved) {
    ResolverScope scope;
    const std::uint8_t a[] = {10, 77, 1, 1}; // the resolver would say "printer"
    decode_detail::FormatCaches caches;
    EXPECT_EQ(decode_detail::IPv4AddressText(caches, a, NameLookUp::No), "10.77.1.1");
    EXPECT_EQ(decode_detail::IPv4AddressText(caches, a, NameLookUp::Yes), "10.77.1.1");
    EXPECT_EQ(g_resolverCalls.load(), 0);
}

TEST(IPv4AddressText, ANameLearnedOnceShowsInRowsToo) {
    // The whole path: an ARP detail listing resolves the sender, and the
    // summary row of a later TCP frame from that address prints the name.
    ResolverScope scope;
    Bytes arp = Ethernet(kBroadcast, kMacA, 0x0806,
                         Arp(1, 1, Repeat(1, 6), {{10, 77, 1, 1}}, Repeat(0, 6), {{10, 77, 1, 2}}));
    DetailLines lines = ListFrame(arp);
    EXPECT_EQ(BeforeDump(lines).back(), "   IP: printer > 10.77.1.2");
    EXPECT_EQ(g_resolverCalls.load(), 2);

    Bytes tcp = Ethernet(kBroadcast, kMacA, 0x0800,
                         Ipv4(Ip(6).Source({{10, 77, 1, 1}}), TcpHeader({}, {})));
    EXPECT_EQ(RowOf(tcp, 54, nullptr).columns[kSummaryColumn], "TCP: printer(1032) > 10.0.0.1(80)");
    // The IPv4 lines print numbers, never names.
    EXPECT_EQ(BeforeDump(ListFrame(tcp))[5], "   10.77.1.1 > 10.0.0.1");
    const std::uint8_t a[] = {10, 77, 1, 1};
    EXPECT_EQ(IPv4AddressText(a, NameLookUp::No), "printer");
    EXPECT_EQ(g_resolverCalls.load(), 2);
}

TEST(IPv4AddressText, HostNamesAreCutAndCleaned) {
    ResolverScope scope;
    decode_detail::FormatCaches caches;
    const std::uint8_t odd[] = {10, 77, 2, 1}, dotFirst[] = {10, 77, 3, 1}, none[] = {10, 77, 4, 1};
    EXPECT_EQ(decode_detail::IPv4AddressText(caches, odd, NameLookUp::Yes), "odd?name?");
    EXPECT_EQ(decode_detail::IPv4AddressText(caches, dotFirst, NameLookUp::Yes), "10.77.3.1");
    EXPECT_EQ(decode_detail::IPv4AddressText(caches, none, NameLookUp::Yes), "10.77.4.1");
    EXPECT_EQ(g_resolverCalls.load(), 3);
    // Addresses whose keys share a bucket stay apart.
    const std::uint8_t a[] = {10, 1, 9, 9};
    std::uint8_t b[] = {10, 1, 0, 0};
    for (std::uint32_t i = 0; i < 0x10000; ++i) {
        b[2] = static_cast<std::uint8_t>(i >> 8);
        b[3] = static_cast<std::uint8_t>(i);
        if (LoadLe32(b) != LoadLe32(a) && HomeSlot(LoadLe32(b)) == HomeSlot(LoadLe32(a)))
            break;
    }
    ASSERT_EQ(HomeSlot(LoadLe32(b)), HomeSlot(LoadLe32(a)));
    EXPECT_EQ(decode_detail::IPv4AddressText(caches, a, NameLookUp::No), "10.1.9.9");
    EXPECT_EQ(decode_detail::IPv4AddressText(caches, b, NameLookUp::No),
              "10.1." + std::to_string(b[2]) + "." + std::to_string(b[3]));
    EXPECT_EQ(decode_detail::IPv4AddressText(caches, a, NameLookUp::No), "10.1.9.9");
}

// An allocator that refuses what the test names. It hands out memory from an
// arena that is never given back, as the texts of a failed insertion are
// never freed.
alignas(16) std::uint8_t g_arena[1 << 20];
std::size_t g_arenaUsed = 0;
enum class Refuse { Nothing, Everything, Entries, LinkBuffer, ByteKeys, FortyCharacterText };
Refuse g_refuse = Refuse::Nothing;
std::vector<std::pair<std::string, std::string>> g_reports;

void* Picky(std::size_t count, std::size_t size) {
    bool entry = size == sizeof(decode_detail::NameNode);
    switch (g_refuse) {
    case Refuse::Nothing:
        break;
    case Refuse::Everything:
        return nullptr;
    case Refuse::Entries:
        if (entry)
            return nullptr;
        break;
    case Refuse::LinkBuffer:
        if (size == 1 && count == 3 * 8)
            return nullptr;
        break;
    case Refuse::ByteKeys:
        if (size == 1 && count == 8)
            return nullptr;
        break;
    case Refuse::FortyCharacterText:
        if (size == 1 && count == 40 + 1)
            return nullptr;
        break;
    }
    std::size_t bytes = (count * size + 15) & ~std::size_t{15};
    if (g_arenaUsed + bytes > sizeof g_arena)
        return nullptr;
    void* memory = g_arena + g_arenaUsed;
    g_arenaUsed += bytes;
    return memory;
}

void KeepForever(void*) {}

void Record(std::string_view text, std::string_view title) {
    g_reports.emplace_back(std::string(text), std::string(title));
}

struct AllocationCase {
    const char* name;
    Refuse refuse;
    std::string expectedText;
    std::pair<std::string, std::string> report;
    std::string (*make)(decode_detail::FormatCaches&);
};

TEST(FormatCaches, AllocationFailuresAreReportedAndNeverWrittenThrough) {
    static const std::uint8_t kIp[] = {172, 16, 0, 1};
    static const std::uint8_t kMac[] = {2, 0, 0, 0, 0, 1};
    static const std::uint8_t kLink[] = {1, 2, 3, 4, 5, 6, 7, 8};
    const AllocationCase cases[] = {
        {"NoBlock",
         Refuse::Entries,
         "172.16.0.1",
         {"newhnamemem: calloc", "Quillet"},
         [](decode_detail::FormatCaches& c) {
             return std::string(decode_detail::IPv4AddressText(c, kIp, NameLookUp::No));
         }},
        {"NoBlockForPort",
         Refuse::Entries,
         "8080",
         {"newhnamemem: calloc", "Quillet"},
         [](decode_detail::FormatCaches& c) {
             return std::string(decode_detail::TcpPortText(c, 8080));
         }},
        {"NoMemoryAtAll",
         Refuse::Everything,
         "",
         {"newhnamemem: calloc", "Quillet"},
         [](decode_detail::FormatCaches& c) {
             return std::string(decode_detail::EtherTypeText(c, 0x0800));
         }},
        {"NoEthernetEntry",
         Refuse::Entries,
         "2:0:0:0:0:1",
         {"lookup_emem: calloc", "Quillet"},
         [](decode_detail::FormatCaches& c) {
             return std::string(decode_detail::HardwareAddressText(c, kMac));
         }},
        {"NoByteStringEntry",
         Refuse::Entries,
         "1:2:3:4:5:6:7:8",
         {"lookup_bytestring: calloc", "Error"},
         [](decode_detail::FormatCaches& c) {
             return std::string(decode_detail::LinkAddressText(c, kLink, 8));
         }},
        {"NoByteStringKeyCopy",
         Refuse::ByteKeys,
         "1:2:3:4:5:6:7:8",
         {"lookup_bytestring: calloc", "Error"},
         [](decode_detail::FormatCaches& c) {
             return std::string(decode_detail::LinkAddressText(c, kLink, 8));
         }},
        {"NoLinkAddressBuffer",
         Refuse::LinkBuffer,
         "",
         {"linkaddr_string: malloc", "Error"},
         [](decode_detail::FormatCaches& c) {
             return std::string(decode_detail::LinkAddressText(c, kLink, 8));
         }},
    };
    SetFormatFailureReporter(&Record);
    for (const AllocationCase& c : cases) {
        auto caches = std::make_unique<decode_detail::FormatCaches>(
            decode_detail::CacheAllocator{&Picky, &KeepForever});
        g_reports.clear();
        g_refuse = c.refuse;
        EXPECT_EQ(c.make(*caches), c.expectedText) << c.name;
        EXPECT_EQ(c.make(*caches), c.expectedText) << c.name; // nothing half-cached
        ASSERT_EQ(g_reports.size(), 2u) << c.name;            // reported each time
        EXPECT_EQ(g_reports[0], c.report) << c.name;
        // Memory back: the same value is cached now, and stays.
        g_refuse = Refuse::Nothing;
        g_reports.clear();
        std::string text = c.make(*caches);
        EXPECT_FALSE(text.empty()) << c.name;
        EXPECT_EQ(c.make(*caches), text) << c.name;
        EXPECT_TRUE(g_reports.empty()) << c.name;
    }
    SetFormatFailureReporter(nullptr);
}

TEST(FormatCaches, ALongTextWhoseCopyFailsIsCachedEmpty) {
    // A text too long for the entry is copied to the heap; when that copy
    // cannot be had the entry keeps the empty text, for good.
    SetHostNameResolver(&NamesOfLength);
    SetFormatFailureReporter(&Record);
    g_reports.clear();
    decode_detail::FormatCaches caches(decode_detail::CacheAllocator{&Picky, &KeepForever});
    const std::uint8_t a[] = {10, 78, 0, 40};
    g_refuse = Refuse::FortyCharacterText;
    const std::string_view text = decode_detail::IPv4AddressText(caches, a, NameLookUp::Yes);
    EXPECT_EQ(text, "");
    EXPECT_EQ(text.data()[0], '\0');
    g_refuse = Refuse::Nothing;
    EXPECT_EQ(decode_detail::IPv4AddressText(caches, a, NameLookUp::Yes), "");
    const std::uint8_t b[] = {10, 78, 1, 40}; // the same length, with memory
    EXPECT_EQ(decode_detail::IPv4AddressText(caches, b, NameLookUp::Yes), std::string(40, 'b'));
    EXPECT_TRUE(g_reports.empty());
    SetFormatFailureReporter(nullptr);
    SetHostNameResolver(&TestHostName);
}

TEST(FormatCaches, ConcurrentUsersSeeOneTextPerValue) {
    // Two threads make texts for the same new addresses and ports at once:
    // each value gets one cached text, the same for both (and ThreadSanitizer
    // sees no race).
    decode_detail::FormatCaches caches;
    constexpr int kValues = 3000;
    std::vector<const char*> seen[2];
    auto work = [&](int t) {
        for (int round = 0; round < 3; ++round) {
            for (int i = 0; i < kValues; ++i) {
                int v = t == 0 ? i : kValues - 1 - i;
                std::uint8_t a[4] = {172, 20, static_cast<std::uint8_t>(v >> 8),
                                     static_cast<std::uint8_t>(v)};
                const char* text = decode_detail::IPv4AddressText(caches, a, NameLookUp::No).data();
                const char* port =
                    decode_detail::TcpPortText(caches, static_cast<std::uint16_t>(v)).data();
                if (round == 2) {
                    seen[t].push_back(text);
                    seen[t].push_back(port);
                }
            }
        }
    };
    std::thread first(work, 0), second(work, 1);
    first.join();
    second.join();
    std::reverse(seen[1].begin(), seen[1].end());
    for (std::size_t i = 0; i + 1 < seen[1].size(); i += 2)
        std::swap(seen[1][i], seen[1][i + 1]);
    EXPECT_EQ(seen[0], seen[1]);
    std::uint8_t last[4] = {172, 20, (kValues - 1) >> 8, (kValues - 1) & 0xff};
    EXPECT_EQ(decode_detail::IPv4AddressText(caches, last, NameLookUp::No), "172.20.11.183");
}

TEST(PacketStatistics, CountsFromTwoThreadsAndRestores) {
    PacketStatistics counters;
    auto work = [&] {
        for (int i = 0; i < 50000; ++i)
            counters.CountPacket(60);
    };
    std::thread a(work), b(work);
    PacketCounts during = counters.Snapshot(); // a reader at the same time
    a.join();
    b.join();
    EXPECT_LE(during[TrafficCounter::AllPackets], 100000u);
    EXPECT_EQ(counters.Get(TrafficCounter::AllPackets), 100000u);
    EXPECT_EQ(counters.Get(TrafficCounter::TotalBytes), 6000000u);
    PacketCounts saved = counters.Snapshot();
    counters.Reset();
    EXPECT_EQ(counters.Snapshot(), PacketCounts{});
    counters.Restore(saved);
    EXPECT_EQ(counters.Snapshot(), saved);
}

TEST(TimeOfDayText, WrapsWithinTheDay) {
    struct Case {
        std::uint32_t seconds, microseconds;
        std::int64_t offset;
        const char* text;
    } cases[] = {
        {14 * 3600 + 3 * 60 + 27, 4512, 0, "14:03:27.004512 "},
        {86399, 999999, 0, "23:59:59.999999 "},
        {86400 - 3600 - 1, 999999, 3600, "23:59:59.999999 "},
        {0, 0, -3600, "23:00:00.000000 "},
        {1766000000, 5, 13 * 3600, "08:33:20.000005 "},
        {4294967295u, 0, 0, "06:28:15.000000 "},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TimeOfDayText(c.seconds, c.microseconds, c.offset), c.text) << c.seconds;
}

// Runs with TZ set to a POSIX zone string (no zone database needed).
struct ZoneScope {
    explicit ZoneScope(const char* zone) {
        if (const char* old = std::getenv("TZ"))
            saved = old;
        setenv("TZ", zone, 1);
        tzset();
    }
    ~ZoneScope() {
        if (saved)
            setenv("TZ", saved->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
    std::optional<std::string> saved;
};

TEST(LocalZoneOffset, CorrectsForDayAndYearAcrossMidnight) {
    const std::time_t newYearsEve = 1798761000; // 2026-12-31 23:10:00 UTC
    const std::time_t midsummer = 1781998200;   // 2026-06-20 23:30:00 UTC
    const std::time_t newYear = 1798762200;     // 2027-01-01 00:30:00 UTC
    struct Case {
        const char* zone;
        std::time_t moment;
        std::int64_t offset;
    } cases[] = {
        {"UTC0", midsummer, 0},
        {"XXX-13", newYearsEve, 13 * 3600}, // local 2027-01-01 12:10
        {"XXX-13", midsummer, 13 * 3600},   // local the next day
        {"XXX+5", newYear, -5 * 3600},      // local 2026-12-31 19:30
        {"XXX-5:30", midsummer, 5 * 3600 + 1800},
    };
    for (const Case& c : cases) {
        ZoneScope zone(c.zone);
        EXPECT_EQ(LocalZoneOffsetAt(c.moment), c.offset) << c.zone << " " << c.moment;
    }
}

} // namespace
} // namespace quillet::test

namespace quillet::test {
namespace {

TEST(FormatCaches, RowsOnOneThreadWhileDetailsResolveOnAnother) {
    // The capture thread's rows and the interface thread's listings share the
    // process-wide caches; the listings' ARP lines resolve and store names
    // while the rows read the same addresses.
    std::vector<Bytes> arps, tcps;
    for (int i = 0; i < 200; ++i) {
        Ip4 host{{10, 79, 0, static_cast<std::uint8_t>(i)}};
        arps.push_back(Ethernet(kBroadcast, kMacA, 0x0806,
                                Arp(1, 1, Repeat(2, 6), host, Repeat(0, 6), {{10, 78, 0, 1}})));
        tcps.push_back(
            Ethernet(kBroadcast, kMacA, 0x0800, Ipv4(Ip(6).Source(host), TcpHeader({}, {}))));
    }
    PacketStatistics counters;
    std::thread capture([&] {
        for (int round = 0; round < 5; ++round)
            for (const Bytes& f : tcps)
                RowOf(f, static_cast<std::uint32_t>(f.size()), &counters);
    });
    std::vector<std::string> senders;
    for (const Bytes& f : arps)
        senders.push_back(BeforeDump(ListFrame(f)).back());
    capture.join();
    EXPECT_EQ(counters.Get(TrafficCounter::TCP), 5u * 200);
    // Each address shows one text everywhere from now on, a name or the
    // numbers, whichever was stored first.
    for (int i = 0; i < 200; ++i) {
        std::string row = RowOf(tcps[i], 54, nullptr).columns[kSummaryColumn];
        std::string name = row.substr(5, row.find('(') - 5);
        EXPECT_TRUE(name == "node" + std::to_string(i) || name == "10.79.0." + std::to_string(i))
            << name;
        EXPECT_EQ(senders[i], "   IP: " + name + " > 10.78.0.1");
    }
}

} // namespace
} // namespace quillet::test
