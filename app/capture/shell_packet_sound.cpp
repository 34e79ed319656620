#include "app/capture/shell_packet_sound.h"

namespace quillet {

ShellPacketSound::ShellPacketSound() : path_(shell::PacketSoundPath()) {
    shell::InstallClickSound(path_);
}

void ShellPacketSound::PlayPacketSound() {
    if (!path_.empty())
        player_.Play(path_);
}

} // namespace quillet
