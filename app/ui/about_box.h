#pragma once

// The About box (dialog 100, title "About ..."): the program's icon, name and version.

#include <QDialog>

namespace quillet::ui {

class CAboutDialog : public QDialog {
    Q_OBJECT

public:
    explicit CAboutDialog(QWidget* parent = nullptr);
};

} // namespace quillet::ui
