#pragma once
// One running instance per user. The first start takes a lock file in the user's
// runtime folder and listens on a local socket beside it; a later start finds the
// lock taken, hands its arguments (a link, for example) to the running instance
// over the socket and ends, touching nothing else.
#include <QLocalServer>
#include <QLockFile>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QWindow>

#include <memory>
#include <optional>

namespace quel {

class SingleInstance : public QObject {
    Q_OBJECT
public:
    ~SingleInstance() override;

    // Takes the per-user lock. Null when another instance holds it. When the lock
    // cannot be taken for another reason (no runtime folder), the program goes on
    // as the first instance. Needs no application object.
    static std::unique_ptr<SingleInstance> claim();

    // In a later start: hands `arguments` to the running instance. False when it
    // could not be reached (it may not listen yet); the caller ends either way.
    static bool handOver(const QStringList &arguments, int timeoutMs = 3000);

    // Starts answering later starts. Needs the application object.
    bool listen();

    // A later start restores and raises `window` once it is shown; a window still
    // waiting for its first frame stays hidden.
    void raiseOnActivation(QWindow *window);

    static QString lockPath();
    static QString socketPath();

    // What another program may send: at most kMaxMessage bytes after the length,
    // at most kMaxArguments arguments.
    static constexpr int kMaxMessage = 64 * 1024;
    static constexpr int kMaxArguments = 64;
    // The arguments of one message (what follows its length), or nothing when it
    // is not a whole, well-formed message of a later start within the limits.
    static std::optional<QStringList> argumentsOf(const QByteArray &message);

signals:
    // A later start, with its arguments after the program name.
    void activated(const QStringList &arguments);

private:
    SingleInstance() = default;
    void readFrom(class QLocalSocket *socket);

    std::unique_ptr<QLockFile> lock_;
    QLocalServer server_;
    QPointer<QWindow> window_;
};

// Brings a shown window back from the task bar and to the front.
void raiseWindow(QWindow *window);

} // namespace quel
