// Sorting the packet list of 1,000,000 rows by each kind of column, through the model
// the window shows (a table view over it), and the cost of a live capture's rows put
// into their sorted places batch by batch, against a plain stable sort of as many
// integers.
//
//   list_sort_bench [ROWS]
//
// The rows are the bundled sample capture's frames over and over, numbered and
// formatted as the list refill makes them, with capture times a millisecond apart.

#include "app/capture/capture_options.h"
#include "app/capture/capture_session.h"
#include "app/capture/list_control.h"
#include "app/capture/packet_entry.h"
#include "app/ui/list/row_order.h"
#include "app/ui/list/sorted_packet_model.h"
#include "app/ui/list_mirror_model.h"
#include "capfile/capture_file_reader.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTableView>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <numeric>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace quillet;

std::vector<std::vector<std::uint8_t>> SampleFrames() {
    std::vector<std::vector<std::uint8_t>> frames;
    auto reader = capfile::CaptureFileReader::Open(QUILLET_SOURCE_DIR "/data/sample.cap");
    capfile::Packet packet;
    while (reader && reader->Next(&packet) == capfile::ReadStatus::Packet)
        frames.emplace_back(packet.bytes.begin(), packet.bytes.end());
    return frames;
}

PacketEntry EntryAt(const std::vector<std::uint8_t>& frame, std::uint32_t number) {
    CaptureRecordHeader header;
    header.seconds = 1'700'000'000 + number / 1000;
    header.microseconds = (number % 1000) * 1000;
    header.capturedLength = static_cast<std::uint32_t>(frame.size());
    header.wireLength = header.capturedLength;
    return PacketEntry::FromParts(header, frame);
}

double Ms(const QElapsedTimer& clock) {
    return static_cast<double>(clock.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication qt(argc, argv);
    const std::uint32_t rows =
        argc > 1 ? static_cast<std::uint32_t>(std::strtoul(argv[1], nullptr, 10)) : 1'000'000;
    const auto frames = SampleFrames();
    if (frames.empty()) {
        std::fprintf(stderr, "cannot read the sample capture\n");
        return 1;
    }
    constexpr std::uint32_t kLive = 10'000; // packets of the live part
    constexpr std::uint32_t kBatch = 250;   // rows per turn of the event loop (40 ms at ~6k/s)

    auto list = std::make_shared<ListControl>(kListColumnsMax);
    CaptureSession session(true, nullptr, nullptr);
    SessionLinks links;
    links.packetList = list;
    links.detailsList = std::make_shared<ListControl>(1);
    session.Configure(CaptureOptions{}, links);
    session.SetMaxPackets(rows + kLive);
    session.Flags().listMode.store(1);
    int row = 0;
    for (std::uint32_t k = 0; k < rows; ++k) {
        PacketEntry entry = EntryAt(frames[k % frames.size()], k);
        session.AddStoredRow(entry, k, &row);
        session.Store().AddPacket(k, std::move(entry));
    }
    ui::ListMirrorModel mirror(list, {"Index", "Summary", "MAC", "Info"});
    mirror.SetPollInterval(0);
    mirror.Sync();

    QElapsedTimer clock;
    clock.start();
    ui::SortedPacketModel shown(session.Store(), nullptr);
    shown.SetRows(&mirror, &mirror);
    const double attachMs = Ms(clock);
    QTableView view;
    view.setModel(&shown);
    view.resize(800, 600);
    view.show();
    view.selectRow(rows / 2);
    QApplication::processEvents();

    std::printf("rows:                              %u\n", rows);
    std::printf("times looked up for every row:     %.1f ms\n", attachMs);
    struct Sort {
        const char* what;
        int column;
        Qt::SortOrder order;
    };
    const Sort sorts[] = {
        {"summary, ascending", 1, Qt::AscendingOrder},
        {"summary, descending", 1, Qt::DescendingOrder},
        {"MAC addresses", 2, Qt::AscendingOrder},
        {"Info", 3, Qt::AscendingOrder},
        {"time, descending", shown.TimeColumn(), Qt::DescendingOrder},
        {"Index, descending", 0, Qt::DescendingOrder},
        {"Index, ascending (arrival)", 0, Qt::AscendingOrder},
    };
    double slowest = 0;
    for (const Sort& s : sorts) {
        clock.restart();
        shown.sort(s.column, s.order);
        QApplication::processEvents();
        const double ms = Ms(clock);
        slowest = std::max(slowest, ms);
        std::printf("sort by %-27s %.1f ms\n", (std::string(s.what) + ":").c_str(), ms);
    }

    // A live capture, in arrival order and then sorted by the summary: batches of rows
    // arrive, each put in its places on the next turn.
    row = static_cast<int>(rows);
    std::uint32_t next = rows;
    for (const bool sorted : {false, true}) {
        shown.sort(sorted ? 1 : 0, Qt::AscendingOrder);
        double liveMs = 0;
        double worstBatchMs = 0;
        for (const std::uint32_t end = next + kLive; next < end;) {
            for (const std::uint32_t batchEnd = std::min(next + kBatch, end); next < batchEnd;
                 ++next) {
                PacketEntry entry = EntryAt(frames[next % frames.size()], next);
                session.Store().AddPacket(next, entry);
                session.AddStoredRow(entry, next, &row);
            }
            clock.restart();
            mirror.Sync();
            shown.Flush();
            QApplication::processEvents();
            const double ms = Ms(clock);
            liveMs += ms;
            worstBatchMs = std::max(worstBatchMs, ms);
        }
        std::printf("live, %s: %u rows by %u: %.1f ms (%.2f ms a batch, worst %.2f)\n",
                    sorted ? "sorted by summary" : "arrival order   ", kLive, kBatch, liveMs,
                    liveMs / (kLive / kBatch), worstBatchMs);
    }

    // The texts' worst case: every row's text different from every other's.
    {
        std::vector<std::u16string> texts(rows);
        std::mt19937 random(2);
        for (auto& text : texts) {
            const std::string made = "TCP: 10." + std::to_string(random() % 256) + "." +
                                     std::to_string(random() % 256) + "(" +
                                     std::to_string(random() % 65536) + ") > 192.168.1." +
                                     std::to_string(random() % 256) + "(" +
                                     std::to_string(random()) + ")";
            text.assign(made.begin(), made.end());
        }
        clock.restart();
        const std::vector<int> sorted = ui::SortRows(
            static_cast<int>(rows), {false, false},
            [&](int r) { return ui::SortKey{0, texts[static_cast<std::size_t>(r)]}; }, true);
        const double ms = Ms(clock);
        benchmark::DoNotOptimize(sorted.data());
        std::printf("sort of %u texts all different: %.1f ms\n", rows, ms);
        slowest = std::max(slowest, ms);
    }

    // Reference: a stable sort of as many random integers through an index vector.
    std::vector<std::uint32_t> keys(rows);
    std::mt19937 random(1);
    for (auto& key : keys)
        key = static_cast<std::uint32_t>(random());
    std::vector<int> order(rows);
    std::iota(order.begin(), order.end(), 0);
    clock.restart();
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        return keys[static_cast<std::size_t>(a)] < keys[static_cast<std::size_t>(b)];
    });
    const double referenceMs = Ms(clock);
    benchmark::DoNotOptimize(order.data());
    std::printf("plain stable sort of the integers: %.1f ms (ref.)\n", referenceMs);
    std::printf("slowest sort / reference:          %.2f\n", slowest / referenceMs);
    return 0;
}
