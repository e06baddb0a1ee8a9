/*
 * Keeps a set of order forms in memory and answers the requests a form assistant makes about them.
 * A request that owns() accepts goes to answer(), which looks up the form by its id and then
 * returns it, stores a draft or a filled form, or hands the body to the help or fix rules. These
 * rules only read the form and the request, so equal input gives equal output. What was received
 * is kept in public lists, where the caller can inspect it afterwards.
 */
#include "service/forms.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QUrl>

namespace quel::service {
namespace {

// The "required" key is written only when true, so a reader must take its absence as not required.
QJsonObject field(const QString &id, const QString &label, const QString &type, bool required = false)
{
    QJsonObject f{{"id", id}, {"label", label}, {"type", type}};
    if (required) f.insert("required", true);
    return f;
}

// Works on a copy and returns it, so calls can be nested to add several keys to one field, as with
// "pattern" and "patternHint".
QJsonObject with(QJsonObject o, const QString &key, const QJsonValue &v)
{
    o.insert(key, v);
    return o;
}

// Ties the field to another field's answer: "oldPass" carries the condition that "hadOld" equals
// "Yes". It is only data here; the correction rules do not look at it.
QJsonObject showIf(QJsonObject f, const QString &other, const QString &equals)
{
    f.insert("showIf", QJsonObject{{"field", other}, {"equals", equals}});
    return f;
}

QByteArray json(const QJsonObject &o) { return QJsonDocument(o).toJson(QJsonDocument::Compact); }

// Forms are keyed by text, so a numeric id is turned into digits: 17 becomes "17", which is also
// how it appears in a path. The form itself keeps the number.
QString idOf(const QJsonObject &form)
{
    const QJsonValue id = form.value("id");
    return id.isDouble() ? QString::number(id.toInteger()) : id.toString();
}

// Every field of a form, in order.
QList<QJsonObject> fieldsOf(const QJsonObject &form)
{
    // Missing sections or fields read as empty arrays, so such a form gives an empty list. The
    // order matters, because the correction rules take the first field that matches.
    QList<QJsonObject> out;
    for (const QJsonValue &s : form.value("sections").toArray())
        for (const QJsonValue &f : s.toObject().value("fields").toArray())
            if (f.isObject()) out.append(f.toObject());
    return out;
}

} // namespace

// The four forms differ in what callers must cope with: the price is a number, a text or absent,
// one id is a number, one section has no title, and the last form has no fields at all. The absent
// price matters to answer(), which refuses a draft for such a form.
Forms::Forms()
{
    // A passport service with an advance, three titled sections and documents.
    setForm(QJsonObject{
        {"id", "passport-help"},
        {"name", "passport application help"},
        {"description", "we fill and file your passport form"},
        {"price", 500},
        {"providedBy", "dhelan travels"},
        {"location", "Jaipur"},
        {"sections", QJsonArray{
            QJsonObject{{"title", "about you"}, {"fields", QJsonArray{
                field("name", "Full name", "text", true),
                field("father", "Father's name", "text"),
                with(field("gender", "Gender", "select", true), "options", QJsonArray{"Male", "Female", "Other"}),
                field("dob", "Date of birth", "date", true),
                with(with(field("mobile", "Mobile", "tel", true), "pattern", "[6-9]\\d{9}"), "patternHint", "10 digits, starting 6 to 9"),
                field("email", "Email", "email"),
            }}},
            QJsonObject{{"title", "address"}, {"description", "where the police check will come"}, {"fields", QJsonArray{
                field("address", "Address", "text", true),
                field("city", "City", "text", true),
                with(with(field("pin", "PIN code", "text", true), "pattern", "\\d{6}"), "patternHint", "6 digits"),
            }}},
            QJsonObject{{"title", "documents"}, {"fields", QJsonArray{
                field("photo", "Aadhaar card photo", "image", true),
                field("hadOld", "Had a passport before", "yesno", true),
                showIf(field("oldPass", "Old passport", "file"), "hadOld", "Yes"),
            }}},
        }}});
    // A tailor with no advance and one untitled section.
    setForm(QJsonObject{
        {"id", "tailor-stitch"},
        {"name", "stitching at home"},
        {"providedBy", "Marvi Tailors"},
        {"location", "null"},
        {"sections", QJsonArray{QJsonObject{{"fields", QJsonArray{
            field("cname", "Your name", "text", true),
            with(field("garment", "Garment", "select", true), "options", QJsonArray{"Kurta", "Blouse", "Shirt", "Lehenga"}),
            field("qty", "Quantity", "number", true),
            field("visit", "Visit time", "time", true),
            field("notes", "Measurements and notes", "textarea"),
            field("urgent", "Urgent delivery", "checkbox"),
            showIf(with(field("extras", "Extra work", "checkboxes"), "options", QJsonArray{"Lining", "Embroidery", "Piping"}), "urgent", "Yes"),
            with(field("paymode", "Payment", "radio", true), "options", QJsonArray{"Cash", "Online"}),
            field("phone", "Phone", "tel", true),
        }}}}}});
    // An insurance service with a numeric id, codes with patterns and a consent box.
    setForm(QJsonObject{
        {"id", 17},
        {"name", "two-wheeler insurance"},
        {"price", "1499.50"},
        {"sections", QJsonArray{
            QJsonObject{{"title", "vehicle"}, {"fields", QJsonArray{
                with(with(field("vehicle", "Vehicle number", "text", true), "pattern", "[A-Z]{2}\\d{2}[A-Z]{1,2}\\d{4}"), "patternHint", "like RJ14CD1234"),
                with(with(field("pan", "PAN number", "text", true), "pattern", "[A-Z]{5}[0-9]{4}[A-Z]"), "patternHint", "like ABCDE1234F"),
                field("nameHi", "Name in Hindi", "text"),
            }}},
            QJsonObject{{"title", "consent"}, {"fields", QJsonArray{
                field("agree", "I agree to the terms", "checkbox", true),
            }}},
        }}});
    // A service that only informs.
    setForm(QJsonObject{{"id", "info-desk"}, {"name", "help desk"}, {"infoOnly", true}, {"sections", QJsonArray{}}});
}

void Forms::setForm(const QJsonObject &form)
{
    const QString id = idOf(form);
    // A form set again under the same id replaces the old one but keeps its place, so ids() never
    // lists an id twice.
    if (!forms_.contains(id)) order_.append(id);
    forms_.insert(id, form);
}

bool Forms::owns(const QString &path)
{
    return path.startsWith(QLatin1String("/api/web-services/")) || path == QLatin1String("/api/public/drafts");
}

// Expects a path that owns() accepted, since the service prefix is cut off by length without
// another check. An unknown service gives 404 before the method is looked at, and whatever matches
// no branch ends in 400.
FormsAnswer Forms::answer(const QByteArray &method, const QString &path, const QUrlQuery &query, const QByteArray &body)
{
    if (path == QLatin1String("/api/public/drafts")) {
        const QJsonDocument doc = QJsonDocument::fromJson(body);
        const QJsonObject o = doc.object();
        // The id must be text here even for a form whose own id is a number: "17" is found, while
        // 17 gives 400.
        if (method != "POST" || !doc.isObject() || !o.value("id").isString() || !o.value("answers").isArray())
            return {400, json({{"error", "Bad request."}})};
        const QString id = o.value("id").toString();
        if (!forms_.contains(id)) return {404, json({{"error", "This service is not available."}})};
        const QJsonValue price = forms_[id].value("price");
        // Only the presence of a price counts, not its value or type, so 500 and "1499.50" both
        // pass and a price of 0 would too.
        if (price.isUndefined() || price.isNull()) return {409, json({{"error", "This service takes no advance."}})};
        // 24 random bytes become a token of 48 hex digits, the key under which the draft is later
        // found.
        QByteArray raw(24, Qt::Uninitialized);
        for (char &c : raw) c = char(QRandomGenerator::global()->bounded(256));
        const QString token = QString::fromLatin1(raw.toHex());
        drafts.insert(token, QJsonObject{{"id", id}, {"answers", o.value("answers")}});
        return {200, json({{"token", token}})};
    }
    const QStringList parts = path.mid(QStringLiteral("/api/web-services/").size()).split(QLatin1Char('/'));
    // Decoding comes after the split, so an encoded slash stays part of the id and does not start
    // a new path part.
    const QString id = QUrl::fromPercentEncoding(parts.value(0).toUtf8());
    if (!forms_.contains(id)) return {404, json({{"error", "This service is not available."}})};
    const QJsonObject &form = forms_[id];
    if (parts.size() == 1 && method == "GET") {
        // A request without "lang" adds an empty text, so this list has one entry per form handed
        // out.
        formLangs.append(query.queryItemValue(QStringLiteral("lang")));
        return {200, json(form)};
    }
    const QJsonDocument doc = QJsonDocument::fromJson(body);
    if (parts.size() == 2 && method == "POST" && doc.isObject()) {
        if (parts[1] == QLatin1String("ilsena-help")) {
            // The body is recorded before it is answered, so requests that the rules cannot help
            // with are kept too.
            helpRequests.append(doc.object());
            return {200, json(help(form, doc.object()))};
        }
        if (parts[1] == QLatin1String("ilsena-fix")) {
            fixRequests.append(doc.object());
            return {200, json(fix(form, doc.object()))};
        }
        if (parts[1] == QLatin1String("respond")) {
            // A body without an answers array is turned away before it is recorded, so each entry
            // in responses has one.
            if (!doc.object().value("answers").isArray()) return {400, json({{"error", "Bad request."}})};
            responses.append({id, doc.object()});
            return {200, json({{"ok", true}})};
        }
    }
    return {400, json({{"error", "Bad request."}})};
}

QJsonObject Forms::help(const QJsonObject &form, const QJsonObject &req) const
{
    const QString q = req.value("q").toString().toLower();
    const QString lang = req.value("lang").toString();
    // The first topic that matches wins: "Is the office open?" contains both "open" and "office"
    // and gets the hours. A language other than "hi" or "hinglish" falls back to English.
    if (q.contains("timing") || q.contains("open") || q.contains("khula")) {
        return {{"answer", lang == "hi" ? QStringLiteral("हम सोमवार से शनिवार, सुबह 10 से शाम 6 बजे तक खुले हैं।")
                        : lang == "hinglish" ? QStringLiteral("Hum Monday se Saturday, subah 10 se shaam 6 baje tak khule hain.")
                                             : QStringLiteral("We are open Monday to Saturday, 10 am to 6 pm.")}};
    }
    if (q.contains("office") || q.contains("kahan")) {
        // The spaces around the sentence are part of the answer as sent, so a caller that compares
        // or shows it has to allow for them.
        return {{"answer", QStringLiteral("  Our office is in %1.  ").arg(form.value("location").toString())}};
    }
    // Anything else is left to the assistant's own answers.
    return {{"answer", ""}};
}

QJsonObject Forms::fix(const QJsonObject &form, const QJsonObject &req) const
{
    // Splits one message into separate statements at commas, semicolons and the words "and" or
    // "aur". The word boundaries keep a name like "Anand" whole. A value ends at such a separator
    // too.
    static const QRegularExpression pieces(QStringLiteral("\\s*(?:[,;]|\\band\\b|\\baur\\b)\\s*"));
    // The label match is as short as possible, so the first colon divides the piece: "visit time:
    // 10:30" gives "visit time" and "10:30".
    static const QRegularExpression colon(QStringLiteral("^(.+?)\\s*:\\s*(.+)$"));
    static const QRegularExpression isPair(QStringLiteral("^(?:my\\s+)?(.+?)\\s+is\\s+(.+)$"), QRegularExpression::CaseInsensitiveOption);
    QStringList open;
    for (const QJsonValue &v : req.value("open").toArray()) open << v.toString();
    const QList<QJsonObject> fields = fieldsOf(form);
    // Finds the open field a label means, or gives an empty text. Full matches on label or id are
    // tried over all fields before partial ones, so an exact name is not lost to an earlier field
    // that merely contains it.
    auto findField = [&](QString label) -> QString {
        label = label.trimmed().toLower();
        label.remove(QRegularExpression(QStringLiteral("^(?:my|the|mera|meri)\\s+")));
        for (const QJsonObject &f : fields) {
            const QString id = f.value("id").toString();
            if (!open.contains(id)) continue;
            if (f.value("label").toString().toLower() == label || id.toLower() == label) return id;
        }
        for (const QJsonObject &f : fields) {
            const QString id = f.value("id").toString();
            // For the tailor, "name" is no exact match but lies within "Your name", so it gives
            // "cname". The minimum of three letters stops a short word such as "no" from matching
            // "Measurements and notes".
            if (open.contains(id) && label.size() >= 3 && f.value("label").toString().toLower().contains(label)) return id;
        }
        return {};
    };
    QJsonArray changes;
    QString mentioned;
    const QString text = req.value("text").toString();
    for (const QString &piece : text.split(pieces, Qt::SkipEmptyParts)) {
        auto m = colon.match(piece);
        if (!m.hasMatch()) m = isPair.match(piece);
        if (m.hasMatch()) {
            const QString id = findField(m.captured(1));
            if (!id.isEmpty()) {
                // The value is taken as written, without a check against the field's type, options
                // or pattern. A field named twice gives two changes in the order of the text.
                changes.append(QJsonObject{{"field", id}, {"value", m.captured(2).trimmed()}});
                continue;
            }
        }
        for (const QJsonObject &f : fields) {
            const QString label = f.value("label").toString().toLower();
            // Reached when a piece holds no pair or its label fits no open field. The test runs
            // the other way round here, with the piece containing the whole label: "change the
            // city" finds "City". Only the first field found is kept.
            if (mentioned.isEmpty() && piece.toLower().contains(label)) mentioned = f.value("id").toString();
        }
    }
    // Changes take precedence over a question: "city: Jaipur, change my mobile" returns the city
    // alone and does not ask about the mobile number.
    if (!changes.isEmpty()) return {{"changes", changes}};
    if (!mentioned.isEmpty()) return {{"changes", QJsonArray{}}, {"ask", mentioned}, {"reply", "Sure, what should it be?"}};
    return {{"changes", QJsonArray{}}, {"reply", ""}};
}

} // namespace quel::service
