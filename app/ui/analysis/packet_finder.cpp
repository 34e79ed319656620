#include "app/ui/analysis/packet_finder.h"

#include "app/capture/packet_store.h"
#include "app/decode/format_packet_details.h"

#include <QAbstractItemModel>

namespace quillet::ui {

PacketFinder::PacketFinder(const PacketStore& store, QObject* parent)
    : QObject(parent), store_(store) {
    timer_.setInterval(0);
    connect(&timer_, &QTimer::timeout, this, [this] {
        if (!Step())
            timer_.stop();
    });
}

void PacketFinder::Start(QAbstractItemModel* model, RowNumber rowNumber, const FindQuery& query,
                         int current, analysis::FindDirection direction) {
    model_ = model;
    rowNumber_ = std::move(rowNumber);
    query_ = query;
    finder_.emplace(query.text.toStdU16String(), query.matchCase);
    walk_.emplace(model_->rowCount(), current, direction);
    timer_.start();
}

void PacketFinder::RunToEnd() {
    timer_.stop();
    while (Step()) {
    }
}

bool PacketFinder::Step() {
    if (!walk_ || !finder_)
        return false;
    if (finder_->Empty()) {
        walk_.reset();
        emit NotFound(query_.text);
        return false;
    }
    const int budget = query_.detailLines ? kDetailRowsPerSlice : kRowsPerSlice;
    // Rows that went away since the search began (a live list, evictions) match nothing.
    const std::optional<int> found =
        walk_->Step(budget, [this](int row) { return RowMatches(row); });
    if (found) {
        walk_.reset();
        emit Found(*found);
        return false;
    }
    if (walk_->Done()) {
        walk_.reset();
        emit NotFound(query_.text);
        return false;
    }
    return true;
}

bool PacketFinder::RowMatches(int row) {
    if (row >= model_->rowCount())
        return false;
    for (int column = 1; column < model_->columnCount(); ++column) {
        const QString text = model_->data(model_->index(row, column)).toString();
        if (finder_->Matches(std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()),
                                                 static_cast<std::size_t>(text.size()))))
            return true;
    }
    if (!query_.detailLines || !rowNumber_)
        return false;
    const std::optional<std::uint32_t> number = rowNumber_(row);
    if (!number)
        return false;
    // A copy, so the details (which may look names up) are made outside the
    // store's lock.
    std::optional<PacketEntry> entry;
    store_.VisitFrom(*number, 1, [&](std::uint32_t found, const PacketEntry& kept) {
        if (found == *number)
            entry = kept;
    });
    if (!entry)
        return false;
    lines_.Clear();
    FormatPacketDetails(ByteView(entry->Bytes()), lines_);
    bool matched = false;
    for (const std::string& line : lines_) {
        if (finder_->Matches(std::string_view(line))) {
            matched = true;
            break;
        }
    }
    lines_.Clear();
    return matched;
}

} // namespace quillet::ui
