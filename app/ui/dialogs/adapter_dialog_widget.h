#pragma once

// The adapter selection dialog's widgets (template 142). CAdapterDialog decides what the
// list holds and where the controls go. The "screen" whose size lays the dialog out is
// the application's main window (the device's whole screen), else the primary screen.

#include "app/ui/dialogs/adapter_dialog.h"

#include <QDialog>
#include <QSize>

class QCheckBox;
class QLabel;
class QPushButton;
class QTreeWidget;

namespace quillet::dialogs {

class AdapterDialogWidget final : public QDialog, public AdapterDialogControls {
    Q_OBJECT

public:
    AdapterDialogWidget(CAdapterDialog& logic, QWidget* parent = nullptr);

    [[nodiscard]] QTreeWidget* List() const { return list_; }
    [[nodiscard]] QCheckBox* Checkbox() const { return checkbox_; }
    [[nodiscard]] QPushButton* OkButton() const { return ok_; }
    [[nodiscard]] QPushButton* CancelButton() const { return cancel_; }
    [[nodiscard]] QLabel* Prompt() const { return prompt_; }

    // The screen size that lays the dialog out (the main window's, else the screen's).
    [[nodiscard]] QSize ScreenSize() const;
    // Replaces the screen size, as a rotation would (tests and screenshots).
    void SetScreenSize(QSize size);

    // AdapterDialogControls.
    void RemoveAllItems() override;
    void AppendItem(std::u16string_view text) override;
    int SelectedItem() override;
    std::u16string ItemText(int index) override;
    bool Checked() override;
    void SetChecked(bool checked) override;
    void SetPromptFontPixels(int pixels) override;
    void PlaceControls(const AdapterDialogLayout& layout) override;
    void FocusOk() override;
    void ShowMessage(std::u16string_view text) override;
    void EndDialog(bool ok) override;

    void reject() override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    // A resize of the window that stands for the screen (a rotation) is a size message.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FitCheckboxText();

    CAdapterDialog& logic_;
    QLabel* icon_ = nullptr;
    QLabel* prompt_ = nullptr;
    QTreeWidget* list_ = nullptr;
    QCheckBox* checkbox_ = nullptr;
    QPushButton* ok_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QSize screenOverride_;
};

} // namespace quillet::dialogs
