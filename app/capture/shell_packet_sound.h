#pragma once

// The packet sound of the program: "QUICKCL.wav" in the configuration folder,
// installed there as a short click when missing, played synchronously.

#include "app/capture/session_ports.h"
#include "platform/shell/sound_player.h"

#include <filesystem>

namespace quillet {

class ShellPacketSound final : public PacketSoundPlayer {
public:
    // Installs the click when the file is missing.
    ShellPacketSound();
    void PlayPacketSound() override;

private:
    std::filesystem::path path_;
    shell::SoundPlayer player_;
};

} // namespace quillet
