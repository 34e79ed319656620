#pragma once

// How far a message of an application protocol could be read.

#include <cstdint>

namespace quillet {

enum class AppStatus : std::uint8_t {
    Complete,  // every field that was looked for was read
    Cut,       // the captured bytes end inside the message
    Malformed, // a field contradicts the message (a lying length, a bad label)
};

} // namespace quillet
