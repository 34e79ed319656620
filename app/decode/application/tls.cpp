#include "app/decode/application/tls.h"

#include "app/decode/application/wire_reader.h"

#include <cstring>

namespace quillet {
namespace {

using app_detail::WireReader;

constexpr std::size_t kHandshakeHeaderLength = 4;

constexpr std::uint16_t kExtensionServerName = 0;
constexpr std::uint16_t kExtensionAlpn = 16;
constexpr std::uint16_t kExtensionSupportedVersions = 43;

// GREASE values (0x0a0a, 0x1a1a, ...) are offered only to be ignored.
bool IsGrease(std::uint16_t value) {
    return (value & 0x0f0f) == 0x0a0a && (value >> 8) == (value & 0xff);
}

void ReadServerName(ByteView data, TlsHello& hello) {
    WireReader r(data);
    r.Skip(2); // the list's length: the extension's bounds the walk
    while (r.Ok() && r.Remaining() >= 3) {
        std::uint8_t nameType = r.U8();
        ByteView name = r.Bytes(r.U16());
        if (!r.Ok())
            return;
        if (nameType == 0 && hello.serverNameLength == 0) {
            std::size_t n =
                name.size() < kTlsServerNameCapacity ? name.size() : kTlsServerNameCapacity;
            std::memcpy(hello.serverName, name.data(), n);
            hello.serverNameLength = static_cast<std::uint16_t>(n);
            return;
        }
    }
}

void ReadAlpn(ByteView data, TlsHello& hello) {
    WireReader r(data);
    r.Skip(2);
    ByteView protocol = r.Bytes(r.U8());
    if (!r.Ok() || hello.alpnLength != 0)
        return;
    std::size_t n = protocol.size() < kTlsAlpnCapacity ? protocol.size() : kTlsAlpnCapacity;
    std::memcpy(hello.alpn, protocol.data(), n);
    hello.alpnLength = static_cast<std::uint8_t>(n);
}

void ReadSupportedVersions(ByteView data, TlsHello& hello) {
    WireReader r(data);
    if (hello.handshakeType == kTlsServerHello) {
        std::uint16_t v = r.U16();
        if (r.Ok())
            hello.supportedVersion = v;
        return;
    }
    std::uint8_t length = r.U8();
    for (std::size_t i = 0; i + 2 <= length && r.Ok(); i += 2) {
        std::uint16_t v = r.U16();
        if (r.Ok() && !IsGrease(v) && v > hello.supportedVersion)
            hello.supportedVersion = v;
    }
}

// `body` is what this segment holds of the hello (its 4-byte handshake header
// excluded), `declared` the length the handshake header gives, `base` the
// body's offset in the segment.
void ParseHello(ByteView body, std::uint32_t declared, std::size_t base, std::uint8_t type,
                TlsHello& hello) {
    hello.handshakeType = type;
    hello.status = AppStatus::Complete;
    hello.problemOffset = 0;
    hello.legacyVersion = 0;
    hello.supportedVersion = 0;
    hello.sessionIdLength = 0;
    hello.cipherSuiteCount = 0;
    hello.cipherSuite = 0;
    hello.extensionCount = 0;
    hello.serverNameLength = 0;
    hello.alpnLength = 0;
    const bool whole = body.size() >= declared;
    auto fail = [&](std::size_t at) {
        hello.status = whole ? AppStatus::Malformed : AppStatus::Cut;
        hello.problemOffset = static_cast<std::uint32_t>(base + at);
    };

    WireReader r(body);
    hello.legacyVersion = r.U16();
    r.Skip(32); // random
    hello.sessionIdLength = r.U8();
    r.Skip(hello.sessionIdLength);
    if (type == kTlsClientHello) {
        std::uint16_t suites = r.U16();
        hello.cipherSuiteCount = static_cast<std::uint16_t>(suites / 2);
        r.Skip(suites);
        r.Skip(r.U8()); // compression methods
    } else {
        hello.cipherSuite = r.U16();
        r.Skip(1); // compression method
    }
    if (!r.Ok()) {
        fail(r.Offset());
        return;
    }
    if (r.Offset() >= declared)
        return; // no extensions
    std::size_t extensionsAt = r.Offset();
    std::uint16_t extensionsLength = r.U16();
    if (!r.Ok()) {
        fail(extensionsAt);
        return;
    }
    // Walk what is here of the extensions; a cut hello still yields those.
    std::size_t end = r.Offset() + extensionsLength;
    while (r.Ok() && r.Offset() + 4 <= end && r.Remaining() >= 4) {
        std::size_t at = r.Offset();
        std::uint16_t extension = r.U16();
        std::uint16_t length = r.U16();
        if (r.Offset() + length > end) {
            hello.status = AppStatus::Malformed;
            hello.problemOffset = static_cast<std::uint32_t>(base + at);
            return;
        }
        ByteView data = r.Bytes(length);
        if (!r.Ok()) {
            fail(at);
            return;
        }
        ++hello.extensionCount;
        switch (extension) {
        case kExtensionServerName:
            ReadServerName(data, hello);
            break;
        case kExtensionAlpn:
            ReadAlpn(data, hello);
            break;
        case kExtensionSupportedVersions:
            ReadSupportedVersions(data, hello);
            break;
        default:
            break;
        }
    }
    if (r.Offset() < end)
        fail(r.Offset());
}

// Walks the handshake messages that start in one record's present bytes.
void WalkHandshakes(ByteView body, std::size_t base, TlsRecord& record, TlsMessage& out) {
    std::size_t pos = 0;
    while (pos < body.size()) {
        WireReader r(body, pos);
        std::uint8_t type = r.U8();
        std::uint32_t length = r.U24();
        bool known = !TlsHandshakeTypeName(type).empty();
        // A message longer than its record is only plausible in a full-sized
        // record that the next one continues.
        bool fits = kHandshakeHeaderLength + length <= record.length || record.length >= 16384;
        if (pos == 0 && (!known || !fits)) {
            record.encrypted = true;
            return;
        }
        if (!known)
            return;
        if (record.handshakeCount == kTlsMaxHandshakes) {
            record.moreHandshakes = true;
            return;
        }
        record.handshakeTypes[record.handshakeCount++] = type;
        if ((type == kTlsClientHello || type == kTlsServerHello) && !out.hasHello && r.Ok()) {
            ByteView rest = body.From(pos + kHandshakeHeaderLength);
            std::size_t present = rest.size() < length ? rest.size() : length;
            out.hasHello = true;
            ParseHello(ByteView(rest.data(), present), length, base + pos + kHandshakeHeaderLength,
                       type, out.hello);
        }
        if (!r.Ok())
            return;
        pos += kHandshakeHeaderLength + length;
    }
}

} // namespace

bool ParseTls(ByteView segment, TlsMessage& out) {
    if (!LooksLikeTlsRecord(segment))
        return false;
    out.recordCount = 0;
    out.moreRecords = false;
    out.trailer = 0;
    out.hasHello = false;
    std::size_t offset = 0;
    while (offset < segment.size()) {
        ByteView rest = segment.From(offset);
        if (!LooksLikeTlsRecord(rest)) {
            out.trailer = static_cast<std::uint32_t>(rest.size());
            break;
        }
        if (out.recordCount == kTlsMaxRecords) {
            out.moreRecords = true;
            break;
        }
        TlsRecord& record = out.records[out.recordCount++];
        const std::uint8_t* p = rest.data();
        record.offset = static_cast<std::uint32_t>(offset);
        record.contentType = p[0];
        record.version = LoadBe16(p + 1);
        record.length = LoadBe16(p + 3);
        std::size_t present = rest.size() - kTlsRecordHeaderLength;
        if (present > record.length)
            present = record.length;
        record.presentLength = static_cast<std::uint16_t>(present);
        record.handshakeCount = 0;
        record.moreHandshakes = false;
        record.encrypted = false;
        record.hasAlert = false;
        ByteView body(p + kTlsRecordHeaderLength, present);
        if (record.contentType == kTlsHandshake) {
            WalkHandshakes(body, offset + kTlsRecordHeaderLength, record, out);
        } else if (record.contentType == kTlsAlert) {
            if (record.length == 2 && present == 2) {
                record.hasAlert = true;
                record.alertLevel = body.data()[0];
                record.alertDescription = body.data()[1];
            } else if (record.length != 2) {
                record.encrypted = true;
            }
        }
        offset += kTlsRecordHeaderLength + record.length;
    }
    return true;
}

std::string_view TlsVersionName(std::uint16_t version) {
    switch (version) {
    case 0x0300:
        return "SSL 3.0";
    case 0x0301:
        return "TLS 1.0";
    case 0x0302:
        return "TLS 1.1";
    case 0x0303:
        return "TLS 1.2";
    case 0x0304:
        return "TLS 1.3";
    default:
        return {};
    }
}

std::string_view TlsContentTypeName(std::uint8_t type) {
    switch (type) {
    case kTlsChangeCipherSpec:
        return "ChangeCipherSpec";
    case kTlsAlert:
        return "Alert";
    case kTlsHandshake:
        return "Handshake";
    case kTlsApplicationData:
        return "Application Data";
    case kTlsHeartbeat:
        return "Heartbeat";
    default:
        return {};
    }
}

std::string_view TlsHandshakeTypeName(std::uint8_t type) {
    switch (type) {
    case 0:
        return "HelloRequest";
    case 1:
        return "ClientHello";
    case 2:
        return "ServerHello";
    case 4:
        return "NewSessionTicket";
    case 5:
        return "EndOfEarlyData";
    case 8:
        return "EncryptedExtensions";
    case 11:
        return "Certificate";
    case 12:
        return "ServerKeyExchange";
    case 13:
        return "CertificateRequest";
    case 14:
        return "ServerHelloDone";
    case 15:
        return "CertificateVerify";
    case 16:
        return "ClientKeyExchange";
    case 20:
        return "Finished";
    case 22:
        return "CertificateStatus";
    case 24:
        return "KeyUpdate";
    default:
        return {};
    }
}

std::string_view TlsAlertDescriptionName(std::uint8_t description) {
    switch (description) {
    case 0:
        return "close_notify";
    case 10:
        return "unexpected_message";
    case 20:
        return "bad_record_mac";
    case 40:
        return "handshake_failure";
    case 42:
        return "bad_certificate";
    case 45:
        return "certificate_expired";
    case 46:
        return "certificate_unknown";
    case 47:
        return "illegal_parameter";
    case 48:
        return "unknown_ca";
    case 50:
        return "decode_error";
    case 51:
        return "decrypt_error";
    case 70:
        return "protocol_version";
    case 80:
        return "internal_error";
    case 90:
        return "user_canceled";
    case 109:
        return "missing_extension";
    case 112:
        return "unrecognized_name";
    case 116:
        return "certificate_required";
    case 120:
        return "no_application_protocol";
    default:
        return {};
    }
}

} // namespace quillet
