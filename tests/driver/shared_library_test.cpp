// libquilldrv.so as the device manager sees it: the entry points under their
// plain names and nothing else.

#include "abi/control_codes.h"
#include "driver/entry_points.h"
#include "tests/driver/driver_test_support.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

namespace quillet::driver {
namespace {

TEST(SharedLibrary, ExportsTheEntryPointsOnly) {
    testing::PrivateFolders folders;
    void* library = dlopen(QUILLDRV_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    for (const char* name : {"QLT_Init", "QLT_Deinit", "QLT_Open", "QLT_Close", "QLT_Read",
                             "QLT_Write", "QLT_IOControl", "QLT_PowerUp", "QLT_PowerDown"})
        EXPECT_NE(dlsym(library, name), nullptr) << name;
    // Internal functions stay hidden, e.g. Driver::Init and RunFilter.
    EXPECT_EQ(dlsym(library, "_ZN7quillet6driver6Driver4InitEPKDs"), nullptr);
    EXPECT_EQ(dlsym(library, "_ZN7quillet6driver9RunFilterESt4spanIKNS0_"
                             "17FilterInstructionELm18446744073709551615EEPKhjj"),
              nullptr);

    // Without the application's event the driver does not start.
    auto init = reinterpret_cast<InitFn>(dlsym(library, "QLT_Init"));
    ASSERT_NE(init, nullptr);
    EXPECT_EQ(init(u"Drivers\\Active\\01"), 0u);
    auto ioControl = reinterpret_cast<IoControlFn>(dlsym(library, "QLT_IOControl"));
    std::uint32_t count = 7;
    EXPECT_EQ(ioControl(kOpenContext, CTL_NOP, nullptr, 0, nullptr, 0, &count), 0u);
    EXPECT_EQ(count, 0u);
    dlclose(library);
}

} // namespace
} // namespace quillet::driver
