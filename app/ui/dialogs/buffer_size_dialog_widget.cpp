#include "app/ui/dialogs/buffer_size_dialog_widget.h"

#include "app/res/images.h"
#include "app/res/resource_ids.h"
#include "app/ui/dialogs/dialog_style.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace quillet::dialogs {
namespace {

QString ToQString(std::u16string_view text) {
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

std::u16string ToU16(const QString& text) {
    return std::u16string(reinterpret_cast<const char16_t*>(text.utf16()),
                          static_cast<std::size_t>(text.size()));
}

QLabel* Label(const QString& text, int id, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setProperty("controlId", id);
    label->setWordWrap(true);
    return label;
}

} // namespace

BufferSizeDialogWidget::BufferSizeDialogWidget(CBufferSizeDialog& logic, QWidget* parent)
    : QDialog(parent), logic_(logic) {
    setObjectName(QStringLiteral("CBufferSizeDialog"));
    setWindowTitle(QStringLiteral("Set buffer size ..."));
    ApplyDialogColours(*this);
    const QFont bold = BoldVariant(font());

    auto* icon = new QLabel(this);
    icon->setProperty("controlId", kBufferIcon);
    icon->setPixmap(res::ResourceImage(res::kIconBufferDialog, 32));
    QLabel* title = Label(QStringLiteral("* BUFFER SIZE *"), kBufferTitle, this);
    title->setAlignment(Qt::AlignCenter);
    title->setFont(bold);

    count_ = new QComboBox(this);
    count_->setProperty("controlId", kBufferCount);
    count_->setMaxVisibleItems(12);
    count_->setFont(bold);

    // Digits only, as the edit boxes of the template.
    const QRegularExpression digits(QStringLiteral("[0-9]*"));
    packetSize_ = new QLineEdit(this);
    packetSize_->setProperty("controlId", kBufferPacketSize);
    packetSize_->setValidator(new QRegularExpressionValidator(digits, packetSize_));
    packetSize_->setFont(bold);
    logSize_ = new QLineEdit(this);
    logSize_->setProperty("controlId", kBufferLogSize);
    logSize_->setValidator(new QRegularExpressionValidator(digits, logSize_));
    logSize_->setFont(bold);

    ok_ = new QPushButton(QStringLiteral("&Ok"), this);
    ok_->setProperty("controlId", kBufferOk);
    ok_->setDefault(true);
    cancel_ = new QPushButton(QStringLiteral("&Cancel"), this);
    cancel_->setProperty("controlId", kBufferCancel);

    auto* header = new QHBoxLayout;
    header->addWidget(icon);
    header->addWidget(title, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ok_);
    buttons->addWidget(cancel_);
    buttons->addStretch(1);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->addLayout(header);
    layout->addWidget(
        Label(QStringLiteral("Maximum number of packets can be stored in memory on capture mode:"),
              kBufferCountLabel, this));
    layout->addWidget(count_);
    layout->addWidget(
        Label(QStringLiteral("Limit Each Packet Size to (in Bytes):"), kBufferSizeLabel, this));
    layout->addWidget(packetSize_);
    layout->addWidget(
        Label(QStringLiteral("Maximum Log File Size(in KB):"), kBufferLogLabel, this));
    layout->addWidget(logSize_);
    layout->addSpacing(6);
    layout->addLayout(buttons);
    // As wide as a handheld's 240-pixel screen; the labels wrap within it.
    setMinimumWidth(240);

    connect(ok_, &QPushButton::clicked, this, [this] { logic_.OnOk(); });
    connect(cancel_, &QPushButton::clicked, this, [this] { logic_.OnCancel(); });

    logic_.Initialise(*this);
}

void BufferSizeDialogWidget::AppendCountEntry(std::u16string_view text) {
    count_->addItem(ToQString(text));
}

void BufferSizeDialogWidget::SelectCountEntry(int index) {
    count_->setCurrentIndex(index);
}

std::u16string BufferSizeDialogWidget::CountText() {
    return ToU16(count_->currentText());
}

std::u16string BufferSizeDialogWidget::PacketSizeText() {
    return ToU16(packetSize_->text());
}

void BufferSizeDialogWidget::SetPacketSizeText(std::u16string_view text) {
    packetSize_->setText(ToQString(text));
}

std::u16string BufferSizeDialogWidget::LogSizeText() {
    return ToU16(logSize_->text());
}

void BufferSizeDialogWidget::SetLogSizeText(std::u16string_view text) {
    logSize_->setText(ToQString(text));
}

void BufferSizeDialogWidget::ShowMessage(std::u16string_view text) {
    ShowDialogMessage(this, text);
}

void BufferSizeDialogWidget::EndDialog(bool ok) {
    if (ok)
        QDialog::accept();
    else
        QDialog::done(QDialog::Rejected);
}

void BufferSizeDialogWidget::reject() {
    logic_.OnCancel();
}

} // namespace quillet::dialogs
