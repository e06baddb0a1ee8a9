// The chat list: one shared load at a time, previews kept across loads and opened
// in turns of the event loop, delivered receipts, and every list operation.
#include "core/store.h"

#include "core/emoji.h"
#include "core/json_read.h"
#include "core/key_ring.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

#include <memory>
#include <tuple>
#include <utility>


namespace quel {

namespace {

const QString kChats = QStringLiteral("/api/quel/chats/");
const QString kLists = QStringLiteral("/api/quel/lists");
const QString kReceipts = QStringLiteral("/api/quel/receipts");

// Only the chat id is escaped; rest is appended as written and has to be a plain path piece.
QString chatPath(const QString &chat, const char *rest = "") {
    return kChats + seg(chat) + QLatin1String(rest);
}

// One turn of the event loop. The resumption is posted behind whatever is already
// queued, so the store's own notification reaches the screens before the next
// chat is opened (a zero timer can be served before posted calls). Posted to the
// application, so that it always runs and the waiting load can end.
struct NextTurn {
    // Never ready, so the awaiting coroutine is suspended every time and really gives up its turn.
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> h) const {
        // The queued connection matters: called from the application's own thread, an automatic
        // one would resume the coroutine at once, inside this very call.
        QMetaObject::invokeMethod(QCoreApplication::instance(), [h] { h.resume(); }, Qt::QueuedConnection);
    }
    void await_resume() const noexcept {}
};

// A request whose answer nobody waits for; its failure is of no interest.
QCoro::Task<void> sendQuietly(Api *api, QString method, QString path, QJsonObject body) {
    // The caller drops the task, so an exception leaving it would reach nobody; it ends here. The
    // arguments are taken by value, as they have to outlive the caller's statement.
    try {
        co_await api->req(std::move(method), std::move(path), body);
    } catch (...) {
    }
}

// A chat-list reload shortly after a burst of changes (the live road's quiet spell).
void reloadListSoon(QuelStore *store) {
    // Each call starts the wait over: changes at 0, 200 and 400 ms lead to a single load at about
    // 700 ms. The old timer goes through deleteLater because this may be running inside its own
    // timeout.
    if (store->listTimer) {
        store->listTimer->stop();
        store->listTimer->deleteLater();
    }
    store->listTimer = new QTimer(store);
    store->listTimer->setSingleShot(true);
    store->listTimer->setInterval(300);
    QPointer<QuelStore> self(store);
    QObject::connect(store->listTimer, &QTimer::timeout, store, [self] {
        if (self) self->loadList();
    });
    store->listTimer->start();
}

// Lists at least this long are read on workers, in chunks of this many chats side
// by side: reading thousands of chat records would hold the event loop for tens
// of milliseconds. Each worker reads its own copy of the (shared, unchanged) list.
constexpr qsizetype kChatsPerWorker = 512;

// Reads the half-open range from..to. Entries that are no objects are skipped, so the result can
// be shorter than the range. It runs on worker threads and must not touch the store.
QList<Chat> readChats(const QJsonArray &list, qsizetype from, qsizetype to) {
    QList<Chat> out;
    out.reserve(to - from);
    for (qsizetype i = from; i < to; ++i) {
        const QJsonValue v = list.at(i);
        if (v.isObject()) out.append(Chat::fromJson(v.toObject()));
    }
    return out;
}

QString reportText(const Msg &m) {
    const QString t = m.text();
    // Long texts are cut to the report limit. Messages without text are named by their kind, so a
    // kind of "file" gives "[file]".
    if (!t.isEmpty()) return t.size() > QuelStore::kReportChars ? t.left(QuelStore::kReportChars) : t;
    if (m.kind == QLatin1String("photo")) return QStringLiteral("[photo]");
    if (m.kind == QLatin1String("voice")) return QStringLiteral("[voice message]");
    return QLatin1Char('[') + m.kind + QLatin1Char(']');
}

} // namespace

SharedTask<void> QuelStore::loadList() {
    // A load still running is handed to every caller, unless it was started under another gen; its
    // answer would then be thrown away, and a new one is needed.
    if (listLoad && !listLoad->done() && listLoadGen == gen) return *listLoad;
    listLoadGen = gen;
    listLoad.emplace(loadListNow());
    return *listLoad;
}

