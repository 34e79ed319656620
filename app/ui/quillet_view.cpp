#include "app/ui/quillet_view.h"

#include "app/capture/capture_messages.h"
#include "app/capture/capture_options.h"
#include "app/capture/capture_session.h"
#include "app/capture/list_control.h"
#include "app/capture/shell_packet_sound.h"
#include "app/res/images.h"
#include "app/res/resource_ids.h"
#include "app/res/string_table.h"
#include "app/settings/settings_store.h"
#include "app/settings/settings_table.h"
#include "app/ui/about_box.h"
#include "app/ui/adapter_lookup.h"
#include "app/ui/capture_file_open.h"
#include "app/ui/command_ids.h"
#include "app/ui/desktop_layout.h"
#include "app/ui/list_mirror_model.h"
#include "app/ui/packet_list_refill.h"
#include "app/ui/session_bridge.h"
#include "app/ui/splitter_bar.h"
#include "app/ui/state_line.h"
#include "app/ui/user_prompts.h"

#include <QApplication>
#include <QFileInfo>
#include <QFocusEvent>
#include <QFontDatabase>
#include <QGroupBox>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QResizeEvent>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QTableView>
#include <QThread>
#include <algorithm>

namespace quillet::ui {
namespace {

constexpr int kIndexColumnWidth = 45;
constexpr int kSummaryColumnWidth = 300;
constexpr int kMacColumnWidth = 240;
constexpr int kDetailsColumnWidth = 500;
constexpr int kListFontHeight = 10;
constexpr int kDetailsFontHeight = 9;
// The progress bar and its frame while the details pane is being filled.
constexpr int kProgressHeight = 10;
// The gap between the packet list and the details list.
constexpr int kDetailsGap = 5;
// How often the state line looks at the session.
constexpr int kStateRefreshMs = 250;

QString ToQString(const std::u16string& text) {
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

QTableView* MakeList(QWidget* parent, int id) {
    auto* list = new QTableView(parent);
    list->setProperty("controlId", id);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setShowGrid(false);
    list->setWordWrap(false);
    list->setTextElideMode(Qt::ElideRight);
    list->setSortingEnabled(false);
    list->verticalHeader()->hide();
    list->horizontalHeader()->setHighlightSections(false);
    list->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    list->horizontalHeader()->setStretchLastSection(false);
    list->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    // The selection stays as visible when the list does not have the focus.
    QPalette colours = list->palette();
    colours.setColor(QPalette::Inactive, QPalette::Highlight,
                     colours.color(QPalette::Active, QPalette::Highlight));
    colours.setColor(QPalette::Inactive, QPalette::HighlightedText,
                     colours.color(QPalette::Active, QPalette::HighlightedText));
    list->setPalette(colours);
    return list;
}

void ApplyRowHeight(QTableView* list, const QFont& font) {
    list->verticalHeader()->setMinimumSectionSize(1);
    list->verticalHeader()->setDefaultSectionSize(QFontMetrics(font).height() + 3);
}

} // namespace

CQuilletView::CQuilletView(ViewEnvironment environment, CMainFrame* frame)
    : QWidget(frame), env_(std::move(environment)), frame_(frame) {
    setObjectName(QStringLiteral("CQuilletView"));
    setProperty("formId", res::kViewForm);
    // Dialog-background requests are answered with white: the palette's base colour,
    // which is white on a light desktop and follows a dark one.
    QPalette white = palette();
    white.setColor(QPalette::Window, white.color(QPalette::Base));
    white.setColor(QPalette::WindowText, white.color(QPalette::Text));
    setPalette(white);
    setAutoFillBackground(true);

    SettingsStore& settings = *env_.settings;
    auto option = [&settings](std::string_view key) {
        const auto value = settings.GetInt32(settings::kOptions, key);
        return value.ok() && *value != 0;
    };
    promiscuous_ = option(settings::kPromiscuousMode);
    filterEnabled_ = option(settings::kFilterEnabled);
    clearViewOnStart_ = option(settings::kClearViewOnStart);
    soundsEnabled_ = option(settings::kSoundsEnabled);

    packetListCtl_ = std::make_shared<ListControl>(3);
    detailsListCtl_ = std::make_shared<ListControl>(1);

    detailsList_ = MakeList(this, kIdDetailsList);
    detailsList_->setObjectName(QStringLiteral("DetailsList"));
    detailsList_->horizontalHeader()->hide();
    detailsList_->installEventFilter(this);
    detailsModel_ = new ListMirrorModel(detailsListCtl_, {QStringLiteral("Packet Details")}, this);
    detailsList_->setModel(detailsModel_);

    packetList_ = MakeList(this, kIdPacketList);
    packetList_->setObjectName(QStringLiteral("PacketList"));
    packetList_->installEventFilter(this);
    packetModel_ = new ListMirrorModel(
        packetListCtl_,
        {QStringLiteral("Index"), QStringLiteral("Protocol: Source(port) > Destination(port)"),
         QStringLiteral("MAC Address")},
        this);
    packetList_->setModel(packetModel_);
    connect(packetList_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &CQuilletView::OnPacketSelectionChanged);
    connect(packetModel_, &ListMirrorModel::RowSelected, this, [this](int row) {
        // The capture thread's selection and focus follow the newest packet without
        // scrolling the list: a new current row scrolls into view only with auto-scroll.
        if (row >= 0 && row < packetModel_->rowCount()) {
            const bool scrolls = packetList_->hasAutoScroll();
            packetList_->setAutoScroll(false);
            packetList_->selectionModel()->setCurrentIndex(packetModel_->index(row, 0),
                                                           QItemSelectionModel::ClearAndSelect |
                                                               QItemSelectionModel::Rows);
            packetList_->setAutoScroll(scrolls);
        }
    });
    connect(packetModel_, &ListMirrorModel::FocusRequested, this, [this] {
        if (window()->isActiveWindow()) {
            packetList_->setFocus();
        }
    });

    stateLine_ = new QLabel(this);
    stateLine_->setObjectName(QStringLiteral("StateLine"));
    stateLine_->setTextFormat(Qt::PlainText);
    stateLine_->setContentsMargins(3, 1, 3, 1);
    stateLine_->hide();
    connect(&stateTimer_, &QTimer::timeout, this, &CQuilletView::UpdateStateLine);

    groupFrame_ = new QGroupBox(this);
    groupFrame_->setProperty("controlId", kIdGroupFrame);
    groupFrame_->hide();
    progress_ = new QProgressBar(this);
    progress_->setObjectName(QStringLiteral("RefreshProgress"));
    progress_->setProperty("controlId", kIdProgressBar);
    progress_->setTextVisible(false);
    progress_->hide();

    poster_ = std::make_shared<UiPoster>(this);
    statisticsRelay_ =
        std::make_shared<UiStatisticsRelay>(poster_, [this](const PacketCounts& counts) {
            emit statisticsFeed_.CountersChanged(counts);
        });
    session_ = std::make_unique<CaptureSession>(env_.driverLoaded, env_.library,
                                                std::make_shared<SettingsFilterStorage>(settings));
    refill_ = new PacketListRefill(
        *session_, progress_, [this] { packetModel_->Sync(); }, [this] { FinishDetailsPane(); },
        this);

    auto poster = poster_;
    messageWindow_ = std::make_unique<MessageWindow>(
        [poster, this] { poster->Post([this] { DrainWindowMessages(); }, false); });
}

CQuilletView::~CQuilletView() {
    // No more work may reach this view from other threads.
    refill_->Abandon();
    messageWindow_.reset();
    poster_->Detach();
    if (capturing_) {
        session_->StopCapture();
        capturing_ = false;
    }
    session_.reset();
    while (waitCursorDepth_ > 0) {
        SetWaitCursor(false);
    }
}

WindowHandle CQuilletView::MessageWindowHandle() const {
    return messageWindow_->handle();
}

void CQuilletView::SetPowerUpWaits(int restartMs, int idleOpenMs, int idleCloseMs) {
    restartWaitMs_ = restartMs;
    idleOpenWaitMs_ = idleOpenMs;
    idleCloseWaitMs_ = idleCloseMs;
}

bool CQuilletView::RefillRunning() const {
    return refill_->Running();
}

void CQuilletView::SetRefillSliceMs(int ms) {
    refill_->SetSliceMs(ms);
}

void CQuilletView::SyncLists() {
    packetModel_->Sync();
    detailsModel_->Sync();
}

DialogEnvironment CQuilletView::DialogEnv() const {
    return {env_.settings, env_.settingsPath, env_.library};
}

void CQuilletView::SetWaitCursor(bool on) {
    if (on) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        ++waitCursorDepth_;
    } else if (waitCursorDepth_ > 0) {
        QApplication::restoreOverrideCursor();
        --waitCursorDepth_;
    }
}

void CQuilletView::OnInitialUpdate() {
    if (!session_->DriverReady()) {
        if (frame_ != nullptr) {
            frame_->close();
        }
        return;
    }

    listFont_ = font();
    listFont_.setPixelSize(kListFontHeight);
    listFont_.setWeight(QFont::Bold);
    detailsFont_ = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    detailsFont_.setFamilies({QStringLiteral("Courier New"), detailsFont_.family()});
    detailsFont_.setStyleHint(QFont::TypeWriter);
    detailsFont_.setPixelSize(kDetailsFontHeight);
    detailsFont_.setWeight(QFont::Bold);
    fontStep_ = 0;
    if (frame_ != nullptr) {
        frame_->BringToFront();
    }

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

    packetList_->setFont(listFont_);
    ApplyRowHeight(packetList_, listFont_);
    packetList_->setColumnWidth(0, kIndexColumnWidth);
    packetList_->setColumnWidth(1, kSummaryColumnWidth);
    packetList_->setColumnWidth(2, kMacColumnWidth);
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

    UpdateStateLine();
    stateTimer_.start(kStateRefreshMs);
    LayoutLists();
    PlaceTrayIcon();

    // An adapter that is not there (a mistyped -i, or the remembered one gone since)
    // is named in a message, and the adapter dialog follows.
    QString missing;
    if (env_.adapterName && AdapterMissing(*env_.adapterName)) {
        missing = QStringLiteral("The adapter \"%1\" named on the command line is not there. "
                                 "Choose an adapter to capture from.")
                      .arg(ToQString(*env_.adapterName));
    } else if (!env_.adapterName && options.defaultAdapter && AdapterMissing(options.adapterName)) {
        missing = QStringLiteral("The adapter \"%1\" (%2) opened at the last start is not there "
                                 "any more. Choose an adapter to capture from.")
                      .arg(ToQString(options.adapterName), ToQString(options.adapterDescription));
        session_->SetAdapterName(u"");
    }
    if (!missing.isEmpty()) {
        ShowMessage(this, missing);
    }

    if (env_.openFile) {
        // A file to look at: the adapter is taken as configured, without the dialog,
        // and no capture starts.
        if (env_.adapterName && missing.isEmpty()) {
            session_->SetAdapterName(*env_.adapterName);
            session_->SetAdapterDescription(
                env_.adapterDescription.empty() ? *env_.adapterName : env_.adapterDescription);
            adapterChosen_ = true;
        } else if (options.defaultAdapter && missing.isEmpty()) {
            adapterChosen_ = true;
        }
        initialised_ = true;
        OpenCaptureFile(*env_.openFile);
        packetList_->setFocus();
        return;
    }
    if (env_.adapterName && missing.isEmpty()) {
        // An adapter from the command line stands for a confirmed adapter dialog.
        session_->SetAdapterName(*env_.adapterName);
        session_->SetAdapterDescription(env_.adapterDescription.empty() ? *env_.adapterName
                                                                        : env_.adapterDescription);
        adapterChosen_ = true;
        StartCaptureCommand();
    } else if (options.defaultAdapter && missing.isEmpty()) {
        adapterChosen_ = true;
        StartCaptureCommand();
    } else {
        AdapterChoice choice = Dialogs().RunAdapterDialog(this, DialogEnv());
        if (choice.confirmed && choice.supplied) {
            session_->SetAdapterName(choice.name);
            session_->SetAdapterDescription(choice.description);
            adapterChosen_ = true;
            StartCaptureCommand();
        } else {
            adapterChosen_ = false;
            // The lists still follow the window's size (see resizeEvent).
            initialised_ = true;
            return;
        }
    }
    packetList_->setFocus();
    initialised_ = true;
}

bool CQuilletView::AdapterMissing(const std::u16string& name) const {
    // A list that cannot be read says nothing; the capture's own start reports then.
    return env_.library != nullptr && IsAdapterListed(*env_.library, name) == false;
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

CommandContext CQuilletView::CurrentCommandContext() const {
    CommandContext context;
    context.adapterChosen = adapterChosen_;
    context.capturing = capturing_;
    context.detailsShown = detailsShown_;
    context.storeEmpty = session_->Store().PacketCount() == 0;
    context.clearViewOnStart = clearViewOnStart_;
    context.promiscuous = promiscuous_;
    context.soundsEnabled = soundsEnabled_;
    context.filterEnabled = filterEnabled_;
    context.filePackets = filePackets_;
    return context;
}

void CQuilletView::OnCommand(int commandId) {
    switch (commandId) {
    case kCmdStartCapture:
        StartCaptureCommand();
        break;
    case kCmdStopCapture:
        StopCaptureCommand();
        break;
    case kCmdViewStatistics:
        ViewStatistics();
        break;
    case kCmdViewPacketDetails:
    case kCmdDetailsButton:
        ToggleDetails();
        break;
    case kCmdClearView:
        refill_->Finish();
        session_->ClearView();
        lastDetailsKey_ = -1;
        SyncLists();
        break;
    case kCmdPromiscuousMode:
        if (!capturing_) {
            ToggleOption(commandId, promiscuous_, settings::kPromiscuousMode);
            session_->SetPromiscuous(promiscuous_);
        }
        break;
    case kCmdClearViewOnStart:
        ToggleOption(commandId, clearViewOnStart_, settings::kClearViewOnStart);
        session_->SetClearViewOnStart(clearViewOnStart_);
        break;
    case kCmdSounds:
        ToggleOption(commandId, soundsEnabled_, settings::kSoundsEnabled);
        session_->SetSoundsEnabled(soundsEnabled_);
        break;
    case kCmdEnableFilter:
        EnableFilterCommand();
        break;
    case kCmdSetFilter:
        SetFilterCommand();
        break;
    case kCmdSetBufferSize:
        SetBufferSizeCommand();
        break;
    case kCmdSelectAdapter:
        SelectAdapterCommand();
        break;
    case kCmdCaptureTo:
        CaptureToCommand();
        break;
    case kCmdSavePacketsTo:
        SavePacketsToCommand();
        break;
    case kCmdExit:
        ExitCommand();
        break;
    case kCmdOpenCaptureFile:
        OpenCaptureFileCommand();
        break;
    case kCmdAbout:
        AboutCommand();
        break;
    case kCmdFontSize:
        FontCommand();
        break;
    default:
        break;
    }
}

void CQuilletView::StartCaptureCommand() {
    if (capturing_) {
        return;
    }
    // New packets follow the file's in the store; the file is no longer what it shows.
    filePackets_ = false;
    SetWaitCursor(true);
    capturing_ = session_->StartCapture();
    if (capturing_) {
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

void CQuilletView::ViewStatistics() {
    session_->SetStatisticsOpen(true);
    const PacketCounts counts = session_->TrafficCounts();
    statisticsRelay_->SetCounterCopy(counts);
    Dialogs().RunStatisticsDialog(this, counts, statisticsFeed_);
    session_->SetStatisticsOpen(false);
}

void CQuilletView::WriteOption(std::string_view key, bool on) {
    (void)env_.settings->SetInt32(settings::kOptions, key, on ? 1 : 0);
}

void CQuilletView::ToggleOption(int commandId, bool& flag, std::string_view key) {
    flag = !flag;
    WriteOption(key, flag);
    if (frame_ != nullptr) {
        frame_->SetToggleImage(commandId, flag);
    }
}

void CQuilletView::EnableFilterCommand() {
    if (filterEnabled_) {
        filterEnabled_ = false;
    } else if (session_->ReadStoredFilter().empty()) {
        ShowMessage(this, res::LoadString(res::kIdsFilterNotSet));
        filterEnabled_ = false;
    } else {
        filterEnabled_ = true;
    }
    WriteOption(settings::kFilterEnabled, filterEnabled_);
    session_->SetFilterEnabled(filterEnabled_);
    if (frame_ != nullptr) {
        frame_->SetToggleImage(kCmdEnableFilter, filterEnabled_);
    }
}

void CQuilletView::SetFilterCommand() {
    if (capturing_) {
        return;
    }
    Dialogs().RunFilterDialog(this, *session_, DialogEnv());
}

void CQuilletView::SetBufferSizeCommand() {
    if (capturing_) {
        return;
    }
    BufferSizeTexts texts;
    texts.maxPackets = QString::number(session_->MaxPacketsInMemory());
    texts.snapshotLength = QString::number(session_->SnapshotLength());
    const std::uint32_t fileSize = session_->MaxCaptureFileSize();
    texts.maxFileKb = fileSize == 0 ? QStringLiteral("0") : QString::number(fileSize / 1024);
    if (!Dialogs().RunBufferSizeDialog(this, DialogEnv(), texts)) {
        return;
    }
    session_->SetMaxPackets(texts.maxPackets.toUInt());
    session_->SetSnapshotLength(texts.snapshotLength.toUInt());
    session_->SetMaxCaptureFileSize(texts.maxFileKb.toUInt() * 1024u);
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
    session_->SetCaptureToFile(true);
    session_->SetCaptureFileReserved(true);
    StartCaptureCommand();
    if (!capturing_) {
        // A start that failed leaves no capture to close the file reservation; without
        // this, saving would stay refused until some later capture stopped.
        session_->SetCaptureToFile(false);
        session_->SetCaptureFilePath(u"");
        session_->SetCaptureFileReserved(false);
    }
}

void CQuilletView::SavePacketsToCommand() {
    if (session_->CaptureFileReserved() || session_->Store().PacketCount() == 0) {
        return;
    }
    const QString path = ChooseCaptureFile(this, QStringLiteral("Save packets to"));
    if (path.isEmpty()) {
        return;
    }
    SetWaitCursor(true);
    QThread::msleep(500);
    const bool saved = session_->SavePackets(path.toStdU16String());
    SetWaitCursor(false);
    if (saved) {
        ShowMessage(this, ToQString(capture_text::PacketsSaved(session_->Store().PacketCount(),
                                                               path.toStdU16String())));
    }
}

void CQuilletView::OpenCaptureFileCommand() {
    if (capturing_) {
        return;
    }
    const QString path = ChooseCaptureFileToOpen(this, QStringLiteral("Open capture file"));
    if (!path.isEmpty()) {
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
    openedFile_ = path;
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
    if (session_->Store().PacketCount() > 0 &&
        AskYesNo(this, ToQString(std::u16string(capture_text::kSaveQuestion)))) {
        SavePacketsToCommand();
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

void CQuilletView::ApplyFonts() {
    packetList_->setFont(listFont_);
    ApplyRowHeight(packetList_, listFont_);
    for (int column = 0; column < 3; ++column) {
        packetList_->setColumnWidth(column, packetList_->columnWidth(column));
    }
    detailsList_->setFont(detailsFont_);
    ApplyRowHeight(detailsList_, detailsFont_);
}

void CQuilletView::FontCommand() {
    fontStep_ = fontStep_ >= 3 ? 0 : fontStep_ + 1;
    const int height = fontStep_ + kListFontHeight;
    listFont_.setPixelSize(height);
    detailsFont_.setPixelSize(height);
    ApplyFonts();
}

void CQuilletView::ToggleDetails() {
    if (!adapterChosen_ && !filePackets_) {
        return;
    }
    // A refill still running ends where it is; the pane then goes as usual.
    refill_->Finish();
    if (detailsShown_) {
        HideDetailsPane();
    } else {
        ShowDetailsPane();
    }
}

void CQuilletView::ShowDetailsPane() {
    packetList_->setFocus();
    detailsListCtl_->DeleteAllRows();
    lastDetailsKey_ = -1;
    ignoreSelection_ = true;

    const int w = width();
    const int h = ListsHeight();
    groupFrame_->setGeometry(0, h - kProgressHeight, w, kProgressHeight);
    progress_->setGeometry(0, 0, w, kProgressHeight);
    progress_->setValue(0);
    groupFrame_->show();
    progress_->show();
    progress_->raise();
    packetList_->move(packetList_->x(), packetList_->y() + kProgressHeight);
    repaint();

    detailsList_->setUpdatesEnabled(false);
    // The pane counts as shown from here: the same command again while the list
    // fills goes back to the live list.
    detailsShown_ = true;
    refill_->Start();
}

void CQuilletView::FinishDetailsPane() {
    SyncLists();
    groupFrame_->hide();
    progress_->hide();
    detailsList_->setUpdatesEnabled(true);
    detailsList_->update();
    ignoreSelection_ = false;
    update();

    detailsList_->show();
    LayoutLists();
    SelectLastPacketRow();
}

void CQuilletView::HideDetailsPane() {
    SetWaitCursor(true);
    delete splitter_;
    splitter_ = nullptr;
    detailsShown_ = false;
    LayoutLists();
    detailsList_->hide();
    packetList_->setUpdatesEnabled(true);

    ignoreSelection_ = true;
    session_->RefreshList(0, -1, nullptr);
    SyncLists();
    ignoreSelection_ = false;

    detailsListCtl_->DeleteAllRows();
    detailsModel_->Sync();
    lastDetailsKey_ = -1;
    packetList_->update();
    SelectLastPacketRow();
    SetWaitCursor(false);
}

void CQuilletView::SelectPacketRow(int row) {
    packetListCtl_->SetSelectionMark(row);
    packetListCtl_->Select(row);
    packetModel_->Sync();
    const QModelIndex index = packetModel_->index(row, 0);
    packetList_->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect |
                                                              QItemSelectionModel::Rows);
    packetList_->scrollTo(index, QAbstractItemView::EnsureVisible);
    packetList_->setFocus();
}

void CQuilletView::SelectLastPacketRow() {
    const int rows = packetModel_->rowCount();
    if (rows > 0) {
        SelectPacketRow(rows - 1);
    }
    packetList_->setFocus();
}

void CQuilletView::OnPacketSelectionChanged() {
    if (session_->ListMode() == 0 || ignoreSelection_) {
        return;
    }
    const QModelIndexList selected = packetList_->selectionModel()->selectedRows();
    if (selected.isEmpty()) {
        return;
    }
    int row = selected.first().row();
    for (const QModelIndex& index : selected) {
        row = std::min(row, index.row());
    }
    bool ok = false;
    const std::int64_t number = packetModel_->Text(row, 0).toLongLong(&ok);
    if (!ok || number == lastDetailsKey_) {
        return;
    }
    detailsList_->setUpdatesEnabled(false);
    session_->RefreshList(1, number, nullptr);
    detailsModel_->Sync();
    detailsList_->setUpdatesEnabled(true);
    detailsList_->update();
    lastDetailsKey_ = number;

    ignoreSelection_ = true;
    SelectPacketRow(row);
    ignoreSelection_ = false;
}

int CQuilletView::ListsHeight() const {
    return stateShown_ ? std::max(0, height() - stateLine_->sizeHint().height()) : height();
}

StateFacts CQuilletView::CurrentState() {
    StateFacts facts;
    if (filePackets_) {
        facts.adapter = QFileInfo(openedFile_).fileName();
    } else if (adapterChosen_) {
        facts.adapter = ToQString(session_->AdapterName());
    }
    facts.capturing = capturing_;
    facts.filterOn = filterEnabled_;
    facts.kept = session_->Store().PacketCount();
    if (const auto drops = session_->DropCounts()) {
        facts.dropped = drops->driverDropped + drops->kernelDropped;
    }
    return facts;
}

void CQuilletView::UpdateStateLine() {
    const StateFacts facts = CurrentState();
    // The full line where it fits, the compact one on a narrow screen, else none: the
    // lists come first.
    const QFontMetrics metrics(stateLine_->font());
    const int room =
        width() - stateLine_->contentsMargins().left() - stateLine_->contentsMargins().right();
    QString text = StateText(facts);
    if (metrics.horizontalAdvance(text) > room) {
        text = StateText(facts, true);
    }
    const bool shown = metrics.horizontalAdvance(text) <= room;
    if (stateLine_->text() != text) {
        stateLine_->setText(text);
    }
    FitIndexColumn();
    if (shown != stateShown_) {
        stateShown_ = shown;
        stateLine_->setVisible(shown);
        if (!refill_->Running()) {
            LayoutLists();
        }
    }
}

void CQuilletView::FitIndexColumn() {
    // The Index column is as wide as the longest packet number needs, never narrower
    // than its first 45 pixels.
    const QString longest =
        QString::number(std::max<std::uint32_t>(session_->PacketNumber(), 1) - 1);
    const int needed = QFontMetrics(packetList_->font()).horizontalAdvance(longest) +
                       2 * packetList_->style()->pixelMetric(QStyle::PM_FocusFrameHMargin) + 10;
    if (packetList_->columnWidth(0) < needed) {
        packetList_->setColumnWidth(0, needed);
    }
}

void CQuilletView::LayoutLists() {
    const int w = width();
    const int h = ListsHeight();
    if (stateShown_) {
        stateLine_->setGeometry(0, h, w, height() - h);
    }
    if (!detailsShown_) {
        packetList_->setGeometry(0, 0, w + 2, h);
        detailsList_->setGeometry(0, h, w, 0);
        return;
    }
    // Half the height each, or the packet list's share where the user left the bar.
    const int half = splitterPermille_ ? h - h * *splitterPermille_ / 1000 : h / 2;
    packetList_->setGeometry(0, 0, w, h - half);
    detailsList_->setGeometry(0, h - half + kDetailsGap, w, std::max(0, half - kDetailsGap));
    if (splitter_ == nullptr) {
        splitter_ = new CSplitterBar(this, kIdSplitterBar, true);
    }
    splitter_->SetPanes(packetList_, detailsList_);
}

void CQuilletView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (initialised_) {
        UpdateStateLine();
        LayoutLists();
    }
}

bool CQuilletView::event(QEvent* event) {
    if (event->type() == kSplitterMovedEvent) {
        // The splitter has laid the panes out itself; where it was left is remembered.
        if (const int h = ListsHeight(); h > 0) {
            splitterPermille_ = std::clamp(packetList_->height() * 1000 / h, 50, 950);
        }
        return true;
    }
    return QWidget::event(event);
}

bool CQuilletView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == detailsList_ && event->type() == QEvent::FocusIn) {
        packetList_->setFocus();
        return false;
    }
    if (watched == packetList_ && event->type() == QEvent::KeyPress) {
        // Home and End (and Ctrl+Home, Ctrl+End) go to the first and the last packet;
        // a table view alone would only move between the row's columns.
        const auto* key = static_cast<QKeyEvent*>(event);
        const auto modifiers = key->modifiers() & ~Qt::KeypadModifier;
        const bool plain = modifiers == Qt::NoModifier || modifiers == Qt::ControlModifier;
        const int rows = packetModel_->rowCount();
        if (plain && rows > 0 && (key->key() == Qt::Key_Home || key->key() == Qt::Key_End)) {
            packetList_->selectionModel()->setCurrentIndex(
                packetModel_->index(key->key() == Qt::Key_Home ? 0 : rows - 1, 0),
                QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
            packetList_->scrollTo(packetList_->currentIndex());
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void CQuilletView::OnPowerUp() {
    session_->SetPowerUpSeen(true);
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
