// Threads of one process using one store, and two stores of the same name.

#include "app/settings/settings_store.h"
#include "tests/settings/temp_folders.h"

#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

namespace quillet {
namespace {

constexpr int kThreads = 4;
constexpr int kRounds = 10;

std::string KeyOf(int thread) {
    return "Key" + std::to_string(thread);
}

TEST(SettingsThreads, ThreadsSharingOneStoreWithAutomaticSaving) {
    testing::TempFolders folders;
    const auto path = folders.File("quillppccfg.dat");
    SettingsStore store(testing::StoreName());
    ASSERT_TRUE(store.AddSection("OPTIONS"));
    for (int t = 0; t < kThreads; ++t)
        ASSERT_TRUE(store.AddKey(KeyOf(t), kSettingsInteger, 4, "\0\0\0"));
    ASSERT_TRUE(store.EnableAutoSave(path));

    std::vector<std::thread> threads;
    std::vector<int> failures(kThreads, 0);
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 1; round <= kRounds; ++round) {
                if (!store.SetInt32("OPTIONS", KeyOf(t), round) ||
                    *store.GetInt32("OPTIONS", KeyOf(t)) != round)
                    ++failures[t];
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    for (int t = 0; t < kThreads; ++t)
        EXPECT_EQ(failures[t], 0) << t;

    SettingsStore reader(testing::StoreName() + "r", false);
    ASSERT_TRUE(reader.Load(path, true));
    for (int t = 0; t < kThreads; ++t)
        EXPECT_EQ(*reader.GetInt32("OPTIONS", KeyOf(t)), kRounds);
}

// Two stores of one name in two threads: the named mutex makes each save and
// load whole, so every load finds one store's complete file.
TEST(SettingsThreads, TwoStoresOfOneNameInTwoThreads) {
    testing::TempFolders folders;
    const auto path = folders.File("quillppccfg.dat");
    const std::string name = testing::StoreName();
    std::vector<int> failures(2, 0);
    auto run = [&](int t) {
        SettingsStore store(name);
        std::vector<std::uint8_t> value(4096, static_cast<std::uint8_t>(t));
        if (!store.AddSection("DATA") ||
            !store.AddKey("Value", kSettingsString, 4096, value.data()) ||
            !store.EnableAutoSave(path)) {
            ++failures[t];
            return;
        }
        SettingsStore reader(name);
        for (int round = 0; round < kRounds; ++round) {
            value.assign(4096, static_cast<std::uint8_t>(t * 100 + round));
            if (!store.SetValue("Value", kSettingsString, 4096, value.data(), "DATA") ||
                !reader.Load(path, true)) {
                ++failures[t];
                continue;
            }
            auto read = reader.ReadValue("DATA", "Value");
            if (!read || read->bytes.size() != 4096 || read->bytes.front() != read->bytes.back())
                ++failures[t];
        }
    };
    std::thread first(run, 0);
    std::thread second(run, 1);
    first.join();
    second.join();
    EXPECT_EQ(failures[0], 0);
    EXPECT_EQ(failures[1], 0);
}

} // namespace
} // namespace quillet
