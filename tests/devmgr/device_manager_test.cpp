#include "platform/devmgr/device_manager.h"
#include "platform/devmgr/driver_library_path.h"
#include "platform/devmgr/power_events.h"
#include "platform/kernel/error_codes.h"
#include "platform/registry/registry.h"
#include "tests/devmgr/test_driver_calls.h"
#include "tests/kernel/temp_folders.h"
#include "tests/support/thread_state.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace quillet::devmgr {
namespace {

using registry::DwordBytes;
using registry::SzBytes;
using registry::ValueType;

constexpr char16_t kRegistration[] = u"Drivers\\BuiltIn\\TST";

class DeviceManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        AddDriverSearchFolder(TEST_DRIVER_DIR);
        // Our own reference keeps the library, and what it recorded, loaded
        // across activations.
        library_ = dlopen(TEST_DRIVER_PATH, RTLD_NOW);
        ASSERT_NE(library_, nullptr);
        auto get = reinterpret_cast<TestDriverCalls* (*)()>(dlsym(library_, "TST_Calls"));
        ASSERT_NE(get, nullptr);
        calls_ = get();
        Register(u"tstdrv.dll", u"TST");
    }
    void TearDown() override {
        for (std::uint32_t handle : ActiveDevices())
            (void)DeactivateDevice(handle);
        if (library_ != nullptr)
            dlclose(library_);
    }

    static void Register(std::u16string_view dll, std::u16string_view prefix,
                         std::optional<std::uint32_t> index = std::nullopt) {
        auto key = registry::CreateKey(kRegistration).Value();
        ASSERT_TRUE(key.SetValue(u"Dll", ValueType::Sz, SzBytes(dll)));
        ASSERT_TRUE(key.SetValue(u"Prefix", ValueType::Sz, SzBytes(prefix)));
        if (index) {
            ASSERT_TRUE(key.SetValue(u"Index", ValueType::Dword, DwordBytes(*index)));
        }
    }

    static std::vector<registry::RegistryKey> ActiveKeys() {
        std::vector<registry::RegistryKey> keys;
        auto active = registry::OpenKey(kActiveKeyPath);
        if (!active)
            return keys;
        const auto names = active->SubkeyNames().Value();
        for (const auto& name : names)
            keys.push_back(active->OpenSubkey(name).Value());
        return keys;
    }

    quillet::testing::TempFolders folders_;
    void* library_ = nullptr;
    TestDriverCalls* calls_ = nullptr;
};

TEST_F(DeviceManagerTest, ActivationRecordsTheActiveKeyAndCallsInitWithItsPath) {
    auto handle = ActivateDevice(kRegistration);
    ASSERT_TRUE(handle) << handle.ErrorCode();
    EXPECT_NE(handle.Value(), 0u);
    EXPECT_TRUE(IsDeviceActive(handle.Value()));
    const auto keys = ActiveKeys();
    ASSERT_EQ(keys.size(), 1u);
    EXPECT_EQ(keys[0].Path(), u"Drivers\\Active\\01");
    EXPECT_EQ(keys[0].QuerySz(u"Name"), u"TST0:");
    EXPECT_EQ(keys[0].QuerySz(u"Key"), kRegistration);
    EXPECT_EQ(keys[0].QueryDword(u"Hnd"), handle.Value());
    // "Name" is "TST0:" with its terminator: 12 bytes.
    EXPECT_EQ(keys[0].QueryValue(u"Name")->data.size(), 12u);
    EXPECT_EQ(calls_->init.load(), 1);
    EXPECT_EQ(calls_->initPath, u"Drivers\\Active\\01");
}

TEST_F(DeviceManagerTest, SecondActivationIsRefusedWith2404) {
    auto first = ActivateDevice(kRegistration);
    ASSERT_TRUE(first);
    auto second = ActivateDevice(kRegistration);
    EXPECT_FALSE(second);
    EXPECT_EQ(second.ErrorCode(), kErrorDeviceInUse);
    EXPECT_EQ(calls_->init.load(), 1);
    EXPECT_EQ(ActiveKeys().size(), 1u);
}

