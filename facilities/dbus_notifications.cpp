/*
 * Shows, replaces and closes desktop notifications by calls on a D-Bus connection, and turns the
 * service's signals into taps for the app. init has to succeed first: show and cancel throw until
 * started_ is set. A show goes through send, and the answer lands in notified, which records the
 * service's id in shown_ and the way back in byServer_; the signal slots start from byServer_ and
 * ignore ids it lacks. While a Notify is under way its slot is busy, and a further show or cancel
 * is only noted there for notified to carry out.
 */
#include "facilities/dbus_notifications.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QPointer>
#include <QVariantMap>

#include <qcoro/qcorodbuspendingcall.h>

#include <algorithm>
#include <cstdio>

namespace quel {
namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
// The desktop entry the service may take the app's name and icon from.
const QString kDesktopEntry = QStringLiteral("quelmo");
const QString kDefaultAction = QStringLiteral("default");

} // namespace

DBusNotifications::DBusNotifications(std::optional<QDBusConnection> bus, QObject *parent)
    : QObject(parent), bus_(bus ? *bus : QDBusConnection::sessionBus()) {
    // Set here so that say can be called without a check; replace it before init to catch the
    // lines init writes.
    say = [](const QString &line) { std::fprintf(stderr, "quelmo: %s\n", qPrintable(line)); };
}

DBusNotifications::~DBusNotifications() {
    if (started_) {
        bus_.disconnect(kService, kPath, kInterface, QStringLiteral("ActionInvoked"), this,
                        SLOT(actionInvoked(uint, QString)));
        bus_.disconnect(kService, kPath, kInterface, QStringLiteral("NotificationClosed"), this,
                        SLOT(notificationClosed(uint, uint)));
        bus_.disconnect(kService, kPath, kInterface, QStringLiteral("ActivationToken"), this,
                        SLOT(activationToken(uint, QString)));
    }
}

// Works one character at a time, so the ampersand of an entity just written is not escaped a
// second time: the three characters a<b become the six of a&lt;b.
QString DBusNotifications::escapeBody(const QString &text) {
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (c == u'&')
            out += QLatin1String("&amp;");
        else if (c == u'<')
            out += QLatin1String("&lt;");
        else if (c == u'>')
            out += QLatin1String("&gt;");
        else
            out += c;
    }
    return out;
}

QCoro::Task<bool> DBusNotifications::init(QString appName) {
    // The object may be destroyed while the coroutine waits for the service; this pointer then
    // turns null, and the code after the wait must check it before it touches a member.
    QPointer<DBusNotifications> self(this);
    appName_ = appName;
    if (!bus_.isConnected()) {
        say(QStringLiteral("there is no session bus; desktop notifications are off for this run."));
        co_return false;
    }
    // Signals only from the service's owner: any client of the bus could send one.
    bus_.connect(kService, kPath, kInterface, QStringLiteral("ActionInvoked"), this,
                 SLOT(actionInvoked(uint, QString)));
    bus_.connect(kService, kPath, kInterface, QStringLiteral("NotificationClosed"), this,
                 SLOT(notificationClosed(uint, uint)));
    bus_.connect(kService, kPath, kInterface, QStringLiteral("ActivationToken"), this,
                 SLOT(activationToken(uint, QString)));

    // The question serves two ends: a reply shows that a service is there, and its list tells
    // whether bodies are read as markup.
    const QDBusMessage ask =
        QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("GetCapabilities"));
    const QDBusPendingCall call = bus_.asyncCall(ask, int(callLimit.count()));
    const QDBusMessage answer = co_await qCoro(call).waitForFinished();
    if (!self) co_return false;
    if (answer.type() != QDBusMessage::ReplyMessage) {
        say(QStringLiteral("no desktop notification service answers (%1); desktop notifications are off for this run.")
                .arg(answer.errorName()));
        co_return false;
    }
    // A reply that is not a list of strings counts as no capabilities: notifications still start,
    // and bodies go out unescaped.
    const QDBusPendingReply<QStringList> caps(call);
    capabilities_ = caps.isValid() ? caps.value() : QStringList();
    markup_ = capabilities_.contains(QLatin1String("body-markup"));
    started_ = true;
    co_return true;
}

void DBusNotifications::show(int id, const QString &title, const QString &body, const QString &payload) {
    if (!started_) throw NotificationError("desktop notifications are not started");
    Slot &slot = shown_[id];
    const Request r{title, body, payload};
    if (slot.busy) {
        // Only the latest request waits. Shows A, B and C in quick succession send A, then C once
        // A is answered; B is dropped.
        slot.next = r;
        // A show that follows a cancel takes it back. cancel clears next in the same way, so at
        // most one of the two marks is set and the last call wins.
        slot.closeAfter = false;
        return;
    }
    send(id, r);
}

