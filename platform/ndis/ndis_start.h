#pragma once

// Starting and stopping the NDIS layer. Starting finds the adapters (live
// interfaces, the sample replay, the replay files and the stream input given
// by NdisSetReplayFiles and NdisSetStreamInput) and
// writes one HKEY_LOCAL_MACHINE\Comm\<adapter> key per adapter:
//   "DisplayName"          REG_SZ, at most 63 characters
//   "Linkage"\"Route"      REG_MULTI_SZ, first string the adapter name (<= 31)
//
// Environment:
//   QUILLET_NDIS_LIVE=0             no live adapters
//   QUILLET_SAMPLE_CAPTURE=FILE     the sample capture to replay as SAMPLE1

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace quillet {

struct NdisStartOptions {
    bool liveAdapters = true;       // every Ethernet-like interface of /sys/class/net
    bool sampleAdapter = true;      // the bundled sample capture, adapter "SAMPLE1"
    bool environmentReplays = true; // the replay files and the stream input given
};

// The capture stream at `path` (a FIFO; "-": standard input) becomes the stream
// adapter STREAM1 when the layer next starts with environmentReplays; empty: none.
// The driver's activation hands it down from the program's start-up configuration.
void NdisSetStreamInput(std::string path);
// The capture files the next start with environmentReplays replays as REPLAY1,
// REPLAY2 ... in order, played flat out with `flatOut`, else at their pace.
void NdisSetReplayFiles(std::vector<std::filesystem::path> files, bool flatOut);

// Idempotent: the first call (or the first NdisRegisterProtocol) starts the
// layer; later calls do nothing and return true. False when the "Comm" keys
// could not be written (the adapters still exist).
bool NdisStart(const NdisStartOptions& options = {});
// Ends every binding (through the protocols' unbind handlers), stops the
// miniports, removes the "Comm" keys this layer wrote and forgets the
// adapters and protocols. The next NdisStart begins afresh.
void NdisStop();
[[nodiscard]] bool NdisStarted();

// Adds the host interface `interfaceName` (Ethernet or loopback) as a live
// adapter of the same name, e.g. one made after the layer started. False when
// there is no such interface or the name is taken.
bool NdisAddLiveAdapter(std::string_view interfaceName);
// False when QUILLET_NDIS_LIVE ("0", "no", "off", "false") turns the host's live
// interfaces off: NdisStart lists none, and a host follows none that appear later.
[[nodiscard]] bool NdisLiveAdaptersEnabled();
// Unbinds and removes any adapter (live, replay or test) and its "Comm" key.
bool NdisRemoveAdapter(std::string_view name);

struct NdisAdapterInfo {
    std::string name;        // adapter (instance) name, at most 31 characters
    std::string displayName; // at most 63 characters
    std::string kind;        // "live", "replay", "stream" or "test"
};
// The adapters in the order they were added (the "Comm" order).
[[nodiscard]] std::vector<NdisAdapterInfo> NdisAdapters();

} // namespace quillet
