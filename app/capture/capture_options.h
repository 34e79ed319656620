#pragma once

// The capture configuration the view reads from section "OPTIONS" at start-up,
// and the one setting the session reads and writes itself, "FILTER" /
// "FilterExpression".

#include "app/decode/decode_level.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace quillet {

class SettingsStore;

// The keys of "OPTIONS" as stored; Configure applies the replacements of 0.
struct CaptureOptions {
    std::uint32_t maxPacketsInMem = 1000; // "MaxPacketsInMem", 0 means 1000
    std::uint32_t maxPacketSize = 1536;   // "MaxPacketSize", 0 means 1536
    std::uint32_t maxLogFileSizeKb = 500; // "MaxLogFileSize" in kilobytes, 0 means 40 KB
    bool promiscuous = false;             // "PromiscuousMode"
    bool filterEnabled = false;           // "FilterEnabled"
    bool clearViewOnStart = true;         // "ClearViewOnStart"
    bool soundsEnabled = true;            // "SoundsEnabled"
    bool defaultAdapter = false;          // "DefaultAdapter"
    std::u16string adapterName;           // "AdapterName", read when defaultAdapter
    std::u16string adapterDescription;    // "AdapterDescription", read when defaultAdapter
    // Not one of the system's keys: the window keeps it in a section of its
    // own, the command line takes it from --decode.
    DecodeLevel decodeLevel = kDefaultDecodeLevel;
    // Not a key either: false when nothing reads the packet list, the store
    // or the observer's row texts (the command line, which decodes what it
    // prints itself, away from the capture thread). The capture thread then
    // decodes nothing, shows no row and keeps no copy in the store; it still
    // writes the capture file, counts every packet (total packets and bytes
    // only) and tells the observer, with empty texts.
    bool decodeRows = true;
    // Not a key: the size of the driver's record ring for a capture, in bytes
    // (the command line's -B); 0 keeps the capture library's default.
    std::uint32_t driverBufferBytes = 0;
};

// Reads "OPTIONS" from the settings (missing keys keep the defaults above),
// and the decoding level from its own section.
CaptureOptions ReadCaptureOptions(SettingsStore& settings);

// "DECODE" / "ModernProtocols": 1 the full level, 0 the classic one; missing,
// the default (full).
DecodeLevel ReadDecodeLevel(SettingsStore& settings);
void WriteDecodeLevel(SettingsStore& settings, DecodeLevel level);

// Where the session keeps its filter text between runs.
class FilterStorage {
public:
    virtual ~FilterStorage() = default;
    // The stored text, at most 256 UTF-16 units (the 512-byte buffer), cut at
    // the first NUL.
    virtual std::u16string ReadFilterExpression() = 0;
    // Stores the text as a string value of twice its length in bytes.
    virtual bool WriteFilterExpression(std::u16string_view text) = 0;
};

// "FILTER" / "FilterExpression" in the settings store.
class SettingsFilterStorage final : public FilterStorage {
public:
    explicit SettingsFilterStorage(SettingsStore& settings) : settings_(settings) {}
    std::u16string ReadFilterExpression() override;
    bool WriteFilterExpression(std::u16string_view text) override;

private:
    SettingsStore& settings_;
};

// Keeps the text in memory only (headless runs and tests).
class MemoryFilterStorage final : public FilterStorage {
public:
    std::u16string ReadFilterExpression() override { return text_; }
    bool WriteFilterExpression(std::u16string_view text) override {
        text_ = text;
        return true;
    }

private:
    std::u16string text_;
};

} // namespace quillet
