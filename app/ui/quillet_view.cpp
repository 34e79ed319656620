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
#include "app/ui/command_ids.h"
#include "app/ui/list_mirror_model.h"
#include "app/ui/session_bridge.h"
#include "app/ui/splitter_bar.h"
#include "app/ui/user_prompts.h"

#include <QApplication>
#include <QFocusEvent>
#include <QFontDatabase>
#include <QGroupBox>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QProgressBar>
#include <QResizeEvent>
#include <QSystemTrayIcon>
#include <QTableView>
#include <QThread>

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

QString ToQString(const std::u16string& text) {
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

// The progress bar as the session's refill moves it.
class ProgressBarAdapter final : public RefreshProgress {
public:
    explicit ProgressBarAdapter(QProgressBar* bar) : bar_(bar) {}
    void SetRange(std::uint16_t low, std::uint16_t high) override { bar_->setRange(low, high); }
    void SetStep(int) override {}
    void SetPosition(std::uint32_t position) override {
        bar_->setValue(static_cast<int>(position));
    }
    void Repaint() override { bar_->repaint(); }

private:
    QProgressBar* bar_;
};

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
    // Dialog-background requests are answered with white.
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);
    setAutoFillBackground(true);

    SettingsStore& settings = *env_.settings;
    auto option = [&settings](std::string_view key) {
        const auto value = settings.GetInt32(settings::kOptions, key);
        return value.ok() && *value != 0;
    };
    promiscuous_ = option(settings::kPromiscuousMode);
    filter_enabled_ = option(settings::kFilterEnabled);
    clear_view_on_start_ = option(settings::kClearViewOnStart);
    sounds_enabled_ = option(settings::kSoundsEnabled);

    packet_list_ctl_ = std::make_shared<ListControl>(3);
    details_list_ctl_ = std::make_shared<ListControl>(1);

    details_list_ = MakeList(this, kIdDetailsList);
    details_list_->setObjectName(QStringLiteral("DetailsList"));
    details_list_->horizontalHeader()->hide();
    details_list_->installEventFilter(this);
    details_model_ =
        new ListMirrorModel(details_list_ctl_, {QStringLiteral("Packet Details")}, this);
    details_list_->setModel(details_model_);

    packet_list_ = MakeList(this, kIdPacketList);
    packet_list_->setObjectName(QStringLiteral("PacketList"));
    packet_model_ = new ListMirrorModel(
        packet_list_ctl_,
        {QStringLiteral("Index"), QStringLiteral("Protocol: Source(port) > Destination(port)"),
         QStringLiteral("MAC Address")},
        this);
    packet_list_->setModel(packet_model_);
    connect(packet_list_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &CQuilletView::OnPacketSelectionChanged);
    connect(packet_model_, &ListMirrorModel::RowSelected, this, [this](int row) {
        // The capture thread's selection and focus follow the newest packet without
        // scrolling the list: a new current row scrolls into view only with auto-scroll.
        if (row >= 0 && row < packet_model_->rowCount()) {
            const bool scrolls = packet_list_->hasAutoScroll();
            packet_list_->setAutoScroll(false);
            packet_list_->selectionModel()->setCurrentIndex(packet_model_->index(row, 0),
                                                            QItemSelectionModel::ClearAndSelect |
                                                                QItemSelectionModel::Rows);
            packet_list_->setAutoScroll(scrolls);
        }
    });
    connect(packet_model_, &ListMirrorModel::FocusRequested, this, [this] {
        if (window()->isActiveWindow()) {
            packet_list_->setFocus();
        }
    });

    group_frame_ = new QGroupBox(this);
    group_frame_->setProperty("controlId", kIdGroupFrame);
    group_frame_->hide();
    progress_ = new QProgressBar(this);
    progress_->setObjectName(QStringLiteral("RefreshProgress"));
    progress_->setProperty("controlId", kIdProgressBar);
    progress_->setTextVisible(false);
    progress_->hide();

    poster_ = std::make_shared<UiPoster>(this);
    statistics_relay_ =
        std::make_shared<UiStatisticsRelay>(poster_, [this](const PacketCounts& counts) {
            emit statistics_feed_.CountersChanged(counts);
        });
    session_ = std::make_unique<CaptureSession>(env_.driver_loaded, env_.library,
                                                std::make_shared<SettingsFilterStorage>(settings));

    auto poster = poster_;
    message_window_ = std::make_unique<MessageWindow>(
        [poster, this] { poster->Post([this] { DrainWindowMessages(); }, false); });
}

