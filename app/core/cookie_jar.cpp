/*
 * Holds an ordered list of names and values in memory and mirrors it as one JSON object in the
 * secure store. The load step fills the list once, header() turns it into request text, and take()
 * folds an answer's cookies back in, writing the whole jar out only if something changed. Reading
 * and writing both go around QJsonObject's own key order: orderedMembers walks the raw text and
 * save() builds it by hand. Callers must load before they take or send, since neither step loads
 * by itself.
 */
#include "core/cookie_jar.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QStringDecoder>

namespace quel {

namespace {

// Members of a stored JSON object in the order they appear in its text, so the
// jar's insertion order survives a restart. Gives nothing for anything but an object.
std::optional<QList<QPair<QString, QJsonValue>>> orderedMembers(const QByteArray &text)
{
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(text, &err);
    if (err.error != QJsonParseError::NoError || !doc.isObject()) return std::nullopt;
    // Values by iterating the object: Qt 6.4's lookup by key misses some names
    // that mix characters above U+E000 with ones outside the basic plane.
    QHash<QString, QJsonValue> values;
    const QJsonObject obj = doc.object();
    for (auto it = obj.constBegin(); it != obj.constEnd(); ++it) values.insert(it.key(), it.value());

    // The text is valid JSON: walk the top level only, finding each member name.
    QList<QPair<QString, QJsonValue>> out;
    // A name that occurs twice in the text gets one entry, at its first position, with the value
    // the parsed object holds for it.
    QSet<QString> seen;
    int depth = 0;
    bool expectKey = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // Going byte by byte works on UTF-8, because the bytes of a multi-byte character are all
        // 0x80 or above and cannot look like a quote, bracket or comma.
        const char c = text[i];
        if (c == '"') {
            qsizetype j = i + 1;
            while (j < text.size() && text[j] != '"') j += (text[j] == '\\') ? 2 : 1;
            if (depth == 1 && expectKey) {
                // The raw name may hold escapes, so it is parsed as a one-element array; the
                // result then equals the key under which `values` holds it.
                const QJsonDocument keyDoc =
                    QJsonDocument::fromJson("[" + text.mid(i, j - i + 1) + "]");
                const QString key = keyDoc.array().at(0).toString();
                if (!seen.contains(key)) {
                    seen.insert(key);
                    out.append({key, values.value(key)});
                }
                // Until the next comma at this depth, a string is a value and not a name.
                expectKey = false;
            }
            // Jumps to the closing quote, so brackets and commas inside strings never touch the
            // depth or the flag.
            i = j;
        } else if (c == '{' || c == '[') {
            ++depth;
            if (depth == 1 && c == '{') expectKey = true;
        } else if (c == '}' || c == ']') {
            --depth;
        } else if (c == ',' && depth == 1) {
            expectKey = true;
        }
    }
    return out;
}

QString valueText(const QJsonValue &v)
{
    switch (v.type()) {
    case QJsonValue::String: return v.toString();
    case QJsonValue::Bool: return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Double: {
        const double d = v.toDouble();
        // toInteger gives 0 for a number with a fraction, so 1.5 fails the comparison below and is
        // written with up to 17 digits, while 3.0 becomes "3".
        const qint64 i = v.toInteger();
        if (double(i) == d) return QString::number(i);
        return QString::number(d, 'g', 17);
    }
    case QJsonValue::Null: return QStringLiteral("null");
    case QJsonValue::Array: return QString::fromUtf8(QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Object: return QString::fromUtf8(QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact));
    default: return QString();
    }
}

QByteArray jsonString(const QString &s)
{
    // QJsonDocument escapes for us; strip the surrounding "[" and "]".
    const QByteArray a = QJsonDocument(QJsonArray{s}).toJson(QJsonDocument::Compact);
    return a.mid(1, a.size() - 2);
}

} // namespace

