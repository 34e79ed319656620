#include "platform/ndis/ndis_core.h"

#include "base/bytes.h"
#include "platform/ndis/comm_keys.h"
#include "platform/ndis/completion_worker.h"
#include "platform/ndis/ndis.h"
#include "platform/ndis/ndis_start.h"
#include "platform/ndis/packet_filter_gate.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <map>
#include <span>
#include <thread>
#include <utility>

namespace quillet::ndis_detail {

namespace {

// How long the layer waits for a protocol that pended an unbind before it
// closes the binding itself.
constexpr auto kUnbindPatience = std::chrono::seconds(5);

constexpr std::uint32_t kSupportedFilterBits =
    NDIS_PACKET_TYPE_DIRECTED | NDIS_PACKET_TYPE_MULTICAST | NDIS_PACKET_TYPE_ALL_MULTICAST |
    NDIS_PACKET_TYPE_BROADCAST | NDIS_PACKET_TYPE_PROMISCUOUS | NDIS_PACKET_TYPE_ALL_LOCAL;

struct Core {
    std::mutex mutex;
    bool started = false;
    bool starting = false;
    std::map<const Protocol*, std::shared_ptr<Protocol>> protocols;
    std::vector<std::shared_ptr<AdapterSlot>> adapters;
    std::map<const Binding*, std::shared_ptr<Binding>> bindings;
    CompletionWorker worker;
};

// Never destroyed: receive threads and completions may still run while the
// process's static objects are torn down.
Core& TheCore() {
    static Core* core = new Core;
    return *core;
}

std::u16string Widen(std::string_view ascii) {
    return std::u16string(ascii.begin(), ascii.end());
}

std::optional<std::u16string> NameOf(const NdisString* s) {
    if (s == nullptr || s->buffer == nullptr || s->length % 2 != 0 ||
        (s->maximumLength != 0 && s->length > s->maximumLength))
        return std::nullopt;
    return std::u16string(s->buffer, s->length / 2);
}

std::shared_ptr<Protocol> LookUpProtocol(NdisHandle handle) {
    Core& core = TheCore();
    std::lock_guard lock(core.mutex);
    auto it = core.protocols.find(static_cast<const Protocol*>(handle));
    return it == core.protocols.end() ? nullptr : it->second;
}

std::shared_ptr<Binding> LookUpBinding(NdisHandle handle) {
    Core& core = TheCore();
    std::lock_guard lock(core.mutex);
    auto it = core.bindings.find(static_cast<const Binding*>(handle));
    return it == core.bindings.end() ? nullptr : it->second;
}

std::shared_ptr<AdapterSlot> LookUpAdapter(std::u16string_view name) {
    Core& core = TheCore();
    std::lock_guard lock(core.mutex);
    for (const auto& slot : core.adapters)
        if (slot->WideName() == name)
            return slot;
    return nullptr;
}

// Runs one of the protocol's bind or unbind handlers, unless it has been
// deregistered. False when it was not run.
template <typename Call>
bool CallProtocol(Protocol& protocol, Call&& call) {
    {
        std::lock_guard lock(protocol.callsMutex);
        if (protocol.deregistered)
            return false;
        ++protocol.callsRunning;
    }
    call();
    std::lock_guard lock(protocol.callsMutex);
    if (--protocol.callsRunning == 0)
        protocol.callsDone.notify_all();
    return true;
}

void Defer(std::uint32_t delayMilliseconds, std::function<void()> completion) {
    TheCore().worker.Post(delayMilliseconds, std::move(completion));
}

// Ends a binding now: no indication reaches it after this returns. The
// miniport stops with the last binding. Returns false when it was closed.
bool CloseBindingNow(const std::shared_ptr<Binding>& binding) {
    AdapterSlot& slot = *binding->adapter;
    std::lock_guard control(slot.control);
    if (!binding->open.exchange(false))
        return false;
    const std::size_t left = slot.Detach(binding.get());
    {
        Core& core = TheCore();
        std::lock_guard lock(core.mutex);
        core.bindings.erase(binding.get());
    }
    slot.closes.fetch_add(1);
    if (left == 0) {
        slot.TheMiniport().Stop();
        slot.promiscuous = false;
    } else {
        const bool promiscuous = (slot.CombinedFilter() & NDIS_PACKET_TYPE_PROMISCUOUS) != 0;
        if (promiscuous != slot.promiscuous.load()) {
            if (slot.TheMiniport().SetPromiscuous(promiscuous) == NDIS_STATUS_SUCCESS)
                slot.promiscuous = promiscuous;
        }
    }
    return true;
}

struct UnbindWait {
    std::mutex mutex;
    std::condition_variable done;
    bool completed = false;
    NdisStatus status = NDIS_STATUS_SUCCESS;
};

// NDIS takes a binding away: the protocol's unbind handler closes it; a
// binding still open afterwards is closed here.
void Unbind(const std::shared_ptr<Binding>& binding) {
    if (!binding->open.load())
        return;
    const UnbindAdapterHandler handler = binding->protocol->characteristics.unbindAdapterHandler;
    if (handler != nullptr) {
        UnbindWait wait;
        NdisStatus status = NDIS_STATUS_SUCCESS;
        const bool called =
            CallProtocol(*binding->protocol, [&] { handler(&status, binding->context, &wait); });
        if (called && status == NDIS_STATUS_PENDING) {
            std::unique_lock lock(wait.mutex);
            wait.done.wait_for(lock, kUnbindPatience, [&] { return wait.completed; });
        }
    }
    // Completions the protocol's close queued refer to the binding's context;
    // they run before the binding is dropped.
    TheCore().worker.Drain();
    CloseBindingNow(binding);
}

std::vector<std::shared_ptr<Binding>>
BindingsWhere(const std::function<bool(const Binding&)>& predicate) {
    Core& core = TheCore();
    std::lock_guard lock(core.mutex);
    std::vector<std::shared_ptr<Binding>> found;
    for (const auto& [key, binding] : core.bindings)
        if (predicate(*binding))
            found.push_back(binding);
    return found;
}

bool PrintableAscii(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= 0x20 && c < 0x7F; });
}

