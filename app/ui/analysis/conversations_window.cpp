#include "app/ui/analysis/conversations_window.h"

#include "app/ui/analysis/store_walk.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QSortFilterProxyModel>
#include <QTableView>
#include <QVBoxLayout>

namespace quillet::ui {
namespace {

// Below this width the buttons go one above another.
constexpr int kNarrowScreen = 480;

} // namespace

ConversationsWindow::ConversationsWindow(const PacketStore& store, QWidget* parent)
    : QDialog(parent), store_(store) {
    setObjectName(QStringLiteral("ConversationsWindow"));
    setWindowTitle(QStringLiteral("Conversations"));
    auto* layout = new QVBoxLayout(this);
    auto* choice = new QHBoxLayout;
    page_ = new QComboBox(this);
    page_->setObjectName(QStringLiteral("ConversationsPage"));
    page_->addItem(QStringLiteral("Conversations"));
    page_->addItem(QStringLiteral("Endpoints"));
    layer_ = new QComboBox(this);
    layer_->setObjectName(QStringLiteral("ConversationsLayer"));
    for (const char* name : {"Ethernet", "IPv4", "IPv6", "TCP", "UDP"})
        layer_->addItem(QString::fromLatin1(name));
    choice->addWidget(page_);
    choice->addWidget(layer_);
    choice->addStretch(1);
    layout->addLayout(choice);

    model_ = new ConversationModel(this);
    sorted_ = new QSortFilterProxyModel(this);
    sorted_->setSourceModel(model_);
    sorted_->setSortRole(ConversationModel::kSortRole);
    table_ = new QTableView(this);
    table_->setObjectName(QStringLiteral("ConversationsTable"));
    table_->setModel(sorted_);
    table_->setSortingEnabled(true);
    table_->sortByColumn(-1, Qt::AscendingOrder); // first seen first, until a header is clicked
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->verticalHeader()->hide();
    table_->verticalHeader()->setDefaultSectionSize(table_->fontMetrics().height() + 6);
    table_->horizontalHeader()->setSectionsMovable(false);
    layout->addWidget(table_, 1);

    state_ = new QLabel(this);
    state_->setObjectName(QStringLiteral("ConversationsState"));
    state_->setTextFormat(Qt::PlainText);
    layout->addWidget(state_);
    auto* buttons = new QDialogButtonBox(this);
    // On a narrow screen (a handheld's 240 pixels) the buttons stand one above another.
    if (const QScreen* screen = this->screen();
        screen != nullptr && screen->availableGeometry().width() < kNarrowScreen)
        buttons->setOrientation(Qt::Vertical);
    apply_ =
        buttons->addButton(QStringLiteral("Apply as Display Filter"), QDialogButtonBox::ActionRole);
    apply_->setObjectName(QStringLiteral("ConversationsApply"));
    QPushButton* refresh =
        buttons->addButton(QStringLiteral("Refresh"), QDialogButtonBox::ResetRole);
    QPushButton* close = buttons->addButton(QDialogButtonBox::Close);
    layout->addWidget(buttons);

    connect(page_, &QComboBox::currentIndexChanged, this, &ConversationsWindow::ShowChosenPage);
    connect(layer_, &QComboBox::currentIndexChanged, this, &ConversationsWindow::ShowChosenPage);
    // Selecting a row applies it; Enter, a double click and the button apply it again.
    connect(table_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                if (current.isValid())
                    ChooseRow(current.row());
            });
    connect(table_, &QTableView::activated, this,
            [this](const QModelIndex& index) { ChooseRow(index.row()); });
    connect(apply_, &QPushButton::clicked, this, [this] {
        const QModelIndex current = table_->currentIndex();
        if (current.isValid())
            ChooseRow(current.row());
    });
    connect(refresh, &QPushButton::clicked, this, &ConversationsWindow::Refresh);
    connect(close, &QPushButton::clicked, this, &QDialog::close);
    setAttribute(Qt::WA_DeleteOnClose);
    resize(640, 400);

    walk_ = std::make_unique<StoreWalk>(
        store_, [this](std::uint32_t, const PacketEntry& entry) { counting_.AddPacket(entry); },
        [this] {
            shown_ = counting_;
            counting_.Clear();
            counted_ = true;
            state_->setText(QStringLiteral("%1 kept packets counted").arg(walk_->Visited()));
            ShowChosenPage();
        });
    Refresh();
}

ConversationsWindow::~ConversationsWindow() = default;

void ConversationsWindow::Refresh() {
    counting_.Clear();
    state_->setText(QStringLiteral("Counting the kept packets..."));
    walk_->Start();
}

void ConversationsWindow::RunToEnd() {
    walk_->RunToEnd();
}

void ConversationsWindow::ShowPage(ConversationPage page, analysis::ConversationLayer layer) {
    const QSignalBlocker pageBlock(page_);
    const QSignalBlocker layerBlock(layer_);
    page_->setCurrentIndex(page == ConversationPage::Endpoints ? 1 : 0);
    layer_->setCurrentIndex(static_cast<int>(layer));
    ShowChosenPage();
}

void ConversationsWindow::ShowChosenPage() {
    const auto page =
        page_->currentIndex() == 1 ? ConversationPage::Endpoints : ConversationPage::Conversations;
    model_->Show(&shown_, page, static_cast<analysis::ConversationLayer>(layer_->currentIndex()));
    table_->resizeColumnsToContents();
}

QString ConversationsWindow::FilterTextAt(int row) const {
    const QModelIndex index = sorted_->index(row, 0);
    return index.isValid() ? sorted_->data(index, ConversationModel::kFilterTextRole).toString()
                           : QString();
}

void ConversationsWindow::ChooseRow(int row) {
    const QString text = FilterTextAt(row);
    if (!text.isEmpty())
        emit FilterChosen(text);
}

} // namespace quillet::ui
