#include "app/settings/settings_cipher.h"
#include "app/settings/settings_errors.h"
#include "app/settings/settings_store.h"
#include "base/bytes.h"
#include "tests/settings/temp_folders.h"

#include <cstring>
#include <gtest/gtest.h>
#include <signal.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace quillet {
namespace {

using namespace settings_error;
using Bytes = std::vector<std::uint8_t>;

void Append32(Bytes& out, std::uint32_t v) {
    std::uint8_t b[4];
    StoreLe32(b, v);
    out.insert(out.end(), b, b + 4);
}
void AppendName(Bytes& out, std::string_view name) {
    Bytes field(32, 0);
    std::memcpy(field.data(), name.data(), std::min<std::size_t>(name.size(), 32));
    out.insert(out.end(), field.begin(), field.end());
}
Bytes Header(std::uint32_t encrypted, std::uint32_t sections) {
    Bytes out;
    Append32(out, 0xAABB1122u);
    Append32(out, 0x3344CCDDu);
    Append32(out, encrypted);
    Append32(out, sections);
    return out;
}

class SettingsFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        const std::uint8_t material[16] = {9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 1, 2, 3, 4, 5, 6};
        ASSERT_TRUE(cipher_.SetKeyMaterial(material, 16));
        ASSERT_TRUE(cipher_.DeriveKey());
    }
    // Section "OPTIONS" with two keys and "BASIC" with one, added out of order.
    void Fill(SettingsStore& store) {
        ASSERT_TRUE(store.AddSection("OPTIONS"));
        std::uint32_t v = 1000;
        ASSERT_TRUE(store.AddKey("MaxPacketsInMem", kSettingsInteger, 4, &v));
        const std::uint8_t blank[4] = {' ', 0, 0, 0};
        ASSERT_TRUE(store.AddKey("AdapterName", kSettingsString, 4, blank));
        ASSERT_TRUE(store.AddSection("BASIC"));
        ASSERT_TRUE(store.AddKey("Version", kSettingsString, 5, "2.21"));
    }
    static void ExpectSameContents(SettingsStore& a, SettingsStore& b) {
        ASSERT_EQ(a.SectionNames(), b.SectionNames());
        for (const std::string& section : a.SectionNames()) {
            ASSERT_EQ(a.KeyNames(section), b.KeyNames(section)) << section;
            for (const std::string& key : a.KeyNames(section)) {
                auto va = a.ReadValue(section, key);
                auto vb = b.ReadValue(section, key);
                ASSERT_TRUE(va && vb);
                EXPECT_EQ(va->type, vb->type) << key;
                EXPECT_EQ(va->bytes, vb->bytes) << key;
            }
        }
        EXPECT_EQ(a.BodySize(), b.BodySize());
    }

    testing::TempFolders folders_;
    std::filesystem::path path_ = folders_.File("quillppccfg.dat");
    SettingsCipher cipher_;
    SettingsStore store_{testing::StoreName()};
};

