#include "platform/ndis/completion_worker.h"

#include <utility>

namespace quillet::ndis_detail {

CompletionWorker::~CompletionWorker() {
    Shutdown();
}

void CompletionWorker::Post(std::uint32_t delayMilliseconds, std::function<void()> completion) {
    std::lock_guard lock(mutex_);
    if (!thread_.joinable()) {
        stop_ = false;
        thread_ = std::thread([this] { Run(); });
    }
    queue_.emplace(std::chrono::steady_clock::now() + std::chrono::milliseconds(delayMilliseconds),
                   std::move(completion));
    wake_.notify_all();
}

void CompletionWorker::Drain() {
    std::unique_lock lock(mutex_);
    if (!thread_.joinable())
        return;
    hurry_ = true;
    wake_.notify_all();
    idle_.wait(lock, [this] { return queue_.empty() && !running_; });
    hurry_ = false;
}

void CompletionWorker::Shutdown() {
    Drain();
    std::thread thread;
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
        wake_.notify_all();
        thread = std::move(thread_);
    }
    if (thread.joinable())
        thread.join();
}

void CompletionWorker::Run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        if (queue_.empty()) {
            idle_.notify_all();
            if (stop_)
                return;
            wake_.wait(lock);
            continue;
        }
        auto first = queue_.begin();
        if (!hurry_ && first->first > std::chrono::steady_clock::now()) {
            wake_.wait_until(lock, first->first);
            continue;
        }
        auto completion = std::move(first->second);
        queue_.erase(first);
        running_ = true;
        lock.unlock();
        completion();
        lock.lock();
        running_ = false;
    }
}

} // namespace quillet::ndis_detail
