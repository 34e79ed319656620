#include "app/decode/address_text.h"

#include "app/decode/format_caches.h"
#include "app/decode/host_name_resolver.h"
#include "base/bytes.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace quillet {
namespace decode_detail {
namespace {

constexpr char kHexDigits[] = "0123456789abcdef";

// One byte without its leading zero nibble.
char* PutByte(char* out, std::uint8_t b) {
    if ((b >> 4) != 0)
        *out++ = kHexDigits[b >> 4];
    *out++ = kHexDigits[b & 0x0f];
    return out;
}

// The bytes joined with ":"; `out` holds at least 3 * count bytes.
std::size_t PutLinkAddress(const std::uint8_t* address, std::size_t count, char* out) {
    char* p = out;
    for (std::size_t i = 0; i < count; ++i) {
        if (i != 0)
            *p++ = ':';
        p = PutByte(p, address[i]);
    }
    return static_cast<std::size_t>(p - out);
}

struct Words {
    std::uint16_t w0 = 0, w1 = 0, w2 = 0;
};

Words KeyWords(const std::uint8_t* bytes, std::size_t count) {
    Words w;
    if (count >= 6) {
        w.w0 = LoadBe16(bytes);
        w.w1 = LoadBe16(bytes + 2);
        w.w2 = LoadBe16(bytes + 4);
    } else if (count >= 4) {
        w.w0 = LoadBe16(bytes);
        w.w1 = LoadBe16(bytes + 2);
    }
    return w;
}

// The key the table hashes: the three words side by side.
std::uint64_t WordsKey(const Words& w) {
    return std::uint64_t{w.w0} << 32 | std::uint64_t{w.w1} << 16 | w.w2;
}

// A host name as the address text: cut before its first ".", with anything
// that is not a printable character replaced, so that a name served by a
// remote resolver cannot break a line or a tab-separated output.
std::string CleanHostName(const std::string& name) {
    std::string out = name.substr(0, name.find('.'));
    for (char& c : out) {
        auto u = static_cast<unsigned char>(c);
        if (u <= 0x20 || u >= 0x7f)
            c = '?';
    }
    return out;
}

} // namespace

FormatCaches& ProcessFormatCaches() {
    // Never destroyed: the capture thread may still format while the program
    // ends, and every text handed out stays valid until then.
    static FormatCaches* caches = new FormatCaches();
    return *caches;
}

std::size_t FormatDottedDecimal(const std::uint8_t* address, char* out) {
    int n = std::snprintf(out, 16, "%u.%u.%u.%u", address[0], address[1], address[2], address[3]);
    return static_cast<std::size_t>(n);
}

std::string_view HardwareAddressText(FormatCaches& caches, const std::uint8_t* address) {
    Words w = KeyWords(address, 6);
    auto match = [w](const NameNode& e) { return e.w0 == w.w0 && e.w1 == w.w1 && e.w2 == w.w2; };
    if (const NameNode* e = caches.ethernet.Find(WordsKey(w), match))
        return e->Text();
    char buf[18];
    std::size_t n = PutLinkAddress(address, 6, buf);
    return caches.ethernet.Insert(
        WordsKey(w), match,
        [w](NameNode& e, const CacheAllocator&) {
            e.w0 = w.w0;
            e.w1 = w.w1;
            e.w2 = w.w2;
            return true;
        },
        std::string_view(buf, n));
}

std::string_view LinkAddressText(FormatCaches& caches, const std::uint8_t* address,
                                 std::size_t count) {
    if (count == 6)
        return HardwareAddressText(caches, address);
    if (count == 0)
        return "(none)";
    Words w = KeyWords(address, count);
    auto match = [w, address, count](const NameNode& e) {
        return e.w0 == w.w0 && e.w1 == w.w1 && e.w2 == w.w2 && e.byteCount == count &&
               std::memcmp(e.bytes, address, count) == 0;
    };
    if (const NameNode* e = caches.byteString.Find(WordsKey(w), match))
        return e->Text();
    const CacheAllocator& allocate = caches.byteString.Allocator();
    auto* buf = static_cast<char*>(allocate.allocate(3 * count, 1));
    if (buf == nullptr) {
        ReportFormatFailure("linkaddr_string: malloc", "Error");
        return "";
    }
    std::size_t n = PutLinkAddress(address, count, buf);
    std::string_view text = caches.byteString.Insert(
        WordsKey(w), match,
        [w, address, count](NameNode& e, const CacheAllocator& alloc) {
            auto* copy = static_cast<std::uint8_t*>(alloc.allocate(count, 1));
            if (copy == nullptr)
                return false;
            std::memcpy(copy, address, count);
            e.w0 = w.w0;
            e.w1 = w.w1;
            e.w2 = w.w2;
            e.bytes = copy;
            e.byteCount = static_cast<std::uint32_t>(count);
            return true;
        },
        std::string_view(buf, n));
    allocate.release(buf);
    return text;
}

std::string_view EtherTypeText(FormatCaches& caches, std::uint16_t type) {
    if (const NameNode* e = FindNumber(caches.etherType, type))
        return e->Text();
    char buf[5] = {kHexDigits[(type >> 12) & 0xf], kHexDigits[(type >> 8) & 0xf],
                   kHexDigits[(type >> 4) & 0xf], kHexDigits[type & 0xf], '\0'};
    return CachedNumber(caches.etherType, type, std::string_view(buf, 4));
}

std::string_view IPv4AddressText(FormatCaches& caches, const std::uint8_t* address,
                                 NameLookUp lookUp) {
    // The key is the address in memory order, first byte least significant.
    std::uint32_t key = LoadLe32(address);
    if (const NameNode* e = FindNumber(caches.ipv4, key))
        return e->Text();
    char dotted[16];
    std::size_t n = FormatDottedDecimal(address, dotted);
    if (lookUp == NameLookUp::Yes) {
        // The resolver may take long; it runs without the table's lock, and a
        // text another thread stored meanwhile wins.
        if (std::optional<std::string> name = LookUpHostName(address)) {
            std::string host = CleanHostName(*name);
            if (!host.empty())
                return CachedNumber(caches.ipv4, key, host);
        }
    }
    return CachedNumber(caches.ipv4, key, std::string_view(dotted, n));
}

} // namespace decode_detail

std::string_view HardwareAddressText(const std::uint8_t* address) {
    return decode_detail::HardwareAddressText(decode_detail::ProcessFormatCaches(), address);
}

std::string_view LinkAddressText(const std::uint8_t* address, std::size_t count) {
    return decode_detail::LinkAddressText(decode_detail::ProcessFormatCaches(), address, count);
}

std::string_view EtherTypeText(std::uint16_t type) {
    return decode_detail::EtherTypeText(decode_detail::ProcessFormatCaches(), type);
}

std::string_view IPv4AddressText(const std::uint8_t* address, NameLookUp lookUp) {
    return decode_detail::IPv4AddressText(decode_detail::ProcessFormatCaches(), address, lookUp);
}

std::string DottedDecimalText(const std::uint8_t* address) {
    char buf[16];
    std::size_t n = decode_detail::FormatDottedDecimal(address, buf);
    return std::string(buf, n);
}

} // namespace quillet
