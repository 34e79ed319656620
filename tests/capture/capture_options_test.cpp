#include "app/capture/capture_options.h"
#include "app/settings/settings_store.h"
#include "app/settings/settings_table.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace quillet {
namespace {

class CaptureOptionsTest : public ::testing::Test {
protected:
    void SetUp() override {
        path_ = std::filesystem::temp_directory_path() /
                ("quillet-options-" + std::to_string(::getpid()) + ".dat");
        ASSERT_TRUE(WriteDefaultSettings(store_, path_, u"/opt/quillet/").Ok());
    }
    void TearDown() override { std::filesystem::remove(path_); }

    SettingsStore store_{"capture-options-test", false};
    std::filesystem::path path_;
};

TEST_F(CaptureOptionsTest, DefaultsOfTheSettingsTable) {
    const CaptureOptions o = ReadCaptureOptions(store_);
    EXPECT_EQ(o.maxPacketsInMem, 1000u);
    EXPECT_EQ(o.maxPacketSize, 1536u);
    EXPECT_EQ(o.maxLogFileSizeKb, 500u);
    EXPECT_TRUE(o.clearViewOnStart);
    EXPECT_TRUE(o.soundsEnabled);
    EXPECT_FALSE(o.promiscuous);
    EXPECT_FALSE(o.filterEnabled);
    EXPECT_FALSE(o.defaultAdapter);
    EXPECT_TRUE(o.adapterName.empty()); // read only for a default adapter
}

TEST_F(CaptureOptionsTest, ADefaultAdapterIsReadWithItsDescription) {
    ASSERT_TRUE(store_.SetInt32(settings::kOptions, settings::kDefaultAdapter, 1).Ok());
    ASSERT_TRUE(store_.SetText16(settings::kOptions, settings::kAdapterName, u"eth0", true).Ok());
    ASSERT_TRUE(
        store_.SetText16(settings::kOptions, settings::kAdapterDescription, u"Wired", true).Ok());
    ASSERT_TRUE(store_.SetInt32(settings::kOptions, settings::kMaxPacketsInMem, 0).Ok());
    const CaptureOptions o = ReadCaptureOptions(store_);
    EXPECT_TRUE(o.defaultAdapter);
    EXPECT_EQ(o.adapterName, u"eth0");
    EXPECT_EQ(o.adapterDescription, u"Wired");
    EXPECT_EQ(o.maxPacketsInMem, 0u); // Configure turns 0 into 1000
}

TEST_F(CaptureOptionsTest, FilterExpressionIsStoredWithoutTerminator) {
    SettingsFilterStorage filters(store_);
    EXPECT_TRUE(filters.ReadFilterExpression().empty());
    ASSERT_TRUE(filters.WriteFilterExpression(u"tcp  "));
    auto value = store_.ReadValue(settings::kFilter, settings::kFilterExpression);
    ASSERT_TRUE(value.Ok());
    EXPECT_EQ(value->bytes.size(), 10u); // twice its length
    EXPECT_EQ(filters.ReadFilterExpression(), u"tcp  ");
    // Only the 512-byte buffer's worth is read back.
    ASSERT_TRUE(filters.WriteFilterExpression(std::u16string(300, u'x')));
    EXPECT_EQ(filters.ReadFilterExpression().size(), 256u);
}

} // namespace
} // namespace quillet
