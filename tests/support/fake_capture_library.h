#pragma once

// The capture library as the tests script it, for every suite that runs the
// application's capture side without the driver. Every call is logged and
// counted, every result can be set, and reads hand out queued capture records.
//
// Scripted results are set by the test, mostly before the code under test
// runs; the ones a capture thread reads while the test changes them are atomic.
// Logs and counters may be read from any thread.

#include "quillutl/capture_library.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace quillet::testing {

class FakeCaptureLibrary final : public quillutl::CaptureLibrary {
public:
    // The one adapter of the default list.
    static constexpr char16_t kAdapterName[] = u"TEST1";

    // Driver calls. A failed PacketLoadDriver leaves loadError as the last error.
    std::atomic<bool> loadOk{true};
    std::atomic<std::uint32_t> loadError{0};
    std::atomic<bool> attachOk{true};

    // Adapter calls.
    bool namesOk = true;
    // The adapter list as written into the buffer, NULs included.
    std::u16string names = std::u16string(u"Test adapter|") + kAdapterName + u'\0' + u'\0';
    bool loadStateOk = true;
    std::atomic<bool> openOk{true};
    std::string openFailureReason; // the thread's last error text after a failed open
    bool hwFilterOk = true;
    bool bpfOk = true;
    std::uint32_t bpfErrorWord = 0; // what a refused filter leaves in the error word
    std::string bpfMessage;         // and in the message buffer
    bool enablePowerUpOk = true;
    std::uint32_t readTimeoutMs = 10; // how long a read waits for a batch
    std::uint32_t maxFrameLength = 0; // PacketGetMaxFrameLength's answer
    bool statsOk = false;             // PacketGetStats succeeds with `stats`
    quillutl::PacketStats stats;

    // Reads. A read hands out the oldest queued batch as it is (its length may
    // lie about its contents); records queued by QueueRecord that follow one
    // another go out together as far as they fit. With nothing queued a read
    // waits up to readTimeoutMs for a batch and returns 0 bytes.
    void QueueBatch(std::vector<std::uint8_t> batch);
    // Queues `frame` as one capture record stamped `seconds` and 250 microseconds.
    void QueueRecord(const std::vector<std::uint8_t>& frame, std::uint32_t seconds = 1700000000);
    // Reads fail from now on (a vanished adapter).
    void SetFailReads(bool fail);
    // While hung, reads do not return until released (a stuck driver).
    void SetHung(bool hung);
    // Called on the reading thread at every read, before it returns.
    void OnRead(std::function<void()> hook);

    // The calls as "Name(arguments)", in order, and the filter texts given to
    // PacketSetBpfText. ClearCalls empties both.
    [[nodiscard]] std::vector<std::string> Calls() const;
    [[nodiscard]] std::vector<std::string> FilterTexts() const;
    void ClearCalls();
    // The device handles given to PacketAttachDriver.
    [[nodiscard]] std::vector<std::uint32_t> Attached() const;
    [[nodiscard]] int ReadCount() const;
    [[nodiscard]] int HungReads() const; // reads waiting for SetHung(false) now
    [[nodiscard]] bool QueueEmpty() const;

    std::atomic<int> loads{0};
    std::atomic<int> unloads{0};
    std::atomic<int> namesCalls{0};
    std::atomic<int> opens{0};                  // PacketOpenAdapter calls, failed ones included
    std::atomic<int> closes{0};                 // closes of an open adapter
    std::atomic<int> openAdapters{0};           // opened and not closed yet
    std::atomic<std::uint32_t> hwFilter{0};     // the last hardware filter set
    std::atomic<WindowHandle> powerUpWindow{0}; // the window given to PacketEnablePowerUp
    std::atomic<int> powerUpEnables{0};

    bool PacketLoadDriver() override;
    bool PacketAttachDriver(std::uint32_t deviceHandle) override;
    void PacketUnloadDriver() override;
    std::uint32_t PacketGetLastError() override { return lastError_; }
    bool PacketGetAdapterNames(char16_t* buffer, std::uint32_t* size) override;
    bool PacketCheckLoadState(std::u16string_view adapterName) override;
    quillutl::AdapterHandle PacketOpenAdapter(std::u16string_view adapterName) override;
    void PacketCloseAdapter(quillutl::AdapterHandle adapter) override;
    void PacketSetMaxLookahead(quillutl::AdapterHandle adapter) override;
    bool PacketSetHwFilter(quillutl::AdapterHandle adapter, std::uint32_t filter) override;
    void PacketSetReadTimeout(quillutl::AdapterHandle adapter, std::uint32_t ms) override;
    void PacketSetBuff(quillutl::AdapterHandle adapter, std::uint32_t bytes) override;
    void PacketSetNumWrites(quillutl::AdapterHandle adapter, std::uint32_t writes) override;
    bool PacketSetBpfText(quillutl::AdapterHandle adapter, std::u16string_view adapterName,
                          const char* filterText, std::uint32_t snapshotLength, std::uint32_t mode,
                          std::span<char> message, std::uint32_t* errorWord) override;
    bool PacketReceivePacket(quillutl::AdapterHandle adapter,
                             quillutl::PacketReceiveRequest* request, bool wait) override;
    bool PacketEnablePowerUp(quillutl::AdapterHandle adapter, const WindowHandle* window) override;
    bool PacketGetStats(quillutl::AdapterHandle, quillutl::PacketStats* out) override {
        if (!statsOk || out == nullptr)
            return false;
        *out = stats;
        return true;
    }
    std::uint32_t PacketGetMaxFrameLength(quillutl::AdapterHandle) override {
        return maxFrameLength;
    }

private:
    struct Batch {
        std::vector<std::uint8_t> bytes;
        bool joins = false; // one record that may share a read with its neighbours
    };

    void Log(std::string call);
    void Queue(Batch batch);

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> calls_;
    std::vector<std::string> filterTexts_;
    std::vector<std::uint32_t> attached_;
    std::deque<Batch> batches_;
    std::function<void()> onRead_;
    std::atomic<std::uint32_t> lastError_{0};
    bool failReads_ = false;
    bool hung_ = false;
    int reads_ = 0;
    int hungReads_ = 0;
    int adapterToken_ = 0;
};

} // namespace quillet::testing
