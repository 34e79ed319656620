#include "app/capture/capture_session.h"
#include "app/ui/dialog_launcher.h"
#include "app/ui/packet_list_refill.h"
#include "app/ui/quillet_view.h"
#include "app/ui/session_bridge.h"
#include "app/ui/user_prompts.h"

namespace quillet::ui {

void CQuilletView::StartCaptureCommand() {
    if (capturing_) {
        return;
    }
    // New packets follow the file's in the store; the file is no longer what it shows.
    filePackets_ = false;
    SetWaitCursor(true);
    capturing_ = session_->StartCapture();
    if (capturing_) {
        unsavedPackets_ = true;
        session_->EnablePowerUpNotice(MessageWindowHandle());
    }
    SetWaitCursor(false);
    SyncLists();
}

void CQuilletView::StopCaptureCommand() {
    if (!capturing_) {
        return;
    }
    SetWaitCursor(true);
    session_->StopCapture();
    capturing_ = false;
    SetWaitCursor(false);
    SyncLists();
}

void CQuilletView::ClearViewCommand() {
    refill_->Finish();
    session_->ClearView();
    lastDetailsKey_ = -1;
    SyncLists();
}

void CQuilletView::ViewStatistics() {
    session_->Flags().statisticsOpen.store(true);
    const PacketCounts counts = session_->TrafficCounts();
    statisticsRelay_->SetCounterCopy(counts);
    Dialogs().RunStatisticsDialog(this, counts, statisticsFeed_);
    session_->Flags().statisticsOpen.store(false);
}

void CQuilletView::SetBufferSizeCommand() {
    if (capturing_) {
        return;
    }
    BufferSizeTexts texts;
    texts.maxPackets = QString::number(session_->MaxPacketsInMemory());
    texts.snapshotLength = QString::number(session_->SnapshotLength());
    const std::uint32_t fileSize = session_->Flags().maxCaptureFileSize.load();
    texts.maxFileKb = fileSize == 0 ? QStringLiteral("0") : QString::number(fileSize / 1024);
    if (!Dialogs().RunBufferSizeDialog(this, DialogEnv(), texts)) {
        return;
    }
    session_->SetMaxPackets(texts.maxPackets.toUInt());
    session_->SetSnapshotLength(texts.snapshotLength.toUInt());
    session_->Flags().maxCaptureFileSize.store(texts.maxFileKb.toUInt() * 1024u);
}

void CQuilletView::SelectAdapterCommand() {
    if (capturing_) {
        return;
    }
    AdapterChoice choice = Dialogs().RunAdapterDialog(this, DialogEnv());
    if (!choice.confirmed) {
        return;
    }
    session_->SetAdapterName(u"");
    if (choice.supplied) {
        session_->SetAdapterName(choice.name);
        session_->SetAdapterDescription(choice.description);
    }
    adapterChosen_ = choice.supplied;
}

void CQuilletView::CaptureToCommand() {
    if (capturing_ || !adapterChosen_) {
        return;
    }
    const QString path = ChooseCaptureFile(this, QStringLiteral("Capture packets to"));
    if (path.isEmpty()) {
        return;
    }
    session_->SetCaptureFilePath(path.toStdU16String());
    session_->Flags().captureToFile.store(true);
    session_->SetCaptureFileReserved(true);
    StartCaptureCommand();
    if (!capturing_) {
        // A start that failed leaves no capture to close the file reservation; without
        // this, saving would stay refused until some later capture stopped.
        session_->Flags().captureToFile.store(false);
        session_->SetCaptureFilePath(u"");
        session_->SetCaptureFileReserved(false);
    }
}

} // namespace quillet::ui
