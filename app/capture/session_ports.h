#pragma once

// The small interfaces through which the capture session and its capture
// thread reach the rest of the program. The Qt view and the headless
// command-line tool each implement them.
//
// The capture thread calls MessagePresenter, CommandPoster, StatisticsView and
// PacketSoundPlayer too. Implementations must never make the capture thread
// wait on the interface thread: post the work to the interface thread and return.

#include "app/capture/list_control.h"
#include "app/decode/packet_statistics.h"

#include <cstdint>
#include <span>
#include <string_view>

namespace quillet {

// A message box with an OK button and the application's name as its title.
class MessagePresenter {
public:
    virtual ~MessagePresenter() = default;
    virtual void ShowMessage(std::u16string_view text) = 0;
};

inline constexpr std::uint32_t kCommandStartCapture = 32771;
inline constexpr std::uint32_t kCommandStopCapture = 32772;

// Asks the main frame to run a command later, without waiting for it.
class CommandPoster {
public:
    virtual ~CommandPoster() = default;
    virtual void PostCommand(std::uint32_t command) = 0;
};

// The statistics dialog as the capture thread sees it: its counter copy and
// its Refresh, which rebuilds the tree from the copy.
class StatisticsView {
public:
    virtual ~StatisticsView() = default;
    virtual void SetCounterCopy(const PacketCounts& counters) = 0;
    virtual void Refresh() = 0;
};

// Plays the packet sound synchronously: returns when it has played, or at once
// when there is nothing to play or nowhere to play it.
class PacketSoundPlayer {
public:
    virtual ~PacketSoundPlayer() = default;
    virtual void PlayPacketSound() = 0;
};

// Sees every packet the capture thread has handled; the command-line tool
// prints them. Called on the capture thread once the packet's row is filled,
// with the record (header and captured bytes) and the row's three texts.
// Returning false ends the capture: the thread handles no more records and
// signals its stop event.
class PacketObserver {
public:
    virtual ~PacketObserver() = default;
    virtual bool PacketHandled(std::uint32_t number, std::span<const std::uint8_t> record,
                               const ListRow& row) = 0;
    // Called on the capture thread after the last packet of each batch the
    // driver handed over (one read), also when the batch was cut short: an
    // observer that collects packets passes them on here, so that a quiet
    // capture's packets never wait for the next batch.
    virtual void BatchHandled() {}
};

} // namespace quillet