std::shared_ptr<CookieJar> CookieJar::forStore(SecureStore *storage)
{
    // Everything runs on the UI thread; the lock only guards against a stray worker.
    static QMutex lock;
    static QHash<SecureStore *, std::weak_ptr<CookieJar>> jars;
    QMutexLocker locker(&lock);
    // The table holds weak pointers: a jar lives only as long as someone uses it, and the next
    // caller after that gets a new one that must be loaded again.
    if (auto existing = jars.value(storage).lock()) return existing;
    auto jar = std::make_shared<CookieJar>(storage);
    jars.insert(storage, jar);
    return jar;
}

CookieJar::CookieJar(SecureStore *storage) : storage_(storage) {}

void CookieJar::load()
{
    if (loaded_) return;
    loaded_ = true;
    if (!storage_) return;
    bool ok = true;
    const std::optional<QString> stored = storage_->read(QStringLiteral("cookies"), &ok);
    if (!ok || !stored || stored->isEmpty()) return;
    const auto members = orderedMembers(stored->toUtf8());
    if (!members) return;
    // Goes through put and not take, so loading never writes to the store.
    for (const auto &[name, value] : *members) put(name, valueText(value));
}

QByteArray CookieJar::header() const
{
    QByteArray out;
    for (const auto &[name, value] : entries_) {
        if (!out.isEmpty()) out += "; ";
        out += name.toUtf8() + '=' + value.toUtf8();
    }
    return out;
}

std::optional<QString> CookieJar::value(const QString &name) const
{
    for (const auto &e : entries_)
        if (e.first == name) return e.second;
    return std::nullopt;
}

bool CookieJar::put(const QString &name, const QString &value)
{
    for (auto &e : entries_) {
        if (e.first == name) {
            if (e.second == value) return false;
            // Replaced in place, so a renewed cookie keeps its position in the header.
            e.second = value;
            return true;
        }
    }
    entries_.append({name, value});
    return true;
}

bool CookieJar::drop(const QString &name)
{
    for (qsizetype i = 0; i < entries_.size(); ++i) {
        if (entries_[i].first == name) {
            entries_.removeAt(i);
            return true;
        }
    }
    return false;
}

bool CookieJar::take(const QList<QByteArray> &setCookieValues)
{
    bool changed = false;
    for (const QByteArray &raw : setCookieValues) {
        const QString text = QString::fromUtf8(raw);
        const QStringList pieces = text.split(QLatin1Char(';'));
        const QString first = pieces.value(0);
        const qsizetype eq = first.indexOf(QLatin1Char('='));
        if (eq < 1) continue; // no "=", or nothing before it
        const QString name = first.left(eq).trimmed();
        const QString value = first.mid(eq + 1).trimmed();
        // An empty value counts as a removal, as do the attributes checked below: "sid=abc;
        // Max-Age=0" drops sid and ignores "abc".
        bool remove = value.isEmpty();
        for (qsizetype i = 1; i < pieces.size() && !remove; ++i) {
            const QString p = pieces[i].trimmed().toLower();
            if (p == QLatin1String("max-age=0") || p.startsWith(QLatin1String("max-age=-"))
                || (p.startsWith(QLatin1String("expires=")) && p.contains(QLatin1String("1970"))))
                remove = true;
        }
        // Dropping an unknown name or setting an equal value gives false, which spares a write to
        // the store.
        if (remove ? drop(name) : put(name, value)) changed = true;
    }
    if (changed) save();
    return changed;
}

void CookieJar::forget()
{
    entries_.clear();
    save();
}

void CookieJar::save()
{
    if (!storage_) return;
    // Written by hand so the members keep the jar's order.
    QByteArray text = "{";
    for (const auto &[name, value] : entries_) {
        if (text.size() > 1) text += ',';
        text += jsonString(name) + ':' + jsonString(value);
    }
    text += '}';
    storage_->write(QStringLiteral("cookies"), QString::fromUtf8(text));
}

QList<QByteArray> splitSetCookie(const QByteArray &raw)
{
    QList<QByteArray> out;
    for (const QByteArray &line : raw.split('\n'))
        if (!line.trimmed().isEmpty()) out.append(line);
    return out;
}

} // namespace quel
