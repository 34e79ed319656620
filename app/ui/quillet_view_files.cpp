#include "app/capture/capture_messages.h"
#include "app/capture/capture_session.h"
#include "app/settings/settings_store.h"
#include "app/ui/about_box.h"
#include "app/ui/capture_file_open.h"
#include "app/ui/desktop_layout.h"
#include "app/ui/packet_list_refill.h"
#include "app/ui/qt_text.h"
#include "app/ui/quillet_view.h"
#include "app/ui/recent_files.h"
#include "app/ui/user_prompts.h"

#include <QCursor>
#include <QFileInfo>
#include <QMenu>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTableView>
#include <QThread>
#include <cstring>

namespace quillet::ui {

CQuilletView::SaveOutcome CQuilletView::SavePacketsToCommand() {
    if (session_->CaptureFileReserved() || session_->Store().PacketCount() == 0) {
        return SaveOutcome::Refused;
    }
    const QString path = ChooseCaptureFile(this, QStringLiteral("Save packets to"));
    if (path.isEmpty()) {
        return SaveOutcome::NotSaved;
    }
    SetWaitCursor(true);
    QThread::msleep(500);
    int error = 0;
    const bool saved = session_->SavePackets(path.toStdU16String(), &error);
    SetWaitCursor(false);
    if (!saved) {
        // Said, not left silent: a save that fails without a word passes for one that
        // worked, and the packets go when the window does.
        ShowMessage(this, QStringLiteral("Unable to save %1: %2")
                              .arg(path, QString::fromLocal8Bit(std::strerror(error))));
        return SaveOutcome::NotSaved;
    }
    if (!capturing_) {
        unsavedPackets_ = false;
    }
    NoteRecentFile(path);
    ShowMessage(this, ToQString(capture_text::PacketsSaved(session_->Store().PacketCount(),
                                                           path.toStdU16String())));
    return SaveOutcome::Saved;
}

bool CQuilletView::OfferToSave() {
    if (!unsavedPackets_ || session_->Store().PacketCount() == 0) {
        return true;
    }
    if (!AskYesNo(this, ToQString(std::u16string(capture_text::kSaveQuestion)))) {
        return true;
    }
    return SavePacketsToCommand() != SaveOutcome::NotSaved;
}

void CQuilletView::OpenCaptureFileCommand() {
    if (capturing_ || !OfferToSave()) {
        return;
    }
    const QString path = ChooseCaptureFileToOpen(this, QStringLiteral("Open capture file"));
    if (!path.isEmpty()) {
        OpenCaptureFile(path);
    }
}

void CQuilletView::NoteRecentFile(const QString& path) {
    SettingsStore& settings = *env_.settings;
    WriteRecentFiles(settings,
                     WithRecentFile(ReadRecentFiles(settings), QFileInfo(path).absoluteFilePath()));
}

void CQuilletView::RecentFilesCommand() {
    if (capturing_) {
        return;
    }
    const QStringList files = ReadRecentFiles(*env_.settings);
    if (files.isEmpty()) {
        ShowMessage(this, QStringLiteral("No capture file has been opened or saved yet."));
        return;
    }
    delete recentMenu_;
    recentMenu_ = new QMenu(this);
    recentMenu_->setObjectName(QStringLiteral("RecentFilesMenu"));
    for (const QString& file : files) {
        QAction* action = recentMenu_->addAction(file);
        // Queued: the menu closes before the save question or the open's messages show.
        connect(
            action, &QAction::triggered, this, [this, file] { OpenRecentFile(file); },
            Qt::QueuedConnection);
    }
    recentMenu_->popup(QCursor::pos());
}

void CQuilletView::OpenRecentFile(const QString& path) {
    if (capturing_) {
        return;
    }
    if (!QFileInfo::exists(path)) {
        QStringList files = ReadRecentFiles(*env_.settings);
        files.removeAll(path);
        WriteRecentFiles(*env_.settings, files);
        ShowMessage(this, QStringLiteral("The capture file %1 no longer exists; it is dropped "
                                         "from the recent files.")
                              .arg(path));
        return;
    }
    if (OfferToSave()) {
        OpenCaptureFile(path);
    }
}

bool CQuilletView::OpenCaptureFile(const QString& path) {
    if (capturing_) {
        return false;
    }
    refill_->Finish();
    SetWaitCursor(true);
    const OpenedFile opened = LoadCaptureFile(*session_, path.toStdString());
    SetWaitCursor(false);
    const QString problem = QString::fromStdString(opened.problem);
    if (!opened.opened) {
        ShowMessage(this,
                    QStringLiteral("Unable to open the capture file %1: %2").arg(path, problem));
        return false;
    }
    filePackets_ = true;
    unsavedPackets_ = false;
    openedFile_ = path;
    NoteRecentFile(path);
    lastDetailsKey_ = -1;
    if (!problem.isEmpty()) {
        ShowMessage(this, QStringLiteral("The capture file %1 ends early after %2 packets: %3")
                              .arg(path)
                              .arg(opened.packets)
                              .arg(problem));
    }
    if (opened.kept < opened.packets) {
        ShowMessage(this, QStringLiteral("The capture file %1 holds %2 packets; the newest %3 "
                                         "are kept (Set Buffer Size bounds the packets kept).")
                              .arg(path)
                              .arg(opened.packets)
                              .arg(opened.kept));
    }
    // The file's packets show in the details pane, from its first kept packet on.
    if (detailsShown_) {
        HideDetailsPane();
    }
    ShowDetailsPane();
    UpdateStateLine();
    return true;
}

void CQuilletView::PrepareExit() {
    if (exitPrepared_) {
        return;
    }
    exitPrepared_ = true;
    // Until the packets are saved or the user declines: a save that failed or was
    // cancelled asks again rather than letting the packets go.
    while (session_->Store().PacketCount() > 0 &&
           AskYesNo(this, ToQString(std::u16string(capture_text::kSaveQuestion))) &&
           SavePacketsToCommand() == SaveOutcome::NotSaved) {
    }
    if (tray_ != nullptr) {
        tray_->hide();
        delete tray_;
        tray_ = nullptr;
    }
}

void CQuilletView::ExitCommand() {
    PrepareExit();
    if (frame_ != nullptr) {
        frame_->close();
    }
}

void CQuilletView::OnFrameClosing() {
    // The desktop's close button ends the program as Exit does, with the same offer to
    // save. A frame closed because the driver is not ready has nothing to offer.
    if (initialised_) {
        PrepareExit();
        RememberLayout();
    }
}

void CQuilletView::RememberLayout() {
    DesktopLayout layout;
    if (frame_ != nullptr) {
        const QSize size = frame_->isMaximized() || frame_->isFullScreen()
                               ? frame_->normalGeometry().size()
                               : frame_->size();
        if (size.isValid()) {
            layout.window = size;
        }
        if (const QScreen* screen = frame_->screen()) {
            layout.screen = screen->size();
        }
    }
    layout.splitterPermille = splitterPermille_;
    for (int column = 0; column < 3; ++column) {
        layout.columns[static_cast<std::size_t>(column)] = packetList_->columnWidth(column);
    }
    layout.columns[3] = detailsList_->columnWidth(0);
    WriteDesktopLayout(*env_.settings, env_.settingsPath, layout);
}

void CQuilletView::AboutCommand() {
    CAboutDialog about(this);
    about.exec();
}

} // namespace quillet::ui
