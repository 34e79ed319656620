#include "app/capture/capture_session.h"
#include "app/res/images.h"
#include "app/res/resource_ids.h"
#include "app/ui/command_ids.h"
#include "app/ui/quillet_view.h"

#include <QSystemTrayIcon>
#include <QThread>

namespace quillet::ui {

WindowHandle CQuilletView::MessageWindowHandle() const {
    return messageWindow_->Handle();
}

void CQuilletView::SetPowerUpWaits(int restartMs, int idleOpenMs, int idleCloseMs) {
    restartWaitMs_ = restartMs;
    idleOpenWaitMs_ = idleOpenMs;
    idleCloseWaitMs_ = idleCloseMs;
}

void CQuilletView::PlaceTrayIcon() {
    if (!QSystemTrayIcon::isSystemTrayAvailable() || tray_ != nullptr) {
        return;
    }
    tray_ = new QSystemTrayIcon(res::ResourceIcon(res::kMainFrame), this);
    tray_->setProperty("iconId", kTrayIconId);
    const WindowHandle handle = MessageWindowHandle();
    connect(tray_, &QSystemTrayIcon::activated, this, [handle] {
        // As the shell does: the callback message goes to the view's window.
        PostMessage(handle, kTrayCallbackMessage, kTrayIconId, 0);
    });
    tray_->show();
}

void CQuilletView::DrainWindowMessages() {
    if (messageWindow_ == nullptr) {
        return;
    }
    for (const WindowMessage& message : messageWindow_->TakeMessages()) {
        switch (message.message) {
        case kPowerUpMessage:
            OnPowerUp();
            break;
        case kTrayCallbackMessage:
            if (frame_ != nullptr) {
                frame_->BringToFront();
            }
            break;
        case kIgnoredMessage:
        default:
            break;
        }
    }
}

void CQuilletView::OnPowerUp() {
    session_->Flags().powerUpSeen.store(true);
    if (!adapterChosen_) {
        return;
    }
    if (capturing_) {
        session_->SetRestarting(true);
        StopCaptureCommand();
        SetWaitCursor(true);
        QThread::msleep(static_cast<unsigned long>(restartWaitMs_));
        capturing_ = session_->StartCapture();
        if (capturing_) {
            // The adapter was opened again; its notice goes to this window as before.
            session_->EnablePowerUpNotice(MessageWindowHandle());
        }
        session_->SetRestarting(false);
        SetWaitCursor(false);
    } else {
        SetWaitCursor(true);
        session_->SetRestarting(true);
        (void)session_->StartCapture();
        session_->SetRestarting(false);
        QThread::msleep(static_cast<unsigned long>(idleOpenWaitMs_));
        session_->StopCapture();
        QThread::msleep(static_cast<unsigned long>(idleCloseWaitMs_));
        SetWaitCursor(false);
    }
    SyncLists();
}

} // namespace quillet::ui
