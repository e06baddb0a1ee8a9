/*
 * Asks the desktop portal over D-Bus to show its file chooser and returns the local paths picked.
 * PortalFiles::open sends the request, and the choice comes back later as a Response signal, which
 * PickResponse catches and turns into a Qt signal that the coroutine can await. The stream
 * operators and registerTypes let the file filters travel as D-Bus structures, so the types must
 * be registered before a call carries them.
 */
#include "facilities/portal_files.h"

#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingReply>
#include <QPointer>
#include <QTimer>
#include <QUrl>

#include <qcoro/qcorodbuspendingcall.h>
#include <qcoro/qcorosignal.h>

// The order of the fields is the wire format: kind, then pattern. The reading operator below must
// keep the same order.
QDBusArgument &operator<<(QDBusArgument &a, const quel::PortalFilterRule &r)
{
    a.beginStructure();
    a << r.kind << r.pattern;
    a.endStructure();
    return a;
}

const QDBusArgument &operator>>(const QDBusArgument &a, quel::PortalFilterRule &r)
{
    a.beginStructure();
    a >> r.kind >> r.pattern;
    a.endStructure();
    return a;
}

QDBusArgument &operator<<(QDBusArgument &a, const quel::PortalFilter &f)
{
    a.beginStructure();
    // The rules are written as an array through the operator for a single rule, so that type has
    // to be registered as well.
    a << f.name << f.rules;
    a.endStructure();
    return a;
}

const QDBusArgument &operator>>(const QDBusArgument &a, quel::PortalFilter &f)
{
    a.beginStructure();
    a >> f.name >> f.rules;
    a.endStructure();
    return a;
}

namespace quel {

namespace {

const QString kPortal = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kRequest = QStringLiteral("org.freedesktop.portal.Request");

// Waits for one request's Response.
class PickResponse : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    bool done = false;
    // Anything but 0 and 1 is read as a failure, so an unanswered request counts as failed.
    uint code = 2;
    QStringList uris;
public slots:
    void response(uint c, const QVariantMap &results)
    {
        // Only the first answer counts. The slot may be connected on two paths, and the time limit
        // calls it too.
        if (done) return;
        done = true;
        code = c;
        uris = results.value(QStringLiteral("uris")).toStringList();
        emit answered();
    }
signals:
    void answered();
};

void registerTypes()
{
    // Registration holds for the whole process, so once is enough however many PortalFiles are
    // made.
    static bool done = false;
    if (done) return;
    done = true;
    qDBusRegisterMetaType<PortalFilterRule>();
    qDBusRegisterMetaType<QList<PortalFilterRule>>();
    qDBusRegisterMetaType<PortalFilter>();
    qDBusRegisterMetaType<QList<PortalFilter>>();
}

} // namespace

// Makes a glob match both cases, so that "*.mp4" also finds CLIP.MP4: it becomes "*.[mM][pP]4".
// Digits, signs and letters without case are copied as they are.
QString anyCaseGlob(const QString &glob)
{
    QString out;
    for (const QChar c : glob) {
        if (c.isLetter() && c.toLower() != c.toUpper())
            out += QLatin1Char('[') + c.toLower() + c.toUpper() + QLatin1Char(']');
        else
            out += c;
    }
    return out;
}

PortalFiles::PortalFiles(QDBusConnection bus, QObject *parent) : QObject(parent), bus_(std::move(bus)) { registerTypes(); }

QCoro::Task<PortalPick> PortalFiles::open(QString title, QString filterName, QStringList patterns, bool multiple)
{
    QPointer<PortalFiles> self(this);
    // The second field set to true says that the chooser failed, as opposed to a user who picked
    // nothing.
    if (!bus_.isConnected()) co_return PortalPick{{}, true};

    // The request's path is known before the call, so its answer cannot be missed.
    const QString token = QStringLiteral("quelmo_files%1").arg(++tokens_);
    // The portal builds the path from the caller's bus name without its colon and with dots as
    // underscores: ":1.42" becomes "1_42", and the first request ends in
    // "/request/1_42/quelmo_files1".
    QString sender = bus_.baseService().mid(1);
    sender.replace(QLatin1Char('.'), QLatin1Char('_'));
    const QString request = kPath + QStringLiteral("/request/") + sender + QLatin1Char('/') + token;
    PickResponse waiter;
    bus_.connect(kPortal, request, kRequest, QStringLiteral("Response"), &waiter, SLOT(response(uint, QVariantMap)));

    PortalFilter filter;
    filter.name = filterName;
    for (const QString &p : patterns) filter.rules.append(PortalFilterRule{0, anyCaseGlob(p)});
    const QList<PortalFilter> filters{filter};
    QVariantMap options{{QStringLiteral("handle_token"), token}, {QStringLiteral("multiple"), multiple},
                        {QStringLiteral("modal"), true}};
    // Without patterns both filter options are left out, since a filter with no rules would have
    // nothing to match.
    if (!patterns.isEmpty()) {
        options.insert(QStringLiteral("filters"), QVariant::fromValue(filters));
        options.insert(QStringLiteral("current_filter"), QVariant::fromValue(filter));
    }
    QDBusMessage call = QDBusMessage::createMethodCall(kPortal, kPath, QStringLiteral("org.freedesktop.portal.FileChooser"),
                                                       QStringLiteral("OpenFile"));
    call << QString() << title << options;
    // The 20 s cover only the portal's reply that it took the request; the user's choice has its
    // own limit below.
    QDBusPendingReply<QDBusObjectPath> reply = co_await bus_.asyncCall(call, 20000);
    // The object may have been destroyed during the wait, and bus_ with it.
    if (!self) co_return PortalPick{{}, true};
    if (reply.isError()) {
        bus_.disconnect(kPortal, request, kRequest, QStringLiteral("Response"), &waiter, SLOT(response(uint, QVariantMap)));
        co_return PortalPick{{}, true};
    }
    const QString given = reply.value().path();
    if (given != request) // an older portal picks its own path: listen there too
        bus_.connect(kPortal, given, kRequest, QStringLiteral("Response"), &waiter, SLOT(response(uint, QVariantMap)));
    // The answer may have come in while the reply was awaited. The signal is not sent twice, so
    // waiting for it then would last until the time limit.
    if (!waiter.done) {
        QTimer limit;
        limit.setSingleShot(true);
        limit.start(answerWait);
        // Running out of time is played as an answer with code 2, so the wait below has a single
        // signal to watch and the failure check handles both cases.
        QObject::connect(&limit, &QTimer::timeout, &waiter, [&waiter] { waiter.response(2, {}); });
        co_await qCoro(&waiter, &PickResponse::answered);
    }
    bus_.disconnect(kPortal, request, kRequest, QStringLiteral("Response"), &waiter, SLOT(response(uint, QVariantMap)));
    if (given != request)
        bus_.disconnect(kPortal, given, kRequest, QStringLiteral("Response"), &waiter, SLOT(response(uint, QVariantMap)));
    // 0: chosen; 1: the user cancelled; anything else: the chooser failed.
    if (waiter.code == 1) co_return PortalPick{};
    if (waiter.code != 0) co_return PortalPick{{}, true};
    PortalPick pick;
    for (const QString &uri : waiter.uris) {
        const QUrl url(uri);
        if (url.isLocalFile()) pick.paths.append(url.toLocalFile());
    }
    // Holds the promise of a single file even if the portal returns more.
    if (!multiple && pick.paths.size() > 1) pick.paths = pick.paths.mid(0, 1);
    co_return pick;
}

} // namespace quel

#include "portal_files.moc"
