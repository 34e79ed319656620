#include "tests/support/fake_capture_library.h"

#include "abi/capture_record.h"
#include "platform/kernel/last_error.h"
#include "platform/kernel/text.h"

#include <algorithm>
#include <chrono>
#include <cstring>

namespace quillet::testing {

void FakeCaptureLibrary::Log(std::string call) {
    std::lock_guard lock(mutex_);
    calls_.push_back(std::move(call));
}

void FakeCaptureLibrary::Queue(Batch batch) {
    {
        std::lock_guard lock(mutex_);
        batches_.push_back(std::move(batch));
    }
    changed_.notify_all();
}

void FakeCaptureLibrary::QueueBatch(std::vector<std::uint8_t> batch) {
    Queue({std::move(batch), false});
}

void FakeCaptureLibrary::QueueRecord(const std::vector<std::uint8_t>& frame,
                                     std::uint32_t seconds) {
    CaptureRecordHeader header;
    header.seconds = seconds;
    header.microseconds = 250;
    header.capturedLength = static_cast<std::uint32_t>(frame.size());
    header.wireLength = header.capturedLength;
    std::vector<std::uint8_t> record(CaptureRecordStride(frame.size()), 0);
    StoreCaptureRecordHeader(record.data(), header);
    std::copy(frame.begin(), frame.end(), record.begin() + kCaptureRecordHeaderSize);
    Queue({std::move(record), true});
}

void FakeCaptureLibrary::SetFailReads(bool fail) {
    {
        std::lock_guard lock(mutex_);
        failReads_ = fail;
    }
    changed_.notify_all();
}

void FakeCaptureLibrary::SetHung(bool hung) {
    {
        std::lock_guard lock(mutex_);
        hung_ = hung;
    }
    changed_.notify_all();
}

void FakeCaptureLibrary::OnRead(std::function<void()> hook) {
    std::lock_guard lock(mutex_);
    onRead_ = std::move(hook);
}

std::vector<std::string> FakeCaptureLibrary::Calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
}

std::vector<std::string> FakeCaptureLibrary::FilterTexts() const {
    std::lock_guard lock(mutex_);
    return filterTexts_;
}

void FakeCaptureLibrary::ClearCalls() {
    std::lock_guard lock(mutex_);
    calls_.clear();
    filterTexts_.clear();
}

std::vector<std::uint32_t> FakeCaptureLibrary::Attached() const {
    std::lock_guard lock(mutex_);
    return attached_;
}

int FakeCaptureLibrary::ReadCount() const {
    std::lock_guard lock(mutex_);
    return reads_;
}

int FakeCaptureLibrary::HungReads() const {
    std::lock_guard lock(mutex_);
    return hungReads_;
}

bool FakeCaptureLibrary::QueueEmpty() const {
    std::lock_guard lock(mutex_);
    return batches_.empty();
}

bool FakeCaptureLibrary::PacketLoadDriver() {
    Log("LoadDriver");
    ++loads;
    const bool ok = loadOk;
    lastError_ = ok ? 0 : loadError.load();
    return ok;
}

bool FakeCaptureLibrary::PacketAttachDriver(std::uint32_t deviceHandle) {
    Log("AttachDriver(" + std::to_string(deviceHandle) + ")");
    std::lock_guard lock(mutex_);
    attached_.push_back(deviceHandle);
    return attachOk;
}

void FakeCaptureLibrary::PacketUnloadDriver() {
    Log("UnloadDriver");
    ++unloads;
}

bool FakeCaptureLibrary::PacketGetAdapterNames(char16_t* buffer, std::uint32_t* size) {
    Log("GetAdapterNames(" + std::to_string(*size) + ")");
    ++namesCalls;
    if (!namesOk)
        return false;
    const std::size_t n = std::min<std::size_t>(names.size(), *size);
    std::copy_n(names.begin(), n, buffer);
    *size = static_cast<std::uint32_t>(n);
    return true;
}

bool FakeCaptureLibrary::PacketCheckLoadState(std::u16string_view adapterName) {
    Log("CheckLoadState(" + ToUtf8(adapterName) + ")");
    return loadStateOk;
}

quillutl::AdapterHandle FakeCaptureLibrary::PacketOpenAdapter(std::u16string_view adapterName) {
    Log("OpenAdapter(" + ToUtf8(adapterName) + ")");
    ++opens;
    if (!openOk) {
        SetLastErrorText(openFailureReason);
        return nullptr;
    }
    ++openAdapters;
    return &adapterToken_;
}

