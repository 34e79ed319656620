#pragma once

// Builds capture files in memory, classic and pcapng, in either byte order,
// and remembers where each packet ends (where the file may be cut cleanly).

#include "base/bytes.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <vector>

namespace quillet::testing {

struct BuiltFile {
    std::vector<std::uint8_t> bytes;
    // Offsets where the file may end cleanly: behind the header or a block.
    std::vector<std::size_t> boundaries;
    // The offset behind each packet, in order.
    std::vector<std::size_t> packetEnds;
};

class ByteSink {
public:
    explicit ByteSink(bool bigEndian) : big_(bigEndian) {}
    void U16(std::uint16_t v) {
        std::uint8_t b[2];
        big_ ? StoreBe16(b, v) : StoreLe16(b, v);
        bytes.insert(bytes.end(), b, b + 2);
    }
    void U32(std::uint32_t v) {
        std::uint8_t b[4];
        big_ ? StoreBe32(b, v) : StoreLe32(b, v);
        bytes.insert(bytes.end(), b, b + 4);
    }
    void U64(std::uint64_t v) {
        if (big_) {
            U32(static_cast<std::uint32_t>(v >> 32));
            U32(static_cast<std::uint32_t>(v));
        } else {
            U32(static_cast<std::uint32_t>(v));
            U32(static_cast<std::uint32_t>(v >> 32));
        }
    }
    void Raw(const std::vector<std::uint8_t>& v) { bytes.insert(bytes.end(), v.begin(), v.end()); }
    void Pad() {
        while (bytes.size() % 4 != 0)
            bytes.push_back(0);
    }
    std::vector<std::uint8_t> bytes;

private:
    bool big_;
};

class ClassicFileBuilder {
public:
    ClassicFileBuilder(bool bigEndian = false, bool nanoseconds = false, std::uint32_t linkType = 1,
                       std::uint32_t snapshot = 65535)
        : sink_(bigEndian) {
        sink_.U32(nanoseconds ? 0xA1B23C4D : 0xA1B2C3D4);
        sink_.U16(2);
        sink_.U16(4);
        sink_.U32(0);
        sink_.U32(0);
        sink_.U32(snapshot);
        sink_.U32(linkType);
        file_.boundaries.push_back(sink_.bytes.size());
    }
    ClassicFileBuilder& Add(std::uint32_t seconds, std::uint32_t fraction,
                            const std::vector<std::uint8_t>& frame, std::uint32_t wire = 0) {
        sink_.U32(seconds);
        sink_.U32(fraction);
        sink_.U32(static_cast<std::uint32_t>(frame.size()));
        sink_.U32(wire == 0 ? static_cast<std::uint32_t>(frame.size()) : wire);
        sink_.Raw(frame);
        file_.boundaries.push_back(sink_.bytes.size());
        file_.packetEnds.push_back(sink_.bytes.size());
        return *this;
    }
    BuiltFile Build() {
        file_.bytes = sink_.bytes;
        return file_;
    }

private:
    ByteSink sink_;
    BuiltFile file_;
};

class PcapngFileBuilder {
public:
    explicit PcapngFileBuilder(bool bigEndian = false) : big_(bigEndian) {}

    PcapngFileBuilder& Section(std::uint16_t major = 1) {
        ByteSink body(big_);
        body.U32(0x1A2B3C4D);
        body.U16(major);
        body.U16(0);
        body.U64(~std::uint64_t{0}); // section length not given
        Block(0x0A0D0D0A, body.bytes, false);
        return *this;
    }
    // `resolution`: the if_tsresol byte; `offset`: if_tsoffset seconds.
    PcapngFileBuilder& Interface(std::uint16_t linkType = 1, std::uint32_t snapshot = 262144,
                                 std::optional<std::uint8_t> resolution = std::nullopt,
                                 std::optional<std::int64_t> offset = std::nullopt) {
        ByteSink body(big_);
        body.U16(linkType);
        body.U16(0);
        body.U32(snapshot);
        if (resolution) {
            body.U16(9);
            body.U16(1);
            body.bytes.push_back(*resolution);
            body.Pad();
        }
        if (offset) {
            body.U16(14);
            body.U16(8);
            body.U64(static_cast<std::uint64_t>(*offset));
        }
        if (resolution || offset) {
            body.U16(0);
            body.U16(0);
        }
        Block(1, body.bytes, false);
        return *this;
    }
    PcapngFileBuilder& Enhanced(std::uint32_t interfaceIndex, std::uint64_t ticks,
                                const std::vector<std::uint8_t>& frame, std::uint32_t wire = 0) {
        ByteSink body(big_);
        body.U32(interfaceIndex);
        body.U32(static_cast<std::uint32_t>(ticks >> 32));
        body.U32(static_cast<std::uint32_t>(ticks));
        body.U32(static_cast<std::uint32_t>(frame.size()));
        body.U32(wire == 0 ? static_cast<std::uint32_t>(frame.size()) : wire);
        body.Raw(frame);
        body.Pad();
        Block(6, body.bytes, true);
        return *this;
    }
    PcapngFileBuilder& Simple(const std::vector<std::uint8_t>& frame, std::uint32_t wire = 0) {
        ByteSink body(big_);
        body.U32(wire == 0 ? static_cast<std::uint32_t>(frame.size()) : wire);
        body.Raw(frame);
        body.Pad();
        Block(3, body.bytes, true);
        return *this;
    }
    // A block the reader steps over (name resolution 4, statistics 5, ...).
    PcapngFileBuilder& Other(std::uint32_t type, std::size_t bodySize) {
        Block(type, std::vector<std::uint8_t>((bodySize + 3) & ~std::size_t{3}, 0xEE), false);
        return *this;
    }
    BuiltFile Build() {
        file_.bytes = sink_.bytes;
        return file_;
    }

private:
    void Block(std::uint32_t type, const std::vector<std::uint8_t>& body, bool packet) {
        const auto total = static_cast<std::uint32_t>(12 + body.size());
        sink_.U32(type);
        sink_.U32(total);
        sink_.Raw(body);
        sink_.U32(total);
        file_.boundaries.push_back(sink_.bytes.size());
        if (packet)
            file_.packetEnds.push_back(sink_.bytes.size());
    }

    bool big_;
    ByteSink sink_{big_};
    BuiltFile file_;
};

// A broadcast frame of `size` bytes whose bytes after the header count from `mark`.
inline std::vector<std::uint8_t> MarkedFrame(std::uint8_t mark, std::size_t size = 60) {
    std::vector<std::uint8_t> f(size, 0);
    for (int i = 0; i < 6; ++i)
        f[i] = 0xFF;
    f[12] = 0x88;
    f[13] = 0xB5; // local experimental EtherType
    for (std::size_t i = 14; i < size; ++i)
        f[i] = static_cast<std::uint8_t>(mark + i);
    return f;
}

inline void WriteBytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

} // namespace quillet::testing