bool InsertAdapter(std::string_view name, std::string_view displayName,
                   std::unique_ptr<Miniport> miniport, bool& writeKey) {
    if (!ValidAdapterName(name) || displayName.size() > kMaximumDisplayNameLength ||
        !PrintableAscii(displayName) || miniport == nullptr)
        return false;
    auto slot = std::make_shared<AdapterSlot>(std::string(name), std::string(displayName),
                                              std::move(miniport));
    Core& core = TheCore();
    std::lock_guard lock(core.mutex);
    for (const auto& other : core.adapters)
        if (other->WideName() == slot->WideName())
            return false;
    core.adapters.push_back(std::move(slot));
    writeKey = core.started;
    return true;
}

// Offers a new adapter to every protocol's bind handler.
void OfferAdapter(const std::shared_ptr<AdapterSlot>& slot,
                  const std::vector<std::shared_ptr<Protocol>>& protocols) {
    std::u16string name = slot->WideName();
    NdisString deviceName;
    deviceName.buffer = name.data();
    deviceName.length = static_cast<std::uint16_t>(name.size() * 2);
    deviceName.maximumLength = static_cast<std::uint16_t>(deviceName.length + 2);
    for (const auto& protocol : protocols) {
        if (protocol->characteristics.bindAdapterHandler == nullptr)
            continue;
        NdisStatus status = NDIS_STATUS_SUCCESS;
        (void)CallProtocol(*protocol, [&] {
            protocol->characteristics.bindAdapterHandler(&status, slot.get(), &deviceName, nullptr,
                                                         nullptr);
        });
    }
}

std::vector<std::shared_ptr<Protocol>> AllProtocols() {
    Core& core = TheCore();
    std::lock_guard lock(core.mutex);
    std::vector<std::shared_ptr<Protocol>> all;
    for (const auto& [key, protocol] : core.protocols)
        all.push_back(protocol);
    return all;
}

