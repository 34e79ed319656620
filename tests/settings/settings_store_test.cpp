#include "app/settings/settings_errors.h"
#include "app/settings/settings_store.h"
#include "tests/settings/temp_folders.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>

namespace quillet {
namespace {

using namespace settings_error;

class SettingsStoreTest : public ::testing::Test {
protected:
    testing::TempFolders folders_;
    SettingsStore store_{testing::StoreName()};

    void AddInt(std::string_view key, std::uint32_t value) {
        ASSERT_TRUE(store_.AddKey(key, kSettingsInteger, 4, &value));
    }
};

TEST_F(SettingsStoreTest, NameLengthsOfSectionsAndKeys) {
    struct Case {
        std::string name;
        std::uint32_t sectionError; // AddSection
        std::uint32_t keyError;     // AddKey into an existing section
    } cases[] = {
        {"", kBadArgument, kBadArgument},
        {"A", kNone, kNone},
        {std::string(31, 'S'), kNone, kNone},
        {std::string(32, 'S'), kBadArgument, kBadArgument},
        {std::string("AB\0C", 4), kBadArgument, kBadArgument},
    };
    for (const Case& c : cases) {
        SettingsStore store(testing::StoreName() + std::to_string(c.name.size()), false);
        EXPECT_EQ(store.AddSection(c.name).ErrorCode(), c.sectionError) << c.name.size();
        EXPECT_EQ(store.LastError().code, c.sectionError);
        ASSERT_TRUE(store.AddSection("HOST") || store.LastError().code == kSectionExists);
        std::uint32_t v = 0;
        EXPECT_EQ(store.AddKey(c.name, kSettingsInteger, 4, &v).ErrorCode(), c.keyError)
            << c.name.size();
    }
}

TEST_F(SettingsStoreTest, AddErrors) {
    std::uint32_t v = 7;
    EXPECT_EQ(store_.AddKey("Key", kSettingsInteger, 4, &v).ErrorCode(), kNoSections);
    ASSERT_TRUE(store_.AddSection("OPTIONS"));
    EXPECT_EQ(store_.AddSection("OPTIONS").ErrorCode(), kSectionExists);
    EXPECT_EQ(store_.AddKey("Key", kSettingsInteger, 4, nullptr).ErrorCode(), kBadArgument);
    EXPECT_TRUE(store_.AddKey("Empty", kSettingsString, 0, nullptr));
    ASSERT_TRUE(store_.AddKey("Key", kSettingsInteger, 4, &v));
    EXPECT_EQ(store_.AddKey("Key", kSettingsInteger, 4, &v).ErrorCode(), kKeyExists);
    EXPECT_EQ(*store_.GetInt32("OPTIONS", "Key"), 7); // the first value stays
}

TEST_F(SettingsStoreTest, GetValueErrors) {
    std::uint8_t buffer[8] = {};
    EXPECT_EQ(store_.GetValue("Key", 8, buffer).ErrorCode(), kNoSections);
    ASSERT_TRUE(store_.AddSection("EMPTY"));
    ASSERT_TRUE(store_.AddSection("FULL"));
    AddInt("Key", 1);
    struct Case {
        const char* key;
        std::uint32_t capacity;
        void* buffer;
        std::optional<std::string_view> section;
        std::uint32_t error;
    } cases[] = {
        {"Key", 8, buffer, std::nullopt, kNone},      {"Key", 8, buffer, "FULL", kNone},
        {"Key", 0, buffer, "FULL", kBadArgument},     {"Key", 8, nullptr, "FULL", kBadArgument},
        {"", 8, buffer, "FULL", kBadArgument},        {"Key", 8, buffer, "", kBadArgument},
        {"Key", 8, buffer, "NONE", kSectionNotFound}, {"Key", 8, buffer, "EMPTY", kSectionEmpty},
        {"Other", 8, buffer, "FULL", kKeyNotFound},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(store_.GetValue(c.key, c.capacity, c.buffer, c.section).ErrorCode(), c.error)
            << c.key << " " << c.capacity << " " << c.section.value_or("(current)");
        EXPECT_EQ(store_.LastError().code, c.error);
    }
}

TEST_F(SettingsStoreTest, GetValueCopiesAtMostTheCapacityAndNeverTerminates) {
    ASSERT_TRUE(store_.AddSection("OPTIONS"));
    const std::uint8_t name[10] = {'e', 0, 't', 0, 'h', 0, '0', 0, 0, 0};
    ASSERT_TRUE(store_.AddKey("AdapterName", kSettingsString, 10, name));
    ASSERT_TRUE(store_.AddKey("LastFilter1", kSettingsString, 0, nullptr));

    std::uint8_t buffer[512];
    std::memset(buffer, 0xEE, sizeof buffer);
    std::uint32_t copied = 99;
    ASSERT_TRUE(store_.GetValue("AdapterName", 4, buffer, "OPTIONS", &copied));
    EXPECT_EQ(copied, 4u);
    EXPECT_EQ(std::memcmp(buffer, name, 4), 0);
    EXPECT_EQ(buffer[4], 0xEE);

    std::memset(buffer, 0xEE, sizeof buffer);
    ASSERT_TRUE(store_.GetValue("LastFilter1", 512, buffer, "OPTIONS", &copied));
    EXPECT_EQ(copied, 0u);
    for (std::uint8_t b : buffer)
        ASSERT_EQ(b, 0xEE);
}

TEST_F(SettingsStoreTest, SetValueReplacesButNeverCreates) {
    ASSERT_TRUE(store_.AddSection("OPTIONS"));
    AddInt("MaxPacketSize", 1536);
    const std::uint64_t before = store_.BodySize();
    EXPECT_EQ(store_.SetInt32("OPTIONS", "NoSuchKey", 1).ErrorCode(), kKeyNotFound);
    EXPECT_EQ(store_.KeyNames("OPTIONS"), std::vector<std::string>{"MaxPacketSize"});
    EXPECT_EQ(store_.SetValue("MaxPacketSize", kSettingsInteger, 4, nullptr).ErrorCode(),
              kBadArgument);
    EXPECT_EQ(*store_.GetInt32("OPTIONS", "MaxPacketSize"), 1536);

    // A new type and length: the body size follows the value.
    const std::uint8_t text[6] = {'a', 0, 'b', 0, 0, 0};
    ASSERT_TRUE(store_.SetValue("MaxPacketSize", kSettingsString, 6, text, "OPTIONS"));
    auto value = store_.ReadValue("OPTIONS", "MaxPacketSize");
    ASSERT_TRUE(value);
    EXPECT_EQ(value->type, kSettingsString);
    EXPECT_EQ(value->bytes, std::vector<std::uint8_t>(text, text + 6));
    EXPECT_EQ(store_.BodySize(), before + 2);
    EXPECT_EQ(*store_.GetText16("OPTIONS", "MaxPacketSize"), u"ab");
}

TEST_F(SettingsStoreTest, OrderCurrentSectionAndBodySize) {
    for (const char* name : {"OPTIONS", "BASIC", "basic", "FILTER"})
        ASSERT_TRUE(store_.AddSection(name));
    // Byte order over the zero-padded names: upper case before lower case.
    EXPECT_EQ(store_.SectionNames(),
              (std::vector<std::string>{"BASIC", "FILTER", "OPTIONS", "basic"}));
    EXPECT_EQ(store_.CurrentSection(), "FILTER");
    AddInt("Zed", 1);
    AddInt("Alpha", 2);
    AddInt("AlphaBeta", 3);
    EXPECT_EQ(store_.KeyNames("FILTER"), (std::vector<std::string>{"Alpha", "AlphaBeta", "Zed"}));

    // Reading another section leaves the current one as it was.
    std::uint8_t b[4];
    (void)store_.GetValue("X", 4, b, "BASIC");
    EXPECT_EQ(store_.CurrentSection(), "FILTER");
    ASSERT_TRUE(store_.AddKey("Text", kSettingsString, 5, "2.21"));
    EXPECT_EQ(store_.BodySize(), 4 * 36 + 4 * 40 + 3 * 4 + 5u);

    ASSERT_TRUE(store_.Clear());
    EXPECT_EQ(store_.BodySize(), 0u);
    EXPECT_TRUE(store_.SectionNames().empty());
    EXPECT_EQ(store_.AddKey("Text", kSettingsString, 5, "2.21").ErrorCode(), kNoSections);
}

TEST_F(SettingsStoreTest, TypedAccessors) {
    ASSERT_TRUE(store_.AddSection("FILTER"));
    AddInt("LastFilterType", 0xFFFFFFFFu);
    const std::uint8_t shorter[2] = {0x34, 0x12};
    ASSERT_TRUE(store_.AddKey("Short", kSettingsInteger, 2, shorter));
    ASSERT_TRUE(store_.AddKey("Version", kSettingsString, 5, "2.21"));
    ASSERT_TRUE(store_.AddKey("FilterExpression", kSettingsString, 0, nullptr));

    EXPECT_EQ(*store_.GetInt32("FILTER", "LastFilterType"), -1);
    EXPECT_EQ(*store_.GetInt32("FILTER", "Short"), 0x1234); // into a zeroed word
    EXPECT_EQ(*store_.GetText8("FILTER", "Version"), "2.21");
    EXPECT_EQ(store_.GetInt32("FILTER", "Missing").ErrorCode(), kKeyNotFound);

    ASSERT_TRUE(store_.SetText16("FILTER", "FilterExpression", u"tcp  port 80 "));
    EXPECT_EQ(store_.ReadValue("FILTER", "FilterExpression")->bytes.size(), 26u);
    EXPECT_EQ(*store_.GetText16("FILTER", "FilterExpression"), u"tcp  port 80 ");
    EXPECT_EQ(*store_.GetText16("FILTER", "FilterExpression", 6), u"tcp");
    ASSERT_TRUE(store_.SetText16("FILTER", "FilterExpression", u" ", true));
    EXPECT_EQ(store_.ReadValue("FILTER", "FilterExpression")->bytes,
              (std::vector<std::uint8_t>{' ', 0, 0, 0}));
}

} // namespace
} // namespace quillet
