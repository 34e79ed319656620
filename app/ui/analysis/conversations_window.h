#pragma once

// The conversations and endpoints page: the address pairs (or addresses) of
// the kept packets for Ethernet, IPv4, IPv6, TCP and UDP, with packets and
// bytes each way and the duration, sortable by any column. Selecting a row
// (and Enter, a double click or "Apply as Display Filter" on it) hands its
// filter text to the display filter. The counts are made from the store in slices when
// the window opens and again on Refresh; the statistics they give are over
// every kept packet, whatever the display filter shows.

#include "app/analysis/conversation_table.h"
#include "app/ui/analysis/conversation_model.h"

#include <QDialog>
#include <memory>

class QComboBox;
class QLabel;
class QPushButton;
class QSortFilterProxyModel;
class QTableView;

namespace quillet {
class PacketStore;
}

namespace quillet::ui {

class StoreWalk;

class ConversationsWindow : public QDialog {
    Q_OBJECT

public:
    ConversationsWindow(const PacketStore& store, QWidget* parent = nullptr);
    ~ConversationsWindow() override;

    // Counts the whole store again, at once (tests) or from the event loop.
    void Refresh();
    void RunToEnd();
    [[nodiscard]] bool Counted() const { return counted_; }

    void ShowPage(ConversationPage page, analysis::ConversationLayer layer);
    // The filter text of the row shown at `row` (after sorting).
    [[nodiscard]] QString FilterTextAt(int row) const;

    [[nodiscard]] QTableView* Table() const { return table_; }
    [[nodiscard]] QComboBox* PageBox() const { return page_; }
    [[nodiscard]] QComboBox* LayerBox() const { return layer_; }
    [[nodiscard]] ConversationModel* Model() const { return model_; }

signals:
    // A row was chosen: its filter text, in the capture library's syntax.
    void FilterChosen(const QString& text);

private:
    void ShowChosenPage();
    void ChooseRow(int row);

    const PacketStore& store_;
    analysis::ConversationTable counting_; // filled by the walk
    analysis::ConversationTable shown_;    // what the model shows
    std::unique_ptr<StoreWalk> walk_;
    bool counted_ = false;
    ConversationModel* model_ = nullptr;
    QSortFilterProxyModel* sorted_ = nullptr;
    QTableView* table_ = nullptr;
    QComboBox* page_ = nullptr;
    QComboBox* layer_ = nullptr;
    QLabel* state_ = nullptr;
    QPushButton* apply_ = nullptr;
};

} // namespace quillet::ui
