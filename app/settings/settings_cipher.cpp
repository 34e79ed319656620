#include "app/settings/settings_cipher.h"

#include "app/settings/settings_errors.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <openssl/evp.h>

namespace quillet {

namespace {

struct CipherContextFree {
    void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, CipherContextFree>;

Result<void> Failed(std::uint32_t code) {
    return Error{code};
}

} // namespace

SettingsCipher::SettingsCipher(int selector, std::uint32_t providerType) : selector_(selector) {
    if (selector != kBaseProvider && selector != kEnhancedProvider) {
        constructionError_ = settings_error::kBadProviderSelector;
        return;
    }
    if (providerType != kProvRsaFull) {
        constructionError_ = settings_error::kAcquireContextFailed;
        return;
    }
    // Acquiring the context: both algorithms fetched once from the library's
    // default provider, so no call looks them up again.
    digest_ = EVP_MD_fetch(nullptr, "MD5", nullptr);
    cipher_ = EVP_CIPHER_fetch(nullptr, "DES-EDE-CBC", nullptr);
    if (digest_ == nullptr || cipher_ == nullptr)
        constructionError_ = settings_error::kAcquireContextFailed;
}

SettingsCipher::~SettingsCipher() {
    // The key and the material are secrets: wipe them before the memory goes.
    std::fill(key_.begin(), key_.end(), 0);
    std::fill(keyMaterial_.begin(), keyMaterial_.end(), 0);
    std::fill(hashValue_.begin(), hashValue_.end(), 0);
    EVP_CIPHER_free(cipher_);
    EVP_MD_free(digest_);
}

std::string_view SettingsCipher::ProviderName() const {
    if (selector_ == kBaseProvider)
        return kBaseProviderName;
    if (selector_ == kEnhancedProvider)
        return kEnhancedProviderName;
    return {};
}

Result<void> SettingsCipher::SetKeyMaterial(const std::uint8_t* bytes, std::uint32_t length) {
    std::lock_guard guard(lock_);
    if (bytes == nullptr || length == 0)
        return Failed(settings_error::kBadArgument);
    std::fill(keyMaterial_.begin(), keyMaterial_.end(), 0);
    keyMaterial_.assign(bytes, bytes + length);
    return Ok();
}

Result<void> SettingsCipher::DeriveKey() {
    std::lock_guard guard(lock_);
    if (keyMaterial_.empty())
        return Failed(settings_error::kNoKeyMaterial);
    if (constructionError_ != 0)
        return Failed(settings_error::kKeyDerivationFailed);
    std::uint8_t hash[EVP_MAX_MD_SIZE];
    unsigned int hashSize = 0;
    if (EVP_Digest(keyMaterial_.data(), keyMaterial_.size(), hash, &hashSize, digest_, nullptr) !=
            1 ||
        hashSize < key_.size())
        return Failed(settings_error::kKeyDerivationFailed);
    // The hash is at least as long as the 16-byte two-key triple-DES key, so the
    // key bytes are the hash bytes themselves: K1 = 0-7, K2 = 8-15, K3 = K1.
    // Parity bits stay as they are; DES ignores them.
    std::copy_n(hash, key_.size(), key_.begin());
    hashValue_.assign(hash, hash + hashSize);
    keyed_ = true;
    encryptChain_.fill(0);
    decryptChain_.fill(0);
    return Ok();
}

bool SettingsCipher::IsKeyed() const {
    std::lock_guard guard(lock_);
    return keyed_;
}

std::vector<std::uint8_t> SettingsCipher::HashValue() const {
    std::lock_guard guard(lock_);
    return hashValue_;
}

Result<void> SettingsCipher::Encrypt(std::uint8_t* buffer, std::uint32_t& length,
                                     std::uint32_t capacity, bool final) {
    return Crypt(true, buffer, length, capacity, final);
}

Result<void> SettingsCipher::Decrypt(std::uint8_t* buffer, std::uint32_t& length, bool final) {
    return Crypt(false, buffer, length, length, final);
}

Result<void> SettingsCipher::Crypt(bool encrypt, std::uint8_t* buffer, std::uint32_t& length,
                                   std::uint32_t capacity, bool final) {
    std::lock_guard guard(lock_);
    if (!keyed_ || cipher_ == nullptr || (buffer == nullptr && (length != 0 || encrypt)))
        return Failed(settings_error::kCipherFailed);
    auto& chain = encrypt ? encryptChain_ : decryptChain_;
    std::uint32_t total = length;
    if (encrypt && final) {
        // PKCS #5: 1 to 8 bytes, each holding the number of bytes added.
        const std::uint32_t pad = kBlockSize - (length % kBlockSize);
        if (capacity < length || capacity - length < pad)
            return Failed(settings_error::kCipherFailed);
        std::memset(buffer + length, static_cast<int>(pad), pad);
        total = length + pad;
    }
    if (total % kBlockSize != 0 || (!encrypt && final && total == 0))
        return Failed(settings_error::kCipherFailed);

    CipherContext ctx(EVP_CIPHER_CTX_new());
    if (!ctx)
        return Failed(settings_error::kCipherFailed);
    // Padding is done here, not by the library, so that every call works in
    // place on exactly the bytes it is given and non-final calls chain on.
    if (EVP_CipherInit_ex(ctx.get(), cipher_, nullptr, key_.data(), chain.data(),
                          encrypt ? 1 : 0) != 1 ||
        EVP_CIPHER_CTX_set_padding(ctx.get(), 0) != 1)
        return Failed(settings_error::kCipherFailed);
    std::array<std::uint8_t, kBlockSize> nextChain = chain;
    if (!encrypt && total != 0)
        std::copy_n(buffer + total - kBlockSize, kBlockSize, nextChain.begin());
    int out = 0;
    if (total != 0 &&
        (EVP_CipherUpdate(ctx.get(), buffer, &out, buffer, static_cast<int>(total)) != 1 ||
         static_cast<std::uint32_t>(out) != total))
        return Failed(settings_error::kCipherFailed);
    if (encrypt && total != 0)
        std::copy_n(buffer + total - kBlockSize, kBlockSize, nextChain.begin());

    if (final) {
        chain.fill(0);
        if (!encrypt) {
            const std::uint8_t pad = buffer[total - 1];
            if (pad == 0 || pad > kBlockSize)
                return Failed(settings_error::kCipherFailed);
            for (std::uint32_t i = total - pad; i < total; ++i) {
                if (buffer[i] != pad)
                    return Failed(settings_error::kCipherFailed);
            }
            total -= pad;
        }
    } else {
        chain = nextChain;
    }
    length = total;
    return Ok();
}

} // namespace quillet
