#pragma once

// The kernel suites' name for the private user folders of one test.

#include "tests/support/private_folders.h"

namespace quillet::testing {

using TempFolders = PrivateFolders;

} // namespace quillet::testing
