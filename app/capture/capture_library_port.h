#pragma once

// The capture library calls the session makes, behind one interface so that
// tests can script them. QuillutlPort (quillutl_port.h) forwards each call to
// the capture library itself.
//
// ReceivePacket runs on the capture thread, everything else on the interface
// thread. The port is shared with the capture thread (std::shared_ptr), so it
// outlives a thread that the session had to give up on.

#include <cstdint>
#include <string>

#include "platform/kernel/window_messages.h"

namespace quillet {

using AdapterHandle = void*;

// The four words of a receive request: buffer address, buffer length, bytes
// received (set by the call) and a reserved 0.
struct ReceiveRequest {
    std::uint8_t* buffer = nullptr;
    std::uint32_t length = 0;
    std::uint32_t bytesReceived = 0;
    std::uint32_t reserved = 0;
};

inline constexpr std::uint32_t kAdapterNamesChars = 1024;
inline constexpr std::uint32_t kFilterMessageBytes = 256;
inline constexpr std::uint32_t kHwFilterPromiscuous = 0x20;
inline constexpr std::uint32_t kHwFilterAllLocal = 0x80;

class CaptureLibraryPort {
public:
    virtual ~CaptureLibraryPort() = default;

    // `buffer` holds kAdapterNamesChars zeroed units; `size` is preset to 1024.
    virtual bool GetAdapterNames(char16_t* buffer, std::uint32_t* size) = 0;
    virtual bool CheckLoadState(const std::u16string& adapterName) = 0;
    virtual AdapterHandle OpenAdapter(const std::u16string& adapterName) = 0;
    virtual void SetMaxLookahead(AdapterHandle adapter) = 0;
    virtual bool SetHwFilter(AdapterHandle adapter, std::uint32_t mode) = 0;
    virtual void SetReadTimeout(AdapterHandle adapter, std::uint32_t milliseconds) = 0;
    virtual void SetBuff(AdapterHandle adapter, std::uint32_t bytes) = 0;
    virtual void SetNumWrites(AdapterHandle adapter, std::uint32_t writes) = 0;
    // `filterText` is NUL-terminated 8-bit text; `message` has
    // kFilterMessageBytes zeroed bytes; `errorWord` is preset to 1024.
    virtual bool SetBpfText(AdapterHandle adapter, const std::u16string& adapterName,
                            const char* filterText, std::uint32_t snapshotLength,
                            std::uint32_t mode, char* message, std::uint32_t* errorWord) = 0;
    virtual bool ReceivePacket(AdapterHandle adapter, ReceiveRequest* request, bool wait) = 0;
    virtual void CloseAdapter(AdapterHandle adapter) = 0;
    // The window whose handle `window` points at gets WM_USER+1 after a resume.
    virtual bool EnablePowerUp(AdapterHandle adapter, const WindowHandle* window) = 0;
};

} // namespace quillet
