#pragma once

// The miniport operations whose outcome a miniport may choose instead of the
// layer's usual one (pending, or a status of its own); the test miniport lets
// a suite choose them.

namespace quillet {

enum class TestOperation { Open, Close, Send, Reset, Request };

} // namespace quillet
