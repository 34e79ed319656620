#pragma once

// CMainFrame: the program's one top-level window, titled "Quillet v2.21". The command
// bar at the bottom holds the "Tools" and "Options" menu buttons, whose owner-drawn
// pop-up menus hold every command, and five picture buttons. Every command goes to the
// frame's command target (the packet list view), whose state decides through the
// command table which commands are enabled and checked.

#include "app/ui/command_rules.h"

#include <QMainWindow>
#include <QPointer>
#include <QTimer>
#include <map>

class QAction;
class QToolBar;
class QToolButton;

namespace quillet {
class SettingsStore;
}

namespace quillet::ui {

class COwnerDrawMenu;

// Where the frame's commands go.
class CommandTarget {
public:
    virtual ~CommandTarget() = default;
    virtual void OnCommand(int command_id) = 0;
    virtual CommandContext CurrentCommandContext() const = 0;
    // The frame is closing, by Exit or by the window's own close button.
    virtual void OnFrameClosing() {}
};

class CMainFrame : public QMainWindow {
    Q_OBJECT

public:
    // Builds the bar and both menus; the check items take their first state from
    // "OPTIONS" of `settings`.
    explicit CMainFrame(SettingsStore& settings, QWidget* parent = nullptr);
    ~CMainFrame() override;

    // The program-wide frame, through which the view's toggles reach the menus.
    static CMainFrame* Instance();

    void SetCommandTarget(CommandTarget* target);
    // Runs a command as if it was chosen from a menu or the bar.
    void RunCommand(int command_id);
    // Applies the command table's rules to the bar and the menus.
    void UpdateCommandUi();

    // The menu item's image for a toggle: 182 when on, 181 when off.
    void SetToggleImage(int command_id, bool on);

    COwnerDrawMenu* ToolsMenu() const { return tools_menu_; }
    COwnerDrawMenu* OptionsMenu() const { return options_menu_; }
    QToolBar* CommandBar() const { return command_bar_; }
    QToolButton* ToolsButton() const { return tools_button_; }
    QToolButton* OptionsButton() const { return options_button_; }
    // The picture button's action of a command (32771, 32772, 32797, 32773, 32808).
    QAction* BarAction(int command_id) const;
    // Brings the frame to the front and gives it the focus.
    void BringToFront();

    // The six tooltips in button order, from the string table.
    const QStringList& Tooltips() const { return tooltips_; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void BuildMenus(SettingsStore& settings);
    void BuildCommandBar();
    void OpenMenu(COwnerDrawMenu* menu, QToolButton* button);

    QToolBar* command_bar_ = nullptr;
    QToolButton* tools_button_ = nullptr;
    QToolButton* options_button_ = nullptr;
    COwnerDrawMenu* tools_menu_ = nullptr;
    COwnerDrawMenu* options_menu_ = nullptr;
    std::map<int, QAction*> bar_actions_;
    QStringList tooltips_;
    QPointer<QObject> target_object_;
    CommandTarget* target_ = nullptr;
    QTimer update_timer_;
};

} // namespace quillet::ui
