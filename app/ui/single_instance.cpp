#include "app/ui/single_instance.h"

#include "platform/kernel/error_codes.h"
#include "platform/kernel/last_error.h"
#include "platform/kernel/user_folders.h"

#include <QDir>
#include <QElapsedTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <pwd.h>
#include <unistd.h>

namespace quillet::ui {
namespace {

// Longer than any request of a path or an adapter name in base64.
constexpr qsizetype kLongestRequest = 65536;

QString UserName() {
    if (const passwd* entry = getpwuid(getuid()); entry != nullptr && entry->pw_name != nullptr) {
        return QString::fromLocal8Bit(entry->pw_name);
    }
    return QString::number(getuid());
}

} // namespace

SingleInstance::SingleInstance(QObject* parent) : QObject(parent) {}

SingleInstance::~SingleInstance() {
    if (server_ != nullptr) {
        server_->close();
    }
}

QString SingleInstance::SocketPath() {
    const auto folder = RuntimeFolder();
    const QString name = QStringLiteral("quillet-window-") + UserName();
    if (!folder) {
        return name;
    }
    return QDir(QString::fromStdString(folder->string())).filePath(name);
}

InstanceClaim SingleInstance::Claim(const QString& windowTitle, int timeoutMs) {
    return Claim(windowTitle, HandedStart{}, timeoutMs);
}

InstanceClaim SingleInstance::Claim(const QString& windowTitle, const HandedStart& handed,
                                    int timeoutMs) {
    event_ = Event::Create(false, false, kInstanceEventName);
    if (event_ == nullptr) {
        return InstanceClaim::EventFailed;
    }
    if (GetLastError() != kErrorAlreadyExists) {
        return InstanceClaim::First;
    }
    QLocalSocket socket;
    socket.connectToServer(SocketPath());
    if (!socket.waitForConnected(timeoutMs)) {
        return InstanceClaim::HeldNoWindow;
    }
    socket.write(HandOverRequest(handed));
    socket.flush();
    QByteArray answer;
    QElapsedTimer clock;
    clock.start();
    while (!answer.contains('\n') && clock.elapsed() < timeoutMs) {
        if (!socket.waitForReadyRead(static_cast<int>(timeoutMs - clock.elapsed()))) {
            break;
        }
        answer += socket.readAll();
        if (answer.size() > 256) {
            break;
        }
    }
    if (!answer.contains('\n')) {
        // Still connected and silent: the request waits for a window that is busy.
        return socket.state() == QLocalSocket::ConnectedState && answer.isEmpty()
                   ? InstanceClaim::OtherBusy
                   : InstanceClaim::HeldNoWindow;
    }
    const QString title = QString::fromUtf8(answer.left(answer.indexOf('\n')));
    return title == windowTitle ? InstanceClaim::OtherRaised : InstanceClaim::HeldNoWindow;
}

bool SingleInstance::Listen(const QString& windowTitle, std::function<void()> raise) {
    return Listen(windowTitle, [raise = std::move(raise)](const HandedStart&) { raise(); });
}

bool SingleInstance::Listen(const QString& windowTitle,
                            std::function<void(const HandedStart&)> take) {
    if (server_ == nullptr) {
        server_ = new QLocalServer(this);
        // Only the user can reach the runtime folder; the socket itself is user-only too.
        server_->setSocketOptions(QLocalServer::UserAccessOption);
    }
    const QString path = SocketPath();
    // A socket left behind by an instance that crashed would refuse the listen; one that
    // a running instance listens on is its own, and stays.
    {
        QLocalSocket probe;
        probe.connectToServer(path);
        if (probe.waitForConnected(500)) {
            probe.abort();
            return false;
        }
    }
    QLocalServer::removeServer(path);
    if (!server_->listen(path)) {
        return false;
    }
    connect(server_, &QLocalServer::newConnection, this, [this, windowTitle, take] {
        while (QLocalSocket* client = server_->nextPendingConnection()) {
            connect(client, &QLocalSocket::disconnected, client, &QObject::deleteLater);
            connect(client, &QLocalSocket::readyRead, client, [client, windowTitle, take] {
                // The request is one line; it may arrive in pieces.
                QByteArray request = client->property("request").toByteArray() + client->readAll();
                if (!request.contains('\n') && request.size() < kLongestRequest) {
                    client->setProperty("request", request);
                    return;
                }
                const auto handed = ParseHandOverRequest(request.left(request.indexOf('\n')));
                if (!handed) {
                    client->disconnectFromServer();
                    return;
                }
                take(*handed);
                client->write(windowTitle.toUtf8() + '\n');
                client->flush();
                client->disconnectFromServer();
            });
        }
    });
    return true;
}

} // namespace quillet::ui