NdisStatus HandleQuery(Binding& binding, NdisRequestBlock& request) {
    std::vector<std::uint8_t> value;
    NdisStatus status = NDIS_STATUS_SUCCESS;
    if (request.oid == OID_GEN_CURRENT_PACKET_FILTER || request.oid == OID_GEN_CURRENT_LOOKAHEAD) {
        value.resize(4);
        StoreLe32(value.data(), request.oid == OID_GEN_CURRENT_PACKET_FILTER
                                    ? binding.packetFilter.load()
                                    : binding.lookahead.load());
    } else {
        status =
            AnswerPropertyQuery(binding.adapter->TheMiniport().Properties(), request.oid, value);
    }
    if (status != NDIS_STATUS_SUCCESS)
        return status;
    const QueryCopy copy =
        CopyQueryAnswer(value, request.informationBuffer, request.informationBufferLength);
    request.bytesWritten = copy.bytesWritten;
    request.bytesNeeded = copy.bytesNeeded;
    return copy.status;
}

NdisStatus SetPacketFilter(Binding& binding, std::uint32_t filter) {
    if (filter & ~kSupportedFilterBits)
        return NDIS_STATUS_NOT_SUPPORTED;
    AdapterSlot& slot = *binding.adapter;
    std::lock_guard control(slot.control);
    const std::uint32_t previous = binding.packetFilter.exchange(filter);
    const bool promiscuous = (slot.CombinedFilter() & NDIS_PACKET_TYPE_PROMISCUOUS) != 0;
    if (promiscuous != slot.promiscuous.load()) {
        const NdisStatus status = slot.TheMiniport().SetPromiscuous(promiscuous);
        if (status != NDIS_STATUS_SUCCESS) {
            binding.packetFilter = previous;
            return status;
        }
        slot.promiscuous = promiscuous;
    }
    return NDIS_STATUS_SUCCESS;
}

NdisStatus HandleSet(Binding& binding, NdisRequestBlock& request) {
    const auto* data = static_cast<const std::uint8_t*>(request.informationBuffer);
    const std::uint32_t length = data == nullptr ? 0 : request.informationBufferLength;
    if (request.oid == OID_GEN_CURRENT_PACKET_FILTER || request.oid == OID_GEN_CURRENT_LOOKAHEAD) {
        if (length < 4) {
            request.bytesNeeded = 4;
            return NDIS_STATUS_INVALID_LENGTH;
        }
        const std::uint32_t value = LoadLe32(data);
        NdisStatus status = NDIS_STATUS_SUCCESS;
        if (request.oid == OID_GEN_CURRENT_PACKET_FILTER) {
            status = SetPacketFilter(binding, value);
        } else if (value > binding.adapter->Properties().maximumLookahead) {
            status = NDIS_STATUS_INVALID_DATA;
        } else {
            binding.lookahead = value;
        }
        if (status == NDIS_STATUS_SUCCESS)
            request.bytesRead = 4;
        return status;
    }
    const NdisStatus status =
        binding.adapter->TheMiniport().SetObject(request.oid, std::span(data, length));
    if (status == NDIS_STATUS_SUCCESS)
        request.bytesRead = length;
    return status;
}

// The end of an operation: final at once, or pending with the completion
// handler called later from the completion thread.
void Finish(NdisStatus* status, NdisStatus result, const OperationOutcome& outcome,
            std::function<void(NdisStatus)> complete) {
    if (!outcome.pending) {
        *status = result;
        return;
    }
    *status = NDIS_STATUS_PENDING;
    Defer(outcome.delayMilliseconds,
          [complete = std::move(complete), result] { complete(result); });
}

} // namespace

// --- AdapterSlot ---

AdapterSlot::AdapterSlot(std::string name, std::string displayName,
                         std::unique_ptr<Miniport> miniport)
    : name_(std::move(name)), wideName_(Widen(name_)), displayName_(std::move(displayName)),
      miniport_(std::move(miniport)), properties_(miniport_->Properties()) {}

void AdapterSlot::Attach(std::shared_ptr<Binding> binding) {
    std::unique_lock lock(bindingsLock_);
    bindings_.push_back(std::move(binding));
}

std::size_t AdapterSlot::Detach(const Binding* binding) {
    std::unique_lock lock(bindingsLock_);
    std::erase_if(bindings_, [&](const auto& b) { return b.get() == binding; });
    return bindings_.size();
}

