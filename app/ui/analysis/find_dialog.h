#pragma once

// The Find dialog: the text to look for in the packet list, whether its case
// matters and whether the packets' detail lines are searched too, with Find
// Next and Find Previous. It stays open beside the window; F3 and Shift+F3
// repeat the last search without it.

#include "app/ui/analysis/packet_finder.h"

#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;

namespace quillet::ui {

class FindDialog : public QDialog {
    Q_OBJECT

public:
    explicit FindDialog(QWidget* parent = nullptr);

    [[nodiscard]] FindQuery Query() const;
    [[nodiscard]] QLineEdit* TextBox() const { return text_; }
    [[nodiscard]] QCheckBox* DetailLinesBox() const { return detailLines_; }
    [[nodiscard]] QCheckBox* MatchCaseBox() const { return matchCase_; }
    // The result of the last search, under the buttons ("" hides it).
    void SetOutcome(const QString& text);

signals:
    void FindRequested(const FindQuery& query, analysis::FindDirection direction);

private:
    QLineEdit* text_ = nullptr;
    QCheckBox* matchCase_ = nullptr;
    QCheckBox* detailLines_ = nullptr;
    QLabel* outcome_ = nullptr;
};

} // namespace quillet::ui
