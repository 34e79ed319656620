#pragma once

// Synchronous sound playback through the PulseAudio simple API: Play returns
// once the sound has played. Without a reachable sound server, or without the
// file, nothing is played and nothing is reported; no default sound stands in.

#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>

namespace quillet::shell {

// The packet sound in the configuration folder ("QUICKCL.wav"); empty when
// there is no configuration folder.
[[nodiscard]] std::filesystem::path PacketSoundPath();

// Writes the click of MakeClickWav() to `file` unless a file is there already.
// True when the file exists afterwards.
bool InstallClickSound(const std::filesystem::path& file);

class SoundPlayer {
public:
    SoundPlayer();
    ~SoundPlayer();
    SoundPlayer(const SoundPlayer&) = delete;
    SoundPlayer& operator=(const SoundPlayer&) = delete;

    // Plays the WAVE file and waits until it has played. False when the file is
    // missing or not PCM, or no sound server could be reached (a failed
    // connection is not retried for a few seconds, so a machine without sound
    // costs nothing per packet).
    bool Play(const std::filesystem::path& file);

private:
    struct Stream;
    std::mutex mutex_;
    std::unique_ptr<Stream> stream_;
    std::chrono::steady_clock::time_point retryAfter_{};
    // The file's last clip, re-read only when its time stamp or size changes.
    struct Cached;
    std::unique_ptr<Cached> cached_;
};

} // namespace quillet::shell
