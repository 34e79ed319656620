#include "platform/shell/wav_clip.h"

#include "base/bytes.h"

#include <cmath>
#include <cstring>
#include <numbers>

namespace quillet::shell {
namespace {

bool Tag(std::span<const std::uint8_t> b, std::size_t at, const char (&tag)[5]) {
    return at + 4 <= b.size() && std::memcmp(b.data() + at, tag, 4) == 0;
}

} // namespace

std::optional<WavClip> ParseWav(std::span<const std::uint8_t> file) {
    if (file.size() < 12 || !Tag(file, 0, "RIFF") || !Tag(file, 8, "WAVE"))
        return std::nullopt;
    WavClip clip;
    bool haveFormat = false;
    bool haveData = false;
    std::size_t at = 12;
    while (at + 8 <= file.size() && !(haveFormat && haveData)) {
        const std::uint32_t size = LoadLe32(file.data() + at + 4);
        const std::size_t body = at + 8;
        if (size > file.size() - body)
            return std::nullopt;
        if (Tag(file, at, "fmt ")) {
            if (size < 16)
                return std::nullopt;
            const std::uint8_t* f = file.data() + body;
            if (LoadLe16(f) != 1) // PCM only
                return std::nullopt;
            clip.channels = LoadLe16(f + 2);
            clip.sampleRate = LoadLe32(f + 4);
            clip.bitsPerSample = LoadLe16(f + 14);
            haveFormat = true;
        } else if (Tag(file, at, "data")) {
            clip.samples.assign(file.begin() + static_cast<std::ptrdiff_t>(body),
                                file.begin() + static_cast<std::ptrdiff_t>(body + size));
            haveData = true;
        }
        // Chunks are padded to an even length.
        at = body + size + (size & 1);
    }
    if (!haveFormat || !haveData)
        return std::nullopt;
    if (clip.channels == 0 || clip.channels > 8 || clip.sampleRate == 0 ||
        clip.sampleRate > 192000 || (clip.bitsPerSample != 8 && clip.bitsPerSample != 16))
        return std::nullopt;
    return clip;
}

std::vector<std::uint8_t> MakeClickWav() {
    constexpr std::uint32_t kRate = 22050;
    constexpr std::uint32_t kSamples = kRate / 40; // 25 ms
    constexpr std::uint32_t kDataBytes = kSamples * 2;
    std::vector<std::uint8_t> out(44 + kDataBytes, 0);
    std::uint8_t* p = out.data();
    std::memcpy(p, "RIFF", 4);
    StoreLe32(p + 4, 36 + kDataBytes);
    std::memcpy(p + 8, "WAVEfmt ", 8);
    StoreLe32(p + 16, 16);
    StoreLe16(p + 20, 1);         // PCM
    StoreLe16(p + 22, 1);         // mono
    StoreLe32(p + 24, kRate);     // sample rate
    StoreLe32(p + 28, kRate * 2); // byte rate
    StoreLe16(p + 32, 2);         // block align
    StoreLe16(p + 34, 16);        // bits per sample
    std::memcpy(p + 36, "data", 4);
    StoreLe32(p + 40, kDataBytes);
    for (std::uint32_t i = 0; i < kSamples; ++i) {
        const double t = static_cast<double>(i) / kRate;
        const double v = std::sin(2.0 * std::numbers::pi * 2000.0 * t) * std::exp(-t * 200.0);
        const auto s = static_cast<std::int16_t>(v * 12000.0);
        StoreLe16(p + 44 + i * 2, static_cast<std::uint16_t>(s));
    }
    return out;
}

} // namespace quillet::shell