std::vector<std::shared_ptr<Binding>> AdapterSlot::Bindings() const {
    std::shared_lock lock(bindingsLock_);
    return bindings_;
}

std::uint32_t AdapterSlot::CombinedFilter() const {
    std::shared_lock lock(bindingsLock_);
    std::uint32_t filter = 0;
    for (const auto& b : bindings_)
        filter |= b->packetFilter.load();
    return filter;
}

bool AdapterSlot::Wanted() const {
    return CombinedFilter() != 0;
}

std::optional<NdisStatus> AdapterSlot::IndicateFrame(const std::uint8_t* frame,
                                                     std::uint32_t captured,
                                                     std::uint32_t wireLength, LinkKind link) {
    return Deliver(frame, captured, wireLength, link, true);
}

std::optional<NdisStatus> AdapterSlot::IndicateBatchFrame(const std::uint8_t* frame,
                                                          std::uint32_t captured,
                                                          std::uint32_t wireLength, LinkKind link) {
    return Deliver(frame, captured, wireLength, link, false);
}

void AdapterSlot::CompleteReceives() {
    std::shared_lock lock(bindingsLock_);
    CompleteReceivesLocked();
}

void AdapterSlot::CompleteReceivesLocked() {
    for (const auto& b : bindings_) {
        const auto& c = b->protocol->characteristics;
        if (c.receiveCompleteHandler != nullptr)
            c.receiveCompleteHandler(b->context);
    }
}

int AdapterSlot::ReceiveBatch(const std::function<int(FrameBatch&)>& take) {
    class HeldBatch final : public FrameBatch {
    public:
        explicit HeldBatch(AdapterSlot& slot) : slot_(slot) {}
        bool Indicate(const std::uint8_t* frame, std::uint32_t captured, std::uint32_t wireLength,
                      LinkKind link, std::uint64_t arrivalCounter) override {
            ++indicated;
            return slot_.DeliverLocked(frame, captured, wireLength, link, arrivalCounter, false) ==
                   NDIS_STATUS_SUCCESS;
        }
        std::uint64_t indicated = 0;

    private:
        AdapterSlot& slot_;
    };
    // One look at the bindings for the whole batch, not one per frame.
    std::shared_lock lock(bindingsLock_);
    HeldBatch batch(*this);
    const int taken = take(batch);
    // Every frame indicated is followed by the receive-complete notice, also
    // when the source failed after some frames of the batch.
    if (taken > 0 || batch.indicated != 0)
        CompleteReceivesLocked();
    return taken;
}

std::optional<NdisStatus> AdapterSlot::Deliver(const std::uint8_t* frame, std::uint32_t captured,
                                               std::uint32_t wireLength, LinkKind link,
                                               bool complete) {
    std::shared_lock lock(bindingsLock_);
    const NdisStatus status = DeliverLocked(frame, captured, wireLength, link, 0, complete);
    return status != kNoBinding ? std::optional<NdisStatus>(status) : std::nullopt;
}

NdisStatus AdapterSlot::DeliverLocked(const std::uint8_t* frame, std::uint32_t captured,
                                      std::uint32_t wireLength, LinkKind link,
                                      std::uint64_t arrivalCounter, bool complete) {
    NdisStatus last = kNoBinding;
    const ReceiveFrameScope scope(link, arrivalCounter);
    // Without a destination address (cooked, raw, loopback frames) the packet
    // filter has nothing to tell apart: any filter but 0 passes.
    const bool addressed = link == LinkKind::Ethernet;
    const std::uint32_t headerSize = std::min(captured, kMacHeaderSize);
    const std::uint8_t* lookahead = frame + headerSize;
    const std::uint32_t rest = captured - headerSize;
    const std::uint32_t packetSize = std::max(wireLength, captured) - headerSize;
    for (const auto& b : bindings_) {
        const std::uint32_t filter = b->packetFilter.load(std::memory_order_relaxed);
        if (addressed ? !PacketFilterPasses(filter, properties_.currentAddress, frame, headerSize)
                      : filter == 0)
            continue;
        const auto& c = b->protocol->characteristics;
        const std::uint32_t lookaheadSize = std::min(rest, b->lookahead.load());
        // The receive context is the frame's first byte; nothing reads through it.
        last = c.receiveHandler(b->context, const_cast<std::uint8_t*>(frame), frame, headerSize,
                                lookahead, lookaheadSize, packetSize);
        if (complete && c.receiveCompleteHandler != nullptr)
            c.receiveCompleteHandler(b->context);
    }
    return last;
}

