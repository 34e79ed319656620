#pragma once

// Answers the program's real dialogs as a person would: each modal window that comes up
// (a message box, a question, a file chooser, an input box) is handed to the next step
// of the script, which reads it and presses its keys or buttons. What every window
// showed stays in Seen().

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <deque>
#include <functional>

class QWidget;

namespace quillet::ui::testing {

class ModalScript : public QObject {
    Q_OBJECT

public:
    using Step = std::function<void(QWidget* window)>;

    ModalScript();

    // The next modal window goes to `step`.
    ModalScript& Then(Step step);
    // Types `path` into a file chooser's name box and presses Enter.
    ModalScript& ChooseFile(const QString& path);
    // Presses the message box's or question's button with this text ("&Yes", "OK" ...).
    ModalScript& Press(const QString& buttonText);
    // Types `text` into an input box and presses Enter.
    ModalScript& Type(const QString& text);

    // One entry per modal window seen: its title, then its text (a message box's) or
    // the window's class (any other).
    const QStringList& Seen() const { return seen_; }
    bool Done() const { return steps_.empty(); }

private:
    void Look();

    std::deque<Step> steps_;
    QStringList seen_;
    QPointer<QWidget> last_;
    QTimer timer_;
};

} // namespace quillet::ui::testing
