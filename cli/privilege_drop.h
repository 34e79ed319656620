#pragma once

// -Z: the tool goes on as another user once its input is open.

#include <string>

namespace quillet::cli {

// Takes the user's groups, primary group and user ID, in that order (the
// user ID last, since it takes the right to change the others). False with
// `*error` set when the user is unknown or a step is refused.
bool DropToUser(const std::string& user, std::string* error);

} // namespace quillet::cli
