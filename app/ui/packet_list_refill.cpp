#include "app/ui/packet_list_refill.h"

#include "app/capture/capture_session.h"
#include "app/capture/list_control.h"
#include "app/capture/packet_store.h"

#include <QProgressBar>
#include <QTimer>
#include <algorithm>
#include <climits>

namespace quillet::ui {

std::optional<PacketEntry> StoredPacket(const PacketStore& store, std::uint32_t number) {
    // The store holds consecutive numbers, newest first, as a capture adds them: the
    // packet's place follows from the oldest number. FindPacket walks the whole store,
    // which over every packet of a large store took time by the square of its size.
    const std::uint32_t count = store.PacketCount();
    if (count > 0) {
        if (const auto oldest = store.NumberAt(count - 1);
            oldest && number >= *oldest && number - *oldest < count) {
            const std::uint32_t position = count - 1 - (number - *oldest);
            if (store.NumberAt(position) == number)
                return store.PacketAt(position);
        }
    }
    return store.FindPacket(number);
}

PacketListRefill::PacketListRefill(CaptureSession& session, QProgressBar* progress,
                                   std::function<void()> slice, std::function<void()> done,
                                   QObject* parent)
    : QObject(parent), session_(session), progress_(progress), slice_(std::move(slice)),
      done_(std::move(done)) {}

PacketListRefill::~PacketListRefill() {
    Abandon();
}

void PacketListRefill::Start() {
    Abandon();
    session_.Flags().listMode.store(1);
    if (const auto& list = session_.Links().packetList)
        list->DeleteAllRows();
    const std::uint32_t n = session_.PacketNumber();
    const std::uint32_t bound = session_.MaxPacketsInMemory();
    first_ = n > bound ? n - bound : 0;
    last_ = n;
    next_ = first_;
    row_ = 0;
    // The bar runs from the first packet number to the last one before the next: the
    // numbers themselves while they fit the bar's range, else counted from the first.
    offset_ = last_ - 1 <= static_cast<std::uint64_t>(INT_MAX) ? 0 : first_;
    if (progress_ != nullptr && last_ > first_) {
        const std::uint64_t high = last_ - 1 == 0 ? 1 : last_ - 1;
        progress_->setRange(static_cast<int>(first_ - offset_), static_cast<int>(high - offset_));
        progress_->setValue(progress_->minimum());
    }
    session_.Flags().listBusy.store(true);
    running_ = true;
    ++generation_;
    RunSlice();
}

void PacketListRefill::RunSlice() {
    if (!running_)
        return;
    QElapsedTimer clock;
    clock.start();
    PacketStore& store = session_.Store();
    // The store is looked at up to the packet number as it was at the start, its last
    // packet included (the capture thread waits while the list is busy).
    while (next_ <= last_) {
        const auto number = static_cast<std::uint32_t>(next_);
        if (auto entry = StoredPacket(store, number))
            session_.AddStoredRow(*entry, number, &row_);
        ++next_;
        if ((next_ & 63) == 0 && clock.elapsed() >= sliceMs_)
            break;
    }
    if (progress_ != nullptr && last_ > first_)
        progress_->setValue(static_cast<int>(std::min(next_, last_ - 1) - offset_));
    if (slice_)
        slice_();
    if (next_ > last_) {
        Finish();
        return;
    }
    const std::uint64_t generation = generation_;
    QTimer::singleShot(0, this, [this, generation] {
        if (generation == generation_)
            RunSlice();
    });
}

void PacketListRefill::Stop() {
    if (!running_)
        return;
    running_ = false;
    ++generation_;
    session_.Flags().listBusy.store(false);
}

void PacketListRefill::Finish() {
    if (!running_)
        return;
    Stop();
    if (done_)
        done_();
}

void PacketListRefill::Abandon() {
    Stop();
}

} // namespace quillet::ui
