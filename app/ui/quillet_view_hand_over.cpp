#include "app/capture/capture_session.h"
#include "app/ui/adapter_lookup.h"
#include "app/ui/qt_text.h"
#include "app/ui/quillet_view.h"
#include "app/ui/single_instance.h"
#include "app/ui/user_prompts.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QUrl>

namespace quillet::ui {
namespace {

// How often a hand-over waiting for an open dialog or menu looks again.
constexpr int kHandOverRetryMs = 250;

// The one local file of a drag, if it carries exactly that.
std::optional<QString> DraggedFile(const QMimeData* data) {
    if (data == nullptr || !data->hasUrls() || data->urls().size() != 1 ||
        !data->urls().first().isLocalFile()) {
        return std::nullopt;
    }
    const QString path = data->urls().first().toLocalFile();
    if (!QFileInfo(path).isFile()) {
        return std::nullopt;
    }
    return path;
}

} // namespace

void CQuilletView::TakeHandedStart(const HandedStart& start) {
    if (!start.openFile && !start.adapter) {
        return;
    }
    handedStarts_.push_back(start);
    handOverTimer_.start(0);
}

void CQuilletView::RunHandedStarts() {
    if (handedStarts_.empty() || handingOver_) {
        return;
    }
    // What was handed over waits while a dialog or a menu is open (the first update's
    // adapter dialog among them); it must not change the store under them.
    if (!initialised_ || QApplication::activeModalWidget() != nullptr ||
        QApplication::activePopupWidget() != nullptr) {
        handOverTimer_.start(kHandOverRetryMs);
        return;
    }
    handingOver_ = true;
    const HandedStart start = handedStarts_.front();
    handedStarts_.erase(handedStarts_.begin());
    if (start.openFile) {
        OpenHandedFile(*start.openFile);
    } else if (start.adapter) {
        CaptureFromHandedAdapter(*start.adapter);
    }
    handingOver_ = false;
    if (!handedStarts_.empty()) {
        handOverTimer_.start(0);
    }
}

void CQuilletView::OpenHandedFile(const QString& path) {
    // The user asked for the file: a running capture ends, and unsaved packets are
    // offered for saving before the file's replace them.
    StopCaptureCommand();
    if (!OfferToSave()) {
        return;
    }
    OpenCaptureFile(path);
}

void CQuilletView::CaptureFromHandedAdapter(const QString& adapter) {
    const std::u16string name = adapter.toStdU16String();
    if (AdapterMissing(name)) {
        ShowMessage(this, QStringLiteral("The adapter \"%1\" named on the command line is not "
                                         "there.")
                              .arg(adapter));
        return;
    }
    StopCaptureCommand();
    // Starting clears the store when Clear View On Start Capture is on.
    if (clearViewOnStart_ && !OfferToSave()) {
        return;
    }
    std::u16string description = name;
    if (env_.library != nullptr) {
        description = FindAdapterDescription(*env_.library, name).value_or(name);
    }
    session_->SetAdapterName(name);
    session_->SetAdapterDescription(description);
    adapterChosen_ = true;
    StartCaptureCommand();
}

void CQuilletView::dragEnterEvent(QDragEnterEvent* event) {
    if (DraggedFile(event->mimeData())) {
        event->acceptProposedAction();
    }
}

void CQuilletView::dropEvent(QDropEvent* event) {
    if (const auto path = DraggedFile(event->mimeData())) {
        event->acceptProposedAction();
        // After the drop has ended: the save question must not run inside it.
        HandedStart start;
        start.openFile = *path;
        TakeHandedStart(start);
    }
}

} // namespace quillet::ui
