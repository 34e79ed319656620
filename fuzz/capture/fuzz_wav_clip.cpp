// The packet sound file as the player reads it.

#include "platform/shell/wav_clip.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto clip = quillet::shell::ParseWav({data, size});
    if (clip && clip->samples.size() > size)
        __builtin_trap();
    return 0;
}