void FakeCaptureLibrary::PacketCloseAdapter(quillutl::AdapterHandle adapter) {
    Log(adapter == nullptr ? "CloseAdapter(null)" : "CloseAdapter");
    if (adapter != nullptr) {
        ++closes;
        --openAdapters;
    }
}

void FakeCaptureLibrary::PacketSetMaxLookahead(quillutl::AdapterHandle) {
    Log("SetMaxLookahead");
}

bool FakeCaptureLibrary::PacketSetHwFilter(quillutl::AdapterHandle, std::uint32_t filter) {
    Log("SetHwFilter(" + std::to_string(filter) + ")");
    hwFilter = filter;
    return hwFilterOk;
}

void FakeCaptureLibrary::PacketSetReadTimeout(quillutl::AdapterHandle, std::uint32_t ms) {
    Log("SetReadTimeout(" + std::to_string(ms) + ")");
}

void FakeCaptureLibrary::PacketSetBuff(quillutl::AdapterHandle, std::uint32_t bytes) {
    Log("SetBuff(" + std::to_string(bytes) + ")");
}

void FakeCaptureLibrary::PacketSetNumWrites(quillutl::AdapterHandle, std::uint32_t writes) {
    Log("SetNumWrites(" + std::to_string(writes) + ")");
}

bool FakeCaptureLibrary::PacketSetBpfText(quillutl::AdapterHandle, std::u16string_view adapterName,
                                          const char* filterText, std::uint32_t snapshotLength,
                                          std::uint32_t mode, std::span<char> message,
                                          std::uint32_t* errorWord) {
    Log("SetBpfText(" + ToUtf8(adapterName) + "," + filterText + "," +
        std::to_string(snapshotLength) + "," + std::to_string(mode) + "," +
        std::to_string(*errorWord) + ")");
    {
        std::lock_guard lock(mutex_);
        filterTexts_.emplace_back(filterText);
    }
    if (bpfOk)
        return true;
    *errorWord = bpfErrorWord;
    std::memcpy(message.data(), bpfMessage.data(), std::min(bpfMessage.size(), message.size()));
    return false;
}

bool FakeCaptureLibrary::PacketReceivePacket(quillutl::AdapterHandle,
                                             quillutl::PacketReceiveRequest* request, bool) {
    std::function<void()> hook;
    {
        std::lock_guard lock(mutex_);
        ++reads_;
        hook = onRead_;
    }
    if (hook)
        hook();
    std::unique_lock lock(mutex_);
    ++hungReads_;
    changed_.wait(lock, [&] { return !hung_; });
    --hungReads_;
    if (failReads_)
        return false;
    if (batches_.empty())
        changed_.wait_for(lock, std::chrono::milliseconds(readTimeoutMs),
                          [&] { return !batches_.empty() || hung_ || failReads_; });
    request->bytesReceived = 0;
    if (batches_.empty())
        return true;
    Batch batch = std::move(batches_.front());
    batches_.pop_front();
    if (!batch.joins || batch.bytes.size() > request->length) {
        const std::size_t n = std::min<std::size_t>(batch.bytes.size(), request->length);
        std::copy_n(batch.bytes.begin(), n, request->buffer);
        request->bytesReceived = static_cast<std::uint32_t>(batch.bytes.size()); // may lie
        return true;
    }
    std::size_t used = 0;
    for (;;) {
        if (used + batch.bytes.size() > request->length) {
            batches_.push_front(std::move(batch)); // waits for the next read
            break;
        }
        std::copy(batch.bytes.begin(), batch.bytes.end(), request->buffer + used);
        used += batch.bytes.size();
        if (batches_.empty() || !batches_.front().joins)
            break;
        batch = std::move(batches_.front());
        batches_.pop_front();
    }
    request->bytesReceived = static_cast<std::uint32_t>(used);
    return true;
}

bool FakeCaptureLibrary::PacketEnablePowerUp(quillutl::AdapterHandle, const WindowHandle* window) {
    Log("EnablePowerUp");
    ++powerUpEnables;
    powerUpWindow = window != nullptr ? *window : 0;
    return enablePowerUpOk;
}

} // namespace quillet::testing
