#pragma once

// The follow stream window: the payload of the selected packet's TCP or UDP
// conversation, both directions in the order sent, each in colours of its
// own taken from the palette (the client in the text colours, the server in
// the highlight colours), as text or as a hex dump, with the byte count of
// each side and Save As. The conversation is gathered from the store in
// slices; the window stays open beside the main window.

#include "app/analysis/follow_stream.h"
#include "app/analysis/stream_document.h"

#include <QDialog>
#include <functional>
#include <memory>
#include <optional>

class QComboBox;
class QLabel;
class QPushButton;
class QTextEdit;

namespace quillet {
class PacketStore;
}

namespace quillet::ui {

class StoreWalk;

// How the window asks for a file and says what failed: the program's own
// chooser and message box, which tests answer.
struct FollowPrompts {
    std::function<QString(QWidget* parent, const QString& title, const QString& name)> chooseFile;
    std::function<void(QWidget* parent, const QString& text)> message;
};

class FollowStreamWindow : public QDialog {
    Q_OBJECT

public:
    // Follows `key`'s conversation through `store`, which outlives the window.
    FollowStreamWindow(const PacketStore& store, const analysis::StreamKey& key,
                       FollowPrompts prompts, QWidget* parent = nullptr);
    ~FollowStreamWindow() override;

    // Gathers the whole conversation at once (tests); else it follows the
    // event loop from construction.
    void RunToEnd();
    [[nodiscard]] bool Gathered() const { return stream_.has_value(); }
    [[nodiscard]] const std::optional<analysis::FollowedStream>& Stream() const { return stream_; }

    void SetForm(analysis::StreamForm form);
    // Writes what is shown to `path`; false with the reason in `*error`.
    bool SaveTo(const QString& path, QString* error) const;

    [[nodiscard]] QTextEdit* TextView() const { return text_; }
    [[nodiscard]] QLabel* ClientLine() const { return client_; }
    [[nodiscard]] QLabel* ServerLine() const { return server_; }
    [[nodiscard]] QComboBox* FormBox() const { return form_; }

private:
    void Show();
    void SaveAs();

    FollowPrompts prompts_;
    std::unique_ptr<StoreWalk> walk_;
    analysis::FollowStream follow_;
    std::optional<analysis::FollowedStream> stream_;
    QLabel* client_ = nullptr;
    QLabel* server_ = nullptr;
    QTextEdit* text_ = nullptr;
    QComboBox* form_ = nullptr;
    QPushButton* save_ = nullptr;
};

} // namespace quillet::ui
