#include "platform/shell/sound_player.h"

#include "platform/kernel/user_folders.h"
#include "platform/shell/wav_clip.h"

#include <fstream>
#include <iterator>
#include <pulse/error.h>
#include <pulse/simple.h>
#include <system_error>
#include <vector>

namespace quillet::shell {
namespace {

constexpr auto kRetryDelay = std::chrono::seconds(5);

} // namespace

struct SoundPlayer::Stream {
    pa_simple* simple = nullptr;
    pa_sample_spec format{};
    ~Stream() {
        if (simple != nullptr)
            pa_simple_free(simple);
    }
};

struct SoundPlayer::Cached {
    std::filesystem::path path;
    std::filesystem::file_time_type time;
    std::uintmax_t size = 0;
    std::optional<WavClip> clip;
};

std::filesystem::path PacketSoundPath() {
    auto folder = ConfigFolder();
    if (!folder)
        return {};
    return *folder / "QUICKCL.wav";
}

bool InstallClickSound(const std::filesystem::path& file) {
    std::error_code ec;
    if (file.empty())
        return false;
    if (std::filesystem::exists(file, ec))
        return true;
    const std::vector<std::uint8_t> wav = MakeClickWav();
    const std::filesystem::path partial = file.string() + ".part";
    {
        std::ofstream out(partial, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(wav.data()),
                  static_cast<std::streamsize>(wav.size()));
        if (!out)
            return false;
    }
    std::filesystem::rename(partial, file, ec);
    if (ec) {
        std::filesystem::remove(partial, ec);
        return false;
    }
    return true;
}

SoundPlayer::SoundPlayer() = default;
SoundPlayer::~SoundPlayer() = default;

bool SoundPlayer::Play(const std::filesystem::path& file) {
    std::lock_guard lock(mutex_);
    // Without a sound server nothing plays until the next try, so the file is
    // not even looked at: with sounds on and no server, a packet costs a
    // clock reading instead of two file-system calls.
    if (!stream_ && std::chrono::steady_clock::now() < retryAfter_)
        return false;
    std::error_code ec;
    const auto time = std::filesystem::last_write_time(file, ec);
    if (ec)
        return false;
    const auto size = std::filesystem::file_size(file, ec);
    if (ec)
        return false;
    if (!cached_ || cached_->path != file || cached_->time != time || cached_->size != size) {
        auto c = std::make_unique<Cached>();
        c->path = file;
        c->time = time;
        c->size = size;
        std::ifstream in(file, std::ios::binary);
        std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                        std::istreambuf_iterator<char>());
        c->clip = ParseWav(bytes);
        cached_ = std::move(c);
    }
    if (!cached_->clip || cached_->clip->samples.empty())
        return false;
    const WavClip& clip = *cached_->clip;

    pa_sample_spec format{};
    format.format = clip.bitsPerSample == 8 ? PA_SAMPLE_U8 : PA_SAMPLE_S16LE;
    format.rate = clip.sampleRate;
    format.channels = static_cast<std::uint8_t>(clip.channels);
    if (stream_ &&
        (stream_->format.format != format.format || stream_->format.rate != format.rate ||
         stream_->format.channels != format.channels))
        stream_.reset();
    if (!stream_) {
        int error = 0;
        pa_simple* simple = pa_simple_new(nullptr, "Quillet", PA_STREAM_PLAYBACK, nullptr,
                                          "packet sound", &format, nullptr, nullptr, &error);
        if (simple == nullptr) {
            retryAfter_ = std::chrono::steady_clock::now() + kRetryDelay;
            return false;
        }
        stream_ = std::make_unique<Stream>();
        stream_->simple = simple;
        stream_->format = format;
    }
    int error = 0;
    if (pa_simple_write(stream_->simple, clip.samples.data(), clip.samples.size(), &error) < 0 ||
        pa_simple_drain(stream_->simple, &error) < 0) {
        // The server went away; connect afresh next time.
        stream_.reset();
        return false;
    }
    return true;
}

} // namespace quillet::shell
