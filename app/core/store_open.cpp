// Opening the one chat that is shown: its info and newest page, older pages,
// search within it, presence, typing notices and read receipts.
#include "core/store.h"

#include "core/emoji.h"
#include "core/json_read.h"
#include "core/key_ring.h"

#include <QJsonArray>
#include <QPointer>
#include <algorithm>

namespace quel {

namespace {

const QString kCannotOpen = QStringLiteral("This chat could not be opened. Please try again.");

QString chatPath(const QString &chatId) { return QStringLiteral("/api/quel/chats/") + seg(chatId); }

// Sends a request and forgets how it ended.
QCoro::Task<void> forget(QCoro::Task<QJsonValue> task)
{
    try {
        co_await std::move(task);
    } catch (...) {
    }
}

} // namespace

QList<Msg> QuelStore::msgsOf(const QJsonValue &value)
{
    QList<Msg> out;
    if (!value.isArray()) return out;
    const QJsonArray list = value.toArray();
    out.reserve(list.size());
    for (const QJsonValue &v : list) {
        if (!v.isObject()) continue;
        Msg m = Msg::fromJson(v.toObject());
        if (!out.isEmpty()) m.shareWith(out.last());
        out.append(std::move(m));
    }
    return out;
}

void QuelStore::takeReacts(const QJsonValue &value)
{
    if (!view || !value.isObject()) return;
    const QJsonObject all = value.toObject();
    for (auto it = all.constBegin(); it != all.constEnd(); ++it) {
        QList<Reaction> list;
        if (it.value().isArray())
            for (const QJsonValue &r : it.value().toArray())
                if (r.isObject()) {
                    const QJsonObject o = r.toObject();
                    const QString emoji = json::textOf(o.value(QLatin1String("emoji"))).value_or(QString());
                    // Only one emoji is a reaction.
                    if (!isOneEmoji(emoji)) continue;
                    list.append(Reaction{json::textOf(o.value(QLatin1String("user"))).value_or(QString()), emoji});
                }
        view->reacts.insert(it.key(), list);
    }
}

void QuelStore::postQuietly(QString path, QJsonObject body)
{
    forget(api->req(QStringLiteral("POST"), std::move(path), body));
}

void QuelStore::markOpenRead()
{
    if (!view) return;
    // The newest message the service has stored: a local echo has no id it knows.
    QString last;
    for (qsizetype i = view->msgs.size() - 1; i >= 0; --i)
        if (view->msgs.at(i).stored()) {
            last = view->msgs.at(i).id;
            break;
        }
    if (last.isEmpty()) return;
    for (Chat &c : chats)
        if (c.id == view->chat) c.unread = 0;
    sendRead(view->chat, last);
}

void QuelStore::sendRead(const QString &chatId, const QString &id)
{
    const auto busy = readPosts.find(chatId);
    if (busy != readPosts.end()) {
        busy->waiting = id;
        busy->waitingGen = gen;
        return;
    }
    readPosts.insert(chatId, ReadPost{});
    readNow(chatId, id);
}

QCoro::Task<void> QuelStore::readNow(QString chatId, QString id)
{
    QPointer<QuelStore> self(this);
    QString current = id;
    while (true) {
        const QJsonObject item{{QStringLiteral("chat"), chatId}, {QStringLiteral("read"), current},
                               {QStringLiteral("delivered"), current}};
        const QJsonObject body{{QStringLiteral("items"), QJsonArray{item}}};
        try {
            co_await api->req(QStringLiteral("POST"), QStringLiteral("/api/quel/receipts"), body);
        } catch (...) {
            // A receipt that does not arrive is not repeated; the next one says more.
        }
        if (!self) co_return;
        const auto entry = self->readPosts.find(chatId);
        if (entry == self->readPosts.end()) co_return;
        // Only a receipt of the current sign-in goes out after a wait.
        if (entry->waiting.isEmpty() || entry->waitingGen != self->gen) {
            self->readPosts.erase(entry);
            co_return;
        }
        current = entry->waiting;
        entry->waiting.clear();
    }
}

QCoro::Task<void> QuelStore::presence(quint64 turn)
{
    QPointer<QuelStore> self(this);
    ChatView *v = viewOf(turn);
    if (!v || v->isGroup()) co_return;
    try {
        const QJsonValue answer = co_await api->req(QStringLiteral("GET"), chatPath(v->chat) + QStringLiteral("/presence"));
        if (!self) co_return;
        v = self->viewOf(turn);
        if (!v || !answer.isObject()) co_return;
        const QJsonObject o = answer.toObject();
        v->online = o.value(QLatin1String("online")).toBool(false) && o.value(QLatin1String("online")).isBool();
        v->lastSeen = json::wholeOf(o.value(QLatin1String("lastSeen"))).value_or(0);
        self->notifyListeners();
    } catch (...) {
    }
}

QCoro::Task<void> QuelStore::openChat(QString chatId)
{
    QPointer<QuelStore> self(this);
    QString title;
    for (const Chat &c : chats)
        if (c.id == chatId) {
            title = c.title;
            break;
        }
    view.emplace(chatId, title);
    arrivedEarly.clear();
    const quint64 turn = ++viewTurn;
    const qint64 g = gen;
    // The line up as the page is asked for: what it brings later follows the page.
    const quint64 line = liveUp ? liveLineNo : 0;
    notifyListeners();
    auto gone = [&] { return !self || self->gen != g || !self->viewOf(turn); };

    try {
        // Both requests go out together.
        QCoro::Task<QJsonValue> infoAsk = api->req(QStringLiteral("GET"), chatPath(chatId));
        QCoro::Task<QJsonValue> pageAsk =
            api->req(QStringLiteral("GET"), chatPath(chatId) + QStringLiteral("/messages?limit=60"));
        const QJsonValue info = co_await std::move(infoAsk);
        const QJsonValue page = co_await std::move(pageAsk);
        if (gone()) co_return;
        ChatView *v = self->viewOf(turn);
        if (info.isObject()) {
            v->info = info.toObject();
            if (auto t = json::textOf(v->info->value(QLatin1String("title")))) v->title = *t;
        }
        const QJsonObject p = page.toObject();
        v->msgs = notShown(*v, msgsOf(p.value(QLatin1String("messages"))));
        // The newest page holds everything up to its newest message.
        for (const Msg &m : std::as_const(v->msgs))
            if (const std::optional<qint64> id = json::integerOfText(m.id)) v->heldUpTo = std::max(v->heldUpTo, *id);
        v->heldLine = line != 0 && self->liveUp && self->liveLineNo == line ? line : 0;
        // What the live line brought meanwhile and the page does not hold yet.
        for (const Msg &early : std::as_const(self->arrivedEarly)) {
            const auto held = std::find_if(v->msgs.begin(), v->msgs.end(), [&](const Msg &x) { return x.id == early.id; });
            if (held == v->msgs.end())
                self->place(*v, early);
            else if (!held->body)
                held->takeBody(early.body);
        }
        self->arrivedEarly.clear();
        v->more = p.value(QLatin1String("more")).isBool() && p.value(QLatin1String("more")).toBool();
        self->takeReacts(p.value(QLatin1String("reacts")));
        v->loading = false;
        self->notifyListeners();
        // The line broke or came back while the page was on its way: what it
        // missed meanwhile is fetched now (a "hello" during the load found the
        // chat still loading).
        if (v->heldLine == 0 && self->liveUp) self->catchUp();

        self->presence(turn);
        try {
            co_await self->ring->syncChat(chatId, true);
        } catch (...) {
            // The bodies that need a key stay closed; a "keys" event opens them later.
        }
        if (gone()) co_return;
        co_await self->openAll(turn);
        if (gone()) co_return;
        v = self->viewOf(turn);
        self->notifyListeners();
        self->markOpenRead();
        const bool waiting = std::any_of(v->msgs.cbegin(), v->msgs.cend(),
                                         [](const Msg &m) { return m.kid && !m.deleted && !m.body; });
        if (waiting) self->postQuietly(chatPath(chatId) + QStringLiteral("/wake"), QJsonObject());
    } catch (const ApiError &e) {
        if (!self || self->gen != g) co_return;
        if (e.signedOut()) {
            self->signedOut();
            co_return;
        }
        if (ChatView *v = self->viewOf(turn)) {
            v->loading = false;
            v->error = e.message;
            self->notifyListeners();
        }
    } catch (...) {
        if (!self || self->gen != g) co_return;
        if (ChatView *v = self->viewOf(turn)) {
            v->loading = false;
            v->error = kCannotOpen;
            self->notifyListeners();
        }
    }
}

QCoro::Task<void> QuelStore::openAll(quint64 turn)
{
    QPointer<QuelStore> self(this);
    ChatView *v = viewOf(turn);
    if (!v) co_return;
    const qsizetype n = v->msgs.size();
    for (qsizetype i = 0; i < n; ++i) {
        v = self->viewOf(turn);
        if (!v || i >= v->msgs.size()) co_return;
        Msg m = v->msgs.at(i);
        if (m.body) continue;
        const bool ok = co_await self->openMsg(m, false);
        if (!self) co_return;
        v = self->viewOf(turn);
        if (!v) co_return;
        if (ok && i < v->msgs.size() && v->msgs.at(i).id == m.id) v->msgs[i].takeBody(m.body);
    }
}

QCoro::Task<void> QuelStore::loadOlder()
{
    QPointer<QuelStore> self(this);
    if (!view || !view->more || view->loadingOlder || view->msgs.isEmpty()) co_return;
    const quint64 turn = viewTurn;
    const QString chatId = view->chat;
    // The oldest stored message: an echo has no id the service knows.
    QString first;
    for (const Msg &m : std::as_const(view->msgs))
        if (m.stored()) {
            first = m.id;
            break;
        }
    if (first.isEmpty()) co_return;
    view->loadingOlder = true;
    notifyListeners();
    try {
        const QJsonValue answer = co_await api->req(
            QStringLiteral("GET"), chatPath(chatId) + QStringLiteral("/messages?limit=60&before=") + qv(first));
        if (!self) co_return;
        const QJsonObject p = answer.toObject();
        QList<Msg> page = msgsOf(p.value(QLatin1String("messages")));
        for (Msg &m : page) {
            co_await self->openMsg(m, false);
            if (!self) co_return;
        }
        if (ChatView *v = self->viewOf(turn)) {
            page = notShown(*v, std::move(page));
            std::optional<qint64> oldest;
            for (const Msg &m : std::as_const(v->msgs))
                if ((oldest = json::integerOfText(m.id))) break;
            std::optional<qint64> newestOfPage;
            for (const Msg &m : std::as_const(page))
                if (const auto id = json::integerOfText(m.id)) newestOfPage = newestOfPage ? std::max(*newestOfPage, *id) : *id;
            if (!oldest || !newestOfPage || *newestOfPage < *oldest) {
                // Prepending one by one uses the list's room at its front: a long chat
                // paged back is not copied again for every page.
                for (qsizetype i = page.size() - 1; i >= 0; --i) {
                    if (!v->msgs.isEmpty()) page[i].shareWith(v->msgs.first());
                    v->msgs.prepend(std::move(page[i]));
                }
            } else {
                // The page reaches into what is shown: each takes its own place.
                for (Msg &m : page) self->place(*v, std::move(m));
            }
            v->more = p.value(QLatin1String("more")).isBool() && p.value(QLatin1String("more")).toBool();
            self->takeReacts(p.value(QLatin1String("reacts")));
        }
    } catch (...) {
        // An older page that does not come can be asked for again.
    }
    if (!self) co_return;
    if (ChatView *v = self->viewOf(turn)) v->loadingOlder = false;
    self->notifyListeners();
}

QCoro::Task<QList<Msg>> QuelStore::searchOpen(QString query)
{
    QPointer<QuelStore> self(this);
    const QString q = query.trimmed().toLower();
    QList<Msg> found;
    if (!view || q.isEmpty()) co_return found;
    const quint64 turn = viewTurn;
    for (int i = 0; i < 3; ++i) {
        ChatView *v = viewOf(turn);
        if (!v || !v->more) break;
        co_await self->loadOlder();
        if (!self) co_return found;
    }
    if (!self) co_return found;
    if (ChatView *v = self->viewOf(turn))
        for (const Msg &m : v->msgs)
            if (m.body && !m.deleted && m.text().toLower().contains(q)) found.append(m);
    co_return found;
}

void QuelStore::typingNow()
{
    if (!view) return;
    const qint64 now = clock->nowMs();
    if (lastTypingAt != 0 && now - lastTypingAt < roadTimes.typingGap.count()) return;
    lastTypingAt = now;
    postQuietly(chatPath(view->chat) + QStringLiteral("/typing"), QJsonObject{{QStringLiteral("kind"), QStringLiteral("typing")}});
}

void QuelStore::closeChat(const QString &chatId)
{
    if (view && view->chat == chatId) view.reset();
}

} // namespace quel
