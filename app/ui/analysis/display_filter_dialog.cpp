#include "app/ui/analysis/display_filter_dialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace quillet::ui {

DisplayFilterDialog::DisplayFilterDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("DisplayFilterDialog"));
    setWindowTitle(QStringLiteral("Display Filter"));
    auto* layout = new QVBoxLayout(this);
    auto* caption = new QLabel(QStringLiteral("Show the kept packets that match:"), this);
    caption->setWordWrap(true);
    layout->addWidget(caption);
    text_ = new QLineEdit(this);
    text_->setObjectName(QStringLiteral("DisplayFilterText"));
    text_->setPlaceholderText(QStringLiteral("tcp port 80"));
    caption->setBuddy(text_);
    layout->addWidget(text_);
    syntax_ = new QComboBox(this);
    syntax_->setObjectName(QStringLiteral("DisplayFilterSyntax"));
    syntax_->addItem(QStringLiteral("Capture filter syntax"));
    syntax_->addItem(QStringLiteral("Advanced expression"));
    layout->addWidget(syntax_);
    error_ = new QLabel(this);
    error_->setObjectName(QStringLiteral("DisplayFilterError"));
    error_->setWordWrap(true);
    error_->setTextFormat(Qt::PlainText);
    error_->hide();
    layout->addWidget(error_);

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* apply = buttons->addButton(QStringLiteral("Apply"), QDialogButtonBox::AcceptRole);
    apply->setObjectName(QStringLiteral("DisplayFilterApply"));
    apply->setDefault(true);
    QPushButton* clear = buttons->addButton(QStringLiteral("Clear"), QDialogButtonBox::ResetRole);
    clear->setObjectName(QStringLiteral("DisplayFilterClear"));
    QPushButton* close = buttons->addButton(QDialogButtonBox::Close);
    layout->addWidget(buttons);
    connect(apply, &QPushButton::clicked, this, [this] { Apply(); });
    connect(clear, &QPushButton::clicked, this, [this] {
        text_->clear();
        error_->hide();
        emit Cleared();
    });
    connect(close, &QPushButton::clicked, this, &QDialog::hide);
    // A new syntax makes the last complaint stale.
    connect(syntax_, &QComboBox::currentIndexChanged, error_, &QLabel::hide);
}

analysis::FilterSyntax DisplayFilterDialog::Syntax() const {
    return syntax_->currentIndex() == 1 ? analysis::FilterSyntax::Advanced
                                        : analysis::FilterSyntax::Library;
}

void DisplayFilterDialog::SetFilter(const QString& text, analysis::FilterSyntax syntax) {
    syntax_->setCurrentIndex(syntax == analysis::FilterSyntax::Advanced ? 1 : 0);
    text_->setText(text);
    error_->hide();
}

bool DisplayFilterDialog::Apply() {
    const QString text = text_->text();
    const analysis::DisplayFilterOutcome outcome =
        analysis::DisplayFilter::Compile(text.toStdU16String(), Syntax());
    if (!outcome.Ok()) {
        error_->setText(QString::fromStdU16String(outcome.message));
        error_->show();
        text_->setFocus();
        if (outcome.selection) {
            text_->setSelection(outcome.selection->start,
                                outcome.selection->end - outcome.selection->start);
        }
        return false;
    }
    error_->hide();
    emit Applied(outcome.filter, text.trimmed());
    return true;
}

} // namespace quillet::ui
