#include "facilities/portal_share.h"

#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusPendingReply>
#include <QDBusUnixFileDescriptor>
#include <QFile>
#include <QPointer>
#include <QTimer>

#include <qcoro/qcorodbuspendingcall.h>
#include <qcoro/qcorosignal.h>

#include <fcntl.h>
#include <unistd.h>

namespace quel {

namespace {
const QString kPortal = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
} // namespace

void PortalResponse::response(uint c, const QVariantMap &)
{
    if (done) return;
    done = true;
    code = c;
    emit answered();
}

PortalShare::PortalShare(QDBusConnection bus, QObject *parent) : QObject(parent), bus_(std::move(bus)) {}

QCoro::Task<bool> PortalShare::share(QList<PortalFile> files)
{
    QPointer<PortalShare> self(this);
    if (files.isEmpty() || !bus_.isConnected()) co_return false;
    for (const PortalFile &f : files) {
        const bool ok = co_await openOne(f);
        if (!self || !ok) co_return false;
    }
    co_return true;
}

QCoro::Task<bool> PortalShare::openOne(PortalFile file)
{
    const int fd = ::open(QFile::encodeName(file.path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) co_return false;
    const QDBusUnixFileDescriptor handle(fd); // takes a copy
    ::close(fd);

    // The request's path is known before the call, so its answer cannot be missed.
    const QString token = QStringLiteral("quelmo%1").arg(++tokens_);
    QString sender = bus_.baseService().mid(1);
    sender.replace(QLatin1Char('.'), QLatin1Char('_'));
    const QString request = kPath + QStringLiteral("/request/") + sender + QLatin1Char('/') + token;
    PortalResponse waiter;
    bus_.connect(kPortal, request, QStringLiteral("org.freedesktop.portal.Request"), QStringLiteral("Response"),
                 &waiter, SLOT(response(uint, QVariantMap)));

    QDBusMessage call = QDBusMessage::createMethodCall(kPortal, kPath, QStringLiteral("org.freedesktop.portal.OpenURI"),
                                                       QStringLiteral("OpenFile"));
    const QVariantMap options{{QStringLiteral("handle_token"), token}, {QStringLiteral("ask"), true}};
    call << QString() << QVariant::fromValue(handle) << options;
    QDBusPendingReply<QDBusObjectPath> reply = co_await bus_.asyncCall(call, 20000);
    if (reply.isError()) {
        bus_.disconnect(kPortal, request, QStringLiteral("org.freedesktop.portal.Request"), QStringLiteral("Response"),
                        &waiter, SLOT(response(uint, QVariantMap)));
        co_return false;
    }
    const QString given = reply.value().path();
    if (given != request) {
        // An older portal picks its own path: listen there too.
        bus_.connect(kPortal, given, QStringLiteral("org.freedesktop.portal.Request"), QStringLiteral("Response"),
                     &waiter, SLOT(response(uint, QVariantMap)));
    }
    if (!waiter.done) {
        QTimer limit;
        limit.setSingleShot(true);
        limit.start(answerWait);
        QObject::connect(&limit, &QTimer::timeout, &waiter, [&waiter] {
            waiter.done = true;
            waiter.code = 2;
            emit waiter.answered();
        });
        co_await qCoro(&waiter, &PortalResponse::answered);
    }
    bus_.disconnect(kPortal, request, QStringLiteral("org.freedesktop.portal.Request"), QStringLiteral("Response"),
                    &waiter, SLOT(response(uint, QVariantMap)));
    if (given != request)
        bus_.disconnect(kPortal, given, QStringLiteral("org.freedesktop.portal.Request"), QStringLiteral("Response"),
                        &waiter, SLOT(response(uint, QVariantMap)));
    // 0: the user chose an app; 1: the user closed the chooser. Either way it returned.
    co_return waiter.code <= 1;
}

} // namespace quel
