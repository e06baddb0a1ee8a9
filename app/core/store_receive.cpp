// The message road into this device: a message from the live line into the open
// chat and the chat list, and the sealed files of messages fetched and opened,
// with the small cache that photos, voice clips and pictures share.
#include "core/store.h"

#include "core/crypto.h"
#include "core/json_read.h"
#include "core/key_ring.h"

#include <QJsonArray>
#include <QPointer>
#include <QRegularExpression>
#include <QTimer>
#include <algorithm>

namespace quel {

namespace {

QCoro::Task<std::optional<QByteArray>> readyBytes(std::optional<QByteArray> bytes)
{
    co_return bytes;
}

} // namespace

// ---- the cache

quint64 MediaCache::put(const QString &key, SharedTask<std::optional<QByteArray>> task)
{
    if (map.contains(key)) order.removeOne(key);
    order.append(key);
    const quint64 serial = ++serials;
    map.insert(key, Entry{std::move(task), serial});
    return serial;
}

void MediaCache::remove(const QString &key)
{
    if (map.remove(key)) order.removeOne(key);
}

void MediaCache::trim(qsizetype most)
{
    while (map.size() > most && !order.isEmpty()) map.remove(order.takeFirst());
}

// ---- a message from the live line

void QuelStore::touchList(const Msg &m, bool countUnread)
{
    for (Chat &c : chats) {
        if (c.id != m.chat) continue;
        c.last = m;
        c.at = m.at;
        if (countUnread) c.unread += 1;
    }
}

qsizetype QuelStore::echoFor(const ChatView &v, const Msg &m) const
{
    // Only my own message can stand for my echo: a peer's client id proves nothing.
    // A failed echo counts too: the post may have been stored with its answer lost.
    if (!m.cid || !mine(m)) return -1;
    for (qsizetype i = v.msgs.size() - 1; i >= 0; --i) {
        const Msg &x = v.msgs.at(i);
        if ((x.sending || x.failed) && x.cid == m.cid) return i;
    }
    return -1;
}

namespace {

// A stored message's sender and client id, the pair a post that reached the
// service twice shares; empty without a client id.
QString cidKey(const Msg &m) { return m.cid ? m.from + QLatin1Char('|') + *m.cid : QString(); }

} // namespace

bool QuelStore::place(ChatView &v, Msg m)
{
    const std::optional<qint64> id = json::integerOfText(m.id);
    if (!id) {
        v.msgs.append(std::move(m));
        return true;
    }
    const QString key = cidKey(m);
    if (!key.isEmpty()) {
        const auto shown = v.cidShown.constFind(key);
        if (shown != v.cidShown.constEnd() && *shown != m.id) return false;
    }
    // Stored messages stand in the service's order; a new one is usually the
    // newest, so the walk starts at the end.
    qsizetype at = v.msgs.size();
    while (at > 0) {
        const Msg &x = v.msgs.at(at - 1);
        if (const std::optional<qint64> xid = json::integerOfText(x.id)) {
            if (*xid == *id) return false;
            if (*xid < *id) break;
        }
        --at;
    }
    if (!key.isEmpty()) v.cidShown.insert(key, m.id);
    if (at > 0) m.shareWith(v.msgs.at(at - 1));
    else if (!v.msgs.isEmpty()) m.shareWith(v.msgs.first());
    v.msgs.insert(at, std::move(m));
    return true;
}

QList<Msg> QuelStore::notShown(ChatView &v, QList<Msg> page)
{
    QList<Msg> out;
    out.reserve(page.size());
    for (Msg &m : page) {
        const QString key = m.stored() ? cidKey(m) : QString();
        if (!key.isEmpty()) {
            const auto shown = v.cidShown.constFind(key);
            if (shown != v.cidShown.constEnd() && *shown != m.id) continue;
            v.cidShown.insert(key, m.id);
        }
        out.append(std::move(m));
    }
    return out;
}

void QuelStore::adoptEcho(ChatView &v, qsizetype at, Msg m)
{
    const Msg old = v.msgs.at(at);
    if (!m.body) m.takeBody(old.body);
    const QString oldKey = QStringLiteral("m:") + old.id;
    const auto cached = mediaCache.map.constFind(oldKey);
    if (cached != mediaCache.map.constEnd()) {
        const SharedTask<std::optional<QByteArray>> task = cached->task;
        mediaCache.put(QStringLiteral("m:") + m.id, task);
    }
    if (old.failed && old.cid) {
        // Nothing will send it again: what was kept for that goes.
        pendingBytes.remove(*old.cid);
        scanTickets.remove(*old.cid);
        mediaCache.remove(oldKey);
    }
    // The stored message takes its place by the service's order, which may not
    // be where its echo stood.
    v.msgs.removeAt(at);
    place(v, std::move(m));
}

QCoro::Task<void> QuelStore::receive(QJsonObject data)
{
    QPointer<QuelStore> self(this);
    const qint64 g = gen;
    const quint64 line = liveLineNo;
    Msg m = Msg::fromJson(data);
    co_await openMsg(m, true);
    if (!self || self->gen != g) co_return;

    const bool fromOther = !self->mine(m);
    if (fromOther && !m.deleted && self->messageHook) self->messageHook(m);
    if (!self || self->gen != g) co_return;

    ChatView *v = self->view && self->view->chat == m.chat ? &*self->view : nullptr;
    if (v && v->loading) self->arrivedEarly.append(m);
    if (!v || v->loading) {
        if (fromOther)
            self->postQuietly(QStringLiteral("/api/quel/receipts"),
                              QJsonObject{{QStringLiteral("items"),
                                           QJsonArray{QJsonObject{{QStringLiteral("chat"), m.chat},
                                                                  {QStringLiteral("delivered"), m.id}}}}});
    } else {
        const qsizetype echo = self->echoFor(*v, m);
        if (echo >= 0) self->adoptEcho(*v, echo, m);
        else self->place(*v, m);
        // The line that vouches for the view brought this one in its turn: all up
        // to it is held.
        if (v->heldLine != 0 && v->heldLine == line && self->liveLineNo == line)
            if (const std::optional<qint64> id = json::integerOfText(m.id)) v->heldUpTo = std::max(v->heldUpTo, *id);
        if (fromOther) v->typingUntil = 0;
        self->markOpenRead();
    }
    self->touchList(m, fromOther && !(self->view && self->view->chat == m.chat));
    self->notifyListeners();
    self->listSoon();
}

// ---- files

QCoro::Task<std::optional<QByteArray>> QuelStore::openMedia(Msg m, bool *fetchFailed)
{
    // Gives the plain bytes; `fetchFailed` tells a download or opening that failed
    // from a key that is not held.
    QPointer<QuelStore> self(this);
    *fetchFailed = true;
    const QJsonValue key = m.media ? m.media->value(QLatin1String("key")) : QJsonValue();
    if (!key.isString() || !m.kid) {
        *fetchFailed = false;
        co_return std::nullopt;
    }
    QByteArray sealed;
    try {
        sealed = co_await api->bytes(QStringLiteral("/api/quel/media/") + seg(key.toString()));
    } catch (...) {
        co_return std::nullopt;
    }
    if (!self) co_return std::nullopt;
    std::optional<QByteArray> chatKey = self->ring->keyOf(m.chat, *m.kid);
    if (!chatKey) {
        try {
            co_await self->ring->syncChat(m.chat);
        } catch (...) {
        }
        if (!self) co_return std::nullopt;
        chatKey = self->ring->keyOf(m.chat, *m.kid);
    }
    if (!chatKey) {
        *fetchFailed = false;
        co_return std::nullopt;
    }
    try {
        co_return openFile(*chatKey, m.chat, *m.kid, m.from, sealed);
    } catch (...) {
        co_return std::nullopt;
    }
}

QCoro::Task<std::optional<QByteArray>> QuelStore::fileOf(Msg m)
{
    if (m.cid) {
        const auto it = pendingBytes.constFind(*m.cid);
        if (it != pendingBytes.constEnd()) co_return *it;
    }
    bool failed = false;
    std::optional<QByteArray> bytes = co_await openMedia(m, &failed);
    co_return bytes;
}

QCoro::Task<std::optional<QByteArray>> QuelStore::fetchMedia(Msg m, QString cacheKey, quint64 serial)
{
    QPointer<QuelStore> self(this);
    bool failed = false;
    std::optional<QByteArray> bytes = co_await openMedia(m, &failed);
    if (self && !bytes && failed) {
        // A failed download is kept for a while only, so a later call tries again.
        QTimer::singleShot(self->roadTimes.mediaRetry, self.data(), [self, cacheKey, serial] {
            if (!self) return;
            const auto it = self->mediaCache.map.constFind(cacheKey);
            if (it != self->mediaCache.map.constEnd() && it->serial == serial) self->mediaCache.remove(cacheKey);
        });
    }
    co_return bytes;
}

SharedTask<std::optional<QByteArray>> QuelStore::photoOf(const Msg &m)
{
    const QString cacheKey = QStringLiteral("m:") + m.id;
    const auto it = mediaCache.map.constFind(cacheKey);
    if (it != mediaCache.map.constEnd()) return it->task;
    const QJsonValue key = m.media ? m.media->value(QLatin1String("key")) : QJsonValue();
    if (!key.isString() || !m.kid) return SharedTask<std::optional<QByteArray>>(readyBytes(std::nullopt));
    mediaCache.trim(kMediaMax);
    // The serial is known before the download starts: the cache's next one.
    const quint64 serial = mediaCache.serials + 1;
    SharedTask<std::optional<QByteArray>> task(fetchMedia(m, cacheKey, serial));
    mediaCache.put(cacheKey, task);
    return task;
}

QCoro::Task<std::optional<QByteArray>> QuelStore::fetchPicture(QString path, quint64 serial)
{
    QPointer<QuelStore> self(this);
    try {
        const QByteArray bytes = co_await api->bytes(path);
        co_return bytes;
    } catch (...) {
    }
    // A failed or stalled download leaves the cache after a while, so a later
    // look tries again instead of showing nothing until the next run.
    if (self)
        QTimer::singleShot(self->roadTimes.mediaRetry, self.data(), [self, path, serial] {
            if (!self) return;
            const auto it = self->mediaCache.map.constFind(path);
            if (it != self->mediaCache.map.constEnd() && it->serial == serial) self->mediaCache.remove(path);
        });
    co_return std::nullopt;
}

SharedTask<std::optional<QByteArray>> QuelStore::picture(const QString &path)
{
    static const QRegularExpression allowed(
        QStringLiteral("^/api/(quel/photo/[a-f0-9]{24}|quel/chats/[0-9]+/photo\\?v=[0-9]+)$"));
    if (!allowed.match(path).hasMatch()) return SharedTask<std::optional<QByteArray>>(readyBytes(std::nullopt));
    const auto it = mediaCache.map.constFind(path);
    if (it != mediaCache.map.constEnd()) return it->task;
    mediaCache.trim(kMediaMax);
    const quint64 serial = mediaCache.serials + 1;
    SharedTask<std::optional<QByteArray>> task(fetchPicture(path, serial));
    mediaCache.put(path, task);
    return task;
}

} // namespace quel
