#include "app/ui/dialogs/adapter_dialog_widget.h"

#include "app/res/images.h"
#include "app/res/resource_ids.h"
#include "app/ui/dialogs/dialog_style.h"

#include <QCheckBox>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>
#include <QTreeWidget>
#include <algorithm>

namespace quillet::dialogs {
namespace {

QString ToQString(std::u16string_view text) {
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

// The lowest bottom edge the layout gives the list.
constexpr int kListBottomLimit = 200;

QRect ToQRect(const PixelRect& r) {
    return QRect(QPoint(r.left, r.top), QPoint(r.right - 1, r.bottom - 1));
}

} // namespace

AdapterDialogWidget::AdapterDialogWidget(CAdapterDialog& logic, QWidget* parent)
    : QDialog(parent), logic_(logic) {
    setObjectName(QStringLiteral("CAdapterDialog"));
    setWindowTitle(QStringLiteral("Quillet"));
    ApplyDialogColours(*this);

    icon_ = new QLabel(this);
    icon_->setProperty("controlId", kAdapterIcon);
    icon_->setPixmap(res::ResourceImage(res::kIconAdapterDialog, 32));
    icon_->setAlignment(Qt::AlignCenter);

    prompt_ = new QLabel(
        QStringLiteral("Please select an adapter to monitor (some adapters can't be monitored)."),
        this);
    prompt_->setProperty("controlId", kAdapterPrompt);
    prompt_->setWordWrap(true);
    prompt_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);

    list_ = new QTreeWidget(this);
    list_->setProperty("controlId", kAdapterList);
    list_->setColumnCount(1);
    list_->setHeaderLabels({QStringLiteral("Adapters Available")});
    list_->header()->setDefaultAlignment(Qt::AlignLeft);
    list_->header()->setStretchLastSection(true);
    list_->setRootIsDecorated(false);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    list_->setIconSize(QSize(16, 16));
    list_->setAllColumnsShowFocus(true);
    // On a narrow screen a long description loses its middle, not its end: the end
    // names the interface ("... (veth12ab)"), which tells similar adapters apart.
    list_->setTextElideMode(Qt::ElideMiddle);

    checkbox_ = new QCheckBox(QStringLiteral("Open selected adapter next startup"), this);
    checkbox_->setProperty("controlId", kAdapterCheckbox);
    QFont checkFont = BoldVariant(font());
    checkFont.setPixelSize(11);
    checkbox_->setFont(checkFont);

    ok_ = new QPushButton(QStringLiteral("Ok"), this);
    ok_->setProperty("controlId", kAdapterOk);
    ok_->setDefault(true);
    cancel_ = new QPushButton(QStringLiteral("Cancel"), this);
    cancel_->setProperty("controlId", kAdapterCancel);

    connect(checkbox_, &QCheckBox::clicked, this, [this] { logic_.OnCheckboxClicked(); });
    connect(ok_, &QPushButton::clicked, this, [this] { logic_.OnOk(); });
    connect(cancel_, &QPushButton::clicked, this, [this] { logic_.OnCancel(); });
    // A double-clicked adapter is chosen as with "Ok". The choice runs after the list has
    // finished with the click, since OK removes every item, the clicked one included.
    connect(
        list_, &QTreeWidget::itemDoubleClicked, this, [this] { logic_.OnOk(); },
        Qt::QueuedConnection);

    logic_.Initialise(*this, ScreenSize().height());
    resize(ScreenSize().width(), 260);

    // The device sends the dialog a size message when the screen turns; here the screen
    // is the main window (or the primary screen), so its changes are watched.
    if (QWidget* p = parentWidget()) {
        p->window()->installEventFilter(this);
    } else if (QScreen* screen = QGuiApplication::primaryScreen()) {
        connect(screen, &QScreen::availableGeometryChanged, this, [this] {
            const QSize size = ScreenSize();
            logic_.OnSize(size.width(), size.height());
        });
    }
}

bool AdapterDialogWidget::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Resize && parentWidget() != nullptr &&
        watched == parentWidget()->window() && !screenOverride_.isValid()) {
        const QSize size = ScreenSize();
        logic_.OnSize(size.width(), size.height());
    }
    return QDialog::eventFilter(watched, event);
}

QSize AdapterDialogWidget::ScreenSize() const {
    if (screenOverride_.isValid())
        return screenOverride_;
    if (QWidget* p = parentWidget())
        return p->window()->size();
    if (const QScreen* s = QGuiApplication::primaryScreen())
        return s->availableGeometry().size();
    return QSize(240, 320);
}

