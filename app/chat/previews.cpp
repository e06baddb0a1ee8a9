/*
 * Builds the short texts that stand for a message: its preview, the sentence of a group or call
 * event, and the tick of a sent one. lineOf() picks by message kind and passes system messages to
 * sysLine(), which passes call events on to callLine(). Event fields are loosely typed JSON, so
 * they are mostly read through asText(), and a missing or odd value ends in a default wording
 * instead of an error. Nothing here keeps state between calls.
 */
#include "chat/previews.h"

#include "core/json_read.h"
#include "ui/ui_helpers.h"

#include <QDateTime>
#include <QJsonArray>
#include <QRegularExpression>
#include <QStringList>
#include <cmath>

namespace quel {

namespace {

// Any JSON value read as text: strings as they are, whole numbers without a
// fraction, anything else "".
QString asText(const QJsonValue &v) {
    // The number 5 gives "5", the same as the string "5", so ids and flags compare equal in either
    // form. A fraction such as 5.5 stays "5.5"; null, arrays, objects and missing values end as
    // "".
    if (v.isString()) return v.toString();
    if (v.isDouble()) {
        const double d = v.toDouble();
        // Range first: converting a double beyond 64 bits to an integer is undefined.
        if (std::fabs(d) < 9.2e18 && d == std::trunc(d)) return QString::number(qint64(d));
        return QString::number(d);
    }
    if (v.isBool()) return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    return {};
}

QString who(const QJsonValue &id, const QString &me, const QJsonObject &people) {
    const QString key = asText(id);
    // The empty check keeps a missing id from matching an empty `me` and reading as "You".
    if (!key.isEmpty() && key == me) return QStringLiteral("You");
    // Keys from outside: find by walking, not value() (see the JSON notes).
    for (auto it = people.constBegin(); it != people.constEnd(); ++it) {
        if (it.key() != key || !it.value().isObject()) continue;
        const QJsonValue name = it.value().toObject().value(QLatin1String("name"));
        if (name.isString() && !name.toString().isEmpty()) return capital(name.toString());
    }
    // Reached for an unknown id and also for a known one whose name is missing, empty or not a
    // string.
    return QStringLiteral("Somebody");
}

QString names(const QJsonValue &list, const QString &me, const QJsonObject &people) {
    if (!list.isArray()) return {};
    QStringList out;
    // An id that cannot be named still takes its place, so two ids may read "You, Somebody".
    for (const QJsonValue &v : list.toArray()) out << who(v, me, people);
    return out.join(QStringLiteral(", "));
}

// "A · ID 5521" -> "A": the service's own id tag goes.
QString withoutIdTag(const QString &s) {
    // White space as JavaScript counts it, digits ASCII only.
    static const QRegularExpression tag(QStringLiteral(
        "%1*·%1*ID%1*[0-9]+")
        .arg(QStringLiteral("[\\t\\n\\v\\f\\r \\x{00A0}\\x{1680}\\x{2000}-\\x{200A}\\x{2028}\\x{2029}\\x{202F}\\x{205F}\\x{3000}\\x{FEFF}]")));
    // Takes out each match wherever it stands, not just one at the end. A tag without digits does
    // not match and stays.
    QString out = s;
    out.remove(tag);
    return out.trimmed();
}

// Minutes and seconds below an hour, hours in front from 3600 on: 75 gives "1:15" and 3725 gives
// "1:02:05". Only the leading part goes without zero padding.
QString duration(qint64 s) {
    const auto two = [](qint64 n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); };
    if (s < 3600) return QString::number(s / 60) + QLatin1Char(':') + two(s % 60);
    return QString::number(s / 3600) + QLatin1Char(':') + two((s % 3600) / 60) + QLatin1Char(':') + two(s % 60);
}

QString callLine(const QJsonObject &sys, bool mine) {
    // Either the number 1 or the string "1" means video; anything else, a missing field included,
    // is a voice call.
    const bool video = asText(sys.value(QLatin1String("v"))) == QLatin1String("1");
    const QString kind = video ? QStringLiteral("video call") : QStringLiteral("voice call");
    const QString sign = video ? QStringLiteral("🎥") : QStringLiteral("📞");
    const QString big = capital(kind);
    const QJsonValue sv = sys.value(QLatin1String("s"));
    qint64 secs = 0;
    if (sv.isDouble()) {
        const double d = sv.toDouble();
        // Bounds come before the cast, since converting a double that does not fit is undefined.
        // Negative, huge or non-number lengths count as 0 and show as "0:00".
        secs = d > 0 && d < 9.0e15 ? qint64(d) : 0;
    }
    const QString r = asText(sys.value(QLatin1String("r")));
    if (r == QLatin1String("done"))
        return sign + QLatin1Char(' ') + (mine ? QStringLiteral("Outgoing") : QStringLiteral("Incoming")) + QLatin1Char(' ')
               + kind + QStringLiteral(" · ") + duration(secs);
    if (r == QLatin1String("declined"))
        return mine ? sign + QLatin1Char(' ') + big + QStringLiteral(" · Declined") : sign + QStringLiteral(" You declined a ") + kind;
    if (r == QLatin1String("busy"))
        return mine ? sign + QLatin1Char(' ') + big + QStringLiteral(" · On another call")
                    : sign + QStringLiteral(" Missed ") + kind + QStringLiteral(" (you were on another call)");
    // The default for whatever result is not listed above, so a new or missing one reads as an
    // unanswered call.
    return mine ? sign + QLatin1Char(' ') + big + QStringLiteral(" · No answer") : sign + QStringLiteral(" Missed ") + kind;
}

} // namespace

