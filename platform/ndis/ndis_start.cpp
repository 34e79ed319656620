// Starting the layer: the adapters of the host, the sample capture, the replay
// files and the stream input given, and their "Comm" keys.

#include "platform/ndis/ndis_start.h"

#include "platform/ndis/live_interfaces.h"
#include "platform/ndis/live_miniport.h"
#include "platform/ndis/ndis_core.h"
#include "platform/ndis/replay_miniport.h"
#include "platform/ndis/stream_miniport.h"

#include <cstdlib>
#include <mutex>
#include <string_view>
#include <utility>

namespace quillet {

namespace {

std::mutex& StartMutex() {
    static std::mutex mutex;
    return mutex;
}

// Under StartMutex.
std::string& StreamInput() {
    static auto* path = new std::string;
    return *path;
}

struct GivenReplays {
    std::vector<std::filesystem::path> files;
    bool flatOut = false;
};

// Under StartMutex.
GivenReplays& Replays() {
    static auto* replays = new GivenReplays;
    return *replays;
}

bool EnvironmentFlag(const char* name, bool fallback) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0')
        return fallback;
    const std::string_view v(value);
    return !(v == "0" || v == "no" || v == "off" || v == "false");
}

// "Replay of <file name>", cut to the display name's 63 characters.
std::string ReplayDisplayName(const std::filesystem::path& file) {
    std::string text = "Replay of " + file.filename().string();
    return ndis_detail::FitDisplayName(std::move(text));
}

void AddGivenReplays() {
    const GivenReplays& given = Replays();
    ReplayOptions options;
    if (given.flatOut)
        options.pace = ReplayPace::FlatOut;
    int number = 0;
    for (const std::filesystem::path& file : given.files)
        ndis_detail::AddReplayAdapterWhileStarting("REPLAY" + std::to_string(++number),
                                                   ReplayDisplayName(file), file, options);
}

void AddGivenStream() {
    const std::string& path = StreamInput();
    if (path.empty())
        return;
    ndis_detail::AddStreamAdapterWhileStarting(kStreamAdapterName, StreamDisplayName(path), path);
}

} // namespace

bool NdisStart(const NdisStartOptions& options) {
    std::lock_guard lock(StartMutex());
    if (!ndis_detail::BeginStart())
        return true;
    if (options.liveAdapters && NdisLiveAdaptersEnabled()) {
        for (const auto& live : ndis_detail::ListLiveInterfaces())
            ndis_detail::AddAdapterWhileStarting(
                live.name, live.displayName,
                ndis_detail::MakeLiveMiniport(live.name, live.displayName));
    }
    if (options.sampleAdapter)
        ndis_detail::AddReplayAdapterWhileStarting(kSampleAdapterName, kSampleAdapterDisplayName,
                                                   SampleCapturePath(), {});
    if (options.environmentReplays) {
        AddGivenReplays();
        AddGivenStream();
    }
    return ndis_detail::FinishStart();
}

void NdisSetReplayFiles(std::vector<std::filesystem::path> files, bool flatOut) {
    std::lock_guard lock(StartMutex());
    Replays() = GivenReplays{std::move(files), flatOut};
}

void NdisSetStreamInput(std::string path) {
    std::lock_guard lock(StartMutex());
    StreamInput() = std::move(path);
}

void NdisStop() {
    std::lock_guard lock(StartMutex());
    ndis_detail::StopCore();
}

bool NdisStarted() {
    return ndis_detail::CoreStarted();
}

bool NdisLiveAdaptersEnabled() {
    return EnvironmentFlag("QUILLET_NDIS_LIVE", true);
}

bool NdisAddLiveAdapter(std::string_view interfaceName) {
    auto live = ndis_detail::DescribeLiveInterface(interfaceName);
    if (!live)
        return false;
    return ndis_detail::AddAdapter(live->name, live->displayName,
                                   ndis_detail::MakeLiveMiniport(live->name, live->displayName));
}

bool NdisRemoveAdapter(std::string_view name) {
    return ndis_detail::RemoveAdapter(name);
}

std::vector<NdisAdapterInfo> NdisAdapters() {
    return ndis_detail::AdapterInfos();
}

} // namespace quillet
