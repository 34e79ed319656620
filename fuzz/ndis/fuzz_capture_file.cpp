// Capture files as the replay adapters read them: any bytes parse or fail
// cleanly, and every frame found lies inside the file.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/ndis/capture_file_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quillet::ndis_detail;
    auto file = ParseCaptureFile(std::vector<std::uint8_t>(data, data + size));
    if (!file)
        return 0;
    std::uint32_t sum = 0;
    for (const CaptureFileFrame& frame : file->frames) {
        if (frame.offset > file->bytes.size() ||
            frame.capturedLength > file->bytes.size() - frame.offset ||
            frame.capturedLength > kMaximumCapturedFrame || frame.wireLength < frame.capturedLength)
            std::abort();
        for (std::uint8_t b : file->FrameBytes(frame))
            sum += b;
    }
    return static_cast<int>(sum & 0);
}
