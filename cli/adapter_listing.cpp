#include "cli/adapter_listing.h"

#include "app/capture/capture_messages.h"
#include "app/capture/text_convert.h"
#include "cli/tool_activation.h"
#include "platform/kernel/text.h"
#include "quillutl/adapter_entry.h"
#include "quillutl/driver_activation.h"
#include "quillutl/quillutl.h"

#include <charconv>
#include <cstring>
#include <net/if.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace quillet::cli {

std::optional<std::vector<AdapterEntry>> ReadAdapters(quillutl::CaptureLibrary& library) {
    std::vector<char16_t> names(quillutl::kAdapterNamesCharacters, u'\0');
    std::uint32_t size = quillutl::kAdapterNamesCharacters;
    if (!library.PacketGetAdapterNames(names.data(), &size))
        return std::nullopt;
    std::vector<AdapterEntry> adapters;
    std::size_t i = 0;
    while (i < names.size() && names[i] != u'\0') {
        std::size_t end = i;
        while (end < names.size() && names[end] != u'\0')
            ++end;
        if (end == names.size())
            break; // no terminator: not a whole entry
        const auto parts = quillutl::SplitAdapterEntry(
            std::u16string_view(names.data() + i, end - i), quillutl::EntryBar::Last);
        adapters.push_back({ToUtf8(parts.name), ToUtf8(parts.description.value_or(u""))});
        i = end + 1;
    }
    return adapters;
}

std::string AdapterFlagsText(const std::string& name) {
    ifreq request{};
    if (name.size() >= sizeof request.ifr_name)
        return "[Up, Running]";
    std::memcpy(request.ifr_name, name.c_str(), name.size() + 1);
    const int s = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    const bool known = s >= 0 && ::ioctl(s, SIOCGIFFLAGS, &request) == 0;
    if (s >= 0)
        ::close(s);
    if (!known)
        return "[Up, Running]";
    std::string text;
    auto add = [&](const char* flag) {
        text += text.empty() ? "[" : ", ";
        text += flag;
    };
    if (request.ifr_flags & IFF_UP)
        add("Up");
    if (request.ifr_flags & IFF_RUNNING)
        add("Running");
    if (request.ifr_flags & IFF_LOOPBACK)
        add("Loopback");
    return text.empty() ? "[none]" : text + "]";
}

int ListAdapters(bool classic, const DriverStartConfig& start, std::FILE* out, std::FILE* err) {
    quillutl::CaptureLibrary& library = quillutl::Library();
    bool loaded = false;
    if (!ActivateForTool(library, loaded, err, start))
        return 1;
    const auto adapters = ReadAdapters(library);
    ReleaseDriver(library, loaded);
    if (!adapters) {
        std::fprintf(err, "quillet-cli: %s\n", ToUtf8(capture_text::kAdapterList).c_str());
        return 1;
    }
    std::uint32_t number = 0;
    for (const AdapterEntry& a : *adapters) {
        if (classic) {
            std::fprintf(out, "%s|%s\n", a.description.c_str(), a.name.c_str());
            continue;
        }
        std::fprintf(out, "%u.%s", ++number, a.name.c_str());
        if (!a.description.empty() && a.description != a.name)
            std::fprintf(out, " (%s)", a.description.c_str());
        std::fprintf(out, " %s\n", AdapterFlagsText(a.name).c_str());
    }
    return std::fflush(out) == 0 ? 0 : 1;
}

int ListLinkTypes(const std::string& adapter, bool timeStampTypes, std::FILE* out) {
    const char* name = adapter.empty() ? "the adapters" : adapter.c_str();
    // Every adapter of the driver delivers Ethernet frames, time-stamped by
    // this machine's clock.
    if (timeStampTypes)
        std::fprintf(out, "Time stamp types for %s (use option -j to set):\n  host (Host)\n", name);
    else
        std::fprintf(out, "Data link types for %s (use option -y to set):\n  EN10MB (Ethernet)\n",
                     name);
    return std::fflush(out) == 0 ? 0 : 1;
}

std::string AdapterOfNumber(const std::vector<AdapterEntry>& adapters, const std::string& text) {
    for (const AdapterEntry& a : adapters) {
        if (a.name == text)
            return text;
    }
    std::uint32_t n = 0;
    const char* end = text.data() + text.size();
    auto [p, ec] = std::from_chars(text.data(), end, n);
    if (ec != std::errc() || p != end || n == 0 || n > adapters.size())
        return text;
    return adapters[n - 1].name;
}

} // namespace quillet::cli
