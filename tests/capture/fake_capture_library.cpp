#include "tests/capture/fake_capture_library.h"

#include "platform/kernel/text.h"

#include <algorithm>
#include <chrono>
#include <cstring>

namespace quillet::test {

void FakeCaptureLibrary::Log(std::string call) {
    std::lock_guard lock(mutex_);
    calls_.push_back(std::move(call));
}

void FakeCaptureLibrary::QueueBatch(std::vector<std::uint8_t> batch) {
    {
        std::lock_guard lock(mutex_);
        batches_.push_back(std::move(batch));
    }
    changed_.notify_all();
}

void FakeCaptureLibrary::SetFailReads(bool fail) {
    std::lock_guard lock(mutex_);
    failReads_ = fail;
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

void FakeCaptureLibrary::ClearCalls() {
    std::lock_guard lock(mutex_);
    calls_.clear();
}

int FakeCaptureLibrary::ReadCount() const {
    std::lock_guard lock(mutex_);
    return reads_;
}

int FakeCaptureLibrary::HungReads() const {
    std::lock_guard lock(mutex_);
    return hungReads_;
}

int FakeCaptureLibrary::OpenAdapters() const {
    std::lock_guard lock(mutex_);
    return open_;
}

bool FakeCaptureLibrary::QueueEmpty() const {
    std::lock_guard lock(mutex_);
    return batches_.empty();
}

bool FakeCaptureLibrary::PacketGetAdapterNames(char16_t* buffer, std::uint32_t* size) {
    Log("GetAdapterNames(" + std::to_string(*size) + ")");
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
    if (!openOk)
        return nullptr;
    std::lock_guard lock(mutex_);
    ++open_;
    return &adapterToken_;
}

void FakeCaptureLibrary::PacketCloseAdapter(quillutl::AdapterHandle adapter) {
    Log(adapter == nullptr ? "CloseAdapter(null)" : "CloseAdapter");
    std::lock_guard lock(mutex_);
    if (adapter != nullptr)
        --open_;
}

void FakeCaptureLibrary::PacketSetMaxLookahead(quillutl::AdapterHandle) {
    Log("SetMaxLookahead");
}

bool FakeCaptureLibrary::PacketSetHwFilter(quillutl::AdapterHandle, std::uint32_t filter) {
    Log("SetHwFilter(" + std::to_string(filter) + ")");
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
        std::unique_lock lock(mutex_);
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
                          [&] { return !batches_.empty() || hung_; });
    request->bytesReceived = 0;
    if (!batches_.empty()) {
        std::vector<std::uint8_t> batch = std::move(batches_.front());
        batches_.pop_front();
        const std::size_t n = std::min<std::size_t>(batch.size(), request->length);
        std::copy_n(batch.begin(), n, request->buffer);
        request->bytesReceived = static_cast<std::uint32_t>(batch.size()); // may lie
    }
    return true;
}

bool FakeCaptureLibrary::PacketEnablePowerUp(quillutl::AdapterHandle, const WindowHandle* window) {
    Log("EnablePowerUp");
    powerUpWindow = window;
    return enablePowerUpOk;
}

} // namespace quillet::test
