/*
 * Turns a form description in JSON into a flat list of questions and holds the small rules on
 * answers that the conversation relies on. fieldsOf() copies the section data into each field, so
 * later code needs no section objects. Answers decides what a field's value is, whether it counts
 * as answered and whether another answer hides it; the last of these builds on the first. The text
 * tests sort a reply into question, correction or skip phrase, and question() makes the bubble
 * that asks for a field.
 */
#include "assistant/form.h"
#include "assistant/rx.h"
#include "assistant/texts.h"
#include "core/json_read.h"

#include <QJsonArray>

namespace quel::assistant {

// A single checkbox is a choice as well, although it brings no options: optionsOf() supplies yes
// and no for it.
bool Field::isChoice() const
{
    return type == QLatin1String("select") || type == QLatin1String("yesno") || type == QLatin1String("radio") ||
           type == QLatin1String("checkbox") || type == QLatin1String("checkboxes");
}

bool Field::isFile() const { return type == QLatin1String("file") || type == QLatin1String("image"); }

QString upperFirst(const QString &text)
{
    if (text.isEmpty()) return text;
    return text.left(1).toUpper() + text.mid(1);
}

// Reads leniently: a part of the wrong JSON type is passed over or replaced by a default, so a
// damaged section costs only its own questions. Without a section array the list is empty.
QList<Field> fieldsOf(const QJsonObject &form)
{
    QList<Field> out;
    const QJsonValue sections = form.value(QStringLiteral("sections"));
    if (!sections.isArray()) return out;
    const QJsonArray list = sections.toArray();
    for (int i = 0; i < list.size(); ++i) {
        if (!list[i].isObject()) continue; // still takes its place in the numbering
        const QJsonObject s = list[i].toObject();
        const QString title = upperFirst(s.value(QStringLiteral("title")).isString() ? s.value(QStringLiteral("title")).toString() : QString());
        const QString desc = s.value(QStringLiteral("description")).isString() ? s.value(QStringLiteral("description")).toString().trimmed() : QString();
        const QJsonValue fields = s.value(QStringLiteral("fields"));
        if (!fields.isArray()) continue;
        for (const QJsonValue &fv : fields.toArray()) {
            if (!fv.isObject()) continue;
            const QJsonObject o = fv.toObject();
            auto text = [&](const char *key) { return json::textOf(o.value(QLatin1String(key))).value_or(QString()); };
            Field f;
            f.id = text("id");
            f.label = text("label");
            // A missing type means a plain text question.
            f.type = json::textOf(o.value(QStringLiteral("type"))).value_or(QStringLiteral("text"));
            f.pattern = text("pattern");
            f.patternHint = text("patternHint");
            const QJsonValue showIf = o.value(QStringLiteral("showIf"));
            if (showIf.isObject()) {
                f.showIfField = json::textOf(showIf.toObject().value(QStringLiteral("field"))).value_or(QString());
                f.showIfEquals = json::textOf(showIf.toObject().value(QStringLiteral("equals"))).value_or(QString());
            }
            f.sectionTitle = title;
            f.sectionDescription = desc;
            // Only a JSON true makes a field required; the text "true" or the number 1 does not.
            f.required = o.value(QStringLiteral("required")).isBool() && o.value(QStringLiteral("required")).toBool();
            const QJsonValue opts = o.value(QStringLiteral("options"));
            // An option that cannot be read as text becomes an empty string and is not dropped, so
            // the others keep their positions.
            if (opts.isArray())
                for (const QJsonValue &v : opts.toArray()) f.options << json::textOf(v).value_or(QString());
            // The position in the JSON array, counted over skipped sections too, so numbers can
            // have gaps but differ between sections.
            f.section = i;
            out.append(f);
        }
    }
    return out;
}

// For yes-or-no types the label follows the language while the stored value stays "Yes" or "No".
// Other types show and store the same text.
QList<QPair<QString, QString>> optionsOf(const Field &f, const QString &lang)
{
    QList<QPair<QString, QString>> out;
    if (f.type == QLatin1String("yesno") || f.type == QLatin1String("checkbox")) {
        out.append({say(lang, QStringLiteral("yes")), QStringLiteral("Yes")});
        out.append({say(lang, QStringLiteral("no")), QStringLiteral("No")});
        return out;
    }
    for (const QString &o : f.options) out.append({o, o});
    return out;
}

// An untouched checkbox reads as "No", so a question that depends on "No" is visible before the
// box has been asked about. A file gives its name, or nothing when none is attached.
QString Answers::valOf(const Field &f) const
{
    if (f.isFile()) return files.contains(f.id) ? files.value(f.id).name : QString();
    if (f.type == QLatin1String("checkbox"))
        return values.value(f.id) == QLatin1String("Yes") ? QStringLiteral("Yes") : QStringLiteral("No");
    return values.value(f.id);
}

// Stricter than having a value: a checkbox counts only when ticked, and free text holding a skip
// phrase such as "pata nahi" counts as unanswered. A required field is tested with this.
bool Answers::filled(const Field &f) const
{
    if (f.isFile()) return files.contains(f.id);
    const QString v = values.value(f.id).trimmed();
    if (f.type == QLatin1String("checkbox")) return v == QLatin1String("Yes");
    // A choice stores one of its own options: "No" to a yes-or-no question, or an
    // option named "None", is an answer, not a skip phrase.
    if (f.isChoice()) return !v.isEmpty();
    return !v.isEmpty() && !noAnswer(v);
}

// Compares the controlling field's current valOf() with the expected text. A condition that names
// an unknown field is ignored and the question shown, so a wrong id cannot hide it for good.
bool Answers::shown(const Field &f, const QList<Field> &all) const
{
    if (f.showIfField.isEmpty()) return true;
    for (const Field &o : all)
        if (o.id == f.showIfField) return valOf(o) == f.showIfEquals;
    return true;
}

// The question and correction words count only as whole words, Devanagari
// letters and signs being word characters too: "कबीर" holds "कब" and "Badal" is a
// name as well. The stems ("कितन", "बदल"…) take any ending.
namespace {
// The gap in the ranges leaves out the danda marks U+0964 and U+0965. They end a sentence, so a
// word directly before one still counts as whole.
const QString kWordChar = QStringLiteral("A-Za-z0-9_\\x{0900}-\\x{0963}\\x{0966}-\\x{097F}");
const QString kDevanagariTail = QStringLiteral("[\\x{0900}-\\x{0963}\\x{0966}-\\x{097F}]*");
// Builds one expression from fixed words and from stems that may run on in Devanagari. "बदलना" is
// the stem "बदल" with its ending taken by the tail, and the closing look-ahead then checks that no
// word character follows.
QString wholeWords(const QString &words, const QString &stems)
{
    return QStringLiteral("(?<![") + kWordChar + QStringLiteral("])(?:") + words + QStringLiteral("|(?:") + stems +
           QStringLiteral(")") + kDevanagariTail + QStringLiteral(")(?![") + kWordChar + QStringLiteral("])");
}
} // namespace

// A question mark anywhere is enough, in the ASCII or the full-width form; otherwise one of the
// words must appear.
bool asksQuestion(const QString &text)
{
    static const QRegularExpression re = js(
        QStringLiteral("\\?|？|") +
            wholeWords(QStringLiteral("kya|kyaa|kaise|kaisa|kaisi|kyu|kyun|kyon|kyo|kaun|kaunsa|konsa|kounsa|kitna|kitne|kitni|"
                                      "kab|kahan|kaha|matlab|samajh|samjh|samjha|samjhi|smjh|smj|help|madad|what|how|why|which|"
                                      "when|where|who|explain|mean|meaning|क्या|कैसे|क्यों|क्यूँ|कौन|कब|कहाँ|कहां|मतलब|मदद"),
                       QStringLiteral("कितन|समझ")),
        true);
    return re.match(text).hasMatch();
}

// The Latin words take no endings, which is why forms such as "badalna" are listed beside "badal".
bool asksCorrection(const QString &text)
{
    static const QRegularExpression re = js(
        wholeWords(QStringLiteral("galat|galti|badal|badlo|badlein|badalna|change|sahi kar|sahi karo|sahi kardo|theek kar|"
                                  "thik kar|update|correct|replace|ki jagah|ke badle|hata do|hatao|remove|की जगह|के बदले"),
                   QStringLiteral("गलत|बदल|सही कर|ठीक कर|हटा")),
        true);
    return re.match(text).hasMatch();
}

// The whole reply must be a skip phrase, apart from case, extra blanks and closing punctuation:
// "Skip  it!" is one, while "nahi chahiye" is not. This keeps a real answer that merely contains
// "no" from being dropped.
bool noAnswer(const QString &text)
{
    static const QRegularExpression trailing(QStringLiteral("[.!।,]+$"));
    static const QRegularExpression blanks = js(QStringLiteral("\\s+"));
    static const QRegularExpression skip = js(QStringLiteral(
        "^(skip|skip it|skip karo|skip kar do|chhodo|chhod do|chhodiye|chodo|chod do|pass|pata nahi|pata nahin|nahi pata|"
        "nahin pata|malum nahi|maloom nahi|nahi malum|nahi maloom|baad me|baad mein|later|dont know|don't know|do not know|"
        "i dont know|i don't know|idk|n/a|na|nil|none|nothing|kuch nahi|kuchh nahi|kuch nahin|nahi hai|nahin hai|nahi he|"
        "abhi nahi|no|nahi|nahin|-+|\\.+|\\?+|छोड़ो|छोड़ दो|छोड़ें|छोड़िए|पता नहीं|नहीं पता|मालूम नहीं|बाद में|कुछ नहीं|नहीं है|"
        "अभी नहीं|नहीं|ना)$"),
        true);
    QString t = text.toLower();
    t.remove(trailing);
    t.replace(blanks, QStringLiteral(" "));
    return skip.match(t.trimmed()).hasMatch();
}

// The lead text is set only when a question is repeated; callers that resume a question put their
// own text in its place. The notes under the label follow a fixed order, with the pattern hint
// first.
Msg question(const Field &f, bool again, const QString &lang)
{
    Msg m;
    m.text = again ? say(lang, QStringLiteral("again")) : QString();
    m.bold = upperFirst(f.label) + (f.required ? QStringLiteral(" *") : QStringLiteral("  ") + say(lang, QStringLiteral("opt")));
    if (!f.patternHint.isEmpty()) m.small << f.patternHint;
    if (f.type == QLatin1String("checkboxes")) m.small << say(lang, QStringLiteral("pickMany"));
    if (f.isFile()) m.small << say(lang, QStringLiteral("fileAsk"));
    return m;
}

} // namespace quel::assistant
