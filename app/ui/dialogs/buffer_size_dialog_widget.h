#pragma once

// The "Set buffer size ..." dialog's widgets (template 134). CBufferSizeDialog fills the
// packet counts, checks the values and stores them.

#include "app/ui/dialogs/buffer_size_dialog.h"

#include <QDialog>

class QComboBox;
class QLineEdit;
class QPushButton;

namespace quillet::dialogs {

class BufferSizeDialogWidget final : public QDialog, public BufferSizeDialogControls {
    Q_OBJECT

public:
    // `logic` must outlive the widget; its three texts are set already.
    BufferSizeDialogWidget(CBufferSizeDialog& logic, QWidget* parent = nullptr);

    [[nodiscard]] QComboBox* CountBox() const { return count_; }
    [[nodiscard]] QLineEdit* PacketSizeBox() const { return packetSize_; }
    [[nodiscard]] QLineEdit* LogSizeBox() const { return logSize_; }
    [[nodiscard]] QPushButton* OkButton() const { return ok_; }
    [[nodiscard]] QPushButton* CancelButton() const { return cancel_; }

    // BufferSizeDialogControls.
    void AppendCountEntry(std::u16string_view text) override;
    void SelectCountEntry(int index) override;
    std::u16string CountText() override;
    std::u16string PacketSizeText() override;
    void SetPacketSizeText(std::u16string_view text) override;
    std::u16string LogSizeText() override;
    void SetLogSizeText(std::u16string_view text) override;
    void ShowMessage(std::u16string_view text) override;
    void EndDialog(bool ok) override;

    void reject() override;

private:
    CBufferSizeDialog& logic_;
    QComboBox* count_ = nullptr;
    QLineEdit* packetSize_ = nullptr;
    QLineEdit* logSize_ = nullptr;
    QPushButton* ok_ = nullptr;
    QPushButton* cancel_ = nullptr;
};

} // namespace quillet::dialogs
