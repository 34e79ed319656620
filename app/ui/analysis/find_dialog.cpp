#include "app/ui/analysis/find_dialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace quillet::ui {

FindDialog::FindDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("FindDialog"));
    setWindowTitle(QStringLiteral("Find"));
    auto* layout = new QVBoxLayout(this);
    auto* caption = new QLabel(QStringLiteral("Find in the packet list:"), this);
    layout->addWidget(caption);
    text_ = new QLineEdit(this);
    text_->setObjectName(QStringLiteral("FindText"));
    caption->setBuddy(text_);
    layout->addWidget(text_);
    matchCase_ = new QCheckBox(QStringLiteral("Match case"), this);
    matchCase_->setObjectName(QStringLiteral("FindMatchCase"));
    layout->addWidget(matchCase_);
    detailLines_ = new QCheckBox(QStringLiteral("Search the detail lines too"), this);
    detailLines_->setObjectName(QStringLiteral("FindDetailLines"));
    layout->addWidget(detailLines_);
    outcome_ = new QLabel(this);
    outcome_->setObjectName(QStringLiteral("FindOutcome"));
    outcome_->setTextFormat(Qt::PlainText);
    outcome_->hide();
    layout->addWidget(outcome_);

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* next =
        buttons->addButton(QStringLiteral("Find Next"), QDialogButtonBox::ActionRole);
    next->setObjectName(QStringLiteral("FindNext"));
    next->setDefault(true);
    QPushButton* previous =
        buttons->addButton(QStringLiteral("Find Previous"), QDialogButtonBox::ActionRole);
    previous->setObjectName(QStringLiteral("FindPrevious"));
    QPushButton* close = buttons->addButton(QDialogButtonBox::Close);
    layout->addWidget(buttons);
    connect(next, &QPushButton::clicked, this,
            [this] { emit FindRequested(Query(), analysis::FindDirection::Forward); });
    connect(previous, &QPushButton::clicked, this,
            [this] { emit FindRequested(Query(), analysis::FindDirection::Backward); });
    connect(close, &QPushButton::clicked, this, &QDialog::hide);
}

FindQuery FindDialog::Query() const {
    return {text_->text(), matchCase_->isChecked(), detailLines_->isChecked()};
}

void FindDialog::SetOutcome(const QString& text) {
    outcome_->setText(text);
    outcome_->setVisible(!text.isEmpty());
}

} // namespace quillet::ui
