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
#include <vector>

class QAction;
class QPalette;
class QToolBar;
class QToolButton;

namespace quillet {
class SettingsStore;
}

namespace quillet::ui {

class COwnerDrawMenu;

// Where the frame's commands go.
// True for a palette whose window colour is dark (a dark desktop theme).
bool PaletteIsDark(const QPalette& palette);

class CommandTarget {
public:
    virtual ~CommandTarget() = default;
    virtual void OnCommand(int commandId) = 0;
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
    void RunCommand(int commandId);
    // Applies the command table's rules to the bar and the menus.
    void UpdateCommandUi();

    // The menu item's image for a toggle: 182 when on, 181 when off.
    void SetToggleImage(int commandId, bool on);

    COwnerDrawMenu* ToolsMenu() const { return toolsMenu_; }
    COwnerDrawMenu* OptionsMenu() const { return optionsMenu_; }
    QToolBar* CommandBar() const { return commandBar_; }
    QToolButton* ToolsButton() const { return toolsButton_; }
    QToolButton* OptionsButton() const { return optionsButton_; }
    // The picture button's action of a command (32771, 32772, 32797, 32773, 32808).
    QAction* BarAction(int commandId) const;
    // Brings the frame to the front and gives it the focus.
    void BringToFront();

    // The six tooltips in button order, from the string table.
    const QStringList& Tooltips() const { return tooltips_; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void BuildMenus(SettingsStore& settings);
    void BuildCommandBar();
    void BuildShortcuts();
    // Runs the first of the commands that the command table enables now.
    void RunFirstEnabled(const std::vector<int>& commandIds);
    void OpenMenu(COwnerDrawMenu* menu, QToolButton* button);

    QToolBar* commandBar_ = nullptr;
    QToolButton* toolsButton_ = nullptr;
    QToolButton* optionsButton_ = nullptr;
    COwnerDrawMenu* toolsMenu_ = nullptr;
    COwnerDrawMenu* optionsMenu_ = nullptr;
    std::map<int, QAction*> barActions_;
    QStringList tooltips_;
    QPointer<QObject> targetObject_;
    CommandTarget* target_ = nullptr;
    QTimer updateTimer_;
};

} // namespace quillet::ui
