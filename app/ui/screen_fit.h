#pragma once

// Keeps the program's top-level windows on their screen: a window, a dialog or a file
// chooser that asks for more than the screen's available area (the screen less the
// desktop's panels) shrinks to it, the window manager's frame included, and one that
// sits partly off it moves onto it. On a handheld-sized screen the frame's bottom, with
// the command bar, stays in sight.

#include <QMargins>
#include <QObject>
#include <QRect>

class QWidget;

namespace quillet::ui {

// Where a window whose frame now covers `frame` (the window manager adding `margins`
// around its contents) goes within `area`: its contents at most the area less the
// margins, and the whole frame inside the area.
QRect FittedFrame(const QRect& frame, const QMargins& margins, const QRect& area);

// Fits `window` onto its screen now.
void FitOnScreen(QWidget* window);

// Fits every top-level window as it is shown, and again once the window manager has
// put its frame around it.
class ScreenFitter : public QObject {
    Q_OBJECT

public:
    explicit ScreenFitter(QObject* parent = nullptr);
    ~ScreenFitter() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

} // namespace quillet::ui
