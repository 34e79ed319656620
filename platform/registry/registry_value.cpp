#include "platform/registry/registry_value.h"

#include "base/bytes.h"

namespace quillet::registry {
namespace {

void AppendText(std::vector<std::uint8_t>& out, std::u16string_view text) {
    for (const char16_t c : text) {
        out.push_back(static_cast<std::uint8_t>(c));
        out.push_back(static_cast<std::uint8_t>(c >> 8));
    }
    out.push_back(0);
    out.push_back(0);
}

} // namespace

std::vector<std::uint8_t> SzBytes(std::u16string_view text) {
    std::vector<std::uint8_t> out;
    out.reserve(text.size() * 2 + 2);
    AppendText(out, text);
    return out;
}

std::vector<std::uint8_t> MultiSzBytes(std::span<const std::u16string> texts) {
    std::vector<std::uint8_t> out;
    for (const auto& t : texts)
        AppendText(out, t);
    out.push_back(0);
    out.push_back(0);
    return out;
}

std::vector<std::uint8_t> DwordBytes(std::uint32_t value) {
    std::vector<std::uint8_t> out(4);
    StoreLe32(out.data(), value);
    return out;
}

std::u16string SzText(std::span<const std::uint8_t> data) {
    std::u16string text;
    for (std::size_t i = 0; i + 1 < data.size(); i += 2) {
        const char16_t c = LoadLe16(data.data() + i);
        if (c == 0)
            break;
        text += c;
    }
    return text;
}

std::vector<std::u16string> MultiSzTexts(std::span<const std::uint8_t> data) {
    std::vector<std::u16string> texts;
    std::u16string current;
    for (std::size_t i = 0; i + 1 < data.size(); i += 2) {
        const char16_t c = LoadLe16(data.data() + i);
        if (c != 0) {
            current += c;
            continue;
        }
        if (current.empty())
            return texts;
        texts.push_back(std::move(current));
        current.clear();
    }
    // A list without its final terminator still yields what it holds.
    if (!current.empty())
        texts.push_back(std::move(current));
    return texts;
}

std::optional<std::uint32_t> DwordValue(std::span<const std::uint8_t> data) {
    if (data.size() != 4)
        return std::nullopt;
    return LoadLe32(data.data());
}

} // namespace quillet::registry
