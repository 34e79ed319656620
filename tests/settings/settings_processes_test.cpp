// Two processes using one store name at once.

#include "app/settings/settings_cipher.h"
#include "app/settings/settings_store.h"
#include "platform/kernel/named_mutex.h"
#include "tests/settings/temp_folders.h"
#include "tests/support/thread_state.h"

#include <chrono>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace quillet {
namespace {

constexpr std::uint32_t kValueSize = 16 * 1024;
constexpr int kRounds = 40;

// Children call only what is safe after fork in a single-threaded test and
// end with _exit, giving their verdict as exit status.
int WaitChild(pid_t child) {
    int status = 0;
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

// Yields rather than sleeps, so that a process waiting here is never seen asleep.
void WaitForFile(const std::filesystem::path& path) {
    while (!std::filesystem::exists(path))
        std::this_thread::yield();
}

// While another process holds the store's mutex, a Save waits for it.
TEST(SettingsProcesses, AnOperationWaitsForTheOtherProcess) {
    testing::TempFolders folders;
    const std::string name = testing::StoreName();
    const auto held = folders.File("held");
    const auto released = folders.File("released");

    const pid_t parent = ::getpid();
    const pid_t holder = ::fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
        auto mutex = NamedMutex::Create("_@" + name + "@_");
        if (!mutex || mutex->Wait(kInfinite) != WaitResult::Signaled)
            ::_exit(2);
        testing::WriteBytes(held, {});
        // The test process goes to sleep only in the Save's wait for the mutex.
        if (!testing::WaitUntilAsleep(parent, std::chrono::seconds(10), true))
            ::_exit(3);
        testing::WriteBytes(released, {});
        mutex->Release();
        ::_exit(0);
    }
    WaitForFile(held);
    // Built after the fork, so this process has its own lock on the mutex file.
    SettingsStore store(name);
    ASSERT_TRUE(store.AddSection("OPTIONS"));
    ASSERT_TRUE(store.Save(folders.File("quillppccfg.dat")));
    EXPECT_TRUE(std::filesystem::exists(released))
        << "Save ran while the other process held the mutex";
    EXPECT_EQ(WaitChild(holder), 0);
}

// Two processes save and load the same store name as fast as they can: every
// load finds a whole file, and the shared counter counts every save.
TEST(SettingsProcesses, ConcurrentWritersNeverTearTheFile) {
    testing::TempFolders folders;
    const std::string name = testing::StoreName();
    const auto path = folders.File("quillppccfg.dat");
    const auto go = folders.File("go");
    const std::uint8_t material[16] = {1, 2, 3};

    auto writer = [&](std::uint8_t fill) -> int {
        SettingsCipher cipher;
        if (!cipher.SetKeyMaterial(material, 16) || !cipher.DeriveKey())
            return 3;
        SettingsStore store(name);
        (void)store.AttachCipher(&cipher);
        std::vector<std::uint8_t> value(kValueSize, fill);
        if (!store.AddSection("DATA") ||
            !store.AddKey("Value", kSettingsString, kValueSize, value.data()) ||
            !store.EnableAutoSave(path))
            return 4;
        WaitForFile(go);
        for (int round = 0; round < kRounds; ++round) {
            value.assign(kValueSize, static_cast<std::uint8_t>(fill + round));
            if (!store.SetValue("Value", kSettingsString, kValueSize, value.data(), "DATA"))
                return 5;
            SettingsStore reader(name);
            (void)reader.AttachCipher(&cipher);
            if (!reader.Load(path, true))
                return 6;
            auto read = reader.ReadValue("DATA", "Value");
            if (!read || read->bytes.size() != kValueSize)
                return 7;
            for (std::uint8_t b : read->bytes) {
                if (b != read->bytes[0])
                    return 8; // parts of two saves in one file
            }
        }
        return 0;
    };

    pid_t children[2];
    for (int i = 0; i < 2; ++i) {
        children[i] = ::fork();
        ASSERT_GE(children[i], 0);
        if (children[i] == 0)
            ::_exit(writer(static_cast<std::uint8_t>(i * 100)));
    }
    // Holding the store keeps the shared block alive between the children's saves.
    SettingsStore observer(name);
    testing::WriteBytes(go, {});
    for (pid_t child : children)
        EXPECT_EQ(WaitChild(child), 0);

    SettingsCipher cipher;
    ASSERT_TRUE(cipher.SetKeyMaterial(material, 16));
    ASSERT_TRUE(cipher.DeriveKey());
    ASSERT_TRUE(observer.AttachCipher(&cipher));
    ASSERT_TRUE(observer.Load(path, true));
    // Automatic saving starts after the writers' AddKey: one save per SetValue.
    EXPECT_EQ(observer.CounterLastSeen(), 2u * kRounds);
}

} // namespace
} // namespace quillet
