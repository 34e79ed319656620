#include "app/ui/format_failure_box.h"

#include "app/decode/format_failure.h"
#include "app/ui/user_prompts.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <atomic>
#include <string_view>

namespace quillet::ui {
namespace {

// Set from the report until its box has been closed.
std::atomic<bool> g_box_pending{false};

void ReportInBox(std::string_view text, std::string_view title) noexcept {
    if (g_box_pending.exchange(true)) {
        return;
    }
    // Memory is short when this runs: a report that cannot even be queued is dropped
    // rather than thrown into the decoder that made it.
    try {
        QCoreApplication* application = QCoreApplication::instance();
        if (application == nullptr) {
            g_box_pending.store(false);
            return;
        }
        const QString boxText =
            QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
        const QString boxTitle =
            QString::fromLatin1(title.data(), static_cast<qsizetype>(title.size()));
        QMetaObject::invokeMethod(
            application,
            [boxTitle, boxText] {
                ShowTitledMessage(nullptr, boxTitle, boxText);
                g_box_pending.store(false);
            },
            Qt::QueuedConnection);
    } catch (...) {
        g_box_pending.store(false);
    }
}

} // namespace

void InstallFormatFailureBox() {
    SetFormatFailureReporter(&ReportInBox);
}

void RemoveFormatFailureBox() {
    SetFormatFailureReporter(nullptr);
}

} // namespace quillet::ui