QCoro::Task<void> QuelStore::reloadList() {
    QPointer<QuelStore> self(this);
    // Raising the count makes a load already under way discard its answer, since that answer may
    // predate the change this reload is for.
    ++listChanges;
    if (listLoad && !listLoad->done() && listLoadGen == gen) {
        // loadList would hand out the running load again, so it has to end first. The copy keeps
        // it reachable while the member may be replaced. If two callers wait here, the first to
        // resume starts the new load and the second joins it.
        const SharedTask<void> before = *listLoad;
        co_await before;
        if (!self) co_return;
    }
    const SharedTask<void> now = self->loadList();
    co_await now;
}

QCoro::Task<void> QuelStore::loadListNow() {
    QPointer<QuelStore> self(this);
    const qint64 run = gen;
    // Tested after the waits below: true once the store is gone or its gen has changed, and then
    // no member may be read or written. The pointer is tested first, so a destroyed store is never
    // dereferenced.
    auto moved = [&] { return !self || self->gen != run; };
    // The request names this device, so without one there is nothing to ask for, and the list
    // stays as it is.
    if (!ring || !ring->device) co_return;
    const QString device = ring->device->id;
    const quint64 changesAtStart = listChanges;

    QJsonValue answer;
    try {
        answer = co_await api->req(QStringLiteral("GET"), QStringLiteral("/api/quel/chats?device=") + qv(device));
    } catch (const ApiError &e) {
        // A failed load keeps the chats already shown. The caller gets no error; only a sign-out
        // has consequences.
        if (!moved() && e.signedOut()) signedOut();
        co_return;
    } catch (...) {
        co_return;
    }
    if (moved() || !answer.isObject()) co_return;
    // One of our own changes landed while this answer was on its way: it may not
    // show it, and the change's own reload brings the list that does.
    if (listChanges != changesAtStart) co_return;
    QJsonObject o = answer.toObject();

    QList<Chat> fresh;
    bool large = false;
    QJsonValue chatsValue = o.value(QLatin1String("chats"));
    if (chatsValue.isArray()) {
        const QJsonArray list = chatsValue.toArray();
        // From 1024 chats on, two full chunks, the work goes to threads. Below that it is done
        // right here without giving up the turn.
        large = list.size() >= 2 * kChatsPerWorker;
        if (!large) {
            fresh = readChats(list, 0, list.size());
        } else {
            // For 1300 chats the ranges are 0 to 512, 512 to 1024 and 1024 to 1300.
            QList<QFuture<QList<Chat>>> parts;
            for (qsizetype at = 0; at < list.size(); at += kChatsPerWorker) {
                const qsizetype end = std::min(list.size(), at + kChatsPerWorker);
                parts.append(QtConcurrent::run([list, at, end] { return readChats(list, at, end); }));
            }
            fresh.reserve(list.size());
            // The parts are awaited in the order they were started, whichever worker finishes
            // first, so the chats keep the order of the answer.
            for (qsizetype i = 0; i < parts.size(); ++i) {
                QFuture<QList<Chat>> part = parts[i];
                QList<Chat> chunk = co_await part;
                fresh.append(std::move(chunk));
            }
            // The same checks as after the answer: the event loop ran meanwhile.
            if (moved() || listChanges != changesAtStart) co_return;
        }
    }

    // Opened previews survive a reload unless either side says the message changed
    // (edited, or taken back: a deleted message keeps no text).
    QHash<QString, const Msg *> opened;
    // The map points into chats, so the list must neither change nor be waited over until the map
    // is cleared. as_const prevents the loop from detaching the list, which could leave the
    // pointers on the old data.
    for (const Chat &c : std::as_const(chats))
        if (c.last && c.last->body && !c.last->edited && !c.last->deleted && !c.last->id.isEmpty() &&
            !opened.contains(c.last->id))
            opened.insert(c.last->id, &*c.last);
    for (Chat &c : fresh) {
        if (!c.last || c.last->edited || c.last->deleted) continue;
        // Matched by message id, so a chat whose last message is a new one gets no old text.
        if (const Msg *old = opened.value(c.last->id)) c.last->takeBody(old->body);
    }
    opened.clear();

    // The whole list is exchanged in one step, with no wait before the folders and rules are set
    // too, so no listener sees half of an answer.
    QList<Chat> previous = std::exchange(chats, std::move(fresh));
    lists = listsFromJson(o.value(QLatin1String("lists")));
    listsUser = userId;
    // Without a blocked array nobody counts as blocked, whereas preferences and rules that are
    // absent keep their earlier values.
    blocked.clear();
    const QJsonValue blockedValue = o.value(QLatin1String("blocked"));
    if (blockedValue.isArray())
        for (const QJsonValue &v : blockedValue.toArray())
            if (const auto id = json::textOf(v)) blocked.insert(*id);
    const QJsonValue prefs = o.value(QLatin1String("prefs"));
    // Only an explicit false switches receipts off; a missing or odd value counts as on.
    if (prefs.isObject()) receipts = prefs.toObject().value(QLatin1String("receipts")) != QJsonValue(false);
    const QJsonValue rules = o.value(QLatin1String("rules"));
    if (rules.isObject()) {
        const QJsonObject r = rules.toObject();
        const QJsonValue offered = r.value(QLatin1String("reactions"));
        if (offered.isArray() && !offered.toArray().isEmpty()) {
            QStringList emoji;
            for (const QJsonValue &v : offered.toArray())
                if (const auto e = json::textOf(v); e && isOneEmoji(*e)) emoji.append(*e);
            // The offered reactions are replaced only if at least one usable emoji remains, so the
            // choice never becomes empty through a bad answer.
            if (!emoji.isEmpty()) reactions = emoji;
        }
        if (const auto n = json::wholeOf(r.value(QLatin1String("editMs")))) editMs = *n;
        if (const auto n = json::wholeOf(r.value(QLatin1String("takeBackMs")))) takeBackMs = *n;
        // Clamped before the cast, as the value need not fit an int: 5000000000 becomes
        // 2147483647, and -3 becomes 0.
        if (const auto n = json::wholeOf(r.value(QLatin1String("listsMax"))))
            listsMax = int(std::clamp<qint64>(*n, 0, std::numeric_limits<int>::max()));
    }
    if (large) {
        // Freeing a parsed answer of thousands of chats, and the list it replaces,
        // takes milliseconds too: a worker does it. Nothing here refers to them any more.
        (void)QtConcurrent::run([doomed = std::make_tuple(std::move(answer), std::move(o), std::move(chatsValue),
                                                    std::move(previous))]() mutable { doomed = {}; });
    }
    previous.clear();
    // The chats are shown before any preview is opened; the previews follow one by one below.
    chatsLoaded = true;
    notifyListeners();
    loadSites();

    // Last messages: receipts for what others sent me, and previews opened with
    // the key copies the list brought, one chat per turn of the event loop.
    struct Pending {
        QString chat;
        qint64 unread;
        Msg last;
        QJsonArray key;
        qsizetype at; // where the entry stood in `chats`
    };
    // Copies, not references: chats can change or be replaced at every wait in the loop below,
    // which would leave references dangling.
    QList<Pending> todo;
    todo.reserve(chats.size());
    for (qsizetype i = 0; i < chats.size(); ++i)
        if (chats[i].last) todo.append(Pending{chats[i].id, chats[i].unread, *chats[i].last, chats[i].key, i});

    QJsonArray delivered;
    for (Pending &p : todo) {
        // Only chats with something unread from somebody else get a receipt, and it names the last
        // message.
        if (p.last.from != userId && p.unread > 0)
            delivered.append(QJsonObject{{QStringLiteral("chat"), p.chat}, {QStringLiteral("delivered"), p.last.id}});
        if (p.last.kid && !p.last.body) {
            // The key copies go to the ring before the message is opened, because opening needs
            // them.
            ring->openCopies(p.chat, *p.last.kid, p.key);
            const bool ok = co_await openMsg(p.last, false);
            if (moved()) co_return;
            if (ok) {
                // The entry may have moved on (the live line); only the same message takes the body.
                auto same = [&p](const Chat &c) {
                    return c.id == p.chat && c.last && c.last->id == p.last.id && !c.last->body;
                };
                // The remembered position is tried first and saves a search through the whole list
                // per message. It is just a hint: the list may have shrunk or been reordered,
                // hence the bounds test and the comparison of ids.
                if (p.at < chats.size() && same(chats[p.at])) {
                    chats[p.at].last->takeBody(p.last.body);
                    chats[p.at].key = {};
                } else {
                    for (Chat &c : chats)
                        if (same(c)) c.last->takeBody(p.last.body);
                }
                notifyListeners();
            }
        }
        // Chats with nothing to open give up their turn as well, so a long list never holds the
        // event loop in one piece.
        co_await NextTurn{};
        if (moved()) co_return;
    }
    if (todo.size() >= 2 * kChatsPerWorker) {
        // Thousands of snapshots to free and thousands of receipts to encode: two
        // turns of the event loop, not one.
        todo.clear();
        co_await NextTurn{};
        if (moved()) co_return;
    }
    // All receipts travel in one request at the very end, so a run that stops early in the loop
    // sends none.
    if (!delivered.isEmpty())
        sendQuietly(api, QStringLiteral("POST"), kReceipts, QJsonObject{{QStringLiteral("items"), delivered}});
}

