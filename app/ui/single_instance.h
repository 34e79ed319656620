#pragma once

// The single-instance rule. The first instance holds the named event "_@QUILLETV22@_"
// for its whole life (the capture driver starts only while it exists) and answers on a
// local socket in the user's private runtime folder, named after the user. A later start
// finds the event, asks the socket's owner to bring its window "Quillet v2.21" forward
// and ends. When the event is held but no window answers (a quillet-cli capture holds
// it), the start goes on as a first instance. A window that takes the request but is too
// busy to answer in time (in the middle of a power-up restart) still counts: it comes
// forward when it gets to the request, and the later start ends. A later start with a
// file or an adapter hands it over on the same socket; the window answers once it has
// taken it, and opens it when it can.

#include "app/ui/hand_over_request.h"
#include "platform/kernel/event.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

class QLocalServer;

namespace quillet::ui {

inline constexpr char16_t kInstanceEventName[] = u"_@QUILLETV22@_";

enum class InstanceClaim {
    First,        // the event was created here
    OtherRaised,  // another instance answered and brought its window forward
    OtherBusy,    // another instance took the request but did not answer in time
    HeldNoWindow, // the event exists, but no window answered
    EventFailed,  // the event could not be created
};

class SingleInstance : public QObject {
    Q_OBJECT

public:
    explicit SingleInstance(QObject* parent = nullptr);
    ~SingleInstance() override;

    // Creates (or joins) the event and, when it existed, asks the other instance to
    // show `windowTitle` (and to take `handed`); waits at most `timeoutMs` for its
    // answer.
    InstanceClaim Claim(const QString& windowTitle, int timeoutMs = 2000);
    InstanceClaim Claim(const QString& windowTitle, const HandedStart& handed,
                        int timeoutMs = 2000);

    // Answers later starts: runs `take` with what the start hands over and replies
    // with `windowTitle`. False when the socket cannot be made, or when another
    // instance is listening on it already.
    bool Listen(const QString& windowTitle, std::function<void(const HandedStart&)> take);
    // The same for a window that only comes forward.
    bool Listen(const QString& windowTitle, std::function<void()> raise);

    // The socket's full path: <runtime folder>/quillet-window-<user>.
    static QString SocketPath();

private:
    EventHandle event_;
    QLocalServer* server_ = nullptr;
};

} // namespace quillet::ui
