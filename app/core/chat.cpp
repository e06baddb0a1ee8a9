/*
 * Turns the service's JSON maps into chat, folder and person records. A chat or person always
 * comes back as a value, with defaults standing where nothing was read. A folder can be refused as
 * a whole, and the list reader then drops that one and keeps the others in order.
 */
#include "core/chat.h"

#include "core/json_read.h"

namespace quel {

namespace {

// A receipt mark of "got": the value turned into text, read as a whole number.
qint64 gotMark(const QJsonObject &got, const char *key) {
    // No text, or text that is not a whole number, gives 0, the same as no receipt.
    const auto text = json::textOf(got.value(QLatin1String(key)));
    if (!text) return 0;
    return json::integerOfText(*text).value_or(0);
}

// The kinds the service uses, as static texts: a chat's kind then takes no heap.
QString knownKind(const QString &kind) {
    static const QString kinds[] = {QStringLiteral("group"), QStringLiteral("direct")};
    for (const QString &k : kinds)
        if (k == kind) return k;
    return kind;
}

} // namespace

Chat Chat::fromJson(const QJsonObject &o) {
    const json::Reader r(o);
    Chat c;
    c.id = r.text("id");
    c.kind = knownKind(r.text("kind"));
    c.title = r.text("title");
    c.other = json::textOf(o.value(QLatin1String("other")));
    c.photo = r.textIf("photo");
    c.gone = r.isTrue("gone");
    c.blocked = r.isTrue("blocked");
    c.mutedUntil = r.integerOr("muted");
    // Both fields read "muted": any nonzero value mutes, so -1 does, and so does a time already
    // past, since no clock is consulted.
    c.muted = r.realOr("muted") != 0;
    if (const auto last = r.object("last")) c.last = Msg::fromJson(*last);
    c.lastFrom = r.text("lastFrom");
    c.key = r.listOr("key");
    c.unread = r.integerOr("unread");
    c.marked = r.isTrue("marked");
    c.pinned = r.realOr("pinned") > 0;
    c.left = r.isTrue("left");
    if (const auto got = r.object("got")) {
        c.delivered = gotMark(*got, "delivered");
        c.seen = gotMark(*got, "seen");
    }
    c.at = r.integerOr("at");
    return c;
}

std::optional<QuelList> QuelList::fromJson(const QJsonObject &o) {
    json::Reader r(o);
    QuelList l;
    l.id = r.text("id");
    l.name = r.text("name");
    for (const QJsonValue &v : r.list("chats")) {
        const auto id = json::textOf(v);
        // The first place wins: "a", "b", "a" gives "a", "b".
        if (id && !l.chats.contains(*id)) l.chats.append(*id);
    }
    // Asked after the reads, because it reports on what they met.
    if (!r.ok()) return std::nullopt;
    return l;
}

// The whole name must match, ignoring case and outer spaces: " Payment Due " counts, "due soon"
// does not.
bool QuelList::isDue() const {
    const QString n = name.trimmed().toLower();
    return n == QLatin1String("due") || n == QLatin1String("payment due") || n == QLatin1String("payments due");
}

Person Person::fromJson(const QJsonObject &o) {
    const json::Reader r(o);
    Person p;
    p.id = r.text("id");
    p.name = r.text("name");
    p.photo = r.textIf("photo");
    p.user = r.textIf("user");
    p.phone = r.textIf("phone");
    return p;
}

QList<QuelList> listsFromJson(const QJsonValue &v) {
    QList<QuelList> out;
    if (!v.isArray()) return out;
    for (const QJsonValue &item : v.toArray()) {
        if (!item.isObject()) continue;
        if (auto l = QuelList::fromJson(item.toObject())) out.append(std::move(*l));
    }
    return out;
}

} // namespace quel