std::optional<NdisStatus> AdapterSlot::IndicateExact(const std::uint8_t* header,
                                                     std::uint32_t headerSize,
                                                     const std::uint8_t* lookahead,
                                                     std::uint32_t lookaheadSize,
                                                     std::uint32_t packetSize) {
    std::optional<NdisStatus> last;
    std::shared_lock lock(bindingsLock_);
    for (const auto& b : bindings_) {
        if (b->packetFilter.load(std::memory_order_relaxed) == 0)
            continue;
        const auto& c = b->protocol->characteristics;
        last = c.receiveHandler(b->context, const_cast<std::uint8_t*>(header), header, headerSize,
                                lookahead, lookaheadSize, packetSize);
        if (c.receiveCompleteHandler != nullptr)
            c.receiveCompleteHandler(b->context);
    }
    return last;
}

void AdapterSlot::IndicateStatus(NdisStatus generalStatus) {
    std::shared_lock lock(bindingsLock_);
    for (const auto& b : bindings_) {
        const auto& c = b->protocol->characteristics;
        if (c.statusHandler != nullptr)
            c.statusHandler(b->context, generalStatus, nullptr, 0);
        if (c.statusCompleteHandler != nullptr)
            c.statusCompleteHandler(b->context);
    }
}

void AdapterSlot::AdapterRemoved() {
    // Only while this very adapter is still known: a stale notice for a name
    // that was added again meanwhile must not take the new one away.
    std::thread([name = name_, self = this] {
        auto slot = FindAdapter(name);
        if (slot != nullptr && slot.get() == self)
            RemoveAdapter(name);
    }).detach();
}

// --- adapters ---

std::string FitDisplayName(std::string text) {
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7F)
            c = '?';
    if (text.size() > kMaximumDisplayNameLength)
        text.resize(kMaximumDisplayNameLength);
    return text;
}

bool ValidAdapterName(std::string_view name) {
    return !name.empty() && name.size() <= kMaximumAdapterNameLength && PrintableAscii(name) &&
           name.find('\\') == std::string_view::npos;
}

bool AddAdapterWhileStarting(std::string_view name, std::string_view displayName,
                             std::unique_ptr<Miniport> miniport) {
    bool writeKey = false;
    return InsertAdapter(name, displayName, std::move(miniport), writeKey);
}

bool AddAdapter(std::string_view name, std::string_view displayName,
                std::unique_ptr<Miniport> miniport) {
    if (!NdisStarted())
        NdisStart();
    bool writeKey = false;
    if (!InsertAdapter(name, displayName, std::move(miniport), writeKey))
        return false;
    auto slot = FindAdapter(name);
    if (slot == nullptr)
        return false;
    if (writeKey)
        WriteCommKey(slot->Name(), slot->DisplayName(), slot->TheMiniport().Kind());
    OfferAdapter(slot, AllProtocols());
    return true;
}

bool RemoveAdapter(std::string_view name) {
    auto slot = FindAdapter(name);
    if (slot == nullptr)
        return false;
    for (const auto& binding : BindingsWhere([&](const Binding& b) { return b.adapter == slot; }))
        Unbind(binding);
    {
        Core& core = TheCore();
        std::lock_guard lock(core.mutex);
        std::erase(core.adapters, slot);
    }
    RemoveCommKey(slot->Name());
    return true;
}

std::shared_ptr<AdapterSlot> FindAdapter(std::string_view name) {
    return LookUpAdapter(Widen(name));
}

// --- start and stop ---

bool BeginStart() {
    Core& core = TheCore();
    std::lock_guard lock(core.mutex);
    if (core.started || core.starting)
        return false;
    core.starting = true;
    return true;
}

