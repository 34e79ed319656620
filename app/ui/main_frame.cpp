#include "app/ui/main_frame.h"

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
#include <QToolBar>
#include <QToolButton>
#include <algorithm>

namespace quillet::ui {
namespace {

CMainFrame* g_frame = nullptr;

// The colours of both menus: white bitmap column, light grey items, the highlight
// colour's text on a dark blue selection, black texts.
const QColor kColumnColour(255, 255, 255);
const QColor kItemBackground(230, 230, 230);
const QColor kSelectedBackground(0, 0, 200);
const QColor kItemText(0, 0, 0);

QColor SeparatorColour() {
    // The platform colour with index 17 is the grey of disabled text.
    return QApplication::palette().color(QPalette::Disabled, QPalette::WindowText);
}

QColor SelectedTextColour() {
    // The highlight's own text colour: legible on the dark selection background.
    return QApplication::palette().color(QPalette::HighlightedText);
}

bool OptionOn(SettingsStore& settings, std::string_view key) {
    const auto value = settings.GetInt32(settings::kOptions, key);
    return value.ok() && *value != 0;
}

struct MenuEntry {
    const char* text; // nullptr: separator
    int command_id;
    int bitmap_id;
    std::string_view option; // check items: their "OPTIONS" key
};

const MenuEntry kToolsEntries[] = {
    {"About ...", kCmdAbout, res::kBitmapAbout, {}},
    {nullptr, 0, 0, {}},
    {"Exit", kCmdExit, res::kBitmapExit, {}},
    {nullptr, 0, 0, {}},
    {"Clear View", kCmdClearView, res::kBitmapClear, {}},
    {nullptr, 0, 0, {}},
    {"View Packet Details", kCmdViewPacketDetails, res::kBitmapDetails, {}},
    {"View Statistics", kCmdViewStatistics, res::kBitmapStatistics, {}},
    {nullptr, 0, 0, {}},
    {"Capture To ...", kCmdCaptureTo, res::kBitmapFile, {}},
    {nullptr, 0, 0, {}},
    {"Start Capture", kCmdStartCapture, res::kBitmapStart, {}},
    {"Stop Capture", kCmdStopCapture, res::kBitmapStop, {}},
};

const MenuEntry kOptionsEntries[] = {
    {"Clear View On Start Capture", kCmdClearViewOnStart, 0, settings::kClearViewOnStart},
    {"Promiscuous Mode", kCmdPromiscuousMode, 0, settings::kPromiscuousMode},
    {"Sounds", kCmdSounds, 0, settings::kSoundsEnabled},
    {nullptr, 0, 0, {}},
    {"Select Adapter ...", kCmdSelectAdapter, res::kBitmapAdapter, {}},
    {nullptr, 0, 0, {}},
    {"Set Buffer Size ...", kCmdSetBufferSize, res::kBitmapBufferSize, {}},
    {"Save Packets To ...", kCmdSavePacketsTo, res::kBitmapFile, {}},
    {nullptr, 0, 0, {}},
    {"Enable Filter", kCmdEnableFilter, 0, settings::kFilterEnabled},
    {"Set Filter ...", kCmdSetFilter, res::kBitmapFilter, {}},
};

COwnerDrawMenu* MakeMenu(QWidget* parent, const QString& name, std::span<const MenuEntry> entries,
                         SettingsStore& settings) {
    auto* menu = new COwnerDrawMenu(parent);
    menu->setObjectName(name);
    menu->SetBitmapColumnColour(kColumnColour);
    menu->SetItemBackground(kItemBackground);
    menu->SetSelectedColours(SelectedTextColour(), kSelectedBackground);
    for (const MenuEntry& entry : entries) {
        if (entry.text == nullptr) {
            menu->AddSeparator(SeparatorColour());
            continue;
        }
        int bitmap = entry.bitmap_id;
        if (!entry.option.empty()) {
            bitmap = OptionOn(settings, entry.option) ? res::kBitmapCheckOn : res::kBitmapCheckOff;
        }
        menu->AddItem(QString::fromLatin1(entry.text), entry.command_id, bitmap, kItemText, true);
        if (!entry.option.empty()) {
            menu->SetCheck(entry.command_id, bitmap == res::kBitmapCheckOn ? 1 : 0, bitmap);
        }
    }
    menu->BuildPopup();
    return menu;
}

} // namespace

CMainFrame::CMainFrame(SettingsStore& settings, QWidget* parent) : QMainWindow(parent) {
    g_frame = this;
    setWindowTitle(res::DocumentTemplateField(0));
    setWindowIcon(res::ResourceIcon(res::kMainFrame));
    setObjectName(QStringLiteral("CMainFrame"));
    BuildMenus(settings);
    tooltips_ = {
        res::LoadString(res::kIdsTipTools),         res::LoadString(res::kIdsTipOptions),
        res::LoadString(res::kIdsTipStartCapture),  res::LoadString(res::kIdsTipStopCapture),
        res::LoadString(res::kIdsTipPacketDetails), res::LoadString(res::kIdsTipStatistics)};
    BuildCommandBar();
    connect(&update_timer_, &QTimer::timeout, this, &CMainFrame::UpdateCommandUi);
    // The platform updates its command interface when idle; a short timer stands in.
    update_timer_.start(150);
}

CMainFrame::~CMainFrame() {
    if (g_frame == this) {
        g_frame = nullptr;
    }
}

CMainFrame* CMainFrame::Instance() {
    return g_frame;
}

void CMainFrame::BuildMenus(SettingsStore& settings) {
    tools_menu_ = MakeMenu(this, QStringLiteral("ToolsMenu"), kToolsEntries, settings);
    options_menu_ = MakeMenu(this, QStringLiteral("OptionsMenu"), kOptionsEntries, settings);
    for (COwnerDrawMenu* menu : {tools_menu_, options_menu_}) {
        connect(menu, &COwnerDrawMenu::CommandChosen, this, &CMainFrame::RunCommand);
        connect(menu, &COwnerDrawMenu::AboutToShow, this, &CMainFrame::UpdateCommandUi);
    }
}

void CMainFrame::BuildCommandBar() {
    command_bar_ = new QToolBar(QStringLiteral("Command bar"), this);
    command_bar_->setObjectName(QStringLiteral("CommandBar"));
    command_bar_->setProperty("controlId", kIdCommandBar);
    command_bar_->setMovable(false);
    command_bar_->setFloatable(false);
    command_bar_->setIconSize(QSize(res::kToolbarImageWidth, res::kToolbarImageHeight));
    command_bar_->setToolButtonStyle(Qt::ToolButtonIconOnly);
    command_bar_->toggleViewAction()->setVisible(false);
    // Compact enough for the two menu buttons and five pictures on a 240 pixel screen.
    command_bar_->setStyleSheet(
        QStringLiteral("QToolBar { spacing: 0px; padding: 0px; margin: 0px; } QToolButton { "
                       "padding: 1px; margin: 0px; }"));
    setContextMenuPolicy(Qt::NoContextMenu);
    addToolBar(Qt::BottomToolBarArea, command_bar_);

    auto make_menu_button = [this](const QString& text, int id, const QString& tip,
                                   COwnerDrawMenu* menu) {
        auto* button = new QToolButton(command_bar_);
        button->setText(text);
        button->setToolTip(tip);
        button->setToolButtonStyle(Qt::ToolButtonTextOnly);
        button->setProperty("commandId", id);
        button->setObjectName(text + QStringLiteral("Button"));
        button->setAutoRaise(true);
        connect(button, &QToolButton::clicked, this,
                [this, menu, button] { OpenMenu(menu, button); });
        command_bar_->addWidget(button);
        return button;
    };
    tools_button_ =
        make_menu_button(QStringLiteral("Tools"), kCmdToolsMenu, tooltips_[0], tools_menu_);
    options_button_ =
        make_menu_button(QStringLiteral("Options"), kCmdOptionsMenu, tooltips_[1], options_menu_);

    struct Picture {
        int command_id;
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
        QAction* action = command_bar_->addAction(icon, tip);
        action->setToolTip(tip);
        action->setData(picture.command_id);
        const int id = picture.command_id;
        connect(action, &QAction::triggered, this, [this, id] { RunCommand(id); });
        bar_actions_[id] = action;
    }
}

QAction* CMainFrame::BarAction(int command_id) const {
    const auto it = bar_actions_.find(command_id);
    return it == bar_actions_.end() ? nullptr : it->second;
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
    target_object_ = dynamic_cast<QObject*>(target);
    UpdateCommandUi();
}

void CMainFrame::RunCommand(int command_id) {
    if (target_ == nullptr || target_object_ == nullptr) {
        return;
    }
    // A disabled command does not run, whether it comes from a menu, the bar or a post.
    const bool ruled = std::find(std::begin(kRuledCommands), std::end(kRuledCommands),
                                 command_id) != std::end(kRuledCommands);
    if (!ruled || CommandRule(command_id, target_->CurrentCommandContext()).enabled) {
        target_->OnCommand(command_id);
    }
    UpdateCommandUi();
}

void CMainFrame::SetToggleImage(int command_id, bool on) {
    options_menu_->SetCheck(command_id, on ? 1 : 0,
                            on ? res::kBitmapCheckOn : res::kBitmapCheckOff);
}

void CMainFrame::UpdateCommandUi() {
    if (target_ == nullptr || target_object_ == nullptr) {
        return;
    }
    const CommandContext context = target_->CurrentCommandContext();
    for (int id : kRuledCommands) {
        const CommandState state = CommandRule(id, context);
        tools_menu_->Enable(id, state.enabled);
        options_menu_->Enable(id, state.enabled);
        if (QAction* action = BarAction(id)) {
            action->setEnabled(state.enabled);
        }
        // The option items show their state as an image; keep it in step with the view.
        const COwnerDrawMenu::Item* item = options_menu_->FindItem(id);
        if (state.checked && item != nullptr &&
            (item->bitmap_id == res::kBitmapCheckOn || item->bitmap_id == res::kBitmapCheckOff) &&
            (item->check != 0) != *state.checked) {
            SetToggleImage(id, *state.checked);
        }
    }
}

void CMainFrame::closeEvent(QCloseEvent* event) {
    if (target_ != nullptr && target_object_ != nullptr) {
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
