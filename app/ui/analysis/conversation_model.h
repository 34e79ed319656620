#pragma once

// The rows of one page of the conversations window: the conversations or the
// endpoints of one layer (Ethernet, IPv4, IPv6, TCP, UDP), with their packets
// and bytes each way and, for conversations, the time from the first packet
// to the last. Qt::UserRole gives each cell's value to sort by (numbers as
// numbers), and each row's filter text in the capture library's syntax.

#include "app/analysis/conversation_table.h"

#include <QAbstractTableModel>

namespace quillet::ui {

enum class ConversationPage : std::uint8_t { Conversations, Endpoints };

class ConversationModel : public QAbstractTableModel {
    Q_OBJECT

public:
    static constexpr int kSortRole = Qt::UserRole;
    static constexpr int kFilterTextRole = Qt::UserRole + 1;

    explicit ConversationModel(QObject* parent = nullptr);

    // Shows `page` of `layer` from `table` (which must outlive the model or the next call).
    void Show(const analysis::ConversationTable* table, ConversationPage page,
              analysis::ConversationLayer layer);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

    // The filter text that keeps the packets of `row`.
    [[nodiscard]] QString FilterText(int row) const;

private:
    [[nodiscard]] QVariant ConversationCell(const analysis::Conversation& c, int column,
                                            int role) const;
    [[nodiscard]] QVariant EndpointCell(const analysis::Endpoint& e, int column, int role) const;

    const analysis::ConversationTable* table_ = nullptr;
    ConversationPage page_ = ConversationPage::Conversations;
    analysis::ConversationLayer layer_ = analysis::ConversationLayer::Ethernet;
};

} // namespace quillet::ui
