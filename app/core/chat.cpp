#include "core/chat.h"

#include "core/json_read.h"

namespace quel {

namespace {

QString textOr(const QJsonObject &o, QLatin1String key, const QString &fallback = {}) {
    return json::textOf(o.value(key)).value_or(fallback);
}

std::optional<QString> textIf(const QJsonObject &o, QLatin1String key) {
    const QJsonValue v = o.value(key);
    if (v.isString()) return v.toString();
    return std::nullopt;
}

bool isTrue(const QJsonObject &o, QLatin1String key) { return o.value(key) == QJsonValue(true); }

// A receipt mark of "got": the value turned into text, read as a whole number.
qint64 gotMark(const QJsonObject &got, QLatin1String key) {
    const auto text = json::textOf(got.value(key));
    if (!text) return 0;
    return json::integerOfText(*text).value_or(0);
}

} // namespace

Chat Chat::fromJson(const QJsonObject &o) {
    Chat c;
    c.id = textOr(o, QLatin1String("id"));
    c.kind = textOr(o, QLatin1String("kind"));
    c.title = textOr(o, QLatin1String("title"));
    c.other = json::textOf(o.value(QLatin1String("other")));
    c.photo = textIf(o, QLatin1String("photo"));
    c.gone = isTrue(o, QLatin1String("gone"));
    c.blocked = isTrue(o, QLatin1String("blocked"));
    const QJsonValue muted = o.value(QLatin1String("muted"));
    c.mutedUntil = json::wholeOf(muted).value_or(0);
    c.muted = muted.isDouble() && muted.toDouble() != 0;
    const QJsonValue last = o.value(QLatin1String("last"));
    if (last.isObject()) c.last = Msg::fromJson(last.toObject());
    c.lastFrom = textOr(o, QLatin1String("lastFrom"));
    const QJsonValue key = o.value(QLatin1String("key"));
    if (key.isArray()) c.key = key.toArray();
    c.unread = json::wholeOf(o.value(QLatin1String("unread"))).value_or(0);
    c.marked = isTrue(o, QLatin1String("marked"));
    const QJsonValue pinned = o.value(QLatin1String("pinned"));
    c.pinned = pinned.isDouble() && pinned.toDouble() > 0;
    c.left = isTrue(o, QLatin1String("left"));
    const QJsonValue got = o.value(QLatin1String("got"));
    if (got.isObject()) {
        c.delivered = gotMark(got.toObject(), QLatin1String("delivered"));
        c.seen = gotMark(got.toObject(), QLatin1String("seen"));
    }
    c.at = json::wholeOf(o.value(QLatin1String("at"))).value_or(0);
    return c;
}

std::optional<QuelList> QuelList::fromJson(const QJsonObject &o) {
    QuelList l;
    l.id = textOr(o, QLatin1String("id"));
    l.name = textOr(o, QLatin1String("name"));
    const QJsonValue chats = o.value(QLatin1String("chats"));
    if (chats.isArray()) {
        for (const QJsonValue &v : chats.toArray()) {
            const auto id = json::textOf(v);
            if (id && !l.chats.contains(*id)) l.chats.append(*id);
        }
    } else if (!chats.isUndefined() && !chats.isNull()) {
        return std::nullopt;
    }
    return l;
}

bool QuelList::isDue() const {
    const QString n = name.trimmed().toLower();
    return n == QLatin1String("due") || n == QLatin1String("payment due") || n == QLatin1String("payments due");
}

Person Person::fromJson(const QJsonObject &o) {
    Person p;
    p.id = textOr(o, QLatin1String("id"));
    p.name = textOr(o, QLatin1String("name"));
    p.photo = textIf(o, QLatin1String("photo"));
    p.user = textIf(o, QLatin1String("user"));
    p.phone = textIf(o, QLatin1String("phone"));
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
