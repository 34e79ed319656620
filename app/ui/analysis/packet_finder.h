#pragma once

// Find over the packet list as it is shown (all kept packets, the live rows,
// or the display filter's rows): the texts of every column but the number
// (summary, MAC addresses, Info) and, when asked, the packet's detail lines
// made from the store. The search goes from the row after the current one
// (before it, going back) round to the current row, a slice of rows at a time
// from the event loop.

#include "app/analysis/text_finder.h"
#include "app/decode/detail_lines.h"

#include <QObject>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <optional>

class QAbstractItemModel;

namespace quillet {
class PacketStore;
}

namespace quillet::ui {

struct FindQuery {
    QString text;
    bool matchCase = false;
    bool detailLines = false;
};

class PacketFinder : public QObject {
    Q_OBJECT

public:
    // The store's number of the packet in a row of the model, for its details.
    using RowNumber = std::function<std::optional<std::uint32_t>(int row)>;

    PacketFinder(const PacketStore& store, QObject* parent = nullptr);

    // Starts a search over `model` from `current` (-1: none); Found or NotFound
    // follows from the event loop. A search running is replaced.
    void Start(QAbstractItemModel* model, RowNumber rowNumber, const FindQuery& query, int current,
               analysis::FindDirection direction);
    // Runs the search started to its end at once (tests).
    void RunToEnd();
    [[nodiscard]] bool Running() const { return timer_.isActive(); }

    // Rows a slice tries: fewer when each row's details are made.
    static constexpr int kRowsPerSlice = 2000;
    static constexpr int kDetailRowsPerSlice = 200;

signals:
    void Found(int row);
    void NotFound(const QString& text);

private:
    bool RowMatches(int row);
    // One slice; false once the search has ended.
    bool Step();

    const PacketStore& store_;
    QAbstractItemModel* model_ = nullptr;
    RowNumber rowNumber_;
    FindQuery query_;
    std::optional<analysis::TextFinder> finder_;
    std::optional<analysis::FindWalk> walk_;
    DetailLines lines_;
    QTimer timer_;
};

} // namespace quillet::ui
