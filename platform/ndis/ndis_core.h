#pragma once

// The inside of the NDIS layer: registered protocols, adapters with their
// miniports, and bindings between them.
//
// Lock order: an adapter's control mutex, then its bindings lock, then the
// core mutex (a leaf: nothing is called out while it is held). No lock of the
// layer is held while a protocol handler runs, except the bindings lock
// (shared) during a receive indication.

#include "platform/ndis/miniport.h"
#include "platform/ndis/ndis_start.h"
#include "platform/ndis/ndis_types.h"
#include "platform/ndis/replay_miniport.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <vector>

namespace quillet::ndis_detail {

inline constexpr std::size_t kMaximumAdapterNameLength = 31;
inline constexpr std::size_t kMaximumDisplayNameLength = 63;

struct Protocol {
    NdisProtocolCharacteristics characteristics;
    std::u16string name;

    // The bind and unbind handlers run on the layer's threads without a lock
    // that a close waits for; deregistration waits for the ones still running,
    // since the protocol's code may go as soon as it returns.
    std::mutex callsMutex;
    std::condition_variable callsDone;
    int callsRunning = 0;
    bool deregistered = false;
};

class AdapterSlot;

struct Binding {
    std::shared_ptr<Protocol> protocol;
    std::shared_ptr<AdapterSlot> adapter;
    NdisHandle context = nullptr;
    std::atomic<std::uint32_t> packetFilter{0};
    std::atomic<std::uint32_t> lookahead{0};
    std::atomic<bool> open{true};
};

class AdapterSlot final : public MiniportSink {
public:
    AdapterSlot(std::string name, std::string displayName, std::unique_ptr<Miniport> miniport);

    [[nodiscard]] const std::string& Name() const { return name_; }
    [[nodiscard]] const std::u16string& WideName() const { return wideName_; }
    [[nodiscard]] const std::string& DisplayName() const { return displayName_; }
    [[nodiscard]] Miniport& TheMiniport() { return *miniport_; }
    [[nodiscard]] const AdapterProperties& Properties() const { return properties_; }

    // Serialises opens, closes and packet filter changes of this adapter.
    std::mutex control;

    void Attach(std::shared_ptr<Binding> binding);
    // Waits until no indication is running, then removes the binding.
    // Returns the number of bindings left.
    std::size_t Detach(const Binding* binding);
    [[nodiscard]] std::vector<std::shared_ptr<Binding>> Bindings() const;
    [[nodiscard]] std::uint32_t CombinedFilter() const;

    std::atomic<std::uint32_t> opens{0};
    std::atomic<std::uint32_t> closes{0};
    std::atomic<bool> promiscuous{false};

    // MiniportSink
    std::optional<NdisStatus> IndicateFrame(const std::uint8_t* frame, std::uint32_t captured,
                                            std::uint32_t wireLength, LinkKind link) override;
    std::optional<NdisStatus> IndicateBatchFrame(const std::uint8_t* frame, std::uint32_t captured,
                                                 std::uint32_t wireLength, LinkKind link) override;
    void CompleteReceives() override;
    int ReceiveBatch(const std::function<int(FrameBatch&)>& take) override;
    std::optional<NdisStatus> IndicateExact(const std::uint8_t* header, std::uint32_t headerSize,
                                            const std::uint8_t* lookahead,
                                            std::uint32_t lookaheadSize,
                                            std::uint32_t packetSize) override;
    void IndicateStatus(NdisStatus generalStatus) override;
    void AdapterRemoved() override;
    [[nodiscard]] bool Wanted() const override;

private:
    std::optional<NdisStatus> Deliver(const std::uint8_t* frame, std::uint32_t captured,
                                      std::uint32_t wireLength, LinkKind link, bool complete);
    // Deliver's work with bindingsLock_ held (shared): the last receive
    // handler's status, or kNoBinding when no binding's filter passed the
    // frame. (A plain word, not an optional: an optional came back through
    // the stack, and reading it waited for the frame's stores into a ring to
    // leave the core, some 80 ns a frame.)
    static constexpr NdisStatus kNoBinding = 0xFFFFFFFFu; // no NDIS status
    NdisStatus DeliverLocked(const std::uint8_t* frame, std::uint32_t captured,
                             std::uint32_t wireLength, LinkKind link, std::uint64_t arrivalCounter,
                             bool complete);
    // Every binding's receive-complete handler; bindingsLock_ held (shared).
    void CompleteReceivesLocked();

    std::string name_;
    std::u16string wideName_;
    std::string displayName_;
    std::unique_ptr<Miniport> miniport_;
    AdapterProperties properties_; // as read when the adapter was added

    mutable std::shared_mutex bindingsLock_;
    std::vector<std::shared_ptr<Binding>> bindings_;
};

// `text` as a display name the layer takes: a byte outside printable ASCII
// becomes '?', and it is cut to kMaximumDisplayNameLength characters.
[[nodiscard]] std::string FitDisplayName(std::string text);

// False when the name is empty, longer than 31 characters, not plain
// printable ASCII, or taken, or the display name is longer than 63
// characters. Starts the layer when it has not started.
bool AddAdapter(std::string_view name, std::string_view displayName,
                std::unique_ptr<Miniport> miniport);
// Adds without starting the layer (used while it starts).
bool AddAdapterWhileStarting(std::string_view name, std::string_view displayName,
                             std::unique_ptr<Miniport> miniport);
// Unbinds the adapter's bindings, removes its "Comm" key and forgets it.
bool RemoveAdapter(std::string_view name);
[[nodiscard]] std::shared_ptr<AdapterSlot> FindAdapter(std::string_view name);

// True for a name NDIS accepts for an adapter.
[[nodiscard]] bool ValidAdapterName(std::string_view name);

// Start-up and shutdown, for ndis_start.cpp.
bool BeginStart();  // false when already started (or starting)
bool FinishStart(); // writes the "Comm" keys of every adapter; false when that failed
void StopCore();
[[nodiscard]] bool CoreStarted();
[[nodiscard]] std::vector<NdisAdapterInfo> AdapterInfos();

// Defined with the replay miniport.
bool AddReplayAdapterWhileStarting(std::string_view name, std::string_view displayName,
                                   const std::filesystem::path& file, const ReplayOptions& options);
// Defined with the stream miniport.
bool AddStreamAdapterWhileStarting(std::string_view name, std::string_view displayName,
                                   std::string path);

} // namespace quillet::ndis_detail
