/*
 * Turns a push's data map into the one line a notification shows. Kinds other than text map
 * straight to fixed words and need neither key nor store. For text, the stored push user, the chat
 * and the key id name a kept key, which opens the sealed body into JSON whose "t" member, trimmed,
 * is the line.
 */
#include "core/push_words.h"

#include "core/crypto.h"

#include <QJsonDocument>
#include <QJsonValue>

#include <cmath>

namespace quel {

namespace {

// A push's values all count as text; a missing or null value counts as absent.
std::optional<QString> textOf(const QJsonValue &v) {
    switch (v.type()) {
    case QJsonValue::String:
        return v.toString();
    case QJsonValue::Double: {
        const double d = v.toDouble();
        // Below 9e15 a whole double converts to qint64 exactly, so 1234567 gives "1234567" with no
        // exponent; 2.5 takes the 17-digit form below.
        if (std::fabs(d) < 9e15 && d == std::trunc(d)) return QString::number(qint64(d));
        return QString::number(d, 'g', 17);
    }
    case QJsonValue::Bool:
        return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    default:
        return std::nullopt;
    }
}

QString field(const QJsonObject &data, const char *name) {
    return textOf(data.value(QLatin1String(name))).value_or(QString());
}

// QChar::isSpace() does not count U+FEFF, so it is tested apart.
bool blank(QChar c) { return c.isSpace() || c.unicode() == 0xFEFF; }

QString trimBlanks(const QString &s) {
    qsizetype from = 0, to = s.size();
    while (from < to && blank(s[from])) ++from;
    while (to > from && blank(s[to - 1])) --to;
    return s.mid(from, to - from);
}

} // namespace

std::optional<QString> sealedWords(SecureStore *secure, const QJsonObject &data) {
    const QString kind = textOf(data.value(QLatin1String("m"))).value_or(QStringLiteral("text"));
    if (kind != QLatin1String("text")) {
        if (kind == QLatin1String("photo")) return QStringLiteral("📷 Photo");
        if (kind == QLatin1String("voice")) return QStringLiteral("🎤 Voice message");
        if (kind == QLatin1String("video")) return QStringLiteral("🎥 Video");
        if (kind == QLatin1String("file")) return QStringLiteral("📄 Document");
        return QStringLiteral("New message");
    }
    if (!secure) return std::nullopt;
    try {
        const std::optional<QString> user = secure->read(QStringLiteral("push_user"));
        if (!user || user->isEmpty()) return std::nullopt;
        const QString chat = field(data, "c");
        const QString kid = field(data, "k");
        // Keys are kept per user, chat and key id: user 7, chat 12, kid 3 reads "ck:7|12|3".
        const std::optional<QString> kept =
            secure->read(QStringLiteral("ck:") + *user + u'|' + chat + u'|' + kid);
        if (!kept) return std::nullopt;
        const QByteArray key = unb64(*kept);
        const QString json = openBody(key, chat, kid, field(data, "f"), field(data, "i"), field(data, "x"));
        QJsonParseError err{};
        const QJsonDocument doc = QJsonDocument::fromJson(json.toUtf8(), &err);
        if (err.error != QJsonParseError::NoError || !doc.isObject()) return std::nullopt;
        const QString t = trimBlanks(textOf(doc.object().value(QLatin1String("t"))).value_or(QString()));
        // A text of blanks alone counts as nothing to show.
        if (t.isEmpty()) return std::nullopt;
        return t;
    } catch (...) {
        // Whatever reading, decoding or opening throws ends here as an absent line.
        return std::nullopt;
    }
}

} // namespace quel