// A deleted message is left out even when its body is absent, so it is not announced as still to
// come.
bool sealedUnopened(const Msg &m) { return m.kid.has_value() && !m.deleted && !m.body.has_value(); }

QString sysLine(const std::optional<QJsonObject> &sysMap, const QString &me, const QJsonObject &people,
                const QString &sender) {
    // The type in "t" chooses the sentence, and the other fields mean different things by type.
    // "who" is plain text in a "phone" event but an array of user ids in "added", "removed" and
    // "admin".
    if (!sysMap) return {};
    const QJsonObject &sys = *sysMap;
    const QString t = asText(sys.value(QLatin1String("t")));
    const QJsonValue by = sys.value(QLatin1String("by"));
    const QString title = asText(sys.value(QLatin1String("title")));
    if (t == QLatin1String("phone")) {
        const QString what = asText(sys.value(QLatin1String("what")));
        QString thing = QStringLiteral("a phone number");
        if (what == QLatin1String("photo")) thing = QStringLiteral("a photo with a phone number on it");
        else if (what == QLatin1String("unsafe")) thing = QStringLiteral("a photo that is not allowed");
        QString place;
        const QString with = asText(sys.value(QLatin1String("with")));
        const QString group = asText(sys.value(QLatin1String("group")));
        // "with" wins when both places are given. A who of "A · ID 5521" with "B · ID 7" reads "A
        // tried to share a phone number with B"; a group name is used as it stands, without
        // removing a tag.
        if (!with.isEmpty()) place = QStringLiteral(" with ") + withoutIdTag(with);
        else if (!group.isEmpty()) place = QStringLiteral(" in the group ") + group;
        return QStringLiteral("⚠️ ") + withoutIdTag(asText(sys.value(QLatin1String("who")))) + QStringLiteral(" tried to share ")
               + thing + place;
    }
    if (t == QLatin1String("created")) return who(by, me, people) + QStringLiteral(" made the group “") + title + QStringLiteral("”");
    if (t == QLatin1String("added")) return who(by, me, people) + QStringLiteral(" added ") + names(sys.value(QLatin1String("who")), me, people);
    if (t == QLatin1String("removed"))
        return who(by, me, people) + QStringLiteral(" removed ") + names(sys.value(QLatin1String("who")), me, people);
    if (t == QLatin1String("left")) return who(by, me, people) + QStringLiteral(" left");
    if (t == QLatin1String("title"))
        return who(by, me, people) + QStringLiteral(" changed the group name to “") + title + QStringLiteral("”");
    if (t == QLatin1String("about")) return who(by, me, people) + QStringLiteral(" changed the group description");
    if (t == QLatin1String("photo")) return who(by, me, people) + QStringLiteral(" changed the group photo");
    if (t == QLatin1String("nophoto")) return who(by, me, people) + QStringLiteral(" removed the group photo");
    if (t == QLatin1String("admin"))
        return who(by, me, people) + QStringLiteral(" made ") + names(sys.value(QLatin1String("who")), me, people)
               + QStringLiteral(" an admin");
    // The sender of the message is the caller. An empty `me` must not match an empty sender, or
    // the call would read as outgoing.
    if (t == QLatin1String("call")) return callLine(sys, !me.isEmpty() && sender == me);
    return {};
}

QString lineOf(const Msg &m, const QString &me, const QJsonObject &people) {
    // System and call messages are settled before the sealed check, so they do not show the
    // waiting text.
    if (m.kind == QLatin1String("sys")) return sysLine(m.sys, me, people, m.from);
    if (m.kind == QLatin1String("call")) return QStringLiteral("Call");
    if (sealedUnopened(m)) return QStringLiteral("Waiting for this message");
    // A message taken back shows nothing of what it said, whatever copy is still held.
    // The text is the body's own: a plain text is shown without a copy.
    const QString t = m.deleted ? QString() : m.text();
    // With the text blanked for a deleted message, a photo falls back to "📷 Photo" and its caption
    // is not shown.
    if (m.kind == QLatin1String("photo")) return !t.isEmpty() ? QStringLiteral("📷 ") + t : QStringLiteral("📷 Photo");
    if (m.kind == QLatin1String("voice")) return QStringLiteral("🎤 Voice message");
    if (m.kind == QLatin1String("video")) return QStringLiteral("🎬 Video");
    if (m.kind == QLatin1String("file")) {
        // The file name sits in the body under "f", then "n". A deleted message gets an empty
        // object here, so its name stays hidden too and the line is "📄 File".
        const QJsonObject body = m.deleted ? QJsonObject() : m.body.value_or(QJsonObject());
        const QJsonValue f = body.value(QLatin1String("f"));
        const QJsonValue n = f.isObject() ? f.toObject().value(QLatin1String("n")) : QJsonValue();
        if (n.isUndefined() || n.isNull()) return QStringLiteral("📄 File");
        return QStringLiteral("📄 ") + asText(n);
    }
    // Plain text and any kind not named above; a deleted one gives "".
    return t;
}

// `seen` and `delivered` are the highest message numbers reached, so one comparison covers all
// earlier messages. With seen 5 and delivered 8, message 4 is seen, 7 is delivered and 9 is
// single. Seen is tested first because it is the stronger mark, and a group stays at single
// whatever its numbers.
Tick tickOf(qint64 number, const Chat *chat) {
    if (!chat || chat->kind == QLatin1String("group")) return Tick::single;
    if (chat->seen >= number) return Tick::seen;
    if (chat->delivered >= number) return Tick::delivered;
    return Tick::single;
}

} // namespace quel