CQuilletView::~CQuilletView() {
    // No more work may reach this view from other threads.
    message_window_.reset();
    poster_->Detach();
    if (capturing_) {
        session_->StopCapture();
        capturing_ = false;
    }
    session_.reset();
    while (wait_cursor_depth_ > 0) {
        SetWaitCursor(false);
    }
}

WindowHandle CQuilletView::MessageWindowHandle() const {
    return message_window_->handle();
}

void CQuilletView::SetPowerUpWaits(int restart_ms, int idle_open_ms, int idle_close_ms) {
    restart_wait_ms_ = restart_ms;
    idle_open_wait_ms_ = idle_open_ms;
    idle_close_wait_ms_ = idle_close_ms;
}

void CQuilletView::SyncLists() {
    packet_model_->Sync();
    details_model_->Sync();
}

DialogEnvironment CQuilletView::DialogEnv() const {
    return {env_.settings, env_.settings_path, env_.library};
}

void CQuilletView::SetWaitCursor(bool on) {
    if (on) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        ++wait_cursor_depth_;
    } else if (wait_cursor_depth_ > 0) {
        QApplication::restoreOverrideCursor();
        --wait_cursor_depth_;
    }
}

void CQuilletView::OnInitialUpdate() {
    if (!session_->DriverReady()) {
        if (frame_ != nullptr) {
            frame_->close();
        }
        return;
    }

    list_font_ = font();
    list_font_.setPixelSize(kListFontHeight);
    list_font_.setWeight(QFont::Bold);
    details_font_ = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    details_font_.setFamilies({QStringLiteral("Courier New"), details_font_.family()});
    details_font_.setStyleHint(QFont::TypeWriter);
    details_font_.setPixelSize(kDetailsFontHeight);
    details_font_.setWeight(QFont::Bold);
    font_step_ = 0;
    if (frame_ != nullptr) {
        frame_->BringToFront();
    }

    CaptureOptions options = ReadCaptureOptions(*env_.settings);
    SessionLinks links;
    links.packetList = packet_list_ctl_;
    links.detailsList = details_list_ctl_;
    links.statistics = statistics_relay_;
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

    packet_list_->setFont(list_font_);
    ApplyRowHeight(packet_list_, list_font_);
    packet_list_->setColumnWidth(0, kIndexColumnWidth);
    packet_list_->setColumnWidth(1, kSummaryColumnWidth);
    packet_list_->setColumnWidth(2, kMacColumnWidth);
    details_list_->setFont(details_font_);
    ApplyRowHeight(details_list_, details_font_);
    details_list_->setColumnWidth(0, kDetailsColumnWidth);

    LayoutLists();
    PlaceTrayIcon();

    if (env_.adapter_name) {
        // An adapter from the command line stands for a confirmed adapter dialog.
        session_->SetAdapterName(*env_.adapter_name);
        session_->SetAdapterDescription(
            env_.adapter_description.empty() ? *env_.adapter_name : env_.adapter_description);
        adapter_chosen_ = true;
        StartCaptureCommand();
    } else if (options.defaultAdapter) {
        adapter_chosen_ = true;
        StartCaptureCommand();
    } else {
        AdapterChoice choice = Dialogs().RunAdapterDialog(this, DialogEnv());
        if (choice.confirmed && choice.supplied) {
            session_->SetAdapterName(choice.name);
            session_->SetAdapterDescription(choice.description);
            adapter_chosen_ = true;
            StartCaptureCommand();
        } else {
            adapter_chosen_ = false;
            // The lists still follow the window's size (see resizeEvent).
            initialised_ = true;
            return;
        }
    }
    packet_list_->setFocus();
    initialised_ = true;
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
    if (message_window_ == nullptr) {
        return;
    }
    for (const WindowMessage& message : message_window_->TakeMessages()) {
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
    context.adapter_chosen = adapter_chosen_;
    context.capturing = capturing_;
    context.details_shown = details_shown_;
    context.store_empty = session_->Store().PacketCount() == 0;
    context.clear_view_on_start = clear_view_on_start_;
    context.promiscuous = promiscuous_;
    context.sounds_enabled = sounds_enabled_;
    context.filter_enabled = filter_enabled_;
    return context;
}

void CQuilletView::OnCommand(int command_id) {
    switch (command_id) {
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
        session_->ClearView();
        last_details_key_ = -1;
        SyncLists();
        break;
    case kCmdPromiscuousMode:
        if (!capturing_) {
            ToggleOption(command_id, promiscuous_, settings::kPromiscuousMode);
            session_->SetPromiscuous(promiscuous_);
        }
        break;
    case kCmdClearViewOnStart:
        ToggleOption(command_id, clear_view_on_start_, settings::kClearViewOnStart);
        session_->SetClearViewOnStart(clear_view_on_start_);
        break;
    case kCmdSounds:
        ToggleOption(command_id, sounds_enabled_, settings::kSoundsEnabled);
        session_->SetSoundsEnabled(sounds_enabled_);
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
    statistics_relay_->SetCounterCopy(counts);
    Dialogs().RunStatisticsDialog(this, counts, statistics_feed_);
    session_->SetStatisticsOpen(false);
}

void CQuilletView::WriteOption(std::string_view key, bool on) {
    (void)env_.settings->SetInt32(settings::kOptions, key, on ? 1 : 0);
}

void CQuilletView::ToggleOption(int command_id, bool& flag, std::string_view key) {
    flag = !flag;
    WriteOption(key, flag);
    if (frame_ != nullptr) {
        frame_->SetToggleImage(command_id, flag);
    }
}

void CQuilletView::EnableFilterCommand() {
    if (filter_enabled_) {
        filter_enabled_ = false;
    } else if (session_->ReadStoredFilter().empty()) {
        ShowMessage(this, res::LoadString(res::kIdsFilterNotSet));
        filter_enabled_ = false;
    } else {
        filter_enabled_ = true;
    }
    WriteOption(settings::kFilterEnabled, filter_enabled_);
    session_->SetFilterEnabled(filter_enabled_);
    if (frame_ != nullptr) {
        frame_->SetToggleImage(kCmdEnableFilter, filter_enabled_);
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
    texts.max_packets = QString::number(session_->MaxPacketsInMemory());
    texts.snapshot_length = QString::number(session_->SnapshotLength());
    const std::uint32_t file_size = session_->MaxCaptureFileSize();
    texts.max_file_kb = file_size == 0 ? QStringLiteral("0") : QString::number(file_size / 1024);
    if (!Dialogs().RunBufferSizeDialog(this, DialogEnv(), texts)) {
        return;
    }
    session_->SetMaxPackets(texts.max_packets.toUInt());
    session_->SetSnapshotLength(texts.snapshot_length.toUInt());
    session_->SetMaxCaptureFileSize(texts.max_file_kb.toUInt() * 1024u);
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
    adapter_chosen_ = choice.supplied;
}

void CQuilletView::CaptureToCommand() {
    if (capturing_ || !adapter_chosen_) {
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

void CQuilletView::PrepareExit() {
    if (exit_prepared_) {
        return;
    }
    exit_prepared_ = true;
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
    }
}

void CQuilletView::AboutCommand() {
    CAboutDialog about(this);
    about.exec();
}

void CQuilletView::ApplyFonts() {
    packet_list_->setFont(list_font_);
    ApplyRowHeight(packet_list_, list_font_);
    for (int column = 0; column < 3; ++column) {
        packet_list_->setColumnWidth(column, packet_list_->columnWidth(column));
    }
    details_list_->setFont(details_font_);
    ApplyRowHeight(details_list_, details_font_);
}

void CQuilletView::FontCommand() {
    font_step_ = font_step_ >= 3 ? 0 : font_step_ + 1;
    const int height = font_step_ + kListFontHeight;
    list_font_.setPixelSize(height);
    details_font_.setPixelSize(height);
    ApplyFonts();
}

void CQuilletView::ToggleDetails() {
    if (!adapter_chosen_) {
        return;
    }
    if (details_shown_) {
        HideDetailsPane();
    } else {
        ShowDetailsPane();
    }
}

void CQuilletView::ShowDetailsPane() {
    packet_list_->setFocus();
    details_list_ctl_->DeleteAllRows();
    last_details_key_ = -1;
    ignore_selection_ = true;

    const int w = width();
    const int h = height();
    group_frame_->setGeometry(0, h - kProgressHeight, w, kProgressHeight);
    progress_->setGeometry(0, 0, w, kProgressHeight);
    progress_->setValue(0);
    group_frame_->show();
    progress_->show();
    progress_->raise();
    packet_list_->move(packet_list_->x(), packet_list_->y() + kProgressHeight);
    repaint();

    details_list_->setUpdatesEnabled(false);
    ProgressBarAdapter progress(progress_);
    session_->RefreshList(1, -1, &progress);
    SyncLists();
    group_frame_->hide();
    progress_->hide();
    details_list_->setUpdatesEnabled(true);
    details_list_->update();
    ignore_selection_ = false;
    update();

    details_shown_ = true;
    details_list_->show();
    LayoutLists();
    SelectLastPacketRow();
}

void CQuilletView::HideDetailsPane() {
    SetWaitCursor(true);
    delete splitter_;
    splitter_ = nullptr;
    details_shown_ = false;
    LayoutLists();
    details_list_->hide();
    packet_list_->setUpdatesEnabled(true);

    ignore_selection_ = true;
    session_->RefreshList(0, -1, nullptr);
    SyncLists();
    ignore_selection_ = false;

    details_list_ctl_->DeleteAllRows();
    details_model_->Sync();
    last_details_key_ = -1;
    packet_list_->update();
    SelectLastPacketRow();
    SetWaitCursor(false);
}

void CQuilletView::SelectPacketRow(int row) {
    packet_list_ctl_->SetSelectionMark(row);
    packet_list_ctl_->Select(row);
    packet_model_->Sync();
    const QModelIndex index = packet_model_->index(row, 0);
    packet_list_->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect |
                                                               QItemSelectionModel::Rows);
    packet_list_->scrollTo(index, QAbstractItemView::EnsureVisible);
    packet_list_->setFocus();
}

void CQuilletView::SelectLastPacketRow() {
    const int rows = packet_model_->rowCount();
    if (rows > 0) {
        SelectPacketRow(rows - 1);
    }
    packet_list_->setFocus();
}

void CQuilletView::OnPacketSelectionChanged() {
    if (session_->ListMode() == 0 || ignore_selection_) {
        return;
    }
    const QModelIndexList selected = packet_list_->selectionModel()->selectedRows();
    if (selected.isEmpty()) {
        return;
    }
    int row = selected.first().row();
    for (const QModelIndex& index : selected) {
        row = std::min(row, index.row());
    }
    bool ok = false;
    const std::int64_t number = packet_model_->Text(row, 0).toLongLong(&ok);
    if (!ok || number == last_details_key_) {
        return;
    }
    details_list_->setUpdatesEnabled(false);
    session_->RefreshList(1, number, nullptr);
    details_model_->Sync();
    details_list_->setUpdatesEnabled(true);
    details_list_->update();
    last_details_key_ = number;

    ignore_selection_ = true;
    SelectPacketRow(row);
    ignore_selection_ = false;
}

void CQuilletView::LayoutLists() {
    const int w = width();
    const int h = height();
    if (!details_shown_) {
        packet_list_->setGeometry(0, 0, w + 2, h);
        details_list_->setGeometry(0, h, w, 0);
        return;
    }
    const int half = h / 2;
    packet_list_->setGeometry(0, 0, w, h - half);
    details_list_->setGeometry(0, h - half + kDetailsGap, w, std::max(0, half - kDetailsGap));
    if (splitter_ == nullptr) {
        splitter_ = new CSplitterBar(this, kIdSplitterBar, true);
    }
    splitter_->SetPanes(packet_list_, details_list_);
}

void CQuilletView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (initialised_) {
        LayoutLists();
    }
}

bool CQuilletView::event(QEvent* event) {
    if (event->type() == kSplitterMovedEvent) {
        // The splitter has laid the panes out itself.
        return true;
    }
    return QWidget::event(event);
}

bool CQuilletView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == details_list_ && event->type() == QEvent::FocusIn) {
        packet_list_->setFocus();
        return false;
    }
    return QWidget::eventFilter(watched, event);
}

void CQuilletView::OnPowerUp() {
    session_->SetPowerUpSeen(true);
    if (!adapter_chosen_) {
        return;
    }
    if (capturing_) {
        session_->SetRestarting(true);
        StopCaptureCommand();
        SetWaitCursor(true);
        QThread::msleep(static_cast<unsigned long>(restart_wait_ms_));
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
        QThread::msleep(static_cast<unsigned long>(idle_open_wait_ms_));
        session_->StopCapture();
        QThread::msleep(static_cast<unsigned long>(idle_close_wait_ms_));
        SetWaitCursor(false);
    }
    SyncLists();
}

} // namespace quillet::ui
