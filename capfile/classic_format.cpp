#include "capfile/classic_format.h"

#include "base/bytes.h"
#include "capfile/capture_file_errors.h"

namespace quillet::capfile {
namespace {

constexpr std::uint32_t kMagicMicro = 0xA1B2C3D4;
constexpr std::uint32_t kMagicNano = 0xA1B23C4D;

std::uint32_t Load32(bool bigEndian, const std::uint8_t* p) {
    return bigEndian ? LoadBe32(p) : LoadLe32(p);
}

} // namespace

bool IsClassicMagic(const std::uint8_t* p) {
    const std::uint32_t le = LoadLe32(p);
    const std::uint32_t be = LoadBe32(p);
    return le == kMagicMicro || le == kMagicNano || be == kMagicMicro || be == kMagicNano;
}

std::optional<ClassicHeader> ParseClassicHeader(const std::uint8_t* bytes, std::uint32_t* error) {
    ClassicHeader h;
    const std::uint32_t le = LoadLe32(bytes);
    const std::uint32_t be = LoadBe32(bytes);
    if (le == kMagicMicro || le == kMagicNano) {
        h.nanoseconds = le == kMagicNano;
    } else if (be == kMagicMicro || be == kMagicNano) {
        h.bigEndian = true;
        h.nanoseconds = be == kMagicNano;
    } else {
        *error = NotCaptureFile;
        return std::nullopt;
    }
    const std::uint16_t major = h.bigEndian ? LoadBe16(bytes + 4) : LoadLe16(bytes + 4);
    if (major != 2) {
        *error = UnsupportedVersion;
        return std::nullopt;
    }
    h.snapshotLength = Load32(h.bigEndian, bytes + 16);
    // The link type is the low 16 bits; above them the field may say whether
    // the frames carry their frame check sequence, which changes nothing here
    // (the bytes are shown as they are).
    h.linkType = Load32(h.bigEndian, bytes + 20) & 0xFFFF;
    const std::optional<LinkKind> kind = LinkKindOfFileLinkType(h.linkType);
    if (!kind) {
        *error = NotEthernet;
        return std::nullopt;
    }
    h.link = *kind;
    return h;
}

ClassicRecord ParseClassicRecord(const ClassicHeader& header, const std::uint8_t* bytes) {
    ClassicRecord r;
    r.seconds = Load32(header.bigEndian, bytes);
    const std::uint32_t fraction = Load32(header.bigEndian, bytes + 4);
    // A fraction of a second or more carries over into the seconds.
    const std::uint32_t perSecond = header.nanoseconds ? 1000000000u : 1000000u;
    r.seconds += fraction / perSecond;
    const std::uint32_t rest = fraction % perSecond;
    r.nanoseconds = header.nanoseconds ? rest : rest * 1000u;
    r.capturedLength = Load32(header.bigEndian, bytes + 8);
    r.wireLength = Load32(header.bigEndian, bytes + 12);
    return r;
}

} // namespace quillet::capfile
