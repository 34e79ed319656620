#pragma once

// A walk over the packet store on the interface thread, oldest packet first, a
// slice at a time from the event loop: each slice visits at most kSlicePackets
// packets under the store's lock and lets the window answer before the next.
// The capture thread keeps adding; the walk ends at the newest packet it
// reaches.

#include <QObject>
#include <QTimer>
#include <cstdint>
#include <functional>

namespace quillet {
class PacketEntry;
class PacketStore;
} // namespace quillet

namespace quillet::ui {

class StoreWalk : public QObject {
    Q_OBJECT

public:
    static constexpr std::size_t kSlicePackets = 20000;

    using Visit = std::function<void(std::uint32_t number, const PacketEntry& entry)>;

    // Walks `store`, which outlives the walk, calling `visit` for each packet
    // and `done` once at the end. Nothing runs before Start.
    StoreWalk(const PacketStore& store, Visit visit, std::function<void()> done,
              QObject* parent = nullptr);

    void Start();
    [[nodiscard]] bool Running() const { return timer_.isActive(); }
    // Packets visited so far.
    [[nodiscard]] std::uint64_t Visited() const { return visited_; }

    // Runs the whole walk at once (tests and small stores).
    void RunToEnd();

private:
    bool RunSlice();

    const PacketStore& store_;
    Visit visit_;
    std::function<void()> done_;
    QTimer timer_;
    std::uint64_t next_ = 0;
    std::uint64_t visited_ = 0;
};

} // namespace quillet::ui