void AdapterDialogWidget::SetScreenSize(QSize size) {
    screenOverride_ = size;
    logic_.OnSize(size.width(), size.height());
}

void AdapterDialogWidget::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    const QSize screen = ScreenSize();
    logic_.OnSize(screen.width(), screen.height());
}

void AdapterDialogWidget::RemoveAllItems() {
    list_->clear();
}

void AdapterDialogWidget::AppendItem(std::u16string_view text) {
    auto* item = new QTreeWidgetItem(QStringList{ToQString(text)});
    item->setIcon(0, QIcon(res::ResourceImage(res::kIconEthernet, 16)));
    item->setToolTip(0, item->text(0));
    list_->addTopLevelItem(item);
}

int AdapterDialogWidget::SelectedItem() {
    const QList<QTreeWidgetItem*> selected = list_->selectedItems();
    return selected.isEmpty() ? -1 : list_->indexOfTopLevelItem(selected.first());
}

std::u16string AdapterDialogWidget::ItemText(int index) {
    QTreeWidgetItem* item = list_->topLevelItem(index);
    if (item == nullptr)
        return {};
    const QString text = item->text(0);
    return std::u16string(reinterpret_cast<const char16_t*>(text.utf16()),
                          static_cast<std::size_t>(text.size()));
}

bool AdapterDialogWidget::Checked() {
    return checkbox_->isChecked();
}

void AdapterDialogWidget::SetChecked(bool checked) {
    checkbox_->setChecked(checked);
}

void AdapterDialogWidget::SetPromptFontPixels(int pixels) {
    QFont promptFont = font();
    promptFont.setPixelSize(pixels);
    prompt_->setFont(promptFont);
}

void AdapterDialogWidget::PlaceControls(const AdapterDialogLayout& layout) {
    // The layout gives each adapter 25 pixels, the header included. The header and rows
    // of a desktop font can need more for a short list; then the list grows to show
    // every row whole (never past the layout's limit of 200) and the controls below it
    // move down by as much, since a row cut at the bottom would scroll away under a
    // click.
    const int rows = list_->topLevelItemCount();
    const int listHeight = layout.list.bottom - layout.list.top;
    const int needed = list_->header()->sizeHint().height() + 2 * list_->frameWidth() +
                       (rows > 0 ? rows * list_->sizeHintForRow(0) : 0);
    const int grown = std::max(listHeight, std::min(needed, kListBottomLimit - layout.list.top));
    const int extra = std::max(0, grown - listHeight);
    auto below = [extra](PixelRect r) {
        r.top += extra;
        r.bottom += extra;
        return r;
    };
    PixelRect list = layout.list;
    list.bottom += extra;

    icon_->setGeometry(ToQRect(layout.icon));
    prompt_->setGeometry(ToQRect(layout.prompt));
    list_->setGeometry(ToQRect(list));
    checkbox_->setGeometry(ToQRect(below(layout.checkbox)));
    FitCheckboxText();
    ok_->setGeometry(ToQRect(below(layout.ok)));
    cancel_->setGeometry(ToQRect(below(layout.cancel)));
    list_->header()->resizeSection(0, list_->viewport()->width());
    // The dialog takes the width of the screen and the height its controls need.
    resize(layout.cancel.right + 5, below(layout.cancel).bottom + 5);
}

// The checkbox's text is bold at 11 pixels; on a narrow screen a smaller size keeps it
// whole instead of cut off at the right edge.
void AdapterDialogWidget::FitCheckboxText() {
    QFont fitted = checkbox_->font();
    fitted.setPixelSize(11);
    const int room = checkbox_->width() - 24; // the box and the gap after it
    while (fitted.pixelSize() > 8 &&
           QFontMetrics(fitted).horizontalAdvance(checkbox_->text()) > room)
        fitted.setPixelSize(fitted.pixelSize() - 1);
    checkbox_->setFont(fitted);
}

void AdapterDialogWidget::FocusOk() {
    ok_->setFocus(Qt::OtherFocusReason);
}

void AdapterDialogWidget::ShowMessage(std::u16string_view text) {
    ShowDialogMessage(this, text);
}

void AdapterDialogWidget::EndDialog(bool ok) {
    if (ok)
        QDialog::accept();
    else
        QDialog::done(QDialog::Rejected);
}

void AdapterDialogWidget::reject() {
    logic_.OnCancel();
}

} // namespace quillet::dialogs
