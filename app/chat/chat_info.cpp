/*
 * Turns the store's data about one chat into the values an info page shows, and starts the actions
 * offered there. shown() gathers everything into one map from three sources: the open chat's view
 * when it is this chat, the chat list entry, and the fields the page was opened with. A change in
 * the store emits shownChanged, which tells the page to read the map again. The actions look up
 * the person and name afresh and pass them to the shared coroutines, while editing a saved name
 * has its own coroutine here.
 */
#include "chat/chat_info.h"

#include "chat/chat_actions.h"
#include "chat/chats_screen.h"
#include "chat/previews.h"
#include "core/json_read.h"
#include "core/store.h"
#include "ui/avatar.h"
#include "ui/blocks.h"
#include "ui/navigator.h"
#include "ui/ui_helpers.h"

#include <QDateTime>
#include <QJsonArray>
#include <algorithm>

namespace quel {

namespace {

// A missing key or a value of another type gives an empty string; a number is not converted.
QString textIn(const QJsonObject &o, const char *key) {
    const QJsonValue v = o.value(QLatin1String(key));
    return v.isString() ? v.toString() : QString();
}

// An unknown id gives an empty object, so callers can go on reading fields from the result without
// a check.
QJsonObject personIn(const QJsonObject &people, const QString &id) {
    const QJsonValue v = people.value(id);
    return v.isObject() ? v.toObject() : QJsonObject();
}

// An item that is still alive but no longer in a window counts as gone as well.
bool shownPage(const QPointer<QQuickItem> &page) { return page && page->window(); }

} // namespace

QString dateText(qint64 ms, const QTimeZone &zone) {
    return QDateTime::fromMSecsSinceEpoch(ms, zone).toString(QStringLiteral("dd/MM/yyyy"));
}

QString muteText(const Chat *chat, qint64 nowMs, const QTimeZone &zone) {
    if (!chat || !chat->muted) return QStringLiteral("Off");
    // The limit is 10^12 milliseconds, about 31.7 years from now. A mute ending in eight hours is
    // well below it and is shown with its date and time; a negative end is "Always" whatever the
    // clock says.
    const qint64 end = chat->mutedUntil;
    // An end that far away is how "for ever" is written by some peers.
    if (end < 0 || end - nowMs > 1000000000000LL) return QStringLiteral("Always");
    return QStringLiteral("Until ") + dateText(end, zone) + QLatin1Char(' ') + clockText(end, zone);
}

// The user name wins over the phone number and alone gets the "@". With neither, the result is
// empty.
QString handleIn(const QJsonObject &people, const QString &id) {
    const QJsonObject p = personIn(people, id);
    if (p.value(QLatin1String("user")).isString()) return QStringLiteral("@") + p.value(QLatin1String("user")).toString();
    if (p.value(QLatin1String("phone")).isString()) return p.value(QLatin1String("phone")).toString();
    return {};
}

// Lists the members who have not left: first the user, then admins, then the others, by name
// within each group. With me = 7 and the members 5 ("b"), 3 (admin, "z"), 7 ("c") and 4 ("a"), the
// order is 7, 3, 4, 5.
QVariantList orderedMembers(const QJsonObject &info, const QString &me) {
    const QJsonObject people = json::Reader(info).object("people").value_or(QJsonObject());
    struct Member {
        QString id, role, name;
    };
    QList<Member> members;
    for (const QJsonValue &v : info.value(QLatin1String("members")).toArray()) {
        if (!v.isObject()) continue;
        const QJsonObject m = v.toObject();
        // Just a JSON true marks someone as having left; a missing or differently typed value
        // keeps them in the list.
        if (m.value(QLatin1String("left")) == QJsonValue(true)) continue;
        const std::optional<QString> id = json::textOf(m.value(QLatin1String("id")));
        if (!id) continue;
        // The name comes from the people map, not from the member entry. Someone missing there has
        // an empty name and so sorts before named members of the same rank.
        members.append({*id, textIn(m, "role"), textIn(personIn(people, *id), "name")});
    }
    // The sort is stable, so members equal in rank and name keep the order in which the info lists
    // them.
    std::stable_sort(members.begin(), members.end(), [&me](const Member &a, const Member &b) {
        const bool am = a.id == me, bm = b.id == me;
        if (am != bm) return am;
        const bool aa = a.role == QLatin1String("admin"), ba = b.role == QLatin1String("admin");
        if (aa != ba) return aa;
        return a.name < b.name; // by character code, as the list is sorted everywhere
    });
    QVariantList out;
    // The user's own row reads "You", but initialsOf keeps the real name so that initials are not
    // made from "You".
    for (const Member &m : members) {
        const QJsonObject p = personIn(people, m.id);
        out << QVariantMap{{QStringLiteral("id"), m.id},
                           {QStringLiteral("role"), m.role},
                           {QStringLiteral("name"), m.id == me ? QStringLiteral("You") : capital(m.name)},
                           {QStringLiteral("initialsOf"), capital(m.name)},
                           {QStringLiteral("handle"), handleIn(people, m.id)},
                           {QStringLiteral("photo"), textIn(p, "photo")},
                           {QStringLiteral("admin"), m.role == QLatin1String("admin") || m.role == QLatin1String("owner")}};
    }
    return out;
}

QObject *ChatInfoState::storeObject() const { return store_.data(); }

void ChatInfoState::setStore(QObject *store) {
    auto *s = qobject_cast<QuelStore *>(store);
    if (store_ == s) return;
    // Without this, the previous store would go on triggering updates of a page that no longer
    // shows its data.
    disconnect(link_);
    store_ = s;
    if (store_) link_ = connect(store_, &QuelStore::changed, this, &ChatInfoState::shownChanged);
    emit storeChanged();
    emit shownChanged();
}

// Null unless the open view belongs to this chat, so data of another chat is never mixed in. The
// pointer leads into the store's own view: fetch it again after anything that can replace that
// view, and do not keep it across a wait.
const ChatView *ChatInfoState::view() const {
    if (!store_ || !store_->view || store_->view->chat != chatId_) return nullptr;
    return &*store_->view;
}

QString ChatInfoState::shownName() const {
    const ChatView *v = view();
    return v && !v->title.isEmpty() ? capital(v->title) : title_;
}

// The loaded view is asked first, then the chat list, so the person can be known before the view
// has loaded. The page's own peer_ is not consulted.
std::optional<QString> ChatInfoState::other() const {
    const ChatView *v = view();
    if (v && v->other()) return v->other();
    const Chat *chat = store_ ? store_->chatOf(chatId_) : nullptr;
    if (chat && chat->other) return chat->other;
    return std::nullopt;
}

// Works before the chat has loaded: without a view, each value falls back to the list entry, the
// page's fields or a default. Without a store the map is empty, so readers must cope with missing
// keys.
QVariantMap ChatInfoState::shown() const {
    QVariantMap s;
    if (!store_) return s;
    const ChatView *v = view();
    const Chat *chat = store_->chatOf(chatId_);
    const QJsonObject info = v && v->info ? *v->info : QJsonObject();
    const bool hasInfo = v && v->info;
    // The page's own flag lets the group layout appear before the view is there to confirm it.
    const bool group = isGroup_ || (v && v->isGroup());
    const QString name = shownName();
    const std::optional<QString> person = other();
    const QJsonObject people = v ? v->people() : QJsonObject();
    const QJsonObject entry = person ? personIn(people, *person) : QJsonObject();
    // A loaded view decides by its own flag; until then the store's list of blocked people is
    // searched.
    const bool blocked = v ? v->iBlocked() : (person && store_->blocked.contains(*person));
    const bool left = v && v->left();
    const bool gone = v && v->gone();
    const QVariantList members = group && hasInfo ? orderedMembers(info, store_->userId) : QVariantList();

    s.insert(QStringLiteral("group"), group);
    s.insert(QStringLiteral("name"), name);
    s.insert(QStringLiteral("avatarPhoto"), chat && chat->photo ? *chat->photo : photo_);
    // Taken from the page's fields rather than from other(), so the view's arrival does not by
    // itself change the id.
    s.insert(QStringLiteral("colourId"), peer_.isEmpty() ? chatId_ : peer_);
    QString handle;
    if (entry.value(QLatin1String("user")).isString()) handle = QStringLiteral("@") + entry.value(QLatin1String("user")).toString();
    else if (entry.value(QLatin1String("phone")).isString()) handle = entry.value(QLatin1String("phone")).toString();
    s.insert(QStringLiteral("subLine"), group ? QStringLiteral("Group · ") + QString::number(members.size()) +
                                                   QStringLiteral(" members")
                                             : handle);
    const QString about = textIn(info, "about");
    // Someone who has left sees a plain statement instead of the invitation to add a text.
    // descriptionMuted is true for both of these placeholders.
    s.insert(QStringLiteral("description"),
             !about.isEmpty() ? about : left ? QStringLiteral("No description") : QStringLiteral("Add a group description"));
    s.insert(QStringLiteral("descriptionMuted"), about.isEmpty());
    const QString creator = json::textOf(info.value(QLatin1String("createdBy"))).value_or(QString());
    const QJsonValue createdAt = info.value(QLatin1String("createdAt"));
    // A creation time that is not a number becomes 0, and the line below stays empty unless both
    // the creator and a positive time are known.
    const qint64 created = createdAt.isDouble() ? createdAt.toInteger() : 0;
    QString madeBy;
    if (!creator.isEmpty() && created > 0)
        madeBy = QStringLiteral("Made by ") +
                 (creator == store_->userId ? QStringLiteral("You") : capital(textIn(personIn(people, creator), "name"))) +
                 QStringLiteral(", ") + dateText(created, QTimeZone::systemTimeZone());
    s.insert(QStringLiteral("madeBy"), madeBy);

    // Walks backwards from the end of the messages and stops at nine. With twelve fitting photos,
    // the last nine are listed, the last one first. Photos without a body or still being sent are
    // skipped and do not count.
    QStringList photos;
    if (v)
        for (auto it = v->msgs.crbegin(); it != v->msgs.crend() && photos.size() < 9; ++it)
            if (it->kind == QLatin1String("photo") && it->body && !it->sending) photos << it->id;
    s.insert(QStringLiteral("photos"), photos);

    const bool saved = entry.value(QLatin1String("saved")) == QJsonValue(true);
    s.insert(QStringLiteral("savedRow"), !group && person.has_value());
    // runSavedName() compares this very text to learn whether a saved name exists, so a change of
    // wording must be made in both places.
    s.insert(QStringLiteral("savedTitle"), saved ? QStringLiteral("Edit saved name") : QStringLiteral("Save name"));
    s.insert(QStringLiteral("savedLine"), saved ? QStringLiteral("Saved as ") + name
                                                : QStringLiteral("Save them under a name of your own -- only you see it"));
    s.insert(QStringLiteral("inList"), chat != nullptr);
    s.insert(QStringLiteral("muteText"), muteText(chat, store_->clock->nowMs(), QTimeZone::systemTimeZone()));
    s.insert(QStringLiteral("members"), members);
    // Leaving needs a loaded view, since that is what tells whether the user has already left.
    s.insert(QStringLiteral("canExit"), group && v && !left);
    // Without a view, gone is false, so a person known from the chat list can be blocked before
    // the chat loads.
    s.insert(QStringLiteral("canBlock"), !group && person.has_value() && !gone);
    s.insert(QStringLiteral("blocked"), blocked);
    return s;
}

void ChatInfoState::editSavedName(QQuickItem *page) { runSavedName(QPointer<QQuickItem>(page)); }

QCoro::Task<void> ChatInfoState::runSavedName(QPointer<QQuickItem> page) {
    QPointer<QuelStore> store = store_;
    // The person is fixed before the question, so the answer goes to them even if this object's
    // chat changes while the dialog is open.
    const std::optional<QString> person = other();
    if (!store || !person) co_return;
    const QVariantMap now = shown();
    const bool saved = now.value(QStringLiteral("savedTitle")).toString() == QLatin1String("Edit saved name");
    // Arguments as locals: GCC 12 mishandles temporaries of ?: inside co_await.
    const QString title = saved ? QStringLiteral("Edit saved name") : QStringLiteral("Save name");
    const QString start = saved ? now.value(QStringLiteral("name")).toString() : QString();
    const QString help = QStringLiteral("Only you see this name: in your chats, search, notifications and calls.");
    const QString hint = QStringLiteral("Like: Ulvar Electrician");
    const std::optional<QString> answer = co_await askText(page, title, saved, help, hint, start);
    // No answer means that nothing is saved, whereas an empty answer is a real one: it is passed
    // on to the store and reported as a removal.
    if (!answer || !shownPage(page) || !store) co_return;
    const QString done = answer->isEmpty() ? QStringLiteral("Saved name removed.") : QStringLiteral("Saved.");
    co_await say(page, store->saveName(*person, *answer), done);
}

void ChatInfoState::mute(QQuickItem *page) {
    // A chat that is not in the store's list has no mute state to work from, so nothing happens.
    const Chat *chat = store_ ? store_->chatOf(chatId_) : nullptr;
    if (chat) muteChat(QPointer<QQuickItem>(page), store_, *chat);
}

void ChatInfoState::exitGroup(QQuickItem *page) {
    quel::exitGroup(QPointer<QQuickItem>(page), store_, chatId_, shownName());
}

void ChatInfoState::block(QQuickItem *page) {
    const std::optional<QString> person = other();
    if (!person) return;
    // The last argument is the opposite of the current state: with blocked true it is false, which
    // unblocks without a question.
    blockPerson(QPointer<QQuickItem>(page), store_, *person, shownName(),
                !shown().value(QStringLiteral("blocked")).toBool());
}

void ChatInfoState::report(QQuickItem *page) { reportChat(QPointer<QQuickItem>(page), store_, chatId_); }

QObject *ChatInfoState::navigatorObject() const { return navigator_.data(); }
void ChatInfoState::setNavigator(QObject *navigator) {
    navigator_ = qobject_cast<Navigator *>(navigator);
    emit storeChanged();
}

// The message is copied into the result, so it stays usable after the view changes. An invalid
// QVariant means that this chat is not the open one or that no loaded message has the id.
QVariant ChatInfoState::photoMessage(const QString &id) const {
    const ChatView *v = view();
    if (!v) return {};
    for (const Msg &m : v->msgs)
        if (m.id == id) return QVariant::fromValue(m);
    return {};
}

void ChatInfoState::openPhoto(QQuickItem *page, const QString &id) {
    const QVariant m = photoMessage(id);
    // The photo may have left the view since the page drew it, in which case the tap does nothing.
    if (!m.isValid() || !navigator_) return;
    navigator_->pushNear(page, QUrl(QStringLiteral("qrc:/quel/qml/PhotoScreen.qml")),
                         {{QStringLiteral("store"), QVariant::fromValue<QObject *>(store_.data())},
                          {QStringLiteral("message"), m},
                          {QStringLiteral("caption"), m.value<Msg>().text()}});
}

} // namespace quel
