#pragma once

// TLS records as they lie in one TCP segment: each record's type, version
// and length, the handshake messages inside handshake records, and the
// fields of a ClientHello or ServerHello (the server name above all).
//
// A segment may begin a record that later segments continue; what is not
// in this segment is not read, and the record says how much of it is here.

#include "app/decode/application/app_status.h"
#include "base/bytes.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace quillet {

inline constexpr std::size_t kTlsRecordHeaderLength = 5;
inline constexpr std::size_t kTlsMaxRecords = 8;
inline constexpr std::size_t kTlsMaxHandshakes = 4;
inline constexpr std::size_t kTlsServerNameCapacity = 255;
inline constexpr std::size_t kTlsAlpnCapacity = 32;

// Content types.
inline constexpr std::uint8_t kTlsChangeCipherSpec = 20;
inline constexpr std::uint8_t kTlsAlert = 21;
inline constexpr std::uint8_t kTlsHandshake = 22;
inline constexpr std::uint8_t kTlsApplicationData = 23;
inline constexpr std::uint8_t kTlsHeartbeat = 24;
// Handshake types.
inline constexpr std::uint8_t kTlsClientHello = 1;
inline constexpr std::uint8_t kTlsServerHello = 2;

struct TlsRecord {
    std::uint32_t offset; // of the record header in the segment
    std::uint8_t contentType;
    std::uint16_t version;
    std::uint16_t length;        // what the header says
    std::uint16_t presentLength; // how much of it this segment holds
    // Handshake records: the messages that start in the record, in order.
    // A record whose first message does not look like one (the encrypted
    // Finished of TLS 1.2) has none and is `encrypted`.
    std::uint8_t handshakeCount;
    std::uint8_t handshakeTypes[kTlsMaxHandshakes];
    bool moreHandshakes;
    bool encrypted;
    // Alert records of two plain bytes.
    bool hasAlert;
    std::uint8_t alertLevel;
    std::uint8_t alertDescription;
};

// The first ClientHello or ServerHello of the segment.
struct TlsHello {
    std::uint8_t handshakeType; // kTlsClientHello or kTlsServerHello
    AppStatus status;           // Cut: the hello continues past this segment
    std::uint32_t problemOffset;
    std::uint16_t legacyVersion;
    std::uint16_t supportedVersion; // the highest of supported_versions (0: none)
    std::uint8_t sessionIdLength;
    std::uint16_t cipherSuiteCount; // ClientHello
    std::uint16_t cipherSuite;      // ServerHello: the chosen one
    std::uint16_t extensionCount;
    std::uint16_t serverNameLength; // raw bytes of the first host name
    std::uint8_t serverName[kTlsServerNameCapacity];
    std::uint8_t alpnLength; // the first protocol offered or chosen
    std::uint8_t alpn[kTlsAlpnCapacity];
};

struct TlsMessage {
    std::uint8_t recordCount;
    TlsRecord records[kTlsMaxRecords];
    bool moreRecords;      // records past kTlsMaxRecords were not walked
    std::uint32_t trailer; // bytes after the last record that start no record header
    bool hasHello;
    TlsHello hello;
};

// A record body is at most 2^14 bytes plus what compression and
// encryption may add.
inline constexpr std::uint16_t kTlsMaxRecordLength = 16384 + 2048;

// True when `bytes` begin with what a TLS record header holds: a known
// content type, version 3.x with x at most 4, and a length TLS allows.
// Inline: every TCP payload's recognition asks it first.
inline bool LooksLikeTlsRecord(ByteView bytes) {
    if (!bytes.Has(0, kTlsRecordHeaderLength))
        return false;
    const std::uint8_t* p = bytes.data();
    return p[0] >= kTlsChangeCipherSpec && p[0] <= kTlsHeartbeat && p[1] == 3 && p[2] <= 4 &&
           LoadBe16(p + 3) <= kTlsMaxRecordLength && LoadBe16(p + 3) != 0;
}

// Fails when the segment does not begin with a record header.
bool ParseTls(ByteView segment, TlsMessage& out);

// "SSL 3.0", "TLS 1.0" ... "TLS 1.3"; empty for other versions.
std::string_view TlsVersionName(std::uint16_t version);
std::string_view TlsContentTypeName(std::uint8_t type);
// "ClientHello", "Certificate", ...; empty for an unnamed type.
std::string_view TlsHandshakeTypeName(std::uint8_t type);
std::string_view TlsAlertDescriptionName(std::uint8_t description);

} // namespace quillet