TEST_F(SettingsFileTest, PlainFileLayoutByteForByte) {
    Fill(store_);
    ASSERT_TRUE(store_.Save(path_));
    Bytes expected = Header(0, 2);
    AppendName(expected, "BASIC");
    Append32(expected, 1);
    AppendName(expected, "Version");
    Append32(expected, 1);
    Append32(expected, 5);
    expected.insert(expected.end(), {'2', '.', '2', '1', 0});
    AppendName(expected, "OPTIONS");
    Append32(expected, 2);
    AppendName(expected, "AdapterName");
    Append32(expected, 1);
    Append32(expected, 4);
    expected.insert(expected.end(), {' ', 0, 0, 0});
    AppendName(expected, "MaxPacketsInMem");
    Append32(expected, 2);
    Append32(expected, 4);
    Append32(expected, 1000);
    EXPECT_EQ(testing::ReadBytes(path_), expected);
    EXPECT_EQ(expected.size(), 16 + store_.BodySize());

    struct stat st {};
    ASSERT_EQ(::stat(path_.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(SettingsFileTest, EncryptedFileIsTheEncipheredPlainBody) {
    Fill(store_);
    ASSERT_TRUE(store_.Save(path_));
    const Bytes plain = testing::ReadBytes(path_);
    ASSERT_TRUE(store_.AttachCipher(&cipher_));
    ASSERT_TRUE(store_.Save(path_));
    const Bytes encrypted = testing::ReadBytes(path_);

    ASSERT_EQ(encrypted.size(), 16 + (store_.BodySize() / 8 + 1) * 8);
    EXPECT_EQ(Bytes(encrypted.begin(), encrypted.begin() + 16), Header(1, 2));
    Bytes body(encrypted.begin() + 16, encrypted.end());
    std::uint32_t length = static_cast<std::uint32_t>(body.size());
    ASSERT_TRUE(cipher_.Decrypt(body.data(), length, true));
    body.resize(length);
    EXPECT_EQ(body, Bytes(plain.begin() + 16, plain.end()));
}

TEST_F(SettingsFileTest, RoundTripWithAndWithoutCipher) {
    for (bool encrypted : {false, true}) {
        SettingsStore writer(testing::StoreName() + "w", false);
        if (encrypted) {
            ASSERT_TRUE(writer.AttachCipher(&cipher_));
        }
        Fill(writer);
        ASSERT_TRUE(writer.AddSection("FILTER"));
        ASSERT_TRUE(writer.AddKey("LastFilter1", kSettingsString, 0, nullptr));
        ASSERT_TRUE(writer.Save(path_));

        SettingsStore reader(testing::StoreName() + "r", false);
        if (encrypted) {
            ASSERT_TRUE(reader.AttachCipher(&cipher_));
        }
        ASSERT_TRUE(reader.Load(path_, true)) << reader.LastError().code;
        ExpectSameContents(writer, reader);

        // Written again, the file reads back identically.
        const Bytes first = testing::ReadBytes(path_);
        ASSERT_TRUE(reader.Save(path_));
        EXPECT_EQ(testing::ReadBytes(path_), first) << encrypted;
    }
}

TEST_F(SettingsFileTest, LoadMergesOnlySectionsTheStoreLacks) {
    Fill(store_);
    ASSERT_TRUE(store_.Save(path_));

    SettingsStore other(testing::StoreName() + "o", false);
    ASSERT_TRUE(other.AddSection("OPTIONS"));
    std::uint32_t v = 5;
    ASSERT_TRUE(other.AddKey("MaxPacketsInMem", kSettingsInteger, 4, &v));
    ASSERT_TRUE(other.Load(path_, false));
    // The existing section keeps its own keys; the file's are skipped.
    EXPECT_EQ(*other.GetInt32("OPTIONS", "MaxPacketsInMem"), 5);
    EXPECT_EQ(other.KeyNames("OPTIONS"), std::vector<std::string>{"MaxPacketsInMem"});
    EXPECT_EQ(*other.GetText8("BASIC", "Version"), "2.21");
    EXPECT_EQ(other.BodySize(), 2 * 36 + 40 + 4 + 40 + 5u);

    // With clear first, the file's contents replace the store's.
    ASSERT_TRUE(other.Load(path_, true));
    EXPECT_EQ(*other.GetInt32("OPTIONS", "MaxPacketsInMem"), 1000);
    ExpectSameContents(store_, other);
}

TEST_F(SettingsFileTest, HeaderChecks) {
    Bytes good = Header(0, 0);
    struct Case {
        const char* name;
        Bytes file;
        bool withCipher;
        std::uint32_t error;
    } cases[] = {
        {"empty file", {}, false, kFileTooShort},
        {"15 bytes", Bytes(good.begin(), good.begin() + 15), false, kFileTooShort},
        {"first signature",
         [&] {
             Bytes b = good;
             b[0] = 0x23;
             return b;
         }(),
         false, kBadSignature},
        {"second signature",
         [&] {
             Bytes b = good;
             b[7] = 0x34;
             return b;
         }(),
         false, kBadSignature},
        {"encrypted without cipher", Header(1, 0), false, kNoCipherForFile},
        {"encrypted, empty body", Header(1, 0), true, kDecryptFailed},
        {"encrypted, odd body",
         [] {
             Bytes b = Header(1, 1);
             b.resize(16 + 13);
             return b;
         }(),
         true, kDecryptFailed},
        {"no sections", good, false, kNone},
    };
    for (const Case& c : cases) {
        testing::WriteBytes(path_, c.file);
        SettingsStore store(testing::StoreName() + c.name, false);
        if (c.withCipher) {
            ASSERT_TRUE(store.AttachCipher(&cipher_));
        }
        EXPECT_EQ(store.Load(path_, true).ErrorCode(), c.error) << c.name;
        EXPECT_EQ(store.LastError().code, c.error) << c.name;
    }
}

TEST_F(SettingsFileTest, PathErrors) {
    std::filesystem::create_directory(folders_.File("folder"));
    struct Case {
        std::filesystem::path path;
        std::uint32_t error;
    } cases[] = {
        {"", kBadArgument},
        {folders_.File("missing.dat"), kFileMissing},
        {folders_.File("folder"), kBadFileName},
        {folders_.File("quill*.dat"), kBadFileName},
        {folders_.File("quill?.dat"), kBadFileName},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(store_.Load(c.path, false).ErrorCode(), c.error) << c.path;
    }
    EXPECT_EQ(store_.LastError().system, 0u); // a refused name is not a system error
    EXPECT_EQ(store_.Load(folders_.File("missing.dat"), false).ErrorCode(), kFileMissing);
    EXPECT_EQ(store_.LastError().system, static_cast<std::uint32_t>(ENOENT));

    EXPECT_EQ(store_.Save(path_).ErrorCode(), kNoSections);
    Fill(store_);
    EXPECT_EQ(store_.Save("").ErrorCode(), kBadArgument);
    EXPECT_EQ(store_.Save(folders_.File("folder")).ErrorCode(), kBadFileName);
    EXPECT_EQ(store_.Save(folders_.File("no/such/folder.dat")).ErrorCode(), kFileMissing);
    ASSERT_TRUE(store_.Save(path_));
    EXPECT_EQ(store_.LastError().code, 0u);
    EXPECT_EQ(store_.LastError().system, 0u);
}

// Counts and lengths inside the file are never trusted: every section and key
// must fit in the body, whatever the header or a record claims.
TEST_F(SettingsFileTest, BodyThatClaimsMoreThanItHolds) {
    auto section = [](std::string_view name, std::uint32_t keys) {
        Bytes b;
        AppendName(b, name);
        Append32(b, keys);
        return b;
    };
    auto key = [](std::string_view name, std::uint32_t length, std::size_t present) {
        Bytes b;
        AppendName(b, name);
        Append32(b, kSettingsInteger);
        Append32(b, length);
        b.resize(b.size() + present, 0x11);
        return b;
    };
    auto file = [](std::uint32_t sections, std::initializer_list<Bytes> parts) {
        Bytes b = Header(0, sections);
        for (const Bytes& p : parts)
            b.insert(b.end(), p.begin(), p.end());
        return b;
    };
    struct Case {
        const char* name;
        Bytes file;
        std::uint32_t error;
        std::size_t sectionsKept;
    } cases[] = {
        {"more sections than bytes", file(0xFFFFFFFF, {section("A", 0)}), kFileTooShort, 1},
        {"section record cut",
         [&] {
             Bytes b = file(1, {section("A", 0)});
             b.pop_back();
             return b;
         }(),
         kFileTooShort, 0},
        {"more keys than bytes", file(1, {section("A", 0xFFFFFFFF), key("K", 4, 4)}), kFileTooShort,
         1},
        {"value longer than the body", file(1, {section("A", 1), key("K", 0xFFFFFFF0, 4)}),
         kFileTooShort, 1},
        {"value one byte short", file(1, {section("A", 1), key("K", 5, 4)}), kFileTooShort, 1},
        {"key record cut",
         [&] {
             Bytes b = file(1, {section("A", 1), key("K", 0, 0)});
             b.pop_back();
             return b;
         }(),
         kFileTooShort, 1},
        {"name without terminator", file(1, {section(std::string(32, 'N'), 0)}), kBadArgument, 0},
        {"empty section name", file(1, {section("", 0)}), kBadArgument, 0},
        {"empty key name", file(1, {section("A", 1), key("", 4, 4)}), kBadArgument, 1},
        {"exact fit", file(2, {section("A", 1), key("K", 4, 4), section("B", 0)}), kNone, 2},
        {"trailing bytes ignored", file(1, {section("A", 0), Bytes(7, 0xAB)}), kNone, 1},
    };
    for (const Case& c : cases) {
        testing::WriteBytes(path_, c.file);
        SettingsStore store(testing::StoreName() + c.name, false);
        EXPECT_EQ(store.Load(path_, true).ErrorCode(), c.error) << c.name;
        // Sections parsed before the failure stay.
        EXPECT_EQ(store.SectionNames().size(), c.sectionsKept) << c.name;
    }
}

TEST_F(SettingsFileTest, KeyTwiceInAFileKeepsTheFirst) {
    Bytes b = Header(0, 1);
    AppendName(b, "A");
    Append32(b, 2);
    for (std::uint32_t value : {1u, 2u}) {
        AppendName(b, "K");
        Append32(b, kSettingsInteger);
        Append32(b, 4);
        Append32(b, value);
    }
    testing::WriteBytes(path_, b);
    ASSERT_TRUE(store_.Load(path_, true));
    EXPECT_EQ(*store_.GetInt32("A", "K"), 1);
    EXPECT_EQ(store_.BodySize(), 36 + 44u);
}

TEST_F(SettingsFileTest, FileOfAnotherKeyDoesNotDecrypt) {
    ASSERT_TRUE(store_.AttachCipher(&cipher_));
    Fill(store_);
    ASSERT_TRUE(store_.Save(path_));
    SettingsCipher other;
    const std::uint8_t material[16] = {1};
    ASSERT_TRUE(other.SetKeyMaterial(material, 16));
    ASSERT_TRUE(other.DeriveKey());
    SettingsStore reader(testing::StoreName() + "r", false);
    ASSERT_TRUE(reader.AttachCipher(&other));
    EXPECT_EQ(reader.Load(path_, true).ErrorCode(), kDecryptFailed);
}

// A file enciphered outside the store (the fuzz seeds, made with the openssl
// tool from key material 00..0f) loads, and the store writes it back unchanged.
TEST_F(SettingsFileTest, FileEncipheredElsewhereLoads) {
    const Bytes seed = testing::ReadBytes(std::filesystem::path(QUILLET_SOURCE_DIR) /
                                          "fuzz/corpus/fuzz_settings_load/defaults-encrypted");
    ASSERT_GT(seed.size(), 17u);
    const Bytes file(seed.begin() + 1, seed.end()); // behind the fuzz target's selector byte
    SettingsCipher cipher;
    std::uint8_t material[16];
    for (int i = 0; i < 16; ++i)
        material[i] = static_cast<std::uint8_t>(i);
    ASSERT_TRUE(cipher.SetKeyMaterial(material, 16));
    ASSERT_TRUE(cipher.DeriveKey());
    ASSERT_TRUE(store_.AttachCipher(&cipher));
    testing::WriteBytes(path_, file);
    ASSERT_TRUE(store_.Load(path_, true)) << store_.LastError().code;
    EXPECT_EQ(*store_.GetInt32("OPTIONS", "MaxPacketSize"), 1536);
    EXPECT_EQ(*store_.GetText16("BASIC", "InstallDir"), u"/usr/bin/");
    ASSERT_TRUE(store_.Save(path_));
    EXPECT_EQ(testing::ReadBytes(path_), file);
}

// A save whose write fails (the file size limit stops it half-way) leaves the
// previous file exactly as it was, and no temporary file behind.
TEST_F(SettingsFileTest, FailedWriteLeavesThePreviousFile) {
    Fill(store_);
    ASSERT_TRUE(store_.Save(path_));
    const Bytes before = testing::ReadBytes(path_);

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{100, 100};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        SettingsStore store(testing::StoreName() + "child", false);
        Fill(store);
        const Bytes big(4096, 0x42);
        (void)store.AddKey("Big", kSettingsString, 4096, big.data());
        const Result<void> saved = store.Save(path_);
        ::_exit(!saved && saved.ErrorCode() == kWriteFailed && store.LastError().system == EFBIG
                    ? 0
                    : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(testing::ReadBytes(path_), before);
    std::vector<std::filesystem::path> files; // besides the private folders themselves
    for (const auto& entry : std::filesystem::directory_iterator(folders_.Root()))
        if (!entry.is_directory())
            files.push_back(entry.path());
    EXPECT_EQ(files, std::vector<std::filesystem::path>{path_});
}

TEST_F(SettingsFileTest, AutomaticSavingRules) {
    ASSERT_TRUE(store_.EnableAutoSave(path_));
    EXPECT_TRUE(store_.AddSection("OPTIONS"));
    EXPECT_TRUE(std::filesystem::exists(path_));

    // AddSection and AddKey save whether or not they succeed, and report their
    // own result.
    std::filesystem::remove(path_);
    EXPECT_EQ(store_.AddSection("OPTIONS").ErrorCode(), kSectionExists);
    EXPECT_EQ(store_.LastError().code, kSectionExists);
    EXPECT_TRUE(std::filesystem::exists(path_));
    std::filesystem::remove(path_);
    EXPECT_EQ(store_.AddKey("", kSettingsInteger, 0, nullptr).ErrorCode(), kBadArgument);
    EXPECT_TRUE(std::filesystem::exists(path_));

    // SetValue saves only after a change.
    std::uint32_t v = 1;
    ASSERT_TRUE(store_.AddKey("SoundsEnabled", kSettingsInteger, 4, &v));
    std::filesystem::remove(path_);
    EXPECT_EQ(store_.SetInt32("OPTIONS", "Missing", 0).ErrorCode(), kKeyNotFound);
    EXPECT_FALSE(std::filesystem::exists(path_));
    ASSERT_TRUE(store_.SetInt32("OPTIONS", "SoundsEnabled", 0));
    SettingsStore reader(testing::StoreName() + "r", false);
    ASSERT_TRUE(reader.Load(path_, true));
    EXPECT_EQ(*reader.GetInt32("OPTIONS", "SoundsEnabled"), 0);

    // A failing automatic save fails SetValue; the change stays in memory.
    ASSERT_TRUE(store_.EnableAutoSave(folders_.File("no/such/folder.dat")));
    EXPECT_EQ(store_.SetInt32("OPTIONS", "SoundsEnabled", 1).ErrorCode(), kFileMissing);
    EXPECT_EQ(*store_.GetInt32("OPTIONS", "SoundsEnabled"), 1);

    // Switched off, nothing is written.
    ASSERT_TRUE(store_.DisableAutoSave());
    std::filesystem::remove(path_);
    ASSERT_TRUE(store_.SetInt32("OPTIONS", "SoundsEnabled", 0));
    ASSERT_TRUE(store_.AddSection("FILTER"));
    EXPECT_FALSE(std::filesystem::exists(path_));
    EXPECT_EQ(store_.EnableAutoSave("").ErrorCode(), kBadArgument);
}

} // namespace
} // namespace quillet
