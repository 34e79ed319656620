#include "app/ui/analysis/store_walk.h"

#include "app/capture/packet_store.h"

namespace quillet::ui {

StoreWalk::StoreWalk(const PacketStore& store, Visit visit, std::function<void()> done,
                     QObject* parent)
    : QObject(parent), store_(store), visit_(std::move(visit)), done_(std::move(done)) {
    timer_.setInterval(0);
    connect(&timer_, &QTimer::timeout, this, [this] {
        if (!RunSlice()) {
            timer_.stop();
            if (done_)
                done_();
        }
    });
}

void StoreWalk::Start() {
    next_ = 0;
    visited_ = 0;
    timer_.start();
}

void StoreWalk::RunToEnd() {
    timer_.stop();
    while (RunSlice()) {
    }
    if (done_)
        done_();
}

bool StoreWalk::RunSlice() {
    std::size_t seen = 0;
    next_ = store_.VisitFrom(next_, kSlicePackets,
                             [this, &seen](std::uint32_t number, const PacketEntry& entry) {
                                 ++seen;
                                 visit_(number, entry);
                             });
    visited_ += seen;
    return seen == kSlicePackets;
}

} // namespace quillet::ui