TEST_F(DeviceManagerTest, DeactivationRunsDeinitAndRemovesTheActiveKey) {
    auto handle = ActivateDevice(kRegistration).Value();
    ASSERT_TRUE(DeactivateDevice(handle));
    EXPECT_EQ(calls_->deinit.load(), 1);
    EXPECT_FALSE(IsDeviceActive(handle));
    EXPECT_TRUE(ActiveKeys().empty());
    EXPECT_EQ(DeactivateDevice(handle).ErrorCode(), kErrorInvalidHandle);
    // Active again, under a new handle.
    auto again = ActivateDevice(kRegistration);
    ASSERT_TRUE(again);
    EXPECT_NE(again.Value(), handle);
}

TEST_F(DeviceManagerTest, FailedActivationsLeaveNothingBehind) {
    struct Case {
        const char* what;
        std::u16string dll;
        std::u16string prefix;
        std::uint32_t error;
    };
    const Case cases[] = {
        {"library not found", u"nosuchdrv.dll", u"TST", kErrorModNotFound},
        {"library with a folder part", u"../tstdrv.dll", u"TST", kErrorModNotFound},
        {"entry points missing", u"mindrv.dll", u"MIN", kErrorProcNotFound},
        {"wrong prefix for the library", u"tstdrv.dll", u"XYZ", kErrorProcNotFound},
        {"prefix not three letters", u"tstdrv.dll", u"TS", kErrorInvalidParameter},
    };
    for (const auto& c : cases) {
        Register(c.dll, c.prefix);
        auto handle = ActivateDevice(kRegistration);
        EXPECT_FALSE(handle) << c.what;
        EXPECT_EQ(handle.ErrorCode(), c.error) << c.what;
        EXPECT_TRUE(ActiveKeys().empty()) << c.what;
    }
    EXPECT_EQ(ActivateDevice(u"Drivers\\BuiltIn\\Missing").ErrorCode(), kErrorFileNotFound);
}

TEST_F(DeviceManagerTest, FailingInitReportsTheDriversLastError) {
    calls_->failInitWith = kErrorBadNetName;
    auto handle = ActivateDevice(kRegistration);
    calls_->failInitWith = 0;
    EXPECT_EQ(handle.ErrorCode(), kErrorBadNetName);
    EXPECT_TRUE(ActiveKeys().empty());
    EXPECT_TRUE(ActivateDevice(kRegistration));
}

TEST_F(DeviceManagerTest, IndexNamesTheDevice) {
    Register(u"tstdrv.dll", u"TST", 3);
    ASSERT_TRUE(ActivateDevice(kRegistration));
    EXPECT_EQ(ActiveKeys()[0].QuerySz(u"Name"), u"TST3:");
    EXPECT_TRUE(CreateDeviceFile(u"tst3:"));
    EXPECT_EQ(CreateDeviceFile(u"TST0:").ErrorCode(), kErrorFileNotFound);
}

TEST_F(DeviceManagerTest, DeviceFileForwardsOpenIoControlAndClose) {
    ASSERT_TRUE(ActivateDevice(kRegistration));
    auto file = CreateDeviceFile(u"TST0:");
    ASSERT_TRUE(file);
    EXPECT_EQ(calls_->open.load(), 1);
    EXPECT_EQ(file.Value()->OpenContext(), kTestOpenContext);
    const std::uint8_t in[5] = {1, 2, 3, 4, 5};
    std::uint8_t out[3] = {};
    std::uint32_t count = 99;
    EXPECT_TRUE(file.Value()->DeviceIoControl(kTestEcho, in, 5, out, 3, &count));
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(out[2], 3);
    EXPECT_TRUE(file.Value()->DeviceIoControl(kTestEcho, in, 5, out, 3, nullptr));
    EXPECT_FALSE(file.Value()->DeviceIoControl(77, nullptr, 0, nullptr, 0, &count));
    file.Value().reset();
    EXPECT_EQ(calls_->close.load(), 1);
}

