#pragma once

// RIFF/WAVE files of uncompressed PCM (8-bit unsigned or 16-bit signed
// little-endian samples): reading one for playback, and the short click that
// the program installs as its packet sound.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace quillet::shell {

struct WavClip {
    std::uint16_t channels = 0;
    std::uint32_t sampleRate = 0;
    std::uint16_t bitsPerSample = 0;   // 8 or 16
    std::vector<std::uint8_t> samples; // interleaved, as in the file
};

// The clip of a PCM WAVE file; nullopt for anything else or a file whose chunk
// lengths do not fit its bytes.
[[nodiscard]] std::optional<WavClip> ParseWav(std::span<const std::uint8_t> file);

// A complete WAVE file: 25 ms of a decaying 2 kHz tone, 22050 Hz, mono, 16-bit.
[[nodiscard]] std::vector<std::uint8_t> MakeClickWav();

} // namespace quillet::shell
