#pragma once

// Futexes on memory that several processes map (a shared memory file): the
// waiter sleeps while the word still holds what it expects, the other side
// changes the word and wakes it. Spurious returns are possible; callers look
// at the word again.

#include <chrono>
#include <cstdint>

namespace quillet {

// Sleeps while `*word` holds `expected`, at most `limit` (negative: no limit).
// Read access to the word is enough.
void SharedFutexWait(const std::uint32_t* word, std::uint32_t expected,
                     std::chrono::nanoseconds limit);
// Wakes every waiter on `word`.
void SharedFutexWake(const std::uint32_t* word);

} // namespace quillet
