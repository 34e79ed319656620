#include "app/ui/quillet_view.h"

#include "app/capture/capture_options.h"
#include "app/capture/capture_session.h"
#include "app/capture/list_control.h"
#include "app/decode/packet_row.h"
#include "app/res/resource_ids.h"
#include "app/settings/settings_store.h"
#include "app/settings/settings_table.h"
#include "app/ui/command_ids.h"
#include "app/ui/list/sorted_packet_model.h"
#include "app/ui/list/time_format_setting.h"
#include "app/ui/list_mirror_model.h"
#include "app/ui/packet_list_refill.h"
#include "app/ui/session_bridge.h"
#include "app/ui/view_lists.h"

#include <QApplication>
#include <QGroupBox>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QProgressBar>
#include <QTableView>

namespace quillet::ui {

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
        return value.Ok() && *value != 0;
    };
    promiscuous_ = option(settings::kPromiscuousMode);
    filterEnabled_ = option(settings::kFilterEnabled);
    clearViewOnStart_ = option(settings::kClearViewOnStart);
    soundsEnabled_ = option(settings::kSoundsEnabled);
    decodeModern_ = ReadDecodeLevel(settings) == DecodeLevel::Full;

    packetListCtl_ = std::make_shared<ListControl>(kListColumnsMax);
    detailsListCtl_ = std::make_shared<ListControl>(1);

    detailsList_ = MakeList(this, kIdDetailsList);
    detailsList_->setObjectName(QStringLiteral("DetailsList"));
    detailsList_->horizontalHeader()->hide();
    detailsList_->installEventFilter(this);
    detailsModel_ = new ListMirrorModel(detailsListCtl_, {QStringLiteral("Packet Details")}, this);
    detailsList_->setModel(detailsModel_);

    stateLine_ = new QLabel(this);
    stateLine_->setObjectName(QStringLiteral("StateLine"));
    stateLine_->setTextFormat(Qt::PlainText);
    stateLine_->setContentsMargins(3, 1, 3, 1);
    stateLine_->hide();
    connect(&stateTimer_, &QTimer::timeout, this, &CQuilletView::UpdateStateLine);
    handOverTimer_.setSingleShot(true);
    connect(&handOverTimer_, &QTimer::timeout, this, &CQuilletView::RunHandedStarts);
    setAcceptDrops(true);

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
    packetList_ = MakeList(this, kIdPacketList);
    packetList_->setObjectName(QStringLiteral("PacketList"));
    packetList_->installEventFilter(this);
    packetModel_ = new ListMirrorModel(
        packetListCtl_,
        {QStringLiteral("Index"), QStringLiteral("Protocol: Source(port) > Destination(port)"),
         QStringLiteral("MAC Address"), QStringLiteral("Info")},
        this);
    // What the list shows: the mirror's rows with the time column, in the order the
    // user sorted them by (quillet_view_list_order.cpp).
    timeOrigin_ = std::make_shared<TimeOrigin>();
    timeFormat_ = ReadTimeFormat(settings);
    packetOrder_ = new SortedPacketModel(session_->Store(), timeOrigin_, this);
    packetOrder_->SetTimeFormat(timeFormat_);
    packetOrder_->SetRows(packetModel_, packetModel_);
    packetList_->setModel(packetOrder_);
    // Made after the session it shows, it stays where the system has it: above the
    // details list, below the state line and the progress bar.
    packetList_->stackUnder(stateLine_);
    SetUpListOrder(packetList_);
    // The full level's column: hidden at the classic level, whose list is the
    // system's three columns.
    packetList_->setColumnHidden(kInfoColumn, !decodeModern_);
    connect(packetList_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &CQuilletView::OnPacketSelectionChanged);
    connect(packetModel_, &ListMirrorModel::RowSelected, this, [this](int row) {
        // The capture thread's selection and focus follow the newest packet without
        // scrolling the list: a new current row scrolls into view only with auto-scroll.
        packetOrder_->Flush();
        if (const int shown = packetOrder_->RowOfSource(row); shown >= 0) {
            const bool scrolls = packetList_->hasAutoScroll();
            packetList_->setAutoScroll(false);
            packetList_->selectionModel()->setCurrentIndex(packetOrder_->index(shown, 0),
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

bool CQuilletView::RefillRunning() const {
    return refill_->Running();
}

void CQuilletView::SetRefillSliceMs(int ms) {
    refill_->SetSliceMs(ms);
}

void CQuilletView::SyncLists() {
    packetModel_->Sync();
    packetOrder_->Flush();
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
    context.decodeModern = decodeModern_;
    context.timeFormat = static_cast<int>(timeFormat_);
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
        ClearViewCommand();
        break;
    case kCmdPromiscuousMode:
        PromiscuousModeCommand();
        break;
    case kCmdClearViewOnStart:
        ClearViewOnStartCommand();
        break;
    case kCmdSounds:
        SoundsCommand();
        break;
    case kCmdDecodeModern:
        DecodeModernCommand();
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
        (void)SavePacketsToCommand();
        break;
    case kCmdExit:
        ExitCommand();
        break;
    case kCmdOpenCaptureFile:
        OpenCaptureFileCommand();
        break;
    case kCmdRecentFiles:
        RecentFilesCommand();
        break;
    case kCmdAbout:
        AboutCommand();
        break;
    case kCmdGoToPacket:
        GoToPacketCommand();
        break;
    case kCmdFontSize:
        FontCommand();
        break;
    case kCmdFind:
        FindCommand();
        break;
    case kCmdFindNext:
        FindAgain(analysis::FindDirection::Forward);
        break;
    case kCmdFindPrevious:
        FindAgain(analysis::FindDirection::Backward);
        break;
    case kCmdDisplayFilter:
        DisplayFilterCommand();
        break;
    case kCmdFollowStream:
        FollowStreamCommand();
        break;
    case kCmdConversations:
        ConversationsCommand();
        break;
    case kCmdTimeOfDay:
    case kCmdTimeSinceFirst:
    case kCmdTimeSincePrevious:
    case kCmdTimeDateAndTime:
        TimeFormatCommand(commandId);
        break;
    default:
        break;
    }
}

} // namespace quillet::ui
