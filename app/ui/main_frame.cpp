#include "app/ui/main_frame.h"

#include "app/capture/capture_options.h"
#include "app/res/images.h"
#include "app/res/resource_ids.h"
#include "app/res/string_table.h"
#include "app/settings/settings_store.h"
#include "app/settings/settings_table.h"
#include "app/ui/command_ids.h"
#include "app/ui/owner_draw_menu.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QKeySequence>
#include <QPalette>
#include <QToolBar>
#include <QToolButton>
#include <algorithm>
#include <span>
#include <vector>

namespace quillet::ui {
namespace {

CMainFrame* gFrame = nullptr;

// The colours of both menus on a light desktop: white bitmap column, light grey
// items, the highlight colour's text on a dark blue selection, black texts.
const QColor kColumnColour(255, 255, 255);
const QColor kItemBackground(230, 230, 230);
const QColor kSelectedBackground(0, 0, 200);
const QColor kItemText(0, 0, 0);

struct MenuColours {
    QColor column;
    QColor background;
    QColor selectedBackground;
    QColor text;
};

// On a dark desktop palette the light menu colours would glare and its texts would
// read as the palette's do nowhere else; there the palette's own roles serve.
MenuColours ColoursFor(const QPalette& palette) {
    if (!PaletteIsDark(palette)) {
        return {kColumnColour, kItemBackground, kSelectedBackground, kItemText};
    }
    return {palette.color(QPalette::Base), palette.color(QPalette::Window),
            palette.color(QPalette::Highlight), palette.color(QPalette::WindowText)};
}

QColor SeparatorColour() {
    // The platform colour with index 17 is the grey of disabled text.
    return QApplication::palette().color(QPalette::Disabled, QPalette::WindowText);
}

QColor SelectedTextColour() {
    // The highlight's own text colour: legible on the dark selection background.
    return QApplication::palette().color(QPalette::HighlightedText);
}

bool OptionOn(SettingsStore& settings, std::string_view section, std::string_view key) {
    const auto value = settings.GetInt32(section, key);
    if (section == settings::kDecode)
        return ReadDecodeLevel(settings) == DecodeLevel::Full;
    return value.Ok() && *value != 0;
}

struct MenuEntry {
    const char* text; // nullptr: separator
    int commandId;
    int bitmapId;
    std::string_view option; // check items: their "OPTIONS" key
    // Keyboard additions: the letter that chooses the item in the open menu (its first
    // occurrence in the text is underlined) and the shortcut, in portable text.
    char mnemonic = 0;
    const char* shortcut = nullptr;
    // The section of `option`: "OPTIONS" for the system's items.
    std::string_view section = settings::kOptions;
};

const MenuEntry kToolsEntries[] = {
    {"About ...", kCmdAbout, res::kBitmapAbout, {}, 'A'},
    {nullptr, 0, 0, {}},
    {"Exit", kCmdExit, res::kBitmapExit, {}, 'x', "Ctrl+Q"},
    {nullptr, 0, 0, {}},
    {"Clear View", kCmdClearView, res::kBitmapClear, {}, 'C', "Ctrl+L"},
    {nullptr, 0, 0, {}},
    {"View Packet Details", kCmdViewPacketDetails, res::kBitmapDetails, {}, 'D', "Ctrl+D"},
    {"View Statistics", kCmdViewStatistics, res::kBitmapStatistics, {}, 'S', "Ctrl+T"},
    {nullptr, 0, 0, {}},
    {"Capture To ...", kCmdCaptureTo, res::kBitmapFile, {}, 'T', "Ctrl+Shift+S"},
    {nullptr, 0, 0, {}},
    {"Start Capture", kCmdStartCapture, res::kBitmapStart, {}, 'r', "Ctrl+E"},
    {"Stop Capture", kCmdStopCapture, res::kBitmapStop, {}, 'p', "Ctrl+E"},
    // An addition, after the system's items.
    {nullptr, 0, 0, {}},
    {"Open Capture File...", kCmdOpenCaptureFile, res::kBitmapFile, {}, 'O', "Ctrl+O"},
    {"Recent Files...", kCmdRecentFiles, res::kBitmapFile, {}, 'i'},
    // Additions: the analysis of the kept packets.
    {nullptr, 0, 0, {}},
    {"Find...", kCmdFind, 0, {}, 'F', "Ctrl+F"},
    {"Find Next", kCmdFindNext, 0, {}, 'N', "F3"},
    {"Find Previous", kCmdFindPrevious, 0, {}, 'e', "Shift+F3"},
    {"Display Filter...", kCmdDisplayFilter, res::kBitmapFilter, {}, 'y', "Ctrl+Shift+F"},
    {"Follow Stream...", kCmdFollowStream, 0, {}, 'w', "Ctrl+Shift+T"},
    {"Conversations...", kCmdConversations, res::kBitmapStatistics, {}, 'v', "Ctrl+Shift+C"},
    // An addition: the list.
    {nullptr, 0, 0, {}},
    {"Go To Packet...", kCmdGoToPacket, 0, {}, 'G', "Ctrl+G"},
};

const MenuEntry kOptionsEntries[] = {
    {"Clear View On Start Capture", kCmdClearViewOnStart, 0, settings::kClearViewOnStart, 'C'},
    {"Promiscuous Mode", kCmdPromiscuousMode, 0, settings::kPromiscuousMode, 'P'},
    {"Sounds", kCmdSounds, 0, settings::kSoundsEnabled, 'S'},
    {nullptr, 0, 0, {}},
    {"Select Adapter ...", kCmdSelectAdapter, res::kBitmapAdapter, {}, 'A'},
    {nullptr, 0, 0, {}},
    {"Set Buffer Size ...", kCmdSetBufferSize, res::kBitmapBufferSize, {}, 'B'},
    {"Save Packets To ...", kCmdSavePacketsTo, res::kBitmapFile, {}, 'v', "Ctrl+S"},
    {nullptr, 0, 0, {}},
    {"Enable Filter", kCmdEnableFilter, 0, settings::kFilterEnabled, 'E'},
    {"Set Filter ...", kCmdSetFilter, res::kBitmapFilter, {}, 'F'},
    // An addition, after the system's items.
    {nullptr, 0, 0, {}},
    {"Decode Modern Protocols", kCmdDecodeModern, 0, settings::kModernProtocols, 'M', nullptr,
     settings::kDecode},
    // Additions: the time column's format, one of them checked (the frame keeps the
    // marks in step with the view).
    {nullptr, 0, 0, {}},
    {"Time Of Day", kCmdTimeOfDay, res::kBitmapCheckOff, {}, 'T'},
    {"Seconds Since First Packet", kCmdTimeSinceFirst, res::kBitmapCheckOff, {}, 'r'},
    {"Seconds Since Previous Packet", kCmdTimeSincePrevious, res::kBitmapCheckOff, {}, 'u'},
    {"Date And Time", kCmdTimeDateAndTime, res::kBitmapCheckOff, {}, 'D'},
};

COwnerDrawMenu* MakeMenu(QWidget* parent, const QString& name, std::span<const MenuEntry> entries,
                         SettingsStore& settings) {
    auto* menu = new COwnerDrawMenu(parent);
    menu->setObjectName(name);
    const MenuColours colours = ColoursFor(QApplication::palette());
    menu->SetBitmapColumnColour(colours.column);
    menu->SetItemBackground(colours.background);
    menu->SetSelectedColours(SelectedTextColour(), colours.selectedBackground);
    for (const MenuEntry& entry : entries) {
        if (entry.text == nullptr) {
            menu->AddSeparator(SeparatorColour());
            continue;
        }
        int bitmap = entry.bitmapId;
        if (!entry.option.empty()) {
            bitmap = OptionOn(settings, entry.section, entry.option) ? res::kBitmapCheckOn
                                                                     : res::kBitmapCheckOff;
        }
        const QString text = QString::fromLatin1(entry.text);
        menu->AddItem(text, entry.commandId, bitmap, colours.text, true);
        menu->SetKeyHints(
            entry.commandId,
            entry.mnemonic != 0 ? static_cast<int>(text.indexOf(QLatin1Char(entry.mnemonic))) : -1,
            entry.shortcut != nullptr ? QKeySequence(QString::fromLatin1(entry.shortcut))
                                            .toString(QKeySequence::NativeText)
                                      : QString());
        if (!entry.option.empty()) {
            menu->SetCheck(entry.commandId, bitmap == res::kBitmapCheckOn ? 1 : 0, bitmap);
        }
    }
    menu->BuildPopup();
    return menu;
}

} // namespace

bool PaletteIsDark(const QPalette& palette) {
    return palette.color(QPalette::Window).lightness() < 128;
}

CMainFrame::CMainFrame(SettingsStore& settings, QWidget* parent) : QMainWindow(parent) {
    gFrame = this;
    setWindowTitle(res::DocumentTemplateField(0));
    setWindowIcon(res::ResourceIcon(res::kMainFrame));
    setObjectName(QStringLiteral("CMainFrame"));
    BuildMenus(settings);
    tooltips_ = {
        res::LoadString(res::kIdsTipTools),         res::LoadString(res::kIdsTipOptions),
        res::LoadString(res::kIdsTipStartCapture),  res::LoadString(res::kIdsTipStopCapture),
        res::LoadString(res::kIdsTipPacketDetails), res::LoadString(res::kIdsTipStatistics)};
    BuildCommandBar();
    connect(&updateTimer_, &QTimer::timeout, this, &CMainFrame::UpdateCommandUi);
    // The platform updates its command interface when idle; a short timer stands in.
    updateTimer_.start(150);
}

CMainFrame::~CMainFrame() {
    if (gFrame == this) {
        gFrame = nullptr;
    }
}

CMainFrame* CMainFrame::Instance() {
    return gFrame;
}

void CMainFrame::BuildMenus(SettingsStore& settings) {
    toolsMenu_ = MakeMenu(this, QStringLiteral("ToolsMenu"), kToolsEntries, settings);
    optionsMenu_ = MakeMenu(this, QStringLiteral("OptionsMenu"), kOptionsEntries, settings);
    for (COwnerDrawMenu* menu : {toolsMenu_, optionsMenu_}) {
        connect(menu, &COwnerDrawMenu::CommandChosen, this, &CMainFrame::RunCommand);
        connect(menu, &COwnerDrawMenu::AboutToShow, this, &CMainFrame::UpdateCommandUi);
    }
    BuildShortcuts();
}

void CMainFrame::BuildShortcuts() {
    // One action per key: Ctrl+E stands for Start Capture and Stop Capture, and runs
    // whichever of them the command table enables.
    std::map<QString, std::vector<int>> commands;
    for (const auto entries :
         {std::span<const MenuEntry>(kToolsEntries), std::span<const MenuEntry>(kOptionsEntries)}) {
        for (const MenuEntry& entry : entries) {
            if (entry.shortcut != nullptr) {
                commands[QString::fromLatin1(entry.shortcut)].push_back(entry.commandId);
            }
        }
    }
    for (const auto& [keys, ids] : commands) {
        auto* action = new QAction(this);
        action->setObjectName(QStringLiteral("Shortcut ") + keys);
        action->setShortcut(QKeySequence(keys));
        action->setShortcutContext(Qt::WindowShortcut);
        addAction(action);
        connect(action, &QAction::triggered, this, [this, ids = ids] { RunFirstEnabled(ids); });
    }
    // F10 opens the Tools menu, as a desktop's menu bar key does; Alt+T and Alt+O come
    // with the menu buttons' mnemonics.
    auto* tools = new QAction(this);
    tools->setObjectName(QStringLiteral("Shortcut F10"));
    tools->setShortcut(QKeySequence(Qt::Key_F10));
    tools->setShortcutContext(Qt::WindowShortcut);
    addAction(tools);
    connect(tools, &QAction::triggered, this, [this] { OpenMenu(toolsMenu_, toolsButton_); });
}

void CMainFrame::RunFirstEnabled(const std::vector<int>& commandIds) {
    if (target_ == nullptr || targetObject_ == nullptr) {
        return;
    }
    const CommandContext context = target_->CurrentCommandContext();
    for (int id : commandIds) {
        if (CommandRule(id, context).enabled) {
            RunCommand(id);
            return;
        }
    }
}

void CMainFrame::BuildCommandBar() {
    commandBar_ = new QToolBar(QStringLiteral("Command bar"), this);
    commandBar_->setObjectName(QStringLiteral("CommandBar"));
    commandBar_->setProperty("controlId", kIdCommandBar);
    commandBar_->setMovable(false);
    commandBar_->setFloatable(false);
    commandBar_->setIconSize(QSize(res::kToolbarImageWidth, res::kToolbarImageHeight));
    commandBar_->setToolButtonStyle(Qt::ToolButtonIconOnly);
    commandBar_->toggleViewAction()->setVisible(false);
    // Compact enough for the two menu buttons and five pictures on a 240 pixel screen.
    commandBar_->setStyleSheet(
        QStringLiteral("QToolBar { spacing: 0px; padding: 0px; margin: 0px; } QToolButton { "
                       "padding: 1px; margin: 0px; }"));
    setContextMenuPolicy(Qt::NoContextMenu);
    addToolBar(Qt::BottomToolBarArea, commandBar_);

    auto makeMenuButton = [this](const QString& text, int id, const QString& tip,
                                 COwnerDrawMenu* menu) {
        auto* button = new QToolButton(commandBar_);
        button->setText(text);
        button->setToolTip(tip);
        button->setToolButtonStyle(Qt::ToolButtonTextOnly);
        button->setProperty("commandId", id);
        button->setObjectName(QString(text).remove(QLatin1Char('&')) + QStringLiteral("Button"));
        button->setAutoRaise(true);
        connect(button, &QToolButton::clicked, this,
                [this, menu, button] { OpenMenu(menu, button); });
        commandBar_->addWidget(button);
        return button;
    };
    // The buttons show "Tools" and "Options" with their mnemonics (Alt+T, Alt+O).
    toolsButton_ =
        makeMenuButton(QStringLiteral("&Tools"), kCmdToolsMenu, tooltips_[0], toolsMenu_);
    optionsButton_ =
        makeMenuButton(QStringLiteral("&Options"), kCmdOptionsMenu, tooltips_[1], optionsMenu_);

    struct Picture {
        int commandId;
        int image;
        int tooltip; // index into tooltips_, -1 for none
    };
    const Picture pictures[] = {
        {kCmdStartCapture, res::kToolbarStart, 2},
        {kCmdStopCapture, res::kToolbarStop, 3},
        {kCmdDetailsButton, res::kToolbarDetails, 4},
        {kCmdViewStatistics, res::kToolbarStatistics, 5},
        {kCmdFontSize, res::kToolbarFont, -1},
    };
    const qreal scale = devicePixelRatioF();
    for (const Picture& picture : pictures) {
        QIcon icon;
        icon.addPixmap(res::ToolbarImage(picture.image, 1.0));
        icon.addPixmap(res::ToolbarImage(picture.image, std::max<qreal>(2.0, scale)));
        const QString tip = picture.tooltip >= 0 ? tooltips_[picture.tooltip] : QString();
        QAction* action = commandBar_->addAction(icon, tip);
        action->setToolTip(tip);
        action->setData(picture.commandId);
        const int id = picture.commandId;
        connect(action, &QAction::triggered, this, [this, id] { RunCommand(id); });
        barActions_[id] = action;
    }
}

QAction* CMainFrame::BarAction(int commandId) const {
    const auto it = barActions_.find(commandId);
    return it == barActions_.end() ? nullptr : it->second;
}

void CMainFrame::OpenMenu(COwnerDrawMenu* menu, QToolButton* button) {
    // The bar lies at the bottom of the screen, so the menu opens upwards. Where it fits,
    // it stays inside the frame, as it would on a handheld whose screen the frame fills.
    QPoint corner = button->mapToGlobal(QPoint(0, 0));
    const QRect frame = geometry();
    const int width = menu->sizeHint().width();
    if (width <= frame.width()) {
        corner.setX(std::clamp(corner.x(), frame.left(), frame.left() + frame.width() - width));
    }
    menu->PopupAbove(corner);
}

void CMainFrame::SetCommandTarget(CommandTarget* target) {
    target_ = target;
    targetObject_ = dynamic_cast<QObject*>(target);
    UpdateCommandUi();
}

void CMainFrame::RunCommand(int commandId) {
    if (target_ == nullptr || targetObject_ == nullptr) {
        return;
    }
    // A disabled command does not run, whether it comes from a menu, the bar or a post.
    const bool ruled = std::find(std::begin(kRuledCommands), std::end(kRuledCommands), commandId) !=
                       std::end(kRuledCommands);
    if (!ruled || CommandRule(commandId, target_->CurrentCommandContext()).enabled) {
        target_->OnCommand(commandId);
    }
    UpdateCommandUi();
}

void CMainFrame::SetToggleImage(int commandId, bool on) {
    optionsMenu_->SetCheck(commandId, on ? 1 : 0, on ? res::kBitmapCheckOn : res::kBitmapCheckOff);
}

void CMainFrame::UpdateCommandUi() {
    if (target_ == nullptr || targetObject_ == nullptr) {
        return;
    }
    const CommandContext context = target_->CurrentCommandContext();
    for (int id : kRuledCommands) {
        const CommandState state = CommandRule(id, context);
        toolsMenu_->Enable(id, state.enabled);
        optionsMenu_->Enable(id, state.enabled);
        if (QAction* action = BarAction(id)) {
            action->setEnabled(state.enabled);
        }
        // The option items show their state as an image; keep it in step with the view.
        const COwnerDrawMenu::Item* item = optionsMenu_->FindItem(id);
        if (state.checked && item != nullptr &&
            (item->bitmapId == res::kBitmapCheckOn || item->bitmapId == res::kBitmapCheckOff) &&
            (item->check != 0) != *state.checked) {
            SetToggleImage(id, *state.checked);
        }
    }
}

void CMainFrame::closeEvent(QCloseEvent* event) {
    if (target_ != nullptr && targetObject_ != nullptr) {
        target_->OnFrameClosing();
    }
    QMainWindow::closeEvent(event);
}

void CMainFrame::BringToFront() {
    if (isMinimized()) {
        showNormal();
    }
    show();
    raise();
    activateWindow();
}

} // namespace quillet::ui
