#pragma once

// A scripted capture library: every call is logged, every result can be set,
// and reads hand out queued batches of capture records.

#include "app/capture/capture_library.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace quillet::test {

class FakeCaptureLibrary final : public quillutl::CaptureLibrary {
public:
    // Scripted results (set before the session calls).
    bool namesOk = true;
    std::u16string names; // the adapter list as written into the buffer, NULs included
    bool loadStateOk = true;
    bool openOk = true;
    bool hwFilterOk = true;
    bool bpfOk = true;
    std::uint32_t bpfErrorWord = 0;
    std::string bpfMessage;
    bool enablePowerUpOk = true;
    std::uint32_t readTimeoutMs = 10; // how long an empty read waits

    // Reads: queued batches first; when none is queued, an empty read after the
    // timeout, or a failed read once failReads is set.
    void QueueBatch(std::vector<std::uint8_t> batch);
    void SetFailReads(bool fail);
    // While hung, reads do not return until released (a stuck driver).
    void SetHung(bool hung);
    // Called on the capture thread at every read, before it returns.
    void OnRead(std::function<void()> hook);

    std::vector<std::string> Calls() const;
    void ClearCalls();
    int ReadCount() const;
    int HungReads() const;    // reads waiting for SetHung(false) now
    int OpenAdapters() const; // opened and not closed yet
    bool QueueEmpty() const;
    const WindowHandle* powerUpWindow = nullptr;

    bool PacketLoadDriver() override { return true; }
    bool PacketAttachDriver(std::uint32_t) override { return true; }
    void PacketUnloadDriver() override {}
    std::uint32_t PacketGetLastError() override { return 0; }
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

private:
    void Log(std::string call);

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> calls_;
    std::deque<std::vector<std::uint8_t>> batches_;
    std::function<void()> onRead_;
    bool failReads_ = false;
    bool hung_ = false;
    int reads_ = 0;
    int hungReads_ = 0;
    int open_ = 0;
    int adapterToken_ = 0;
};

} // namespace quillet::test
