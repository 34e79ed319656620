#pragma once

// A capture library whose driver calls give what a test scripts and that
// records what was asked of it. Adapter calls are not used here.

#include "app/capture/capture_library.h"

#include <vector>

namespace quillet::testing {

class ScriptedLibrary : public quillutl::CaptureLibrary {
public:
    bool loadResult = true;
    std::uint32_t loadError = 0;
    bool attachResult = true;
    int loads = 0;
    int unloads = 0;
    std::vector<std::uint32_t> attached;

    bool PacketLoadDriver() override {
        ++loads;
        lastError_ = loadResult ? 0 : loadError;
        return loadResult;
    }
    bool PacketAttachDriver(std::uint32_t handle) override {
        attached.push_back(handle);
        return attachResult;
    }
    void PacketUnloadDriver() override { ++unloads; }
    std::uint32_t PacketGetLastError() override { return lastError_; }

    bool PacketGetAdapterNames(char16_t*, std::uint32_t*) override { return false; }
    bool PacketCheckLoadState(std::u16string_view) override { return false; }
    quillutl::AdapterHandle PacketOpenAdapter(std::u16string_view) override { return nullptr; }
    void PacketCloseAdapter(quillutl::AdapterHandle) override {}
    void PacketSetMaxLookahead(quillutl::AdapterHandle) override {}
    bool PacketSetHwFilter(quillutl::AdapterHandle, std::uint32_t) override { return false; }
    void PacketSetReadTimeout(quillutl::AdapterHandle, std::uint32_t) override {}
    void PacketSetBuff(quillutl::AdapterHandle, std::uint32_t) override {}
    void PacketSetNumWrites(quillutl::AdapterHandle, std::uint32_t) override {}
    bool PacketSetBpfText(quillutl::AdapterHandle, std::u16string_view, const char*, std::uint32_t,
                          std::uint32_t, std::span<char>, std::uint32_t*) override {
        return false;
    }
    bool PacketReceivePacket(quillutl::AdapterHandle, quillutl::PacketReceiveRequest*,
                             bool) override {
        return false;
    }
    bool PacketEnablePowerUp(quillutl::AdapterHandle, const WindowHandle*) override {
        return false;
    }

private:
    std::uint32_t lastError_ = 0;
};

} // namespace quillet::testing
