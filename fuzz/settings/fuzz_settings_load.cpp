// Loads arbitrary bytes as a settings file, with and without a cipher. The
// first input byte chooses: bit 0 attaches the cipher, bit 1 loads over a
// store that already holds a section (merge) instead of an empty one. What
// loads must save and load again to the same bytes.

#include "app/settings/settings_cipher.h"
#include "app/settings/settings_store.h"

#include <cstddef>
#include <cstdint>
#include <span>

namespace {

quillet::SettingsCipher& Cipher() {
    static quillet::SettingsCipher* cipher = [] {
        auto* c = new quillet::SettingsCipher;
        std::uint8_t material[16];
        for (int i = 0; i < 16; ++i)
            material[i] = static_cast<std::uint8_t>(i);
        (void)c->SetKeyMaterial(material, 16);
        (void)c->DeriveKey();
        return c;
    }();
    return *cipher;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    const bool withCipher = (data[0] & 1) != 0;
    const bool merge = (data[0] & 2) != 0;
    const std::span<const std::uint8_t> file(data + 1, size - 1);

    quillet::SettingsStore store("fuzz", false);
    if (withCipher)
        (void)store.AttachCipher(&Cipher());
    if (merge) {
        (void)store.AddSection("OPTIONS");
        std::uint32_t v = 1;
        (void)store.AddKey("SoundsEnabled", quillet::kSettingsInteger, 4, &v);
    }
    if (!store.LoadFromBytes(file, false) || store.SectionNames().empty())
        return 0;

    auto saved = store.SaveToBytes();
    if (!saved)
        __builtin_trap();
    quillet::SettingsStore again("fuzz-again", false);
    if (withCipher)
        (void)again.AttachCipher(&Cipher());
    if (!again.LoadFromBytes(*saved, true) || again.BodySize() != store.BodySize())
        __builtin_trap();
    auto resaved = again.SaveToBytes();
    if (!resaved || *resaved != *saved)
        __builtin_trap();
    return 0;
}
