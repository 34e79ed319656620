#pragma once

// The display filter's dialog: a filter over the packets kept, typed in the
// capture library's syntax or in the expression language ("Advanced"). Apply
// compiles it (a refused text keeps the dialog open with the reason, and the
// offending token selected where the expression language knows it); Clear
// shows every packet again. The dialog stays open beside the window.

#include "app/analysis/display_filter.h"

#include <QDialog>
#include <memory>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace quillet::ui {

class DisplayFilterDialog : public QDialog {
    Q_OBJECT

public:
    explicit DisplayFilterDialog(QWidget* parent = nullptr);

    // Puts `text` in the box in `syntax`, as Apply would then compile it.
    void SetFilter(const QString& text, analysis::FilterSyntax syntax);
    // Compiles the box's text; true when it was taken (Applied was sent).
    bool Apply();

    [[nodiscard]] QLineEdit* TextBox() const { return text_; }
    [[nodiscard]] QComboBox* SyntaxBox() const { return syntax_; }
    [[nodiscard]] QLabel* ErrorLine() const { return error_; }
    [[nodiscard]] analysis::FilterSyntax Syntax() const;

signals:
    void Applied(std::shared_ptr<const analysis::DisplayFilter> filter, const QString& text);
    void Cleared();

private:
    QLineEdit* text_ = nullptr;
    QComboBox* syntax_ = nullptr;
    QLabel* error_ = nullptr;
};

} // namespace quillet::ui