TEST_F(DeviceManagerTest, RefusedOpenFails) {
    ASSERT_TRUE(ActivateDevice(kRegistration));
    calls_->failOpen = true;
    auto file = CreateDeviceFile(u"TST0:");
    calls_->failOpen = false;
    EXPECT_EQ(file.ErrorCode(), kErrorDeviceNotConnected);
}

TEST_F(DeviceManagerTest, DeactivationWaitsForCallsStillInTheDriverAndFailsLaterOnes) {
    auto handle = ActivateDevice(kRegistration).Value();
    auto file = CreateDeviceFile(u"TST0:").Value();
    TestSlowCall call;
    TestSlowCall* address = &call;
    std::thread slow([&] {
        EXPECT_TRUE(
            file->DeviceIoControl(kTestSlow, &address, sizeof address, nullptr, 0, nullptr));
    });
    WaitWhileEqual(call.entered, 0); // the call is inside the driver
    const int deinits = calls_->deinit.load();
    std::atomic<int> finishedWhenDeactivated{-1};
    std::atomic<pid_t> deactivating{0};
    std::thread deactivation([&] {
        deactivating = testing::ThreadId();
        EXPECT_TRUE(DeactivateDevice(handle));
        finishedWhenDeactivated = call.finished.load();
    });
    // Deinit has run, so the deactivation is under way while the call is still held.
    // The call goes on once the deactivation waits for it (asleep); one that does
    // not wait returns with the call still held, and the check below sees that.
    WaitWhileEqual(calls_->deinit, deinits);
    while (finishedWhenDeactivated.load() == -1 && !testing::IsAsleep(deactivating.load()))
        std::this_thread::yield();
    call.release = 1;
    deactivation.join();
    slow.join();
    EXPECT_EQ(finishedWhenDeactivated.load(), 1); // the library stayed until the call returned
    std::uint32_t count = 0;
    EXPECT_FALSE(file->DeviceIoControl(kTestEcho, nullptr, 0, nullptr, 0, &count));
    file.reset(); // no Close into an unloaded driver
    EXPECT_EQ(calls_->close.load(), 0);
}

TEST_F(DeviceManagerTest, PowerEventsReachEveryActiveDevice) {
    NotifySuspend(); // nothing active: nothing happens
    ASSERT_TRUE(ActivateDevice(kRegistration));
    NotifySuspend();
    NotifyResume();
    NotifyResume();
    EXPECT_EQ(calls_->powerDown.load(), 1);
    EXPECT_EQ(calls_->powerUp.load(), 2);
}

// Runs `body` in a child process and gives its exit status.
template <typename Body>
int InChild(Body body) {
    const pid_t pid = fork();
    if (pid == 0)
        _exit(body());
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(DeviceManagerTest, ActiveKeyOfAProcessThatEndedIsReplaced) {
    const int status = InChild([] {
        // Ends without deactivating, as a crashed program would.
        return ActivateDevice(kRegistration) ? 0 : 1;
    });
    ASSERT_EQ(status, 0);
    ASSERT_EQ(ActiveKeys().size(), 1u);
    auto handle = ActivateDevice(kRegistration);
    ASSERT_TRUE(handle) << handle.ErrorCode();
    const auto keys = ActiveKeys();
    ASSERT_EQ(keys.size(), 1u);
    EXPECT_EQ(keys[0].QueryDword(u"Hnd"), handle.Value());
}

TEST_F(DeviceManagerTest, DeviceActiveInAnotherProcessIsRefusedWith2404) {
    int ready[2];
    int release[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(release), 0);
    const pid_t pid = fork();
    if (pid == 0) {
        close(release[1]);
        const bool ok = ActivateDevice(kRegistration).Ok();
        char c = ok ? '1' : '0';
        (void)!write(ready[1], &c, 1);
        (void)!read(release[0], &c, 1);
        _exit(ok ? 0 : 1);
    }
    close(release[0]);
    close(ready[1]);
    char c = 0;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    ASSERT_EQ(c, '1');
    EXPECT_EQ(ActivateDevice(kRegistration).ErrorCode(), kErrorDeviceInUse);
    close(release[1]);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(ActivateDevice(kRegistration));
}

} // namespace
} // namespace quillet::devmgr
