// The test miniport: adapters driven entirely by the test suites.

#include "platform/ndis/test_miniport.h"

#include "platform/ndis/miniport.h"
#include "platform/ndis/ndis_core.h"

#include <map>
#include <mutex>

namespace quillet {

namespace {

using ndis_detail::AdapterProperties;
using ndis_detail::AdapterSlot;
using ndis_detail::OperationOutcome;

class TestMiniport final : public ndis_detail::Miniport {
public:
    explicit TestMiniport(std::string displayName, const TestAdapterOptions& options)
        : displayName_(std::move(displayName)), options_(options) {}

    std::string Kind() const override { return "test"; }

    AdapterProperties Properties() override {
        AdapterProperties p;
        p.medium = options_.medium;
        p.currentAddress = options_.address;
        p.permanentAddress = options_.address;
        p.maximumFrameSize = options_.maximumFrameSize;
        p.maximumLookahead = options_.maximumLookahead;
        p.linkSpeed = options_.linkSpeed;
        p.connected = options_.connected;
        p.description = displayName_;
        std::lock_guard lock(mutex_);
        p.framesSent = activity_.sentFrames.size();
        return p;
    }

    NdisStatus Start(ndis_detail::MiniportSink*, bool promiscuous) override {
        std::lock_guard lock(mutex_);
        activity_.promiscuous = promiscuous;
        return NDIS_STATUS_SUCCESS;
    }
    void Stop() override {
        std::lock_guard lock(mutex_);
        activity_.promiscuous = false;
    }
    NdisStatus SetPromiscuous(bool promiscuous) override {
        std::lock_guard lock(mutex_);
        activity_.promiscuous = promiscuous;
        return NDIS_STATUS_SUCCESS;
    }
    NdisStatus Send(std::span<const std::uint8_t> frame) override {
        std::lock_guard lock(mutex_);
        activity_.sentFrames.emplace_back(frame.begin(), frame.end());
        return NDIS_STATUS_SUCCESS;
    }
    NdisStatus Reset() override {
        std::lock_guard lock(mutex_);
        ++activity_.resets;
        return NDIS_STATUS_SUCCESS;
    }

    OperationOutcome Outcome(TestOperation operation) override {
        std::lock_guard lock(mutex_);
        auto it = outcomes_.find(operation);
        return it == outcomes_.end() ? OperationOutcome{} : it->second;
    }
    void NoteRequest(NdisRequestType type, NdisOid oid, std::span<const std::uint8_t> data,
                     NdisStatus status) override {
        std::lock_guard lock(mutex_);
        activity_.requests.push_back({type, oid, {data.begin(), data.end()}, status});
    }

    void SetPending(TestOperation operation, bool pending, std::uint32_t delay) {
        std::lock_guard lock(mutex_);
        outcomes_[operation].pending = pending;
        outcomes_[operation].delayMilliseconds = delay;
    }
    void SetResult(TestOperation operation, NdisStatus status) {
        std::lock_guard lock(mutex_);
        outcomes_[operation].forcedStatus = status;
    }
    TestAdapterActivity Activity() {
        std::lock_guard lock(mutex_);
        return activity_;
    }
    void Clear() {
        std::lock_guard lock(mutex_);
        activity_.sentFrames.clear();
        activity_.resets = 0;
        activity_.requests.clear();
    }

private:
    const std::string displayName_;
    const TestAdapterOptions options_;
    std::mutex mutex_;
    TestAdapterActivity activity_;
    std::map<TestOperation, OperationOutcome> outcomes_;
};

struct Found {
    std::shared_ptr<AdapterSlot> slot;
    TestMiniport* miniport = nullptr;
};

// The named adapter when it is a test adapter.
Found FindTest(std::string_view name) {
    Found found;
    found.slot = ndis_detail::FindAdapter(name);
    if (found.slot != nullptr)
        found.miniport = dynamic_cast<TestMiniport*>(&found.slot->TheMiniport());
    if (found.miniport == nullptr)
        found.slot = nullptr;
    return found;
}

} // namespace

bool AddTestAdapter(std::string_view name, std::string_view displayName,
                    const TestAdapterOptions& options) {
    return ndis_detail::AddAdapter(
        name, displayName, std::make_unique<TestMiniport>(std::string(displayName), options));
}

bool RemoveTestAdapter(std::string_view name) {
    if (FindTest(name).slot == nullptr)
        return false;
    return ndis_detail::RemoveAdapter(name);
}

std::optional<NdisStatus> IndicateTestReceive(std::string_view name, const std::uint8_t* header,
                                              std::uint32_t headerSize,
                                              const std::uint8_t* lookahead,
                                              std::uint32_t lookaheadSize,
                                              std::uint32_t packetSize) {
    Found found = FindTest(name);
    if (found.slot == nullptr)
        return std::nullopt;
    return found.slot->IndicateExact(header, headerSize, lookahead, lookaheadSize, packetSize);
}

std::optional<NdisStatus> IndicateTestFrame(std::string_view name,
                                            std::span<const std::uint8_t> frame, LinkKind link) {
    Found found = FindTest(name);
    if (found.slot == nullptr)
        return std::nullopt;
    return found.slot->IndicateFrame(frame.data(), static_cast<std::uint32_t>(frame.size()),
                                     static_cast<std::uint32_t>(frame.size()), link);
}

bool IndicateTestStatus(std::string_view name, NdisStatus generalStatus) {
    Found found = FindTest(name);
    if (found.slot == nullptr)
        return false;
    found.slot->IndicateStatus(generalStatus);
    return true;
}

bool SetTestAdapterPending(std::string_view name, TestOperation operation, bool pending,
                           std::uint32_t delayMilliseconds) {
    Found found = FindTest(name);
    if (found.slot == nullptr)
        return false;
    found.miniport->SetPending(operation, pending, delayMilliseconds);
    return true;
}

bool SetTestAdapterResult(std::string_view name, TestOperation operation, NdisStatus status) {
    Found found = FindTest(name);
    if (found.slot == nullptr)
        return false;
    found.miniport->SetResult(operation, status);
    return true;
}

std::optional<TestAdapterActivity> TestAdapterActivityOf(std::string_view name) {
    Found found = FindTest(name);
    if (found.slot == nullptr)
        return std::nullopt;
    TestAdapterActivity activity = found.miniport->Activity();
    activity.opens = found.slot->opens.load();
    activity.closes = found.slot->closes.load();
    activity.bindings = static_cast<std::uint32_t>(found.slot->Bindings().size());
    activity.packetFilter = found.slot->CombinedFilter();
    return activity;
}

bool ClearTestAdapterActivity(std::string_view name) {
    Found found = FindTest(name);
    if (found.slot == nullptr)
        return false;
    found.miniport->Clear();
    return true;
}

} // namespace quillet
