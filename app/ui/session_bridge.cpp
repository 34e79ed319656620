#include "app/ui/session_bridge.h"

#include <QThread>

namespace quillet::ui {

void UiPoster::Post(std::function<void()> work, bool direct) {
    std::unique_lock lock(mutex_);
    if (receiver_ == nullptr) {
        return;
    }
    if (direct && QThread::currentThread() == receiver_->thread()) {
        // Outside the lock: the work may post again. Detach runs on this same thread,
        // so the receiver cannot go away meanwhile.
        lock.unlock();
        work();
        return;
    }
    // A queued call on a receiver that is destroyed before it runs is dropped by Qt.
    QMetaObject::invokeMethod(receiver_, std::move(work), Qt::QueuedConnection);
}

void UiPoster::Detach() {
    std::lock_guard lock(mutex_);
    receiver_ = nullptr;
}

void UiMessagePresenter::ShowMessage(std::u16string_view text) {
    const QString message = QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
    auto show = show_;
    poster_->Post([show, message] { show(message); }, true);
}

void UiCommandPoster::PostCommand(std::uint32_t command) {
    auto run = run_;
    poster_->Post([run, command] { run(static_cast<int>(command)); }, false);
}

void UiStatisticsRelay::SetCounterCopy(const PacketCounts& counters) {
    std::lock_guard lock(mutex_);
    copy_ = counters;
}

PacketCounts UiStatisticsRelay::LastCopy() const {
    std::lock_guard lock(mutex_);
    return copy_;
}

void UiStatisticsRelay::Refresh() {
    {
        std::lock_guard lock(mutex_);
        if (pending_) {
            return;
        }
        pending_ = true;
    }
    poster_->Post(
        [self = shared_from_this()] {
            PacketCounts copy;
            {
                std::lock_guard lock(self->mutex_);
                self->pending_ = false;
                copy = self->copy_;
            }
            self->deliver_(copy);
        },
        true);
}

} // namespace quillet::ui