void DBusNotifications::send(int id, const Request &r) {
    Slot &slot = shown_[id];
    slot.busy = true;
    QStringList actions;
    // Only a notification that carries something to open answers a tap.
    if (!r.payload.isEmpty()) actions << kDefaultAction << QStringLiteral("Open");
    const QVariantMap hints{{QStringLiteral("desktop-entry"), kDesktopEntry}};
    QDBusMessage m = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
    // The slot's service id goes as replaces_id, where 0 asks for a new notification; -1 leaves
    // the display time to the service. The body is escaped only for a service that reads markup,
    // as another would show the entities as text.
    m << appName_ << slot.server << QString() << r.title << (markup_ ? escapeBody(r.body) : r.body) << actions
      << hints << qint32(-1);
    // The watcher is a child of this object, so no answer is handled after its end. The lambda
    // keeps its own copy of the request, since the one passed in does not live until the answer.
    auto *w = new QDBusPendingCallWatcher(bus_.asyncCall(m, int(callLimit.count())), this);
    connect(w, &QDBusPendingCallWatcher::finished, this, [this, id, r](QDBusPendingCallWatcher *w) {
        w->deleteLater();
        notified(id, r, w);
    });
}

// Takes in the answer to a Notify, then does at most one thing that was asked for meanwhile: the
// noted cancel or the waiting show.
void DBusNotifications::notified(int id, const Request &r, QDBusPendingCallWatcher *w) {
    auto it = shown_.find(id);
    if (it == shown_.end()) return;
    Slot &slot = *it;
    slot.busy = false;
    const QDBusPendingReply<uint> reply(*w);
    if (reply.isValid() && !reply.isError()) {
        const uint server = reply.value();
        // The service may answer with a new id instead of the replaced one. If app id 5 had 12 and
        // gets 15, the entry for 12 goes, unless it has passed to another app id by now.
        if (slot.server && slot.server != server && byServer_.value(slot.server) == id) byServer_.remove(slot.server);
        // Another app id that held this service id lost its notification to the service.
        if (byServer_.contains(server) && byServer_.value(server) != id) {
            auto other = shown_.find(byServer_.value(server));
            if (other != shown_.end() && other->server == server) other->server = 0;
        }
        slot.server = server;
        slot.payload = r.payload;
        byServer_.insert(server, id);
    }
    // A refused request leaves what was shown as it is.
    if (slot.closeAfter) {
        slot.closeAfter = false;
        slot.next.reset();
        // This may be the id just received or, after a refused replacement, the one shown before;
        // either way the cancel removes what is there.
        if (slot.server) close(slot.server);
        forget(id);
        return;
    }
    if (slot.next) {
        // Copied out first, because reset destroys the request that send is about to read.
        const Request next = *slot.next;
        slot.next.reset();
        send(id, next);
        return;
    }
    // Nothing is shown and nothing waits, as after a refused first show, so the empty slot is
    // dropped.
    if (!slot.server) shown_.erase(it);
}

void DBusNotifications::cancel(int id) {
    if (!started_) throw NotificationError("desktop notifications are not started");
    auto it = shown_.find(id);
    if (it == shown_.end()) return;
    if (it->busy) {
        // The service's id may still change with the pending answer, so the close waits for
        // notified.
        it->next.reset();
        it->closeAfter = true;
        return;
    }
    if (it->server) close(it->server);
    forget(id);
}

void DBusNotifications::close(uint serverId) {
    QDBusMessage m = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("CloseNotification"));
    m << serverId;
    // Nothing to wait for: a notification that is gone already is no failure.
    bus_.asyncCall(m, int(callLimit.count()));
}

void DBusNotifications::forget(int id) {
    auto it = shown_.find(id);
    if (it == shown_.end()) return;
    // With the entry gone, the NotificationClosed that follows our own close finds nothing to do.
    // An id that now belongs to another app id is left alone.
    if (it->server && byServer_.value(it->server) == id) {
        byServer_.remove(it->server);
        tokens_.remove(it->server);
    }
    shown_.erase(it);
}

void DBusNotifications::actionInvoked(uint serverId, const QString &action) {
    // Every client of the service hears every action: only ours count.
    const auto at = byServer_.constFind(serverId);
    if (at == byServer_.cend()) return;
    const auto slot = shown_.constFind(*at);
    if (slot == shown_.cend() || slot->server != serverId) return;
    // Payload and token are copied before onTap runs, since the handler may call show or cancel
    // and change the maps. Taking the token also removes it, so it serves one tap; without one,
    // onTap gets an empty string.
    const QString payload = slot->payload;
    const QString token = tokens_.take(serverId);
    if (onTap) onTap(payload, action, token);
}

void DBusNotifications::activationToken(uint serverId, const QString &token) {
    if (!byServer_.contains(serverId)) return;
    // A token is an opaque word of the compositor: one line of printable ASCII.
    const bool plain = !token.isEmpty() && token.size() <= 1024 &&
                       std::all_of(token.begin(), token.end(), [](QChar c) { return c.unicode() > 0x20 && c.unicode() < 0x7f; });
    // A word that fails the test leaves the map as it is; an accepted one replaces an earlier
    // token for the same notification.
    if (plain) tokens_.insert(serverId, token);
}

void DBusNotifications::notificationClosed(uint serverId, uint) {
    const auto at = byServer_.constFind(serverId);
    if (at == byServer_.cend()) return;
    const int id = *at;
    byServer_.erase(at);
    tokens_.remove(serverId);
    auto slot = shown_.find(id);
    if (slot == shown_.end() || slot->server != serverId) return;
    slot->server = 0;
    slot->payload.clear();
    // A busy slot stays: notified still has to enter the answer and carry out what was noted in
    // the slot. Its id of 0 makes a show sent from now on a new notification.
    if (!slot->busy) shown_.erase(slot);
}

} // namespace quel