bool FinishStart() {
    std::vector<std::shared_ptr<AdapterSlot>> adapters;
    {
        Core& core = TheCore();
        std::lock_guard lock(core.mutex);
        core.starting = false;
        core.started = true;
        adapters = core.adapters;
    }
    RemoveAllCommKeys();
    bool written = true;
    for (const auto& slot : adapters)
        written =
            WriteCommKey(slot->Name(), slot->DisplayName(), slot->TheMiniport().Kind()) && written;
    return written;
}

void StopCore() {
    Core& core = TheCore();
    core.worker.Drain();
    for (const auto& binding : BindingsWhere([](const Binding&) { return true; }))
        Unbind(binding);
    std::vector<std::shared_ptr<AdapterSlot>> adapters;
    {
        std::lock_guard lock(core.mutex);
        adapters = std::move(core.adapters);
        core.adapters.clear();
        core.protocols.clear();
        core.started = false;
    }
    for (const auto& slot : adapters)
        RemoveCommKey(slot->Name());
    core.worker.Shutdown();
}

std::vector<NdisAdapterInfo> AdapterInfos() {
    Core& core = TheCore();
    std::lock_guard lock(core.mutex);
    std::vector<NdisAdapterInfo> infos;
    for (const auto& slot : core.adapters)
        infos.push_back({slot->Name(), slot->DisplayName(), slot->TheMiniport().Kind()});
    return infos;
}

bool CoreStarted() {
    Core& core = TheCore();
    std::lock_guard lock(core.mutex);
    return core.started;
}

} // namespace quillet::ndis_detail

// --- the protocol-side calls ---

