#pragma once

// The "Select Filter" dialog's widgets, placed as its template places them (dialog units
// of the dialog's font). All behaviour is CFilterDialog's; this class only carries out
// its control operations.

#include "app/ui/dialogs/filter_dialog_controls.h"

#include <QDialog>
#include <QHash>

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace quillet::dialogs {

class CFilterDialog;

class FilterDialogWidget final : public QDialog, public FilterDialogControls {
    Q_OBJECT

public:
    // `logic` must outlive the widget; its session is set already.
    FilterDialogWidget(CFilterDialog& logic, QWidget* parent = nullptr);

    // The widget of a control id (nullptr for an unknown id).
    [[nodiscard]] QWidget* Control(int id) const { return controls_.value(id, nullptr); }
    // The control that the logic gave the focus to last (0 before any).
    [[nodiscard]] int FocusedControlId() const { return focusedId_; }

    // FilterDialogControls.
    void ShowControl(int id, bool show) override;
    void FocusControl(int id) override;
    std::u16string ControlText(int id) override;
    void SetControlText(int id, std::u16string_view text) override;
    std::int32_t Selection(int id) override;
    void SetSelection(int id, std::int32_t index) override;
    void SelectRange(int id, std::int32_t start, std::int32_t end) override;
    void SelectAllText(int id) override;
    void SetBoldFont(std::span<const int> ids) override;
    void ShowMessage(std::u16string_view text) override;
    void EndDialog(bool ok) override;

    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    QComboBox* AddList(int id, const QStringList& entries, int x, int y, int w);
    QComboBox* AddProtocolBox(int id, int x, int y, int w);
    QLineEdit* AddValueBox(int id, int x, int y, int w, int h);
    void SyncAdvancedToggle();
    void Place(QWidget* widget, int x, int y, int w, int h);

    CFilterDialog& logic_;
    QHash<int, QWidget*> controls_;
    bool initialised_ = false;
    int focusedId_ = 0;
};

} // namespace quillet::dialogs
