#pragma once

// Runs deferred completions (the ends of operations that returned
// NDIS_STATUS_PENDING) on a thread of their own, each after its delay.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

namespace quillet::ndis_detail {

class CompletionWorker {
public:
    CompletionWorker() = default;
    ~CompletionWorker();
    CompletionWorker(const CompletionWorker&) = delete;
    CompletionWorker& operator=(const CompletionWorker&) = delete;

    void Post(std::uint32_t delayMilliseconds, std::function<void()> completion);
    // Runs everything posted so far without waiting for its delay and returns
    // when nothing is queued or running. Not to be called from a completion.
    void Drain();
    // Drains and ends the thread; Post starts it again.
    void Shutdown();

private:
    void Run();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::multimap<std::chrono::steady_clock::time_point, std::function<void()>> queue_;
    std::thread thread_;
    bool hurry_ = false;
    bool stop_ = false;
    bool running_ = false;
};

} // namespace quillet::ndis_detail
