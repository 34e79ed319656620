#pragma once

// The refill of the packet list with every stored packet (the session's RefreshList
// with list mode 1 and no packet number), done in slices on the interface thread: the
// first rows show at once, the window keeps answering, and the progress bar runs over
// the real range of packet numbers, however large they are.

#include <QElapsedTimer>
#include <QObject>
#include <cstdint>
#include <functional>
#include <optional>

class QProgressBar;

namespace quillet {
class CaptureSession;
class PacketEntry;
class PacketStore;
} // namespace quillet

namespace quillet::ui {

// The stored packet numbered `number`, found by its place where the store's numbers
// run on without gaps (the usual case), else by a walk through the store.
std::optional<PacketEntry> StoredPacket(const PacketStore& store, std::uint32_t number);

class PacketListRefill : public QObject {
    Q_OBJECT

public:
    // `slice` runs after every slice (to mirror the rows), `done` once at the end,
    // whether the refill ran out or was finished early.
    PacketListRefill(CaptureSession& session, QProgressBar* progress, std::function<void()> slice,
                     std::function<void()> done, QObject* parent = nullptr);
    ~PacketListRefill() override;

    // Sets list mode 1, empties the packet list, sets list busy and fills the first
    // slice before it returns; the rest follows from the event loop.
    void Start();
    // Ends a running refill where it is (the rows so far stay) and runs `done`.
    void Finish();
    // Ends a running refill without running `done`.
    void Abandon();
    [[nodiscard]] bool Running() const { return running_; }

    // How long one slice may take before the event loop gets its turn.
    static constexpr int kSliceMs = 15;
    // Another slice length (tests shorten it, so that any machine needs many slices).
    void SetSliceMs(int ms) { sliceMs_ = ms; }

private:
    void RunSlice();
    void Stop();

    CaptureSession& session_;
    QProgressBar* progress_;
    std::function<void()> slice_;
    std::function<void()> done_;
    bool running_ = false;
    std::uint64_t next_ = 0;
    std::uint64_t first_ = 0;
    std::uint64_t last_ = 0;
    std::uint64_t offset_ = 0; // subtracted from packet numbers for the bar
    int row_ = 0;
    int sliceMs_ = kSliceMs;
    // Stale slices queued before a Finish or a new Start are told apart by this.
    std::uint64_t generation_ = 0;
};

} // namespace quillet::ui
