// Capture records as the driver would hand them to the capture thread: the
// batch walk and the handling of each record (row, store, counters, summary,
// capture file), with lengths that may lie.

#include "app/capture/capture_run.h"

#include <cstddef>
#include <cstdint>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quillet;
    static auto library = std::shared_ptr<quillutl::CaptureLibrary>();
    if (size < 1)
        return 0;
    auto run = std::make_shared<CaptureRun>();
    run->state = std::make_shared<SessionState>(library);
    run->state->store.SetLimit(8);
    run->state->flags.listMode = data[0] & 1;
    run->state->rowCursor = (data[0] >> 1) % 15;
    run->state->packetNumber = data[0] >> 4;
    run->links.packetList = std::make_shared<ListControl>(3);
    run->links.detailsList = std::make_shared<ListControl>(1);
    run->stop = Event::Create(true, false);
    if (data[0] & 0x80) {
        run->file = CaptureFile::Open("/dev/null", 1514);
        run->state->flags.captureToFile = true;
        run->state->flags.maxCaptureFileSize = 4096;
    }
    (void)HandleBatch(*run, std::span<const std::uint8_t>(data + 1, size - 1));
    return 0;
}
