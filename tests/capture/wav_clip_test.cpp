#include "base/bytes.h"
#include "platform/shell/sound_player.h"
#include "platform/shell/wav_clip.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace quillet::shell {
namespace {

TEST(WavClip, TheGeneratedClickParses) {
    const auto wav = MakeClickWav();
    const auto clip = ParseWav(wav);
    ASSERT_TRUE(clip);
    EXPECT_EQ(clip->channels, 1);
    EXPECT_EQ(clip->sampleRate, 22050u);
    EXPECT_EQ(clip->bitsPerSample, 16);
    EXPECT_EQ(clip->samples.size(), wav.size() - 44);
}

TEST(WavClip, RefusesWhatIsNotAWholePcmFile) {
    struct Case {
        const char* name;
        std::size_t offset;
        std::uint32_t value; // stored little-endian at offset (4 bytes)
        std::size_t keep;    // bytes kept of the file
    };
    const auto good = MakeClickWav();
    const Case cases[] = {
        {"not RIFF", 0, 0x46464952u + 1, good.size()},
        {"data longer than the file", 40, 100000, good.size()},
        {"fmt chunk too short", 16, 8, good.size()},
        {"not PCM", 20, 3, good.size()},
        {"24-bit samples", 34, 24 | (0x6164u << 16), good.size()},
        {"cut inside the header", 0, 0x46464952u, 30},
        {"no data chunk", 0, 0x46464952u, 36},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto wav = good;
        StoreLe32(wav.data() + c.offset, c.value);
        if (c.name == std::string("24-bit samples")) {
            wav = good;
            StoreLe16(wav.data() + 34, 24);
        }
        wav.resize(c.keep);
        EXPECT_FALSE(ParseWav(wav));
    }
}

TEST(SoundPlayer, InstallsTheClickOnceAndSkipsMissingFiles) {
    const auto folder =
        std::filesystem::temp_directory_path() / ("quillet-sound-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const auto file = folder / "QUICKCL.wav";
    ASSERT_TRUE(InstallClickSound(file));
    EXPECT_EQ(std::filesystem::file_size(file), MakeClickWav().size());
    std::filesystem::resize_file(file, 10);
    ASSERT_TRUE(InstallClickSound(file)); // an existing file is left as it is
    EXPECT_EQ(std::filesystem::file_size(file), 10u);
    SoundPlayer player;
    EXPECT_FALSE(player.Play(folder / "missing.wav")); // no default sound
    EXPECT_FALSE(player.Play(file));                   // not a WAVE file
    std::filesystem::remove_all(folder);
}

} // namespace
} // namespace quillet::shell
