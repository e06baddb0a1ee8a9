#include "host/linux/single_instance.h"

#include <QDataStream>
#include <QDir>
#include <QLocalSocket>
#include <QStandardPaths>

#include <cstdio>

namespace quel {
namespace {

// A later start sends this, then its arguments.
constexpr quint32 kMagic = 0x51554c31; // "QUL1"

QString runtimeFolder() {
    // $XDG_RUNTIME_DIR, private to the user; Qt makes a private fallback when unset.
    return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
}

} // namespace

QString SingleInstance::lockPath() {
    return runtimeFolder() + QStringLiteral("/quelmo.lock");
}

QString SingleInstance::socketPath() {
    return runtimeFolder() + QStringLiteral("/quelmo.socket");
}

SingleInstance::~SingleInstance() {
    server_.close();
}

std::unique_ptr<SingleInstance> SingleInstance::claim() {
    std::unique_ptr<SingleInstance> self(new SingleInstance);
    const QString folder = runtimeFolder();
    if (folder.isEmpty() || !QDir().mkpath(folder)) return self;
    auto lock = std::make_unique<QLockFile>(lockPath());
    // Only a lock whose process is gone is stale, however old it is.
    lock->setStaleLockTime(0);
    if (lock->tryLock(0)) {
        self->lock_ = std::move(lock);
        return self;
    }
    if (lock->error() == QLockFile::LockFailedError) return nullptr;
    return self;
}

bool SingleInstance::handOver(const QStringList &arguments, int timeoutMs) {
    QLocalSocket socket;
    socket.connectToServer(socketPath());
    if (!socket.waitForConnected(timeoutMs)) return false;
    QByteArray message;
    {
        QDataStream out(&message, QIODevice::WriteOnly);
        out.setVersion(QDataStream::Qt_6_4);
        out << kMagic << arguments;
    }
    QByteArray framed;
    QDataStream(&framed, QIODevice::WriteOnly) << quint32(message.size());
    framed += message;
    socket.write(framed);
    if (!socket.waitForBytesWritten(timeoutMs)) return false;
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState) socket.waitForDisconnected(timeoutMs);
    return true;
}

bool SingleInstance::listen() {
    if (server_.isListening()) return true;
    if (!lock_) return false; // not the lock holder: leave the socket of whoever holds it
    // A socket file left by an instance that died is ours to replace: we hold the lock.
    QLocalServer::removeServer(socketPath());
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    if (!server_.listen(socketPath())) {
        std::fprintf(stderr, "quelmo: later starts cannot reach this one: %s\n",
                     qPrintable(server_.errorString()));
        return false;
    }
    connect(&server_, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket *socket = server_.nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readFrom(socket); });
            readFrom(socket);
        }
    });
    return true;
}

std::optional<QStringList> SingleInstance::argumentsOf(const QByteArray &message) {
    if (message.size() > kMaxMessage) return std::nullopt;
    QDataStream in(message);
    in.setVersion(QDataStream::Qt_6_4);
    quint32 magic = 0;
    in >> magic;
    if (in.status() != QDataStream::Ok || magic != kMagic) return std::nullopt;
    // The count is read here, not by QDataStream's list reader: that one reserves
    // whatever count it is given before reading a single element.
    quint32 count = 0;
    in >> count;
    if (in.status() != QDataStream::Ok || count > quint32(kMaxArguments)) return std::nullopt;
    QStringList arguments;
    arguments.reserve(count);
    for (quint32 i = 0; i < count; ++i) {
        QString a;
        in >> a;
        if (in.status() != QDataStream::Ok) return std::nullopt;
        arguments << a;
    }
    if (!in.atEnd()) return std::nullopt;
    return arguments;
}

void SingleInstance::readFrom(QLocalSocket *socket) {
    const QByteArray head = socket->peek(4);
    if (head.size() < 4) return;
    quint32 size = 0;
    QDataStream(head) >> size;
    if (size > quint32(kMaxMessage)) {
        socket->abort();
        return;
    }
    if (socket->bytesAvailable() < qint64(4 + size)) return;
    socket->read(4);
    const QByteArray message = socket->read(size);
    socket->disconnectFromServer();
    if (const std::optional<QStringList> arguments = argumentsOf(message)) emit activated(*arguments);
}

void SingleInstance::raiseOnActivation(QWindow *window) {
    window_ = window;
    connect(this, &SingleInstance::activated, this, [this] {
        if (window_) raiseWindow(window_);
    });
}

void raiseWindow(QWindow *window) {
    if (!window || !window->isVisible()) return;
    if (window->windowStates() & Qt::WindowMinimized) window->setWindowStates(window->windowStates() & ~Qt::WindowMinimized);
    window->raise();
    window->requestActivate();
}

} // namespace quel
