#include "app/capture/capture_options.h"
#include "app/capture/capture_session.h"
#include "app/capture/shell_packet_sound.h"
#include "app/ui/adapter_lookup.h"
#include "app/ui/desktop_layout.h"
#include "app/ui/dialog_launcher.h"
#include "app/ui/qt_text.h"
#include "app/ui/quillet_view.h"
#include "app/ui/session_bridge.h"
#include "app/ui/user_prompts.h"
#include "app/ui/view_lists.h"

#include <QFontDatabase>
#include <QTableView>

namespace quillet::ui {

void CQuilletView::OnInitialUpdate() {
    if (!session_->DriverReady()) {
        if (frame_ != nullptr) {
            frame_->close();
        }
        return;
    }
    SetUpFonts();
    if (frame_ != nullptr) {
        frame_->BringToFront();
    }
    const CaptureOptions options = ConfigureSession();
    ArrangeLists();
    StartStateLine();
    PlaceTrayIcon();
    const QString missing = CheckStartAdapter(options);
    if (!missing.isEmpty()) {
        ShowMessage(this, missing);
    }
    if (env_.openFile) {
        OpenStartFile(options, !missing.isEmpty());
        return;
    }
    if (StartFirstCapture(options, !missing.isEmpty())) {
        packetList_->setFocus();
    }
    initialised_ = true;
}

void CQuilletView::SetUpFonts() {
    listFont_ = font();
    listFont_.setPixelSize(kListFontHeight);
    listFont_.setWeight(QFont::Bold);
    detailsFont_ = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    detailsFont_.setFamilies({QStringLiteral("Courier New"), detailsFont_.family()});
    detailsFont_.setStyleHint(QFont::TypeWriter);
    detailsFont_.setPixelSize(kDetailsFontHeight);
    detailsFont_.setWeight(QFont::Bold);
    fontStep_ = 0;
}

CaptureOptions CQuilletView::ConfigureSession() {
    CaptureOptions options = ReadCaptureOptions(*env_.settings);
    SessionLinks links;
    links.packetList = packetListCtl_;
    links.detailsList = detailsListCtl_;
    links.statistics = statisticsRelay_;
    links.messages = std::make_shared<UiMessagePresenter>(
        poster_, [this](const QString& text) { ShowMessage(this, text); });
    links.commands = std::make_shared<UiCommandPoster>(poster_, [this](int id) {
        if (frame_ != nullptr) {
            frame_->RunCommand(id);
        } else {
            OnCommand(id);
        }
    });
    links.sound = std::make_shared<ShellPacketSound>();
    session_->Configure(options, std::move(links));
    return options;
}

void CQuilletView::ArrangeLists() {
    packetList_->setFont(listFont_);
    ApplyRowHeight(packetList_, listFont_);
    packetList_->setColumnWidth(0, kIndexColumnWidth);
    packetList_->setColumnWidth(1, kSummaryColumnWidth);
    packetList_->setColumnWidth(2, kMacColumnWidth);
    FitTimeColumn(packetList_);
    detailsList_->setFont(detailsFont_);
    ApplyRowHeight(detailsList_, detailsFont_);
    detailsList_->setColumnWidth(0, kDetailsColumnWidth);
    // What the user arranged at the last run, where there is something.
    const DesktopLayout arranged = ReadDesktopLayout(*env_.settings);
    for (int column = 0; column < 3; ++column) {
        if (const auto width = arranged.columns[static_cast<std::size_t>(column)]) {
            packetList_->setColumnWidth(column, *width);
        }
    }
    if (arranged.columns[3]) {
        detailsList_->setColumnWidth(0, *arranged.columns[3]);
    }
    splitterPermille_ = arranged.splitterPermille;
}

void CQuilletView::StartStateLine() {
    UpdateStateLine();
    stateTimer_.start(kStateRefreshMs);
    LayoutLists();
}

QString CQuilletView::CheckStartAdapter(const CaptureOptions& options) {
    // An adapter that is not there (a mistyped -i, or the remembered one gone since)
    // is named in a message, and the adapter dialog follows.
    if (env_.adapterName && AdapterMissing(*env_.adapterName)) {
        return QStringLiteral("The adapter \"%1\" named on the command line is not there. "
                              "Choose an adapter to capture from.")
            .arg(ToQString(*env_.adapterName));
    }
    if (!env_.adapterName && options.defaultAdapter && AdapterMissing(options.adapterName)) {
        session_->SetAdapterName(u"");
        return QStringLiteral("The adapter \"%1\" (%2) opened at the last start is not there "
                              "any more. Choose an adapter to capture from.")
            .arg(ToQString(options.adapterName), ToQString(options.adapterDescription));
    }
    return {};
}

bool CQuilletView::AdoptConfiguredAdapter(const CaptureOptions& options) {
    if (env_.adapterName) {
        // An adapter from the command line stands for a confirmed adapter dialog.
        session_->SetAdapterName(*env_.adapterName);
        session_->SetAdapterDescription(env_.adapterDescription.empty() ? *env_.adapterName
                                                                        : env_.adapterDescription);
        adapterChosen_ = true;
        return true;
    }
    if (options.defaultAdapter) {
        adapterChosen_ = true;
        return true;
    }
    return false;
}

void CQuilletView::OpenStartFile(const CaptureOptions& options, bool adapterMissing) {
    // A file to look at: the adapter is taken as configured, without the dialog, and no
    // capture starts.
    if (!adapterMissing) {
        (void)AdoptConfiguredAdapter(options);
    }
    initialised_ = true;
    OpenCaptureFile(*env_.openFile);
    packetList_->setFocus();
}

bool CQuilletView::StartFirstCapture(const CaptureOptions& options, bool adapterMissing) {
    if (!adapterMissing && AdoptConfiguredAdapter(options)) {
        StartCaptureCommand();
        return true;
    }
    AdapterChoice choice = Dialogs().RunAdapterDialog(this, DialogEnv());
    if (!choice.confirmed || !choice.supplied) {
        // The lists still follow the window's size (see resizeEvent).
        adapterChosen_ = false;
        return false;
    }
    session_->SetAdapterName(choice.name);
    session_->SetAdapterDescription(choice.description);
    adapterChosen_ = true;
    StartCaptureCommand();
    return true;
}

bool CQuilletView::AdapterMissing(const std::u16string& name) const {
    // A list that cannot be read says nothing; the capture's own start reports then.
    return env_.library != nullptr && IsAdapterListed(*env_.library, name) == false;
}

} // namespace quillet::ui
