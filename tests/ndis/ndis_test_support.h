#pragma once

// Shared pieces of the NDIS suites: a private set of user folders, the layer
// started without host adapters, and a recording protocol.

#include "platform/kernel/time.h"
#include "platform/ndis/ndis.h"
#include "platform/ndis/ndis_start.h"
#include "platform/ndis/test_miniport.h"
#include "tests/support/private_folders.h"
#include "tests/support/thread_state.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace quillet::testing {

// What the recording protocol saw of one indication.
struct Indication {
    std::vector<std::uint8_t> header;
    std::vector<std::uint8_t> lookahead;
    const void* headerAddress = nullptr;
    const void* lookaheadAddress = nullptr;
    std::uint32_t packetSize = 0;
    bool mayWait = false;               // NdisReceiveMayWait() in the handler
    LinkKind link = LinkKind::Ethernet; // NdisReceiveLinkKind() in the handler
    std::uint64_t arrival = 0;          // NdisReceiveArrivalCounter() in the handler
    std::uint64_t handledAt = 0;        // the performance counter as the handler began
};

// One binding's worth of protocol state; its address is the binding context.
struct Recorder {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<Indication> indications;
    std::vector<NdisStatus> generalStatuses;
    std::atomic<NdisStatus> status{NDIS_STATUS_SUCCESS}; // of the last completion
    std::atomic<int> completions{0};
    std::atomic<int> receiveCompletes{0};
    std::atomic<int> unbinds{0};
    std::atomic<bool> unbindCompleted{false}; // a pended unbind was completed
    std::atomic<bool> closed{false};          // set by a test once its close returned
    std::atomic<int> late{0};                 // indications still running after that
    std::chrono::microseconds dwell{0};       // how long each indication is held
    NdisStatus answer = NDIS_STATUS_SUCCESS;  // what the receive handler returns
    NdisHandle binding = nullptr;
    bool pendUnbind = false;
    NdisHandle unbindContext = nullptr;

    // Waits until `count` indications arrived (or `timeout` passed).
    bool WaitForIndications(std::size_t count,
                            std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, timeout, [&] { return indications.size() >= count; });
    }
    std::vector<Indication> Snapshot() {
        std::lock_guard lock(mutex);
        return indications;
    }
};

// A protocol whose handlers record into the binding's Recorder.
class RecordingProtocol {
public:
    explicit RecordingProtocol(std::u16string name = u"TST") : name_(std::move(name)) {
        NdisProtocolCharacteristics c;
        c.openAdapterCompleteHandler = [](NdisHandle ctx, NdisStatus s, NdisStatus) {
            Complete(ctx, s);
        };
        c.closeAdapterCompleteHandler = [](NdisHandle ctx, NdisStatus s) { Complete(ctx, s); };
        c.sendCompleteHandler = [](NdisHandle ctx, NdisPacket*, NdisStatus s) { Complete(ctx, s); };
        c.resetCompleteHandler = [](NdisHandle ctx, NdisStatus s) { Complete(ctx, s); };
        c.requestCompleteHandler = [](NdisHandle ctx, NdisRequestBlock*, NdisStatus s) {
            Complete(ctx, s);
        };
        c.receiveHandler = [](NdisHandle ctx, NdisHandle, const void* h, std::uint32_t hs,
                              const void* l, std::uint32_t ls, std::uint32_t p) -> NdisStatus {
            auto* r = static_cast<Recorder*>(ctx);
            const std::uint64_t handledAt = QueryPerformanceCounter();
            if (r->dwell.count() > 0)
                std::this_thread::sleep_for(r->dwell);
            if (r->closed.load())
                r->late++;
            Indication i;
            const auto* hb = static_cast<const std::uint8_t*>(h);
            const auto* lb = static_cast<const std::uint8_t*>(l);
            i.header.assign(hb, hb + hs);
            if (ls > 0)
                i.lookahead.assign(lb, lb + ls);
            i.headerAddress = h;
            i.lookaheadAddress = l;
            i.packetSize = p;
            i.mayWait = NdisReceiveMayWait();
            i.link = NdisReceiveLinkKind();
            i.arrival = NdisReceiveArrivalCounter();
            i.handledAt = handledAt;
            std::lock_guard lock(r->mutex);
            r->indications.push_back(std::move(i));
            r->changed.notify_all();
            return r->answer;
        };
        c.receiveCompleteHandler = [](NdisHandle ctx) {
            static_cast<Recorder*>(ctx)->receiveCompletes++;
        };
        c.statusHandler = [](NdisHandle ctx, NdisStatus s, const void*, std::uint32_t) {
            auto* r = static_cast<Recorder*>(ctx);
            std::lock_guard lock(r->mutex);
            r->generalStatuses.push_back(s);
        };
        c.unbindAdapterHandler = [](NdisStatus* status, NdisHandle ctx, NdisHandle unbind) {
            auto* r = static_cast<Recorder*>(ctx);
            r->unbinds++;
            if (r->pendUnbind) {
                r->unbindContext = unbind;
                *status = NDIS_STATUS_PENDING;
                // Finish later from another thread, as a protocol would after
                // its own close completed: once the removing thread (this one)
                // is seen waiting for it.
                const pid_t remover = ThreadId();
                std::thread([r, remover] {
                    (void)WaitUntilAsleep(remover);
                    NdisStatus s;
                    NdisCloseAdapter(&s, r->binding);
                    r->unbindCompleted = true;
                    NdisCompleteUnbindAdapter(r->unbindContext, NDIS_STATUS_SUCCESS);
                }).detach();
                return;
            }
            NdisCloseAdapter(status, r->binding);
        };
        c.name.buffer = name_.data();
        c.name.length = static_cast<std::uint16_t>(name_.size() * 2);
        c.name.maximumLength = static_cast<std::uint16_t>(c.name.length + 2);
        characteristics_ = c;
    }

