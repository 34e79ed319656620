#include "app/settings/settings_cipher.h"
#include "app/settings/settings_errors.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace quillet {
namespace {

std::vector<std::uint8_t> FromHex(std::string_view hex) {
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(
            static_cast<std::uint8_t>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
    return bytes;
}

std::vector<std::uint8_t> Material() {
    std::vector<std::uint8_t> material(16);
    for (std::size_t i = 0; i < material.size(); ++i)
        material[i] = static_cast<std::uint8_t>(i);
    return material;
}

void Key(SettingsCipher& cipher, const std::vector<std::uint8_t>& material) {
    ASSERT_TRUE(
        cipher.SetKeyMaterial(material.data(), static_cast<std::uint32_t>(material.size())));
    ASSERT_TRUE(cipher.DeriveKey());
}

TEST(SettingsCipher, WorkedVectorOfTheKeyDerivation) {
    SettingsCipher cipher;
    Key(cipher, Material());
    EXPECT_EQ(cipher.HashValue(), FromHex("1ac1ef01e96caf1be0d329331a4fc2a8"));

    std::vector<std::uint8_t> buffer(32, 0);
    const std::string plain = "0123456789abcdef";
    std::copy(plain.begin(), plain.end(), buffer.begin());
    std::uint32_t length = 16;
    ASSERT_TRUE(cipher.Encrypt(buffer.data(), length, 32, true));
    ASSERT_EQ(length, 24u);
    buffer.resize(length);
    EXPECT_EQ(buffer, FromHex("9649bfe97e4b1cc970beda9de1a363107ffd129054eb4a45"));

    ASSERT_TRUE(cipher.Decrypt(buffer.data(), length, true));
    EXPECT_EQ(std::string(buffer.begin(), buffer.begin() + length), plain);
}

TEST(SettingsCipher, ConstructionAndKeyingErrors) {
    struct Case {
        int selector;
        std::uint32_t providerType;
        std::uint32_t error;
    } cases[] = {{1, 1, 0}, {2, 1, 0}, {0, 1, 68}, {3, 1, 68}, {2, 24, 69}};
    for (const Case& c : cases) {
        SettingsCipher cipher(c.selector, c.providerType);
        EXPECT_EQ(cipher.ConstructionError(), c.error) << c.selector << "/" << c.providerType;
    }
    EXPECT_EQ(SettingsCipher(1).ProviderName(), "Microsoft Base Cryptographic Provider v1.0");
    EXPECT_EQ(SettingsCipher(2).ProviderName(), "Microsoft Enhanced Cryptographic Provider v1.0");

    SettingsCipher unkeyed;
    EXPECT_EQ(unkeyed.DeriveKey().ErrorCode(), settings_error::kNoKeyMaterial);
    EXPECT_FALSE(unkeyed.IsKeyed());
    std::uint8_t block[16] = {};
    std::uint32_t length = 8;
    EXPECT_EQ(unkeyed.Encrypt(block, length, 16, true).ErrorCode(), settings_error::kCipherFailed);
}

// PKCS #5 always adds 1 to 8 bytes, a whole block when the length is a
// multiple of 8; the round trip restores the exact bytes.
TEST(SettingsCipher, PaddingGrowthAndRoundTripByLength) {
    SettingsCipher cipher;
    Key(cipher, Material());
    for (std::uint32_t size : {0u, 1u, 7u, 8u, 9u, 15u, 16u, 1000u}) {
        std::vector<std::uint8_t> buffer(size + 8);
        for (std::uint32_t i = 0; i < size; ++i)
            buffer[i] = static_cast<std::uint8_t>(i * 7 + 3);
        const std::vector<std::uint8_t> plain(buffer.begin(), buffer.begin() + size);
        std::uint32_t length = size;
        ASSERT_TRUE(cipher.Encrypt(buffer.data(), length, size + 8, true)) << size;
        EXPECT_EQ(length, (size / 8 + 1) * 8) << size;
        ASSERT_TRUE(cipher.Decrypt(buffer.data(), length, true)) << size;
        EXPECT_EQ(std::vector<std::uint8_t>(buffer.begin(), buffer.begin() + length), plain);
    }
}

TEST(SettingsCipher, RefusesTooSmallCapacityAndBadCiphertext) {
    SettingsCipher cipher;
    Key(cipher, Material());
    std::uint8_t buffer[24] = {};
    std::uint32_t length = 16;
    EXPECT_FALSE(cipher.Encrypt(buffer, length, 16, true)); // no room for the pad block
    EXPECT_EQ(length, 16u);

    length = 13; // not a multiple of the block size
    EXPECT_FALSE(cipher.Decrypt(buffer, length, true));
    length = 0;
    EXPECT_FALSE(cipher.Decrypt(buffer, length, true));

    // Ciphertext of another key ends in bad padding (with overwhelming odds).
    SettingsCipher other;
    std::vector<std::uint8_t> material = Material();
    material[0] ^= 1;
    Key(other, material);
    std::uint8_t text[24] = "some settings body";
    length = 16;
    ASSERT_TRUE(cipher.Encrypt(text, length, 24, true));
    EXPECT_FALSE(other.Decrypt(text, length, true));
}

// Non-final calls carry the chaining state on: two halves give the same
// ciphertext as one final call over the whole.
TEST(SettingsCipher, NonFinalCallsChain) {
    SettingsCipher cipher;
    Key(cipher, Material());
    std::vector<std::uint8_t> whole(40, 0x5A);
    std::uint32_t length = 32;
    ASSERT_TRUE(cipher.Encrypt(whole.data(), length, 40, true));

    std::vector<std::uint8_t> parts(40, 0x5A);
    std::uint32_t first = 16;
    ASSERT_TRUE(cipher.Encrypt(parts.data(), first, 16, false));
    std::uint32_t second = 16;
    ASSERT_TRUE(cipher.Encrypt(parts.data() + 16, second, 24, true));
    EXPECT_EQ(first + second, 40u);
    EXPECT_EQ(parts, whole);

    std::uint32_t d1 = 16;
    ASSERT_TRUE(cipher.Decrypt(parts.data(), d1, false));
    std::uint32_t d2 = 24;
    ASSERT_TRUE(cipher.Decrypt(parts.data() + 16, d2, true));
    EXPECT_EQ(d1 + d2, 32u);
    EXPECT_EQ(std::vector<std::uint8_t>(parts.begin(), parts.begin() + 32),
              std::vector<std::uint8_t>(32, 0x5A));
}

} // namespace
} // namespace quillet
