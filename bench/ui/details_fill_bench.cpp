// The details pane over 100,000 stored packets: how soon its first rows show when the
// packet list fills in slices, against filling the whole list in one go before any row
// shows (what the window did, less its 5 ms pause every 14 packets, which alone came
// to 36 s for this count).
//
//   details_fill_bench [PACKETS [FILE]]
//
// The stored packets are the bundled sample capture's frames, over and over. With FILE it
// also times opening that capture file into the window's store (the default bound of
// 1000 packets), against reading the file alone through the same reader.

#include "app/capture/capture_options.h"
#include "app/capture/capture_session.h"
#include "app/capture/list_control.h"
#include "app/capture/packet_entry.h"
#include "app/ui/capture_file_open.h"
#include "app/ui/list_mirror_model.h"
#include "app/ui/packet_list_refill.h"
#include "capfile/capture_file_reader.h"

#include <QApplication>
#include <QElapsedTimer>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

using namespace quillet;

std::vector<PacketEntry> SampleEntries() {
    std::vector<PacketEntry> entries;
    auto reader = capfile::CaptureFileReader::Open(QUILLET_SOURCE_DIR "/data/sample.cap");
    if (!reader)
        return entries;
    capfile::Packet packet;
    while (reader->Next(&packet) == capfile::ReadStatus::Packet) {
        CaptureRecordHeader header;
        header.seconds = static_cast<std::uint32_t>(packet.seconds);
        header.microseconds = packet.Microseconds();
        header.capturedLength = packet.CapturedLength();
        header.wireLength = packet.wireLength;
        entries.push_back(PacketEntry::FromParts(header, packet.bytes));
    }
    return entries;
}

struct Bench {
    std::shared_ptr<ListControl> list = std::make_shared<ListControl>(3);
    std::unique_ptr<CaptureSession> session;

    explicit Bench(std::uint32_t packets, const std::vector<PacketEntry>& frames) {
        session = std::make_unique<CaptureSession>(true, nullptr, nullptr);
        SessionLinks links;
        links.packetList = list;
        links.detailsList = std::make_shared<ListControl>(1);
        session->Configure(CaptureOptions{}, links);
        session->SetMaxPackets(packets);
        for (std::uint32_t k = 0; k < packets; ++k)
            session->Store().AddPacket(k, frames[k % frames.size()]);
        session->SetPacketNumber(packets);
    }
};

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication qt(argc, argv);
    const std::uint32_t packets =
        argc > 1 ? static_cast<std::uint32_t>(std::strtoul(argv[1], nullptr, 10)) : 100000;
    const std::vector<PacketEntry> frames = SampleEntries();
    if (frames.empty()) {
        std::fprintf(stderr, "cannot read the sample capture\n");
        return 1;
    }

    // Sliced: from the command to the first rows in the model, then to the last.
    double firstMs = 0;
    double slicedMs = 0;
    int firstRows = 0;
    {
        Bench bench(packets, frames);
        ui::ListMirrorModel model(bench.list, {"Index", "Summary", "MAC"});
        QElapsedTimer clock;
        bool done = false;
        ui::PacketListRefill refill(
            *bench.session, nullptr, [&] { model.Sync(); }, [&] { done = true; });
        clock.start();
        refill.Start();
        firstMs = static_cast<double>(clock.nsecsElapsed()) / 1e6;
        firstRows = model.rowCount();
        while (!done)
            QApplication::processEvents(QEventLoop::AllEvents);
        slicedMs = static_cast<double>(clock.nsecsElapsed()) / 1e6;
        benchmark::DoNotOptimize(model.rowCount());
    }

    // Reference, measured in the same run: every row formatted in one go (the same
    // lookup of each packet), then mirrored.
    double oneShotMs = 0;
    {
        Bench bench(packets, frames);
        ui::ListMirrorModel model(bench.list, {"Index", "Summary", "MAC"});
        QElapsedTimer clock;
        clock.start();
        bench.session->Flags().listMode.store(1);
        int row = 0;
        for (std::uint32_t k = 0; k < packets; ++k) {
            if (auto entry = ui::StoredPacket(bench.session->Store(), k))
                bench.session->AddStoredRow(*entry, k, &row);
        }
        model.Sync();
        oneShotMs = static_cast<double>(clock.nsecsElapsed()) / 1e6;
        benchmark::DoNotOptimize(model.rowCount());
    }

    std::printf("stored packets:              %u\n", packets);
    std::printf("first rows shown after:      %.1f ms (%d rows)\n", firstMs, firstRows);
    std::printf("whole list, in slices:       %.1f ms\n", slicedMs);
    std::printf("whole list in one go (ref.): %.1f ms\n", oneShotMs);
    std::printf("first rows / one go:         %.4f\n", firstMs / oneShotMs);
    std::printf("first rows within 500 ms:    %s\n", firstMs <= 500.0 ? "yes" : "NO");

    if (argc > 2) {
        QElapsedTimer clock;
        clock.start();
        std::uint64_t read = 0;
        if (auto reader = capfile::CaptureFileReader::Open(argv[2])) {
            capfile::Packet packet;
            while (reader->Next(&packet) == capfile::ReadStatus::Packet)
                read += packet.bytes.size();
        }
        const double readMs = static_cast<double>(clock.nsecsElapsed()) / 1e6;
        benchmark::DoNotOptimize(read);
        Bench bench(1, frames);
        bench.session->SetMaxPackets(1000);
        clock.restart();
        const ui::OpenedFile opened = ui::LoadCaptureFile(*bench.session, argv[2]);
        const double openMs = static_cast<double>(clock.nsecsElapsed()) / 1e6;
        std::printf("file read alone (ref.):      %.1f ms\n", readMs);
        std::printf("file opened into the store:  %.1f ms (%u packets, %u kept)\n", openMs,
                    opened.packets, opened.kept);
        std::printf("opened / read alone:         %.2f\n", openMs / readMs);
    }
    return 0;
}