    NdisStatus Register() {
        NdisStatus status = NDIS_STATUS_FAILURE;
        NdisRegisterProtocol(&status, &handle_, &characteristics_, sizeof characteristics_);
        return status;
    }
    void Deregister() {
        if (handle_ == nullptr)
            return;
        NdisStatus status;
        NdisDeregisterProtocol(&status, handle_);
        handle_ = nullptr;
    }
    ~RecordingProtocol() { Deregister(); }

    [[nodiscard]] NdisHandle Handle() const { return handle_; }
    NdisProtocolCharacteristics& Characteristics() { return characteristics_; }

    // Opens `adapter` for `recorder`, waiting for a pending open like the
    // driver does. Returns the final status.
    NdisStatus Open(const std::u16string& adapter, Recorder& recorder,
                    std::uint32_t* mediumIndex = nullptr) {
        std::u16string name = adapter;
        NdisString s;
        s.buffer = name.data();
        s.length = static_cast<std::uint16_t>(name.size() * 2);
        s.maximumLength = static_cast<std::uint16_t>(s.length + 2);
        const NdisMedium media[] = {NdisMedium::Medium802_3, NdisMedium::Medium802_5,
                                    NdisMedium::Wan, NdisMedium::Fddi, NdisMedium::Irda};
        std::uint32_t selected = 99;
        NdisStatus openError = 0;
        NdisStatus status = NDIS_STATUS_FAILURE;
        const int before = recorder.completions.load();
        NdisOpenAdapter(&status, &openError, &recorder.binding, &selected, media, 5, handle_,
                        &recorder, &s, 0, nullptr);
        if (status == NDIS_STATUS_PENDING)
            status = Await(recorder, before);
        if (mediumIndex != nullptr)
            *mediumIndex = selected;
        return status;
    }

    // Waits for the completion that follows `before` and returns its status.
    static NdisStatus Await(Recorder& recorder, int before) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (recorder.completions.load() == before) {
            if (std::chrono::steady_clock::now() > deadline)
                return NDIS_STATUS_FAILURE;
            std::this_thread::yield();
        }
        return recorder.status.load();
    }

private:
    static void Complete(NdisHandle ctx, NdisStatus s) {
        auto* r = static_cast<Recorder*>(ctx);
        r->status = s;
        r->completions++;
    }

    std::u16string name_;
    NdisProtocolCharacteristics characteristics_;
    NdisHandle handle_ = nullptr;
};

// Requests on a binding, waiting for pending completions.
inline NdisStatus SetObject(Recorder& r, NdisOid oid, std::uint32_t value) {
    std::uint8_t data[4] = {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
                            static_cast<std::uint8_t>(value >> 16),
                            static_cast<std::uint8_t>(value >> 24)};
    NdisRequestBlock request;
    request.requestType = NdisRequestType::SetInformation;
    request.oid = oid;
    request.informationBuffer = data;
    request.informationBufferLength = 4;
    const int before = r.completions.load();
    NdisStatus status;
    NdisRequest(&status, r.binding, &request);
    if (status == NDIS_STATUS_PENDING)
        status = RecordingProtocol::Await(r, before);
    return status;
}

struct QueryAnswer {
    NdisStatus status = NDIS_STATUS_FAILURE;
    std::vector<std::uint8_t> data;
    std::uint32_t bytesNeeded = 0;
};

inline QueryAnswer QueryObject(Recorder& r, NdisOid oid, std::uint32_t length = 64) {
    QueryAnswer answer;
    std::vector<std::uint8_t> buffer(length);
    NdisRequestBlock request;
    request.requestType = NdisRequestType::QueryInformation;
    request.oid = oid;
    request.informationBuffer = buffer.data();
    request.informationBufferLength = length;
    const int before = r.completions.load();
    NdisRequest(&answer.status, r.binding, &request);
    if (answer.status == NDIS_STATUS_PENDING)
        answer.status = RecordingProtocol::Await(r, before);
    buffer.resize(request.bytesWritten);
    answer.data = buffer;
    answer.bytesNeeded = request.bytesNeeded;
    return answer;
}

inline NdisStartOptions NoHostAdapters() {
    NdisStartOptions options;
    options.liveAdapters = false;
    options.sampleAdapter = false;
    options.environmentReplays = false;
    return options;
}

// Each test: private folders, the layer started with test adapters only,
// stopped again at the end.
class NdisTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(NdisStart(NoHostAdapters())); }
    void TearDown() override { NdisStop(); }

    PrivateFolders folders_;
};

} // namespace quillet::testing