namespace quillet {

using namespace ndis_detail;

void NdisRegisterProtocol(NdisStatus* status, NdisHandle* protocolHandle,
                          const NdisProtocolCharacteristics* characteristics,
                          std::uint32_t characteristicsLength) {
    *protocolHandle = nullptr;
    if (characteristics == nullptr ||
        characteristicsLength != sizeof(NdisProtocolCharacteristics)) {
        *status = NDIS_STATUS_BAD_CHARACTERISTICS;
        return;
    }
    if (characteristics->majorNdisVersion != 4 || characteristics->minorNdisVersion != 0) {
        *status = NDIS_STATUS_BAD_VERSION;
        return;
    }
    auto name = NameOf(&characteristics->name);
    if (!name || name->empty() || characteristics->receiveHandler == nullptr) {
        *status = NDIS_STATUS_BAD_CHARACTERISTICS;
        return;
    }
    if (!NdisStarted())
        NdisStart();
    auto protocol = std::make_shared<Protocol>();
    protocol->characteristics = *characteristics;
    protocol->name = *name;
    // The table's name may point into the caller's memory; keep our own copy.
    protocol->characteristics.name.buffer = protocol->name.data();
    std::vector<std::shared_ptr<AdapterSlot>> adapters;
    {
        Core& core = TheCore();
        std::lock_guard lock(core.mutex);
        for (const auto& [key, other] : core.protocols) {
            if (other->name == protocol->name) {
                *status = NDIS_STATUS_FAILURE;
                return;
            }
        }
        core.protocols.emplace(protocol.get(), protocol);
        adapters = core.adapters;
    }
    *protocolHandle = protocol.get();
    *status = NDIS_STATUS_SUCCESS;
    for (const auto& slot : adapters)
        OfferAdapter(slot, {protocol});
}

void NdisDeregisterProtocol(NdisStatus* status, NdisHandle protocolHandle) {
    auto protocol = LookUpProtocol(protocolHandle);
    if (protocol == nullptr) {
        *status = NDIS_STATUS_FAILURE;
        return;
    }
    TheCore().worker.Drain();
    for (const auto& binding :
         BindingsWhere([&](const Binding& b) { return b.protocol == protocol; }))
        Unbind(binding);
    // A removal on another thread may still be in the unbind handler of a
    // binding the protocol closed itself meanwhile.
    {
        std::unique_lock lock(protocol->callsMutex);
        protocol->deregistered = true;
        protocol->callsDone.wait(lock, [&] { return protocol->callsRunning == 0; });
    }
    {
        Core& core = TheCore();
        std::lock_guard lock(core.mutex);
        core.protocols.erase(protocol.get());
    }
    *status = NDIS_STATUS_SUCCESS;
}

void NdisCompleteBindAdapter(NdisHandle, NdisStatus, NdisStatus) {
    // Binding on offer is the protocol's choice; nothing waits for the answer.
}

void NdisCompleteUnbindAdapter(NdisHandle unbindContext, NdisStatus status) {
    auto* wait = static_cast<UnbindWait*>(unbindContext);
    if (wait == nullptr)
        return;
    std::lock_guard lock(wait->mutex);
    wait->completed = true;
    wait->status = status;
    wait->done.notify_all();
}

void NdisOpenAdapter(NdisStatus* status, NdisStatus* openErrorStatus, NdisHandle* bindingHandle,
                     std::uint32_t* selectedMediumIndex, const NdisMedium* mediumArray,
                     std::uint32_t mediumArraySize, NdisHandle protocolHandle,
                     NdisHandle protocolBindingContext, const NdisString* adapterName,
                     std::uint32_t /*openOptions*/, void* /*addressingInformation*/) {
    *bindingHandle = nullptr;
    if (openErrorStatus != nullptr)
        *openErrorStatus = NDIS_STATUS_SUCCESS;
    auto protocol = LookUpProtocol(protocolHandle);
    if (protocol == nullptr) {
        *status = NDIS_STATUS_FAILURE;
        return;
    }
    auto name = NameOf(adapterName);
    auto slot = name ? LookUpAdapter(*name) : nullptr;
    if (slot == nullptr) {
        *status = NDIS_STATUS_ADAPTER_NOT_FOUND;
        return;
    }
    const AdapterProperties& properties = slot->Properties();
    std::optional<std::uint32_t> medium;
    for (std::uint32_t i = 0; mediumArray != nullptr && i < mediumArraySize; ++i) {
        if (mediumArray[i] == properties.medium) {
            medium = i;
            break;
        }
    }
    if (!medium) {
        *status = NDIS_STATUS_UNSUPPORTED_MEDIA;
        return;
    }
    if (selectedMediumIndex != nullptr)
        *selectedMediumIndex = *medium;

    const OperationOutcome outcome = slot->TheMiniport().Outcome(TestOperation::Open);
    NdisStatus result = outcome.forcedStatus;
    std::shared_ptr<Binding> binding;
    if (result == NDIS_STATUS_SUCCESS) {
        std::lock_guard control(slot->control);
        if (slot->Bindings().empty()) {
            const NdisStatus started = slot->TheMiniport().Start(slot.get(), false);
            if (started != NDIS_STATUS_SUCCESS) {
                result = NDIS_STATUS_OPEN_FAILED;
                if (openErrorStatus != nullptr)
                    *openErrorStatus = started;
            }
            slot->promiscuous = false;
        }
        if (result == NDIS_STATUS_SUCCESS) {
            binding = std::make_shared<Binding>();
            binding->protocol = protocol;
            binding->adapter = slot;
            binding->context = protocolBindingContext;
            binding->lookahead = properties.maximumLookahead;
            {
                Core& core = TheCore();
                std::lock_guard lock(core.mutex);
                core.bindings.emplace(binding.get(), binding);
            }
            slot->Attach(binding);
            slot->opens.fetch_add(1);
            *bindingHandle = binding.get();
        }
    }
    const OpenAdapterCompleteHandler complete =
        protocol->characteristics.openAdapterCompleteHandler;
    Finish(status, result, outcome, [protocol, complete, protocolBindingContext](NdisStatus s) {
        if (complete != nullptr)
            complete(protocolBindingContext, s, NDIS_STATUS_SUCCESS);
    });
}

void NdisCloseAdapter(NdisStatus* status, NdisHandle bindingHandle) {
    auto binding = LookUpBinding(bindingHandle);
    if (binding == nullptr) {
        *status = NDIS_STATUS_ADAPTER_NOT_OPEN;
        return;
    }
    const OperationOutcome outcome = binding->adapter->TheMiniport().Outcome(TestOperation::Close);
    const NdisStatus result = outcome.forcedStatus;
    if (result == NDIS_STATUS_SUCCESS)
        CloseBindingNow(binding);
    Finish(status, result, outcome, [binding](NdisStatus s) {
        const CloseAdapterCompleteHandler complete =
            binding->protocol->characteristics.closeAdapterCompleteHandler;
        if (complete != nullptr)
            complete(binding->context, s);
    });
}

void NdisSend(NdisStatus* status, NdisHandle bindingHandle, NdisPacket* packet) {
    auto binding = LookUpBinding(bindingHandle);
    if (binding == nullptr) {
        *status = NDIS_STATUS_ADAPTER_NOT_OPEN;
        return;
    }
    if (packet == nullptr) {
        *status = NDIS_STATUS_INVALID_PACKET;
        return;
    }
    Miniport& miniport = binding->adapter->TheMiniport();
    const OperationOutcome outcome = miniport.Outcome(TestOperation::Send);
    NdisStatus result = outcome.forcedStatus;
    if (result == NDIS_STATUS_SUCCESS) {
        std::vector<std::uint8_t> frame;
        frame.reserve(NdisPacketLength(packet));
        for (const NdisBuffer* b = packet->head; b != nullptr; b = b->next) {
            const auto* bytes = static_cast<const std::uint8_t*>(b->virtualAddress);
            if (bytes != nullptr)
                frame.insert(frame.end(), bytes, bytes + b->length);
        }
        result = frame.empty() ? NDIS_STATUS_INVALID_PACKET : miniport.Send(frame);
    }
    Finish(status, result, outcome, [binding, packet](NdisStatus s) {
        const SendCompleteHandler complete = binding->protocol->characteristics.sendCompleteHandler;
        if (complete != nullptr)
            complete(binding->context, packet, s);
    });
}

void NdisReset(NdisStatus* status, NdisHandle bindingHandle) {
    auto binding = LookUpBinding(bindingHandle);
    if (binding == nullptr) {
        *status = NDIS_STATUS_ADAPTER_NOT_OPEN;
        return;
    }
    Miniport& miniport = binding->adapter->TheMiniport();
    const OperationOutcome outcome = miniport.Outcome(TestOperation::Reset);
    NdisStatus result = outcome.forcedStatus;
    if (result == NDIS_STATUS_SUCCESS)
        result = miniport.Reset();
    Finish(status, result, outcome, [binding](NdisStatus s) {
        const ResetCompleteHandler complete =
            binding->protocol->characteristics.resetCompleteHandler;
        if (complete != nullptr)
            complete(binding->context, s);
    });
}

void NdisRequest(NdisStatus* status, NdisHandle bindingHandle, NdisRequestBlock* request) {
    auto binding = LookUpBinding(bindingHandle);
    if (binding == nullptr) {
        *status = NDIS_STATUS_ADAPTER_NOT_OPEN;
        return;
    }
    if (request == nullptr) {
        *status = NDIS_STATUS_FAILURE;
        return;
    }
    request->bytesWritten = 0;
    request->bytesRead = 0;
    request->bytesNeeded = 0;
    Miniport& miniport = binding->adapter->TheMiniport();
    const auto* data = static_cast<const std::uint8_t*>(request->informationBuffer);
    const std::vector<std::uint8_t> given(
        data, data == nullptr ? data : data + request->informationBufferLength);
    const OperationOutcome outcome = miniport.Outcome(TestOperation::Request);
    NdisStatus result = outcome.forcedStatus;
    if (result == NDIS_STATUS_SUCCESS) {
        switch (request->requestType) {
        case NdisRequestType::QueryInformation:
        case NdisRequestType::QueryStatistics:
            result = HandleQuery(*binding, *request);
            break;
        case NdisRequestType::SetInformation:
            result = HandleSet(*binding, *request);
            break;
        default:
            result = NDIS_STATUS_NOT_SUPPORTED;
            break;
        }
    }
    miniport.NoteRequest(request->requestType, request->oid, given, result);
    Finish(status, result, outcome, [binding, request](NdisStatus s) {
        const RequestCompleteHandler complete =
            binding->protocol->characteristics.requestCompleteHandler;
        if (complete != nullptr)
            complete(binding->context, request, s);
    });
}

} // namespace quillet
