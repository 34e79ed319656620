// A library with Init alone: the device manager must refuse it.
#include <cstdint>

extern "C" std::uint32_t MIN_Init(const char16_t*) {
    return 1;
}
