// Reads arbitrary bytes the way registry data and driver output are read:
// as REG_SZ, REG_MULTI_SZ and REG_DWORD data, as UTF-8 and UTF-16 text, and as
// an adapter names list. Nothing may read past the bytes, and what is read
// must convert back to the same bytes where the forms allow it.

#include "base/bytes.h"
#include "platform/kernel/text.h"
#include "platform/registry/registry_value.h"
#include "quillutl/adapter_names.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

void Check(bool condition) {
    if (!condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quillet;
    const std::span<const std::uint8_t> bytes(data, size);

    const std::u16string sz = registry::SzText(bytes);
    Check(sz.find(u'\0') == std::u16string::npos);
    Check(registry::SzText(registry::SzBytes(sz)) == sz);

    const auto texts = registry::MultiSzTexts(bytes);
    for (const auto& t : texts)
        Check(!t.empty() && t.find(u'\0') == std::u16string::npos);
    Check(registry::MultiSzTexts(registry::MultiSzBytes(texts)) == texts);

    const auto dword = registry::DwordValue(bytes);
    Check(dword.has_value() == (size == 4));

    // UTF-8 in, UTF-16 out and back: the second trip changes nothing.
    const std::string_view utf8(reinterpret_cast<const char*>(data), size);
    const std::u16string wide = FromUtf8(utf8);
    const std::string again = ToUtf8(wide);
    Check(FromUtf8(again) == wide);

    // The same bytes as 16-bit units: a list of adapter entries.
    std::vector<char16_t> units(size / 2);
    for (std::size_t i = 0; i < units.size(); ++i)
        units[i] = LoadLe16(data + 2 * i);
    std::size_t total = 0;
    for (const auto& entry : quillutl::AdapterListEntries(units)) {
        Check(!entry.empty());
        Check(quillutl::AdapterNameOf(entry).size() <= entry.size());
        total += entry.size() + 1;
    }
    Check(total <= units.size() + 1);
    return 0;
}
