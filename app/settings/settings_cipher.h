#pragma once

// SettingsCipher: the cipher of the settings file's body. An MD5 hash of the key
// material gives a two-key triple-DES key (K1 = hash bytes 0-7, K2 = bytes 8-15,
// K3 = K1); bodies are enciphered in cipher-block chaining with an all-zero
// initial vector and PKCS #5 padding of the final block. One call with the final
// flag set processes a whole body from a fresh chaining state.
//
// The provider names, provider type and algorithm identifiers are kept as the
// cipher's configuration; one implementation (OpenSSL libcrypto) stands behind
// all of them. Every operation takes the cipher's own lock.

#include "base/result.h"

// OpenSSL's algorithm objects, kept opaque here.
struct evp_md_st;
struct evp_cipher_st;

#include <array>
#include <cstdint>
#include <mutex>
#include <string_view>
#include <vector>

namespace quillet {

class SettingsCipher {
public:
    // Provider selectors and names.
    static constexpr int kBaseProvider = 1;
    static constexpr int kEnhancedProvider = 2;
    static constexpr std::string_view kBaseProviderName =
        "Microsoft Base Cryptographic Provider v1.0";
    static constexpr std::string_view kEnhancedProviderName =
        "Microsoft Enhanced Cryptographic Provider v1.0";
    static constexpr std::uint32_t kProvRsaFull = 1;
    static constexpr std::uint32_t kCryptVerifyContext = 0xF0000000u;
    static constexpr std::uint32_t kCalgMd5 = 0x8003;
    static constexpr std::uint32_t kCalg3Des112 = 0x6609;
    static constexpr std::size_t kBlockSize = 8;

    // Acquires the context: selector 1 or 2 (else error 68), provider type 1
    // (else error 69). ConstructionError() tells the outcome.
    explicit SettingsCipher(int selector = kEnhancedProvider,
                            std::uint32_t providerType = kProvRsaFull);
    ~SettingsCipher();
    SettingsCipher(const SettingsCipher&) = delete;
    SettingsCipher& operator=(const SettingsCipher&) = delete;

    // 0 when the context was acquired, else 68 or 69.
    [[nodiscard]] std::uint32_t ConstructionError() const { return constructionError_; }
    [[nodiscard]] std::string_view ProviderName() const;

    // Keeps a copy of the key material (an empty material is refused with 1).
    Result<void> SetKeyMaterial(const std::uint8_t* bytes, std::uint32_t length);
    // Hashes the key material with MD5 and derives the key: 70 without key
    // material, 71 when hashing or derivation fails, 47 without memory.
    Result<void> DeriveKey();
    // True once a key has been derived (the cipher holds a hash value).
    [[nodiscard]] bool IsKeyed() const;
    // The MD5 hash value of the key material (empty before DeriveKey).
    [[nodiscard]] std::vector<std::uint8_t> HashValue() const;

    // Enciphers `length` bytes of `buffer` in place. With `final` the last block
    // is padded, so `length` grows by 1 to 8 bytes; without it `length` must be a
    // multiple of 8 and the chaining state carries over to the next call. Fails
    // with 2 (encryption failed), also when the result would exceed `capacity`.
    Result<void> Encrypt(std::uint8_t* buffer, std::uint32_t& length, std::uint32_t capacity,
                         bool final);
    // Deciphers in place; with `final` the padding is checked and removed, so
    // `length` shrinks. Fails with 2 for a length that is not a multiple of 8 or
    // for bad padding.
    Result<void> Decrypt(std::uint8_t* buffer, std::uint32_t& length, bool final);

private:
    Result<void> Crypt(bool encrypt, std::uint8_t* buffer, std::uint32_t& length,
                       std::uint32_t capacity, bool final);

    mutable std::mutex lock_;
    evp_md_st* digest_ = nullptr;
    evp_cipher_st* cipher_ = nullptr;
    int selector_ = 0;
    std::uint32_t constructionError_ = 0;
    std::vector<std::uint8_t> keyMaterial_;
    std::vector<std::uint8_t> hashValue_;
    std::array<std::uint8_t, 16> key_{};
    bool keyed_ = false;
    // Chaining state of an unfinished run of non-final calls, per direction.
    std::array<std::uint8_t, kBlockSize> encryptChain_{};
    std::array<std::uint8_t, kBlockSize> decryptChain_{};
};

} // namespace quillet