// The pointer leads into chats and is good only until that list changes; look it up again after a
// wait. An unknown id gives null.
Chat *QuelStore::chatOf(const QString &id) {
    for (Chat &c : chats)
        if (c.id == id) return &c;
    return nullptr;
}

// The const twin walks the list without detaching it.
const Chat *QuelStore::chatOf(const QString &id) const {
    for (const Chat &c : chats)
        if (c.id == id) return &c;
    return nullptr;
}

QList<Chat> QuelStore::forwardable() const {
    QList<Chat> out;
    for (const Chat &c : chats)
        if (!c.left && !c.blocked && !c.gone) out.append(c);
    return out;
}

void QuelStore::keepListsFor(const QString &user) {
    // Folders belong to one account. The new owner is noted even when there is nothing to clear,
    // and listeners are told only if folders really vanished.
    if (listsUser == user) return;
    listsUser = user;
    if (lists.isEmpty()) return;
    lists.clear();
    notifyListeners();
}

QCoro::Task<std::optional<QString>> QuelStore::setMine(QString chat, QJsonObject settings) {
    QPointer<QuelStore> self(this);
    Api *client = api;
    // A lambda's captures live in the lambda object, not in the coroutine it starts, so op has to
    // stay alive until ask has ended; as a local of this waiting coroutine it does.
    const Operation op = [client, chat, settings]() -> QCoro::Task<void> {
        co_await client->req(QStringLiteral("POST"), chatPath(chat, "/mine"), settings);
    };
    const auto error = co_await ask(op);
    if (error || !self) co_return error;
    // Awaited, so by the time the caller gets its result the reload has ended too. A failed reload
    // is not reported: the setting itself was saved.
    co_await reloadList();
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> QuelStore::muteFor(QString chat, qint64 ms) {
    // A positive ms is a length of time and becomes a point in time: 3600000 at clock 1000000 is
    // sent as 4600000. Zero and negative values are passed on unchanged.
    const qint64 value = ms > 0 ? ms + clock->nowMs() : ms;
    const QJsonObject settings{{QStringLiteral("muted"), value}};
    co_return co_await setMine(chat, settings);
}

QCoro::Task<std::optional<QString>> QuelStore::markRead(Chat chat) {
    QPointer<QuelStore> self(this);
    Api *client = api;
    const Operation op = [client, chat]() -> QCoro::Task<void> {
        // Only a stored message can be named in a receipt. The two requests are independent, and a
        // chat that needs neither still succeeds; if the first throws, the second is not sent.
        if (chat.last && chat.last->stored()) {
            const QJsonObject item{{QStringLiteral("chat"), chat.id},
                                   {QStringLiteral("read"), chat.last->id},
                                   {QStringLiteral("delivered"), chat.last->id}};
            const QJsonObject body{{QStringLiteral("items"), QJsonArray{item}}};
            co_await client->req(QStringLiteral("POST"), kReceipts, body);
        }
        if (chat.marked) {
            const QJsonObject unmark{{QStringLiteral("marked"), false}};
            co_await client->req(QStringLiteral("POST"), chatPath(chat.id, "/mine"), unmark);
        }
    };
    const auto error = co_await ask(op);
    if (error || !self) co_return error;
    co_await reloadList();
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> QuelStore::block(QString user, bool on) {
    QPointer<QuelStore> self(this);
    Api *client = api;
    // Shared between this method and the operation, so either may end first without leaving the
    // other a dangling answer.
    auto answer = std::make_shared<QJsonValue>();
    const Operation op = [client, user, on, answer]() -> QCoro::Task<void> {
        const QJsonObject body{{QStringLiteral("user"), user}, {QStringLiteral("on"), on}};
        *answer = co_await client->req(QStringLiteral("POST"), QStringLiteral("/api/quel/blocks"), body);
    };
    const auto error = co_await ask(op);
    if (error || !self) co_return error;
    if (answer->isObject()) {
        // The answer carries the whole set, so it replaces ours instead of adding or removing one
        // user.
        blocked.clear();
        const QJsonValue list = answer->toObject().value(QLatin1String("blocked"));
        if (list.isArray())
            for (const QJsonValue &v : list.toArray())
                if (const auto id = json::textOf(v)) blocked.insert(*id);
        // A list load already on its way could bring back the set from before this change; raising
        // the count makes it drop its answer, and the timed reload below fetches a new one.
        ++listChanges;
        notifyListeners();
        reloadInfo();
        reloadListSoon(this);
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> QuelStore::exitGroup(QString chat) {
    QPointer<QuelStore> self(this);
    Api *client = api;
    const Operation op = [client, chat]() -> QCoro::Task<void> {
        co_await client->req(QStringLiteral("POST"), chatPath(chat, "/leave"), QJsonObject());
    };
    const auto error = co_await ask(op);
    if (error || !self) co_return error;
    co_await reloadList();
    // The store can vanish during the first reload too, so it is tested again before the second
    // member call.
    if (!self) co_return std::nullopt;
    co_await reloadInfo();
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> QuelStore::saveName(QString user, QString name) {
    QPointer<QuelStore> self(this);
    Api *client = api;
    const Operation op = [client, user, name]() -> QCoro::Task<void> {
        const QJsonObject body{{QStringLiteral("name"), name}};
        co_await client->req(QStringLiteral("POST"), QStringLiteral("/api/quel/contacts/") + seg(user), body);
    };
    const auto error = co_await ask(op);
    if (error || !self) co_return error;
    // Both reloads are started but not awaited: the caller hears at once that the name was saved,
    // and the screens follow through the notifications.
    reloadList();
    reloadInfo();
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> QuelStore::report(QString chat, QString reason, QString note,
                                                       std::optional<QString> anchor) {
    QJsonArray msgs;
    if (view && view->chat == chat) {
        // Pointers into the open chat's messages, used up before the first wait below. If the chat
        // is not open, the report goes out with no messages.
        QList<const Msg *> candidates;
        for (const Msg &m : view->msgs)
            if (m.kind != QLatin1String("sys") && m.kind != QLatin1String("call") && !m.deleted && m.stored())
                candidates.append(&m);
        if (!candidates.isEmpty()) {
            // Without an anchor, or with one that is not among the candidates, the excerpt ends at
            // the newest message.
            qsizetype at = candidates.size() - 1;
            if (anchor)
                for (qsizetype i = 0; i < candidates.size(); ++i)
                    if (candidates[i]->id == *anchor) {
                        at = i;
                        break;
                    }
            // The excerpt ends at the anchor and reaches back from there. Were kReportMsgs 5,
            // position 7 would give 3 to 7, and position 2 just 0 to 2.
            for (qsizetype i = std::max<qsizetype>(0, at - (kReportMsgs - 1)); i <= at; ++i)
                msgs.append(QJsonObject{{QStringLiteral("id"), candidates[i]->id},
                                        {QStringLiteral("text"), reportText(*candidates[i])}});
        }
    }
    Api *client = api;
    const QJsonObject body{{QStringLiteral("chat"), chat},
                           {QStringLiteral("reason"), reason},
                           {QStringLiteral("note"), note},
                           {QStringLiteral("msgs"), msgs}};
    const Operation op = [client, body]() -> QCoro::Task<void> {
        co_await client->req(QStringLiteral("POST"), QStringLiteral("/api/quel/report"), body);
    };
    co_return co_await ask(op);
}

namespace {

// The folder operations share their ending: the answer's folders replace ours.
QCoro::Task<std::optional<QString>> changeLists(QuelStore *store, QString method, QString path, QJsonValue body) {
    // A free function has no this to guard, but the store it was given can still be destroyed
    // during the wait.
    QPointer<QuelStore> self(store);
    Api *client = store->api;
    auto answer = std::make_shared<QJsonValue>();
    const QuelStore::Operation op = [client, method, path, body, answer]() -> QCoro::Task<void> {
        *answer = co_await client->req(method, path, body);
    };
    const auto error = co_await store->ask(op);
    if (error || !self) co_return error;
    if (answer->isObject()) {
        // A list load already on its way may carry the folders from before this
        // change: it is dropped, and a fresh load follows it.
        const bool loading = self->listLoad && !self->listLoad->done() && self->listLoadGen == self->gen;
        ++self->listChanges;
        self->lists = listsFromJson(answer->toObject().value(QLatin1String("lists")));
        // Noted together with the folders, so that keepListsFor can tell whose they are.
        self->listsUser = self->userId;
        self->notifyListeners();
        // Only needed when a load was cut short; otherwise the answer has already brought
        // everything that changed.
        if (loading) self->reloadList();
    }
    co_return std::nullopt;
}

} // namespace

QCoro::Task<std::optional<QString>> QuelStore::moveTo(QString list, QString chat, bool on) {
    const QJsonObject body{{QStringLiteral("chat"), chat}, {QStringLiteral("on"), on}};
    const QString path = kLists + QLatin1Char('/') + seg(list) + QStringLiteral("/chats");
    co_return co_await changeLists(this, QStringLiteral("POST"), path, body);
}

QCoro::Task<std::optional<QString>> QuelStore::saveList(QStringList chatIds, std::optional<QString> id, QString name) {
    QJsonObject body{{QStringLiteral("name"), name}, {QStringLiteral("chats"), QJsonArray::fromStringList(chatIds)}};
    // Without an id the field is left out altogether, not sent as null.
    if (id) body.insert(QStringLiteral("id"), *id);
    co_return co_await changeLists(this, QStringLiteral("POST"), kLists, body);
}

QCoro::Task<std::optional<QString>> QuelStore::deleteList(QString id) {
    const QString path = kLists + QLatin1Char('/') + seg(id);
    const QJsonValue none(QJsonValue::Undefined);
    co_return co_await changeLists(this, QStringLiteral("DELETE"), path, none);
}

QCoro::Task<QuelStore::PeopleFound> QuelStore::findPeople(QString q) {
    Api *client = api;
    auto answer = std::make_shared<QJsonValue>();
    PeopleFound result;
    const Operation op = [client, q, answer]() -> QCoro::Task<void> {
        *answer = co_await client->req(QStringLiteral("GET"), QStringLiteral("/api/quel/people?q=") + qv(q));
    };
    result.error = co_await ask(op);
    // An answer of another shape gives an empty result without an error. The store is not used
    // after the wait, so it needs no guard.
    if (result.error || !answer->isObject()) co_return result;
    const QJsonValue found = answer->toObject().value(QLatin1String("found"));
    if (found.isArray())
        for (const QJsonValue &v : found.toArray())
            if (v.isObject()) result.found.append(Person::fromJson(v.toObject()));
    co_return result;
}

QCoro::Task<QuelStore::DirectChat> QuelStore::openDirect(QString user) {
    QPointer<QuelStore> self(this);
    Api *client = api;
    auto answer = std::make_shared<QJsonValue>();
    DirectChat result;
    const Operation op = [client, user, answer]() -> QCoro::Task<void> {
        const QJsonObject body{{QStringLiteral("user"), user}};
        *answer = co_await client->req(QStringLiteral("POST"), QStringLiteral("/api/quel/direct"), body);
    };
    result.error = co_await ask(op);
    if (result.error || !self) co_return result;
    // The id can be missing although no error is set, so callers have to test it before opening
    // the chat.
    if (answer->isObject()) result.id = json::textOf(answer->toObject().value(QLatin1String("id")));
    reloadList();
    co_return result;
}

QCoro::Task<void> QuelStore::reloadInfo() {
    if (!view) co_return;
    QPointer<QuelStore> self(this);
    // Copied because the view may be closed or replaced during the wait; the copy then tells
    // whether the answer still fits.
    const QString chat = view->chat;
    const qint64 run = gen;
    QJsonValue answer;
    try {
        answer = co_await api->req(QStringLiteral("GET"), chatPath(chat));
    } catch (...) {
        co_return;
    }
    // The answer is used only if the same chat is still open in the same gen; otherwise one chat's
    // details would appear in another.
    if (!self || self->gen != run || !self->view || self->view->chat != chat || !answer.isObject()) co_return;
    self->view->info = answer.toObject();
    self->notifyListeners();
}

} // namespace quel
