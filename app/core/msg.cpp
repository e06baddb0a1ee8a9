/*
 * Builds a Msg from the service's JSON or as the local echo of a message being sent, and reads
 * single facts out of its opened body. Body stores the content compactly and rebuilds the map on
 * each read; the views (quote, mime, ratio, voice, thumb) look members up in that map and fall
 * back to a default or to nothing when one is absent or of the wrong type. replySnippet uses the
 * same views for a quoted message, and ChatView reads its info map in the same lenient way.
 */
#include "core/msg.h"

#include "core/json_read.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <algorithm>
#include <cmath>

namespace quel {

namespace {

std::optional<QJsonObject> fileInfo(const Body &body) {
    if (!body) return std::nullopt;
    return json::Reader(*body).object("f");
}

// The kinds the service uses, as static texts: a message's kind then takes no heap.
QString knownKind(const QString &kind) {
    static const QString kinds[] = {QStringLiteral("text"), QStringLiteral("photo"), QStringLiteral("voice"),
                                    QStringLiteral("file"), QStringLiteral("video"), QStringLiteral("sys"),
                                    QStringLiteral("call")};
    for (const QString &k : kinds)
        if (k == kind) return k;
    return kind;
}

// Cuts to `n` UTF-16 units without leaving half of a surrogate pair at the end.
QString cut(const QString &s, int n) {
    if (s.size() <= n) return s;
    QString out = s.left(n);
    // With n = 120, a pair lying on units 120 and 121 would leave its first half at the end, so
    // 119 units are returned.
    if (!out.isEmpty() && out.back().isHighSurrogate()) out.chop(1);
    return out;
}

} // namespace

void Body::set(const QJsonObject &o) {
    // Only a map whose single member is a text "t" may lose its JSON: {"t":"hi"} is kept as hi,
    // while {"t":5} or a map with a second member stays JSON so that map() can give it back whole.
    // Equal maps land in the same form, which the comparison of `v_` relies on.
    if (o.size() == 1) {
        const auto it = o.constBegin();
        if (it.key() == QLatin1String("t") && it.value().isString()) {
            v_ = it.value().toString();
            return;
        }
    }
    QByteArray json = QJsonDocument(o).toJson(QJsonDocument::Compact);
    json.squeeze();
    v_ = std::move(json);
}

QJsonObject Body::map() const {
    if (const QString *t = std::get_if<QString>(&v_)) return QJsonObject{{QStringLiteral("t"), *t}};
    if (const QByteArray *json = std::get_if<QByteArray>(&v_)) return QJsonDocument::fromJson(*json).object();
    return {};
}

QString Body::text() const {
    if (const QString *t = std::get_if<QString>(&v_)) return *t;
    if (std::holds_alternative<QByteArray>(v_)) return json::Reader(map()).textIf("t").value_or(QString());
    return {};
}

Msg Msg::fromJson(const QJsonObject &o) {
    const json::Reader r(o);
    Msg m;
    m.id = r.text("id");
    m.chat = r.text("chat");
    m.from = r.text("from");
    m.kind = knownKind(r.text("kind", QStringLiteral("text")));
    m.kid = r.textIf("kid");
    m.iv = r.textIf("iv");
    m.ct = r.textIf("ct");
    m.cid = r.textIf("cid");
    m.media = r.object("media");
    m.sys = r.object("sys");
    m.reply = json::textOf(o.value(QLatin1String("reply")));
    m.at = r.integerOr("at");
    // The service sends the edit time, so any number (even 0) means edited.
    m.edited = o.value(QLatin1String("edited")).isDouble();
    m.deleted = r.isTrue("deleted");
    const QJsonValue fwd = o.value(QLatin1String("fwd"));
    // Accepts true or the number 1; 0, 2, the text "1" or an absent member reads as not forwarded.
    m.fwd = fwd == QJsonValue(true) || (fwd.isDouble() && fwd.toDouble() == 1.0);
    return m;
}

Msg Msg::local(const QString &chat, const QString &cid, const QString &from, const QJsonObject &body,
               bool fwd, const QString &kind, const std::optional<QString> &reply, const Clock *clock) {
    Msg m;
    // For cid 7f the id is l7f. The letter keeps it from reading as a whole number, which is how
    // stored() tells an echo from a message the service has.
    m.id = QStringLiteral("l") + cid;
    m.chat = chat;
    m.from = from;
    m.kind = knownKind(kind);
    m.reply = reply;
    m.at = (clock ? clock : SystemClock::instance())->nowMs();
    m.fwd = fwd;
    m.cid = cid;
    m.body = body;
    m.sending = true;
    return m;
}

void Msg::shareWith(const Msg &near) {
    // The texts are equal already; the assignment makes this one point at the string data of
    // `near` and lets go of its own copy.
    if (chat == near.chat) chat = near.chat;
    if (from == near.from) from = near.from;
    if (kid && near.kid && *kid == *near.kid) kid = near.kid;
}

bool Msg::stored() const { return json::integerOfText(id).has_value(); }

QString Msg::text() const { return body.text(); }

std::optional<QJsonObject> Msg::quote() const {
    if (!body) return std::nullopt;
    return json::Reader(*body).object("r");
}

QString Msg::mime() const {
    const auto f = fileInfo(body);
    if (!f) return {};
    return json::Reader(*f).textIf("m").value_or(QString());
}

double Msg::ratio() const {
    const auto f = fileInfo(body);
    if (f) {
        const QJsonValue w = f->value(QLatin1String("w"));
        const QJsonValue h = f->value(QLatin1String("h"));
        // A height of 0 or less is refused before the division. 1600 by 400 gives 4 and is clamped
        // to 1.8; 300 by 400 stays 0.75.
        if (w.isDouble() && h.isDouble() && h.toDouble() > 0)
            return std::clamp(w.toDouble() / h.toDouble(), 0.5, 1.8);
    }
    return 1.33;
}

int Msg::voiceSecs() const {
    const auto f = fileInfo(body);
    if (!f) return 0;
    const QJsonValue d = f->value(QLatin1String("d"));
    if (!d.isDouble()) return 0;
    // std::round takes halves away from zero; stay within int.
    return int(std::clamp(std::round(d.toDouble()), -2147483648.0, 2147483647.0));
}

QList<int> Msg::voiceWave() const {
    QList<int> bars;
    const auto f = fileInfo(body);
    const QJsonValue wf = f ? f->value(QLatin1String("wf")) : QJsonValue();
    // An empty array counts as no wave and gets the fixed pattern below, so the caller always has
    // bars to draw.
    if (wf.isArray() && !wf.toArray().isEmpty()) {
        const QJsonArray list = wf.toArray();
        const qsizetype n = std::min<qsizetype>(list.size(), 48);
        bars.reserve(n);
        for (qsizetype i = 0; i < n; ++i) {
            const QJsonValue v = list.at(i);
            // Each entry keeps its place: 41 becomes 30, 1.6 becomes 3, and a text or null becomes
            // the lowest bar instead of being skipped.
            if (v.isDouble() && std::isfinite(v.toDouble()))
                bars.append(int(std::clamp(std::round(v.toDouble()), 3.0, 30.0)));
            else
                bars.append(3);
        }
        return bars;
    }
    bars.reserve(36);
    // Gives 6, 9, 12, 15 and so on, within 6 to 22 and the same on every call.
    for (int i = 0; i < 36; ++i) bars.append((i * 37) % 17 + 6);
    return bars;
}

std::optional<QByteArray> Msg::thumb() const {
    const auto f = fileInfo(body);
    if (!f) return std::nullopt;
    const auto th = json::Reader(*f).textIf("th");
    static const QString start = QStringLiteral("data:image/jpeg;base64,");
    if (!th || !th->startsWith(start)) return std::nullopt;
    // Strict decoding gives no thumbnail at a bad character, where the lenient default would skip
    // it and return damaged image bytes.
    const auto decoded =
        QByteArray::fromBase64Encoding(th->mid(start.size()).toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) return std::nullopt;
    return decoded.decoded;
}

QJsonObject replySnippet(const Msg &answered, const QString &answerKind) {
    QString s = answered.text();
    // A photo or file without a caption is quoted by its file name "n"; for a voice answer the
    // text stays empty.
    if (s.isEmpty() && answerKind != QLatin1String("voice")) {
        const auto f = fileInfo(answered.body);
        if (f) s = json::Reader(*f).textIf("n").value_or(QString());
    }
    const QString kind = answered.kind == QLatin1String("call") ? QStringLiteral("text") : answered.kind;
    return QJsonObject{{QStringLiteral("id"), answered.id},
                       {QStringLiteral("from"), answered.from},
                       {QStringLiteral("s"), cut(s, Msg::kSnippetChars)},
                       {QStringLiteral("k"), kind}};
}

QJsonObject ChatView::people() const {
    if (!info) return {};
    return json::Reader(*info).object("people").value_or(QJsonObject());
}

std::optional<QString> ChatView::other() const {
    if (!info) return std::nullopt;
    return json::textOf(info->value(QLatin1String("other")));
}

// Only a JSON true counts here and in the next two: a missing member is undefined and 1 is a
// number, and neither equals it.
bool ChatView::left() const { return info && info->value(QLatin1String("left")) == QJsonValue(true); }
bool ChatView::gone() const { return info && info->value(QLatin1String("gone")) == QJsonValue(true); }
bool ChatView::iBlocked() const { return info && info->value(QLatin1String("iBlocked")) == QJsonValue(true); }
bool ChatView::isGroup() const {
    return info && info->value(QLatin1String("kind")) == QJsonValue(QStringLiteral("group"));
}

} // namespace quel
