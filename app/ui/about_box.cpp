#include "app/ui/about_box.h"

#include "app/res/images.h"
#include "app/res/resource_ids.h"
#include "app/res/string_table.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace quillet::ui {

CAboutDialog::CAboutDialog(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("About ..."));
    setObjectName(QStringLiteral("CAboutDialog"));
    auto* icon = new QLabel(this);
    icon->setPixmap(res::ResourceImage(res::kMainFrame, 32));
    auto* text = new QLabel(this);
    text->setObjectName(QStringLiteral("AboutText"));
    text->setText(
        QStringLiteral("%1 Version %2")
            .arg(QString::fromUtf16(res::kProductName), QString::fromUtf16(res::kProductVersion)));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);

    auto* row = new QHBoxLayout;
    row->addWidget(icon);
    row->addWidget(text, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(row);
    layout->addWidget(buttons);
}

} // namespace quillet::ui
