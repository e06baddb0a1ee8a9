// What the user may do with one message of the open chat: react, take it back,
// hide it, answer or edit it, and star it. Stars stay on this device, per user.
#include "core/store.h"

#include "core/json_read.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <algorithm>

namespace quel {

namespace {

// starKey puts the user id behind this, so two accounts used on one device read and write separate
// entries.
const QString kStarsPrefix = QStringLiteral("stars:");
const QString kNotKept = QStringLiteral("Could not keep that on this phone.");

QString messagePath(const QString &msgId) { return QStringLiteral("/api/quel/messages/") + seg(msgId); }

bool isSys(const Msg &m) { return m.kind == QLatin1String("sys"); }

// An entry without a readable time counts as 0, so it ranks behind later ones: toggleStar drops it
// early at the cap and starList puts it near the end.
qint64 atOf(const QJsonObject &entry) { return json::wholeOf(entry.value(QLatin1String("at"))).value_or(0); }

// Keeps the order of the list. The react method compares two such extracts to see whether my own
// reaction changed, whatever other people did meanwhile.
QList<Reaction> mineIn(const QList<Reaction> &list, const QString &me)
{
    QList<Reaction> out;
    for (const Reaction &r : list)
        if (r.user == me) out.append(r);
    return out;
}

} // namespace

// ---- which actions a message offers

bool QuelStore::settled(const Msg &m) const
{
    // The gate that canEdit and canTakeBack share. It refuses messages of kind "call", which
    // canHide accepts, so canHide has tests of its own.
    return !m.sending && !m.failed && !m.deleted && !isSys(m) && m.kind != QLatin1String("call") && m.stored();
}

bool QuelStore::canEdit(const Msg &m) const
{
    // The limit itself is already too late: with editMs at 60000, a message of time 1000 can be
    // edited at 60999 but not at 61000. The body must be there, so a text still locked cannot be
    // edited. loadListNow may replace editMs with the service's value.
    return settled(m) && mine(m) && m.kind == QLatin1String("text") && m.body && clock->nowMs() - m.at < editMs;
}

bool QuelStore::canTakeBack(const Msg &m) const
{
    // Unlike editing, this asks for neither a kind nor an opened body, so a photo or a locked
    // message can be taken back within takeBackMs.
    return settled(m) && mine(m) && clock->nowMs() - m.at < takeBackMs;
}

bool QuelStore::canHide(const Msg &m) const
{
    // Neither the sender nor the age matters here: other people's messages and old ones can be
    // hidden too.
    if (m.sending || m.failed || m.deleted || !m.stored()) return false;
    if (!isSys(m)) return true;
    // Of the system lines only a call's may go.
    return m.sys && m.sys->value(QLatin1String("t")) == QJsonValue(QStringLiteral("call"));
}

// ---- the composer's bar

void QuelStore::startReply(const Msg &m)
{
    // The bar belongs to the open chat, so a message of another chat is refused. Answering and
    // editing exclude each other: setting one clears the other, here and in startEdit.
    if (!view || m.chat != view->chat || isSys(m) || m.sending || m.failed) return;
    view->replyTo = m;
    view->editing.reset();
    notifyListeners();
}

void QuelStore::startEdit(const Msg &m)
{
    // canEdit is asked again at this moment, because the time for editing may have run out since
    // the action was offered.
    if (!view || m.chat != view->chat || !canEdit(m)) return;
    view->editing = m;
    view->replyTo.reset();
    notifyListeners();
}

void QuelStore::cancelBar()
{
    if (!view) return;
    view->replyTo.reset();
    view->editing.reset();
    notifyListeners();
}

// ---- reactions, taking back, hiding

QCoro::Task<std::optional<QString>> QuelStore::react(Msg m, QString emoji)
{
    // The store can be destroyed while the request is under way; the pointer then turns null, and
    // no member may be touched after the wait without testing it.
    QPointer<QuelStore> self(this);
    const QString me = userId;
    const quint64 turn = viewTurn;
    const QString msgId = m.id;
    // Shown at once; what it replaced is kept, to be put back if the service refuses.
    bool shown = false;
    QList<Reaction> before, after;
    if (view && view->chat == m.chat) {
        before = view->reacts.value(msgId);
        after = before;
        // A user has one reaction per message, so mine is removed before the new one is appended;
        // an empty emoji therefore just takes it back. With Ann's and mine in the list, a new
        // choice of mine ends up last.
        after.removeIf([&](const Reaction &r) { return r.user == me; });
        if (!emoji.isEmpty()) after.append(Reaction{me, emoji});
        view->reacts.insert(msgId, after);
        shown = true;
        notifyListeners();
    }

    Api *client = api;
    Operation op = [client, msgId, emoji]() -> QCoro::Task<void> {
        // Request texts in locals: GCC 12 mishandles temporaries inside co_await.
        QJsonObject body;
        body.insert(QStringLiteral("emoji"), emoji);
        const QString method = QStringLiteral("POST");
        const QString path = messagePath(msgId) + QStringLiteral("/react");
        co_await client->req(method, path, body);
    };
    QCoro::Task<std::optional<QString>> asked = ask(std::move(op));
    const std::optional<QString> error = co_await std::move(asked);
    // Without an optimistic change there is nothing to undo, and on success the shown reaction
    // stands as it is.
    if (!self || !error || !shown) co_return error;

    // Refused: my reaction goes back to what it was, unless it changed again
    // meanwhile (a later reaction of mine, or the live line's word on it).
    ChatView *v = self->viewOf(turn);
    // The undo needs the view of the turn noted at the start and the same user; otherwise the
    // reactions now on screen are not the ones changed above.
    if (!v || self->userId != me) co_return error;
    const QList<Reaction> now = v->reacts.value(msgId);
    // Just my own reactions are compared, so somebody else's reaction arriving meanwhile does not
    // stop the undo.
    if (mineIn(now, me) != mineIn(after, me)) co_return error;
    // If nothing at all changed, the old list returns whole, with its order. Otherwise only mine
    // is exchanged: from Ann, me (new), Bob it becomes Ann, Bob, me (old), and Bob's later
    // reaction is kept. An empty old list removes the entry instead of storing an empty one.
    if (now == after) {
        if (before.isEmpty())
            v->reacts.remove(msgId);
        else
            v->reacts.insert(msgId, before);
    } else {
        QList<Reaction> fixed = now;
        fixed.removeIf([&](const Reaction &r) { return r.user == me; });
        fixed.append(mineIn(before, me));
        v->reacts.insert(msgId, fixed);
    }
    self->notifyListeners();
    co_return error;
}

// The common ending of takeBack and hideForMe, run after the service has agreed. The chat need not
// be open: the star and the list are dealt with in either case.
void QuelStore::dropMessage(const QString &chatId, const QString &msgId)
{
    if (view && view->chat == chatId) {
        view->msgs.removeIf([&](const Msg &x) { return x.id == msgId; });
        view->reacts.remove(msgId);
        // A bar that points at a message that is gone would answer or edit nothing.
        if (view->replyTo && view->replyTo->id == msgId) view->replyTo.reset();
        if (view->editing && view->editing->id == msgId) view->editing.reset();
    }
    unstar(msgId);
    notifyListeners();
    listSoon();
}

QCoro::Task<std::optional<QString>> QuelStore::takeBack(Msg m)
{
    QPointer<QuelStore> self(this);
    const qint64 run = gen;
    Api *client = api;
    const QString msgId = m.id;
    Operation op = [client, msgId]() -> QCoro::Task<void> {
        const QString method = QStringLiteral("DELETE");
        const QString path = messagePath(msgId);
        // An undefined value stands for no body, unlike the empty object that hideForMe hands
        // over.
        const QJsonValue nothing(QJsonValue::Undefined);
        co_await client->req(method, path, nothing);
    };
    QCoro::Task<std::optional<QString>> asked = ask(std::move(op));
    const std::optional<QString> error = co_await std::move(asked);
    // If gen moved on during the wait, the local state is left alone, but the caller still learns
    // that the request succeeded.
    if (!error && self && self->gen == run) self->dropMessage(m.chat, msgId);
    co_return error;
}

QCoro::Task<std::optional<QString>> QuelStore::hideForMe(Msg m)
{
    QPointer<QuelStore> self(this);
    const qint64 run = gen;
    Api *client = api;
    const QString msgId = m.id;
    Operation op = [client, msgId]() -> QCoro::Task<void> {
        const QString method = QStringLiteral("POST");
        const QString path = messagePath(msgId) + QStringLiteral("/hide");
        const QJsonObject empty;
        co_await client->req(method, path, empty);
    };
    QCoro::Task<std::optional<QString>> asked = ask(std::move(op));
    const std::optional<QString> error = co_await std::move(asked);
    if (!error && self && self->gen == run) self->dropMessage(m.chat, msgId);
    co_return error;
}

// ---- stars

QString QuelStore::starKey() const { return kStarsPrefix + userId; }

const QJsonObject &QuelStore::loadStars()
{
    // The loaded set counts only for the user it was read for; after a change of account the next
    // call reads again. The returned reference points into the member, so it must not be kept
    // across a later load.
    if (stars && starsUser == userId) return *stars;
    QJsonObject loaded;
    QStringList order;
    if (secure && !userId.isEmpty()) {
        bool ok = true;
        const std::optional<QString> text = secure->read(starKey(), &ok);
        // A failed read, a missing or empty text and anything but a JSON array all end in an empty
        // set, which is kept like a loaded one, so later calls do not read again.
        if (ok && text && !text->isEmpty()) {
            const QJsonDocument doc = QJsonDocument::fromJson(text->toUtf8());
            if (doc.isArray()) {
                for (const QJsonValue &v : doc.array()) {
                    if (!v.isObject()) continue;
                    const std::optional<QString> id = json::textOf(v.toObject().value(QLatin1String("id")));
                    if (!id) continue;
                    // For a repeated id the first place and the last entry win: a, b, a gives the
                    // order a, b with the third record stored for a. Both containers thus hold the
                    // same ids.
                    if (!loaded.contains(*id)) order.append(*id);
                    loaded.insert(*id, v.toObject());
                }
            }
        }
    }
    // All three members are set before the notification; a listener that calls starred() from it
    // then finds the set loaded instead of starting another load.
    stars = loaded;
    starOrder = order;
    starsUser = userId;
    notifyListeners();
    return *stars;
}

void QuelStore::saveStars()
{
    // starKey follows the current user, so stars read for another account must not be written, or
    // they would land under the wrong key.
    if (!stars || userId.isEmpty() || starsUser != userId) return;
    QJsonArray list;
    // Written as an array because the order of starring has to survive; a QJsonObject sorts its
    // keys.
    for (const QString &id : starOrder) list.append(stars->value(id));
    const QString text = QString::fromUtf8(QJsonDocument(list).toJson(QJsonDocument::Compact));
    // A failed write raises the notice but leaves the star in memory.
    if (!secure || !secure->write(starKey(), text)) notice->set(kNotKept);
}

bool QuelStore::starred(const QString &msgId)
{
    if (!stars || starsUser != userId) {
        // The answer comes with the notification that the loading sends.
        loadStars();
        return false;
    }
    return stars->contains(msgId);
}

QJsonObject QuelStore::starEntry(const Msg &m) const
{
    // The entry is a copy of what the star list needs, so it can be shown later without the
    // message or its chat being loaded.
    const bool open = view && view->chat == m.chat;
    QString said = m.text();
    if (said.isEmpty()) {
        const QJsonValue f = m.body ? m.body->value(QLatin1String("f")) : QJsonValue();
        if (f.isObject()) said = json::textOf(f.toObject().value(QLatin1String("n"))).value_or(QString());
    }
    // The length counts UTF-16 units, as QString does.
    if (said.size() > kStarTextChars) said.truncate(kStarTextChars);
    QString title;
    // The open chat's own title comes first, then the chat list's; if neither knows the chat, the
    // title stays empty.
    if (open)
        title = view->title;
    else if (const Chat *c = chatOf(m.chat))
        title = c->title;
    // Stays empty for my own messages, and when the chat is not open, since the names come from
    // its view.
    QString who;
    if (!mine(m) && open) {
        const QJsonValue person = view->people().value(m.from);
        if (person.isObject()) who = json::textOf(person.toObject().value(QLatin1String("name"))).value_or(QString());
    }
    QJsonObject entry;
    entry.insert(QStringLiteral("id"), m.id);
    entry.insert(QStringLiteral("chat"), m.chat);
    entry.insert(QStringLiteral("from"), m.from);
    entry.insert(QStringLiteral("at"), m.at);
    entry.insert(QStringLiteral("kind"), m.kind);
    entry.insert(QStringLiteral("t"), said);
    entry.insert(QStringLiteral("title"), title);
    entry.insert(QStringLiteral("who"), who);
    return entry;
}

QCoro::Task<bool> QuelStore::toggleStar(Msg m)
{
    // Must come first: it guarantees that the optional holds a set, even an empty one, before it
    // is dereferenced below.
    loadStars();
    const bool was = stars->contains(m.id);
    if (was) {
        stars->remove(m.id);
        starOrder.removeAll(m.id);
    } else {
        stars->insert(m.id, starEntry(m));
        starOrder.append(m.id);
        if (starOrder.size() > kStarsMax) {
            // The oldest message goes, not the oldest star; of equal times the first starred.
            qsizetype oldest = 0;
            // The strict comparison keeps the earlier index on a tie: for times 50, 20, 20 the
            // second entry goes, not the third.
            for (qsizetype i = 1; i < starOrder.size(); ++i)
                if (atOf(stars->value(starOrder.at(i)).toObject()) < atOf(stars->value(starOrder.at(oldest)).toObject()))
                    oldest = i;
            // takeAt hands over the id it removes, so the order and the set lose the same star.
            stars->remove(starOrder.takeAt(oldest));
        }
    }
    // A new star that the cap dropped at once is not starred: say so.
    const bool now = stars->contains(m.id);
    // If the new star itself was dropped, the set is what it was before, and there is nothing to
    // show or write.
    if (was || now) {
        notifyListeners();
        saveStars();
    }
    co_return now;
}

void QuelStore::unstar(const QString &msgId)
{
    // May be the first use of the stars in this session, hence the load; a message without a star
    // causes no write.
    loadStars();
    if (!stars->contains(msgId)) return;
    stars->remove(msgId);
    starOrder.removeAll(msgId);
    saveStars();
}

QCoro::Task<QList<QJsonObject>> QuelStore::starList()
{
    loadStars();
    QList<QJsonObject> out;
    for (const QString &id : starOrder) out.append(stars->value(id).toObject());
    // Newest message first; the stable sort leaves messages of equal time in the order they were
    // starred. The copy is sorted, starOrder is not.
    std::stable_sort(out.begin(), out.end(),
                     [](const QJsonObject &a, const QJsonObject &b) { return atOf(a) > atOf(b); });
    co_return out;
}

} // namespace quel
