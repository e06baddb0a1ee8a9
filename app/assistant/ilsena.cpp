/*
 * Runs a conversation that fills in a service's form, one question at a time. load() fetches the
 * form and restores a draft or offers the languages; go() then picks the next field and ask()
 * shows it. Replies arrive through chips, typed text, pickers or dictation, are stored in ans_,
 * and answered() leads back to go(). Text that cannot be read locally goes to the server through
 * doFix(). asked_ lists the questions dealt with, cur_ is the open one or -1, and turn_ lets a
 * waiting coroutine see that the talk has moved on. check() opens the review, and submit() sends
 * it.
 */
#include "assistant/ilsena.h"
#include "assistant/rx.h"
#include "assistant/texts.h"
#include "core/api.h"
#include "core/json_read.h"
#include "core/store.h"
#include "facilities/speech.h"
#include "facilities/secure_store.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QUrl>
#include <algorithm>

namespace quel::assistant {
namespace {

const QString kGreeting1 = QStringLiteral("Namaste! 🙏 Main Ilsena hoon.");
const QString kGreeting2 = QStringLiteral("Kis bhasha me baat karein? · किस भाषा में बात करें? · Which language shall we talk in?");
constexpr qint64 kDraftLifeMs = 21600000; // six hours

// One language for the whole process, so a form opened later starts in the one picked last.
QString &remembered()
{
    static QString lang = QStringLiteral("en");
    return lang;
}

// A draft kept in memory, with its files and bubbles.
struct Kept {
    // Time of saving in milliseconds on the pacer's clock, which restore() compares with the
    // present.
    qint64 at = 0;
    QString lang;
    QMap<QString, QString> vals;
    QMap<QString, FileAns> files;
    QStringList asked;
    QList<Msg> msgs;
};

// Memory drafts by account and service: one account's answers never reach another's form.
QHash<QPair<QString, QString>, Kept> &kept()
{
    // Lives as long as the process, beyond any single conversation, so closing a form and opening
    // it again finds its files and bubbles.
    static QHash<QPair<QString, QString>, Kept> k;
    return k;
}

QString textOr(const QJsonObject &o, const char *key)
{
    return json::textOf(o.value(QLatin1String(key))).value_or(QString());
}

// A question that asks for a person's name.
bool asksName(const Field &f)
{
    // Looks at the label alone, so a pattern hint that mentions a name does not make the question
    // one about a name.
    static const QRegularExpression re = js(QStringLiteral("\\bname\\b|\\bnaam\\b|नाम"), true);
    return re.match(f.label).hasMatch();
}

int wordCount(const QString &text)
{
    static const QRegularExpression blanks = js(QStringLiteral("\\s+"));
    return int(text.split(blanks, Qt::SkipEmptyParts).size());
}

} // namespace

// The token table of one correction request.
struct IlsenaFormState::Unmask {
    // From a token such as "[N1]" to the text it replaced. One table serves the request and its
    // reply.
    QHash<QString, QString> tokens;
    // Counts across the three kinds, so no two tokens of a request are equal.
    int counter = 0;

    // Replaces mail addresses, then codes of five letters, four digits and a letter, then long
    // digit runs by tokens: "ring 12345 67890" becomes "ring [N1]". The order matters, because the
    // digit pass would tear apart an address or code that contains digits. A token like "[E1]"
    // survives the later passes, as a digit run needs at least four characters.
    QString hide(const QString &text)
    {
        static const QRegularExpression mail = js(QStringLiteral("[^\\s@]+@[^\\s@]+\\.[a-z]{2,}"), true);
        static const QRegularExpression pan(QStringLiteral("\\b[a-z]{5}[0-9]{4}[a-z]\\b"), QRegularExpression::CaseInsensitiveOption);
        static const QRegularExpression digits = js(QStringLiteral("\\d[\\d\\s-]{2,}\\d"));
        QString t = text;
        t = replace(t, mail, QLatin1Char('E'));
        t = replace(t, pan, QLatin1Char('P'));
        t = replace(t, digits, QLatin1Char('N'));
        return t;
    }
    QString replace(const QString &text, const QRegularExpression &re, QChar kind)
    {
        QString out;
        qsizetype from = 0;
        for (auto it = re.globalMatch(text); it.hasNext();) {
            const auto m = it.next();
            const QString token = QStringLiteral("[%1%2]").arg(kind).arg(++counter);
            tokens.insert(token, m.captured(0));
            out += text.mid(from, m.capturedStart() - from) + token;
            from = m.capturedEnd();
        }
        return out + text.mid(from);
    }
    // Puts the hidden texts back. A token that is not in the table stays as written, and restored
    // text is not scanned again, as the result is built separately from the input.
    QString operator()(const QString &text) const
    {
        static const QRegularExpression token(QStringLiteral("\\[[NEP]\\d+\\]"));
        QString out;
        qsizetype from = 0;
        for (auto it = token.globalMatch(text); it.hasNext();) {
            const auto m = it.next();
            out += text.mid(from, m.capturedStart() - from) + tokens.value(m.captured(0), m.captured(0));
            from = m.capturedEnd();
        }
        return out + text.mid(from);
    }
};

IlsenaFormState::IlsenaFormState(Deps deps, QJsonObject service, QObject *parent)
    : QObject(parent), deps_(std::move(deps)), service_(std::move(service)), lang_(remembered())
{
}

IlsenaFormState::~IlsenaFormState() = default;

QString IlsenaFormState::rememberedLanguage() { return remembered(); }
void IlsenaFormState::setRememberedLanguage(const QString &code)
{
    // An unknown code is ignored, so the remembered language stays one that the texts know.
    if (isLanguage(code)) remembered() = code;
}
void IlsenaFormState::forgetDrafts() { kept().clear(); }

// Empties the memory drafts when another account signs in or the user signs out. The last id is
// held in a shared pointer because the connection outlives this call.
void IlsenaFormState::followAccount(QuelStore *store)
{
    auto last = std::make_shared<QString>(store->userId);
    QObject::connect(store, &QuelStore::changed, store, [store, last] {
        // The signal can come with the same user id, and the drafts must survive that.
        if (store->userId == *last) return;
        *last = store->userId;
        // Clears the memory drafts only; what keep() wrote to the vault stays under its own
        // account's key.
        forgetDrafts();
    });
}

QString IlsenaFormState::draftKey(const QString &userId, const QString &sid)
{
    // Both parts encoded, so the "/" between them cannot be forged by either.
    return QStringLiteral("ksf_d_") + seg(userId) + QLatin1Char('/') + seg(sid);
}

// ---- small reads

QString IlsenaFormState::say(const QString &key, const Fill &fill) const { return assistant::say(lang_, key, fill); }

// Made anew for each answer, so a change of language or of day takes effect at the next reading.
Reading IlsenaFormState::reading() const { return Reading{lang_, deps_.pacer->localNow().date()}; }

// The loaded form's id goes before the one the service was opened with. An id that is present but
// not readable as text gives an empty string, and keep() and restore() then leave drafts alone.
QString IlsenaFormState::sid() const
{
    if (form_) {
        const QJsonValue id = form_->value(QStringLiteral("id"));
        if (!id.isUndefined() && !id.isNull()) return json::textOf(id).value_or(QString());
    }
    return textOr(service_, "id");
}

QString IlsenaFormState::serviceName() const
{
    QString name = form_ ? textOr(*form_, "name") : QString();
    if (name.isEmpty()) name = textOr(service_, "name");
    return upperFirst(name);
}

QString IlsenaFormState::providerName() const
{
    const QString by = form_ ? textOr(*form_, "providedBy") : QString();
    return upperFirst(by.isEmpty() ? QStringLiteral("Brovenhal") : by);
}

// Returns -1 for an unknown id, which callers must test before indexing. With equal ids the first
// field is found.
int IlsenaFormState::fieldIndex(const QString &id) const
{
    for (int i = 0; i < fields_.size(); ++i)
        if (fields_[i].id == id) return i;
    return -1;
}

// Counts visible questions only, so the total can change when an answer shows or hides others.
// Skipped questions count as done, because they are in asked_.
QString IlsenaFormState::progress() const
{
    if (!langChosen_) return {};
    int total = 0, done = 0;
    for (int i = 0; i < fields_.size(); ++i) {
        if (!shown(i)) continue;
        ++total;
        if (asked_.contains(fields_[i].id)) ++done;
    }
    if (!total) return {};
    return QStringLiteral(" · %1/%2").arg(done).arg(total);
}

// Shows one set at a time: languages go before the list of answers to change, and that goes before
// the open question's options. The "__lang:" and "__edit:" prefixes are what chip() takes apart.
QList<Chip> IlsenaFormState::upperChips() const
{
    QList<Chip> out;
    if (langChips_) {
        for (const auto &l : languages())
            out.append({l.second, QStringLiteral("__lang:") + l.first, l.first == lang_ ? QStringLiteral("primary") : QStringLiteral("plain")});
        return out;
    }
    if (changeChips_) {
        for (int i = 0; i < fields_.size(); ++i)
            if (asked_.contains(fields_[i].id) && shown(i))
                out.append({upperFirst(fields_[i].label), QStringLiteral("__edit:") + fields_[i].id, QStringLiteral("plain")});
        return out;
    }
    const Field *f = current();
    if (!f || typing_ || !f->isChoice()) return out;
    const QString filter = filter_.trimmed().toLower();
    // Typed text narrows the options, except when it reads as a question or a correction: it then
    // names no option, and filtering by it would leave an empty row.
    const bool all = filter.isEmpty() || asksQuestion(filter) || asksCorrection(filter);
    for (const auto &o : optionsOf(*f, lang_)) {
        if (!all && !o.first.toLower().contains(filter)) continue;
        const bool tick = f->type == QLatin1String("checkboxes") && ticked_.contains(o.second);
        out.append({o.first, o.second, tick ? QStringLiteral("ticked") : QStringLiteral("plain")});
    }
    return out;
}

// These rules on which chip belongs to which field are repeated in chip(), where a tap is checked
// again; a change here needs the same change there.
QList<Chip> IlsenaFormState::lowerChips() const
{
    QList<Chip> out;
    if (changeChips_ && !langChips_) {
        out.append({say(QStringLiteral("keep")), QStringLiteral("__keep"), QStringLiteral("muted")});
        return out;
    }
    const Field *f = current();
    if (!f || typing_) return out;
    if (f->type == QLatin1String("checkboxes")) out.append({say(QStringLiteral("done")), QStringLiteral("__done"), QStringLiteral("primary")});
    if (f->isFile()) out.append({say(QStringLiteral("choose")), QStringLiteral("__file"), QStringLiteral("primary")});
    if (f->type == QLatin1String("date")) out.append({appText(lang_, QStringLiteral("date")), QStringLiteral("__date"), QStringLiteral("primary")});
    if (f->type == QLatin1String("time")) out.append({appText(lang_, QStringLiteral("time")), QStringLiteral("__time"), QStringLiteral("primary")});
    // A checkbox gets no skip chip, since its "No" already serves as the way past it.
    if (!f->required && f->type != QLatin1String("checkbox"))
        out.append({say(QStringLiteral("skip")), QStringLiteral("__skip"), QStringLiteral("muted")});
    out.append({say(QStringLiteral("help")), QStringLiteral("__help"), QStringLiteral("help")});
    return out;
}

// The input stays available after the last question, because corrections are typed there. It is
// hidden while a language is being chosen.
bool IlsenaFormState::inputShown() const
{
    if (langChips_) return false;
    return cur_ >= 0 || ended_ || changeChips_;
}

QString IlsenaFormState::inputHint(bool listening) const
{
    if (listening) return appText(lang_, QStringLiteral("listening"));
    const Field *f = current();
    if (!f) return say(QStringLiteral("phFix"));
    // A choice with two options or fewer is quicker to tap than to filter, so it shares its hint
    // with files and checkboxes.
    if (f->isFile() || f->type == QLatin1String("checkbox") || (f->isChoice() && optionsOf(*f, lang_).size() <= 2))
        return say(QStringLiteral("phAsk"));
    if (f->isChoice()) return say(QStringLiteral("phPick"));
    return say(QStringLiteral("ph"));
}

// ---- bubbles

void IlsenaFormState::push(Msg m)
{
    // A closed conversation takes no more bubbles, so a coroutine that wakes late cannot add one.
    // The time is stamped here, and callers leave it empty.
    if (!open_) return;
    m.time = hhmm(deps_.pacer->localNow().time());
    msgs_.append(std::move(m));
    touch();
}

// edit carries the field's id when the bubble is the answer to a question, and stays empty for
// other texts.
void IlsenaFormState::pushMine(const QString &text, const QString &edit)
{
    Msg m;
    m.mine = true;
    m.text = text;
    m.edit = edit;
    push(std::move(m));
}

void IlsenaFormState::pushSay(const QString &kind, const QString &text)
{
    Msg m;
    m.kind = kind;
    m.text = text;
    push(std::move(m));
}

void IlsenaFormState::endMsg(const QString &text)
{
    // Clears the mark on earlier bubbles first, so that at most one bubble carries it.
    for (Msg &m : msgs_) m.check = false;
    Msg m;
    m.kind = QStringLiteral("end");
    m.text = text;
    m.check = true;
    push(std::move(m));
}

void IlsenaFormState::clearInput()
{
    input_.clear();
    filter_.clear();
}

void IlsenaFormState::setInput(const QString &text)
{
    input_ = text;
    const Field *f = current();
    // The filter follows the input for a choice question only; elsewhere the text is just an
    // answer being typed.
    if (f && f->isChoice()) filter_ = text;
    touch();
}

// Shows the typing state for a while. The object may be destroyed or closed during the pause, and
// the return does not say so, so callers repeat the check on self and open_ after awaiting it.
QCoro::Task<void> IlsenaFormState::typingFor(int ms)
{
    QPointer<IlsenaFormState> self(this);
    if (!open_) co_return;
    typing_ = true;
    touch();
    co_await deps_.pacer->pause(ms);
    if (!self || !open_) co_return;
    typing_ = false;
    touch();
}

// ---- the flow

QCoro::Task<void> IlsenaFormState::load()
{
    // The pointer turns null when the object is destroyed while the coroutine is suspended; no
    // member may be touched after a co_await before it has been tested. The other coroutines here
    // follow the same pattern.
    QPointer<IlsenaFormState> self(this);
    try {
        const QString path = QStringLiteral("/api/web-services/") + seg(textOr(service_, "id")) + QStringLiteral("?lang=") + qv(lang_);
        const QJsonValue v = co_await deps_.api->req(QStringLiteral("GET"), path);
        if (!self || !open_) co_return;
        form_ = v.isObject() ? v.toObject() : QJsonObject();
        fields_ = fieldsOf(*form_);
        touch();
        // A form that only informs, or has no questions, starts no conversation.
        if (form_->value(QStringLiteral("infoOnly")).toBool(false) || fields_.isEmpty()) co_return;
        const bool restored = co_await restore();
        // A restored draft has already spoken and moved on to a question, so greeting and language
        // choice are left out.
        if (!self || restored) co_return;
        co_await typingFor(380);
        if (!self || !open_) co_return;
        pushSay(QString(), kGreeting1 + QLatin1Char('\n') + kGreeting2);
        langChips_ = true;
        touch();
    } catch (const ApiError &e) {
        if (self && open_) {
            loadError_ = e.message;
            self->touch();
        }
    } catch (...) {
        if (self && open_) {
            loadError_ = QStringLiteral("The form could not be opened.");
            self->touch();
        }
    }
}

// Serves the first choice of language and a later change alike. The texts are taken by value,
// since a reference could dangle once the coroutine is suspended.
QCoro::Task<void> IlsenaFormState::pickLang(QString code, QString label)
{
    QPointer<IlsenaFormState> self(this);
    pushMine(label);
    if (isLanguage(code)) {
        lang_ = code;
        remembered() = code;
    }
    langChips_ = false;
    if (langChosen_) {
        pushSay(QString(), say(QStringLiteral("langSet")));
        // After a later change the open question is asked again, so that it appears in the new
        // language.
        if (cur_ >= 0) {
            co_await ask(cur_, true);
            co_return;
        }
        // Lets go() write its closing message again, now in the new language.
        ended_ = false;
    } else {
        langChosen_ = true;
        co_await typingFor(420);
        if (!self || !open_) co_return;
        pushSay(QString(), say(QStringLiteral("hi"), {{QStringLiteral("svc"), serviceName()}}));
        pushSay(QStringLiteral("help"), appText(lang_, QStringLiteral("oneGo")));
    }
    co_await go();
}

void IlsenaFormState::languageChip()
{
    // Raising the number makes a question still waiting in ask() give up, so it does not appear
    // below the language chips.
    ++turn_;
    pushSay(QString(), kGreeting2);
    langChips_ = true;
    touch();
}

// Searches from the start each time, so a question that an answer has just made visible is asked
// next even if it lies before the last one. Skipped fields are in asked_ and do not come back.
int IlsenaFormState::next() const
{
    for (int i = 0; i < fields_.size(); ++i)
        if (shown(i) && !asked_.contains(fields_[i].id)) return i;
    return -1;
}

// Unlike next(), this goes by the stored answers and not by what was asked, so it finds a required
// field that was passed over or lost its answer.
int IlsenaFormState::missing() const
{
    for (int i = 0; i < fields_.size(); ++i)
        if (fields_[i].required && shown(i) && !ans_.filled(fields_[i])) return i;
    return -1;
}

bool IlsenaFormState::askMissing()
{
    const int m = missing();
    if (m < 0) return false;
    const Field &f = fields_[m];
    // The field has to leave asked_, or next() and the progress count would treat it as settled.
    asked_.removeAll(f.id);
    ended_ = false;
    pushSay(QStringLiteral("warn"), f.type == QLatin1String("checkbox")
                                        ? say(QStringLiteral("mustTick"), {{QStringLiteral("l"), upperFirst(f.label)}})
                                        : say(QStringLiteral("must"), {{QStringLiteral("l"), upperFirst(f.label)}}));
    // Not awaited, so the result is returned while the question is still on its way. Callers must
    // not start another question after a true.
    ask(m, true); // runs on by itself
    return true;
}

// Decides what follows an answer: the next question, then a required field still open, then the
// closing message.
QCoro::Task<void> IlsenaFormState::go()
{
    QPointer<IlsenaFormState> self(this);
    const int n = next();
    if (n >= 0) {
        co_await ask(n);
        co_return;
    }
    if (askMissing()) co_return;
    // No question is left to answer aloud, so the microphone must not go on by itself.
    stopHandsFree();
    // Keeps the closing message from being written twice; code that reopens the talk sets ended_
    // back to false.
    if (!ended_) {
        ended_ = true;
        ++turn_;
        cur_ = -1;
        co_await typingFor(450);
        if (!self || !open_) co_return;
        endMsg(say(QStringLiteral("end")));
    }
}

// Makes a field the open question at once but shows its bubble only after the typing pause. State
// left by the previous question, such as ticks, filter and input, is cleared before that.
QCoro::Task<void> IlsenaFormState::ask(int field, bool again)
{
    QPointer<IlsenaFormState> self(this);
    // With turn_ at 4, t is 4 and turn_ becomes 5. If another question starts during the pause,
    // turn_ is 6 and no longer t + 1, so this one is dropped below.
    const int t = turn_++;
    cur_ = field;
    ticked_.clear();
    changeChips_ = false;
    clearInput();
    // A copy, so the question can still be built after the pause without holding a reference into
    // fields_ across it.
    const Field f = fields_[field];
    // The section heading appears on entering another section, but not when a question is
    // repeated. A form whose questions all sit in one section gets none.
    if (f.section != lastSection_ && !again && !f.sectionTitle.isEmpty()) {
        QSet<int> sections;
        for (const Field &x : fields_) sections.insert(x.section);
        if (sections.size() >= 2) {
            Msg m;
            m.kind = QStringLiteral("step");
            m.text = say(QStringLiteral("section"), {{QStringLiteral("t"), f.sectionTitle}});
            push(std::move(m));
        }
    }
    lastSection_ = f.section;
    touch();
    co_await typingFor(again ? 250 : 520);
    if (!self || !open_ || turn_ != t + 1) co_return;
    push(question(f, again, lang_));
    // Dictation starts only after the question is visible, which is when an answer can be
    // expected.
    if (handsFree_) listenSoon();
}

// The caller has already stored the value in ans_ or removed it. The field must be in asked_
// before go() runs, or next() would choose the same question again.
QCoro::Task<void> IlsenaFormState::answered(int field, QString text)
{
    const QString id = fields_[field].id;
    if (!asked_.contains(id)) asked_.append(id);
    // Saves after each answer, so little is lost if the conversation ends suddenly.
    keep();
    pushMine(text, id);
    cur_ = -1;
    co_await go();
}

// Handles a tap by its code. Language, edit and keep chips work without an open question; the
// others belong to the question in cur_.
QCoro::Task<void> IlsenaFormState::chip(QString code, QString label)
{
    if (code.startsWith(QLatin1String("__lang:"))) {
        co_await pickLang(code.mid(7), label);
        co_return;
    }
    if (code.startsWith(QLatin1String("__edit:"))) {
        // The field may be unknown if the code comes from an older bubble, and the tap then does
        // nothing.
        const int i = fieldIndex(code.mid(7));
        if (i < 0) co_return;
        if (!label.isEmpty()) pushMine(label);
        asked_.removeAll(fields_[i].id);
        ended_ = false;
        co_await ask(i, true);
        co_return;
    }
    if (code == QLatin1String("__keep")) {
        changeChips_ = false;
        touch();
        if (cur_ < 0) {
            // Without this go() would stay silent when nothing is left to ask, as the closing
            // message was already given.
            ended_ = false;
            co_await go();
        } else {
            co_await ask(cur_, true);
        }
        co_return;
    }
    if (cur_ < 0) co_return;
    // Index and field are held locally, because cur_ can change while a called coroutine is
    // suspended.
    const int c = cur_;
    const Field f = fields_[c];
    const QString skipped = QStringLiteral("— ") + say(QStringLiteral("skipped"));
    // A chip counts only for the question it was offered with: a tap that arrives
    // after the question changed stores nothing.
    bool offered = false;
    if (code == QLatin1String("__help")) offered = true;
    else if (code == QLatin1String("__skip")) offered = !f.required && f.type != QLatin1String("checkbox");
    else if (code == QLatin1String("__file")) offered = f.isFile();
    else if (code == QLatin1String("__date")) offered = f.type == QLatin1String("date");
    else if (code == QLatin1String("__time")) offered = f.type == QLatin1String("time");
    else if (code == QLatin1String("__done")) offered = f.type == QLatin1String("checkboxes");
    else
        for (const auto &o : optionsOf(f, lang_)) offered = offered || o.second == code;
    if (!offered) co_return;
    if (code == QLatin1String("__help")) {
        co_await help(c, QString());
    } else if (code == QLatin1String("__skip")) {
        // An earlier answer is removed as well, since a question reopened for a change may still
        // hold one.
        ans_.values.remove(f.id);
        ans_.files.remove(f.id);
        co_await answered(c, skipped);
    } else if (code == QLatin1String("__file")) {
        // The pickers are callbacks set from outside and may be unset. Their results come back
        // later through fileChosen(), datePicked() or timePicked().
        if (pickFile) pickFile(f);
    } else if (code == QLatin1String("__date")) {
        if (pickDate) pickDate(f);
    } else if (code == QLatin1String("__time")) {
        if (pickTime) pickTime(f);
    } else if (code == QLatin1String("__done")) {
        if (f.type != QLatin1String("checkboxes")) co_return;
        // Done with nothing ticked is a skip for an optional question, while a required one stays
        // open with a warning.
        if (ticked_.isEmpty()) {
            if (f.required) {
                pushSay(QStringLiteral("warn"), say(QStringLiteral("need")));
            } else {
                ans_.values.remove(f.id);
                co_await answered(c, skipped);
            }
            co_return;
        }
        QStringList chosen;
        // Goes through the form's options and not the ticks, so the stored order is the form's:
        // ticking C and then A stores "A, C".
        for (const QString &o : f.options)
            if (ticked_.contains(o)) chosen << o;
        const QString joined = chosen.join(QStringLiteral(", "));
        ans_.values.insert(f.id, joined);
        co_await answered(c, joined);
    } else if (f.type == QLatin1String("checkboxes")) {
        // A tap turns a tick on or off; nothing is stored until the done chip.
        if (ticked_.contains(code)) ticked_.removeAll(code);
        else ticked_.append(code);
        touch();
    } else if (f.required && f.type == QLatin1String("checkbox") && code != QLatin1String("Yes")) {
        // Only "Yes" settles a required checkbox, so the question stays open.
        pushSay(QStringLiteral("warn"), say(QStringLiteral("mustTick")));
    } else {
        // The code is the value stored, while the label, in the user's language, goes into the
        // bubble.
        ans_.values.insert(f.id, code);
        co_await answered(c, label);
    }
}

QCoro::Task<void> IlsenaFormState::send()
{
    // In the review the input holds a correction to the summary and not an answer to a question.
    if (mode_ == QLatin1String("review")) {
        co_await sumSend();
        co_return;
    }
    QPointer<IlsenaFormState> self(this);
    co_await send0();
    // The conversation may be gone by now, hence the test on self before dictation is resumed.
    if (self && self->handsFree_) self->listenSoon();
}

// Sorts a typed or spoken reply. The tests run in a fixed order and the first that fits takes it:
// no open question, correction, skip phrase, a long text with perhaps several answers, text that
// does not suit the type, and only then the answer itself. Moving a test changes what the later
// ones see.
QCoro::Task<void> IlsenaFormState::send0()
{
    static const QRegularExpression isoDate(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}$"));
    static const QRegularExpression clock(QStringLiteral("^\\d{1,2}:\\d{2}$"));
    static const QRegularExpression twoLetters(QStringLiteral("[a-zA-Z\\x{0900}-\\x{097F}]{2}"));
    static const QRegularExpression endsAsking = js(QStringLiteral("[?？]\\s*$"));
    QPointer<IlsenaFormState> self(this);

    const QString raw = input_.trimmed();
    const int c = cur_;
    const bool plainField = c >= 0 && !fields_[c].isChoice() && !fields_[c].isFile();
    // Questions and corrections stay unnormalised, so their wording reaches the help or the server
    // as typed. Choices and files are left alone too.
    const QString work = plainField && !asksQuestion(raw) && !asksCorrection(raw) ? norm(fields_[c], raw, reading()) : raw;
    if (work.isEmpty()) co_return;

    // After the last question a text can only ask something or change something.
    if (c < 0) {
        clearInput();
        if (asksQuestion(work) && !asksCorrection(work)) co_await help(-1, work);
        else co_await doFix(work, false);
        co_return;
    }
    const Field f = fields_[c];
    // A name can hold a correction word ("Badal Sharma"): a short answer to a name
    // question is tried as the answer before it is taken for a correction.
    if (!asked_.isEmpty() && asksCorrection(work)) {
        // Reached only once some question has been dealt with; before that there is nothing to
        // correct, and the word is taken as part of the answer.
        if (plainField && asksName(f) && wordCount(work) <= 3 && !work.contains(QLatin1Char('?')) && !work.contains(u'？')) {
            if (const auto a = apply(f, raw, reading())) {
                clearInput();
                ans_.values.insert(f.id, a->value);
                co_await answered(c, a->shown);
                co_return;
            }
        }
        clearInput();
        co_await doFix(work, false);
        co_return;
    }
    if (plainField && noAnswer(work)) {
        clearInput();
        // A skip phrase also removes an earlier answer to this question. If the field is required
        // the question stays open.
        ans_.values.remove(f.id);
        if (f.required) {
            pushMine(raw);
            pushSay(QStringLiteral("warn"), say(QStringLiteral("must"), {{QStringLiteral("l"), upperFirst(f.label)}}));
        } else {
            co_await answered(c, QStringLiteral("— ") + say(QStringLiteral("skipped")));
        }
        co_return;
    }
    const int words = wordCount(work);
    const bool question = asksQuestion(work);
    // More than four words in a short field may answer several questions at once, so the server is
    // asked to share them out. If it finds nothing, doFix() still tries the text as the answer to
    // the open question.
    if (f.type != QLatin1String("textarea") && words > 4 && !(question && work.contains(QLatin1Char('?')))) {
        clearInput();
        co_await doFix(work, true);
        co_return;
    }
    // norm() has already tried to read the date or time; text that is still not in the stored
    // shape was not understood locally.
    if ((f.type == QLatin1String("date") && !isoDate.match(work).hasMatch()) ||
        (f.type == QLatin1String("time") && !clock.match(work).hasMatch())) {
        clearInput();
        co_await doFix(work, true);
        co_return;
    }
    // Two letters in a row in a phone or number field mean that words are left over after the
    // local reading.
    if ((f.type == QLatin1String("tel") || f.type == QLatin1String("number")) && twoLetters.match(work).hasMatch() && !question) {
        clearInput();
        co_await doFix(work, true);
        co_return;
    }
    // Text cannot answer a request for a file, so it is treated as a question about it.
    if (f.isFile()) {
        clearInput();
        co_await help(c, work);
        co_return;
    }
    if (f.isChoice()) {
        clearInput();
        // match() gives an empty optional when it understands nothing, which is not equal to "No",
        // so such text goes on to the tests below.
        if (f.required && f.type == QLatin1String("checkbox") && match(f, work, reading()) == QStringLiteral("No")) {
            pushMine(raw);
            pushSay(QStringLiteral("warn"), say(QStringLiteral("mustTick")));
            co_return;
        }
        if (question) {
            co_await help(c, work);
            co_return;
        }
        if (const auto a = apply(f, work, reading())) {
            ans_.values.insert(f.id, a->value);
            co_await answered(c, a->shown);
        } else {
            co_await doFix(work, true);
        }
        co_return;
    }
    // A textarea may well contain question words, so there the text must also end in a question
    // mark. In a text field, a single question word without a mark, such as "who", is still tried
    // as the answer.
    const bool isQuestion = f.type == QLatin1String("textarea")
                                ? endsAsking.match(work).hasMatch() && question
                                : question && (f.type != QLatin1String("text") || work.contains(QLatin1Char('?')) || words > 1);
    if (isQuestion) {
        clearInput();
        co_await help(c, work);
        co_return;
    }
    // Works from the raw text, because apply() runs norm() itself and fitValue() needs the
    // unchanged answer.
    if (const auto a = apply(f, raw, reading())) {
        clearInput();
        ans_.values.insert(f.id, a->value);
        co_await answered(c, a->shown);
        co_return;
    }
    // An answer that fails the field's check goes to the server once. While that request is
    // running, another failing answer gets the plain warning below, so requests do not pile up.
    if (!rescue_) {
        rescue_ = true;
        clearInput();
        try {
            // Errors are swallowed here so that the flag is lowered again in any case.
            co_await doFix(raw, true);
        } catch (...) {
        }
        if (self) self->rescue_ = false;
        co_return;
    }
    QString warn = say(QStringLiteral("bad"));
    if (!f.patternHint.isEmpty()) warn += QLatin1Char(' ') + f.patternHint;
    pushSay(QStringLiteral("warn"), warn);
}

// ---- help and corrections

QString IlsenaFormState::fieldHelp(const Field &f) const
{
    // The options are listed by their visible labels, which for yes-or-no fields are the
    // translated words.
    QStringList opts;
    for (const auto &o : optionsOf(f, lang_)) opts << o.first;
    QStringList parts{say(helpKeyOf(f.type), {{QStringLiteral("l"), upperFirst(f.label)}, {QStringLiteral("o"), opts.join(QStringLiteral(", "))}})};
    if (!f.patternHint.isEmpty()) parts << say(QStringLiteral("fHint"), {{QStringLiteral("h"), f.patternHint}});
    if (!f.sectionDescription.isEmpty()) parts << upperFirst(f.sectionDescription);
    if (!f.required) parts << say(QStringLiteral("fOpt"));
    return parts.join(QLatin1Char(' '));
}

// Answers from built-in texts when the server gave no answer. Topics are tried in order and the
// first hit wins: "kab milega refund" is answered as a matter of time and not of safety.
QString IlsenaFormState::localHelp(const Field *f, const QString &q) const
{
    static const QRegularExpression time = js(QStringLiteral(
        "(kitne din|kab tak|kab milega|kab hoga|kitna time|kitna samay|time lagega|din lagenge|how long|how many days|when will|"
        "कितने दिन|कब तक|कब मिलेगा|कितना समय)"), true);
    static const QRegularExpression safe = js(QStringLiteral(
        "(safe|bharosa|refund|fraud|dhokha|wapas|surakshit|secure|trust|सुरक्षित|रिफंड|भरोसा|वापस|धोखा)"), true);
    static const QRegularExpression money = js(QStringLiteral(
        "(paise|paisa|pese|fees?|charges?|price|rate|amount|advance|rupay|rupee|rs\\.?|₹|kitna lagega|kitne ka|cost|pay|payment|"
        "पैस|फीस|रुपय|शुल्क|एडवांस|कितने का|कितना लगेगा)"), true);
    static const QRegularExpression docs = js(QStringLiteral(
        "(documents?|kagaz|kaagaz|kagzat|papers?|dastavez|proof|kya kya chahiye|kya lagega|दस्तावेज|कागज|क्या-क्या चाहिए)"), true);
    static const QRegularExpression who = js(QStringLiteral(
        "(provider|kisne|kaun (hai|karega|dega|banayega)|ye kaun|who (is|will|gives)|कौन (है|करेगा|देगा))"), true);
    static const QRegularExpression why = js(QStringLiteral("(\\b(kyu|kyun|kyon|kyo|why)\\b|क्यों|क्यूँ)"), true);
    const QString by = providerName();
    if (!q.isEmpty()) {
        if (time.match(q).hasMatch()) return say(QStringLiteral("time"), {{QStringLiteral("by"), by}});
        if (safe.match(q).hasMatch()) return say(QStringLiteral("safe"));
        if (money.match(q).hasMatch()) {
            // A price that is missing or null is answered with the "free" text.
            const QJsonValue price = form_ ? form_->value(QStringLiteral("price")) : QJsonValue();
            if (!price.isUndefined() && !price.isNull()) return say(QStringLiteral("money"), {{QStringLiteral("p"), rupees(price)}});
            return say(QStringLiteral("free"));
        }
        if (docs.match(q).hasMatch()) {
            QStringList labels;
            // Names only the file questions visible now, so the list follows the answers given so
            // far.
            for (int i = 0; i < fields_.size(); ++i)
                if (fields_[i].isFile() && shown(i)) labels << upperFirst(fields_[i].label);
            if (!labels.isEmpty()) return say(QStringLiteral("docs"), {{QStringLiteral("d"), labels.join(QStringLiteral(", "))}});
            return say(QStringLiteral("nodocs"));
        }
        if (who.match(q).hasMatch()) {
            const QString loc = form_ ? textOr(*form_, "location") : QString();
            // The location can arrive as the text "null", which must not appear in brackets.
            const QString bracket = loc.isEmpty() || loc == QLatin1String("null") ? QString() : QStringLiteral(" (") + loc + QLatin1Char(')');
            return say(QStringLiteral("who"), {{QStringLiteral("by"), by}, {QStringLiteral("loc"), bracket}});
        }
        if (f && why.match(q).hasMatch())
            return say(QStringLiteral("why"), {{QStringLiteral("by"), by}, {QStringLiteral("l"), upperFirst(f->label)}}) + QLatin1Char(' ') + fieldHelp(*f);
    }
    // No question is open, so there is no field to explain.
    if (!f) return say(QStringLiteral("more"));
    return q.isEmpty() ? fieldHelp(*f) : fieldHelp(*f) + QLatin1Char(' ') + say(QStringLiteral("more"));
}

// Explains the open question, or answers q if one was asked. A field of -1 means that no question
// is open.
QCoro::Task<void> IlsenaFormState::help(int field, QString q)
{
    QPointer<IlsenaFormState> self(this);
    const int t = ++turn_;
    if (!q.isEmpty()) pushMine(q);
    typing_ = true;
    touch();
    QString answer;
    if (!q.isEmpty()) {
        const QJsonObject body{{QStringLiteral("q"), q},
                               {QStringLiteral("field"), field >= 0 ? fields_[field].id : QString()},
                               {QStringLiteral("lang"), lang_}};
        const QString path = QStringLiteral("/api/web-services/") + seg(sid()) + QStringLiteral("/ilsena-help");
        // An answer that comes too late or in another shape leaves the text empty, and localHelp()
        // steps in below.
        const std::optional<QJsonValue> r =
            co_await withLimit(deps_.api->req(QStringLiteral("POST"), path, body), deps_.pacer, kHelpLimitMs);
        if (r && r->isObject() && r->toObject().value(QStringLiteral("answer")).isString())
            answer = r->toObject().value(QStringLiteral("answer")).toString().trimmed();
    } else {
        // No request is needed without a question; the pause only lets the typing state be seen.
        co_await deps_.pacer->pause(450);
    }
    if (!self || !open_) co_return;
    typing_ = false;
    // Dropped only if the talk has moved on and the question has changed too. If the same field is
    // still open, the help is still of use.
    if (turn_ != t && field != cur_) {
        touch();
        co_return;
    }
    // Taken after the wait, so no pointer into fields_ is held across it.
    const Field *f = field >= 0 ? &fields_[field] : nullptr;
    if (answer.isEmpty()) answer = localHelp(f, q);
    pushSay(QStringLiteral("help"), answer);
    // The question is shown again under the help, so the user can see what is still to be
    // answered.
    if (f && field == cur_) {
        Msg m = question(*f, false, lang_);
        m.text = say(QStringLiteral("resume"));
        push(std::move(m));
    }
}

QCoro::Task<std::pair<std::optional<QJsonValue>, std::shared_ptr<IlsenaFormState::Unmask>>>
IlsenaFormState::fixAsk(QString text, bool bulk)
{
    // Shared with the caller, who needs the same table to put the hidden texts back into the
    // reply.
    auto unmask = std::make_shared<Unmask>();
    const QString masked = unmask->hide(text);
    QJsonObject now;
    QJsonArray open;
    for (int i = 0; i < fields_.size(); ++i) {
        const Field &f = fields_[i];
        if (f.isFile()) continue;
        const bool isShown = shown(i);
        // In bulk mode fields that are hidden now are offered too, because one answer in the text
        // may make another question visible. Otherwise only visible ones can be changed. Files are
        // left out altogether.
        if (bulk || isShown) open.append(f.id);
        const QString v = ans_.values.value(f.id).trimmed();
        if (!isShown || v.isEmpty()) continue;
        // An unticked box is left out, so it does not look like an answer already given.
        if (f.type == QLatin1String("checkbox") && v != QLatin1String("Yes")) continue;
        // Stored answers are hidden with the same table as the text, so their tokens have
        // different numbers.
        now.insert(f.id, unmask->hide(v));
    }
    const QJsonObject body{{QStringLiteral("text"), masked}, {QStringLiteral("lang"), lang_},
                           {QStringLiteral("open"), open}, {QStringLiteral("now"), now}};
    const QString path = QStringLiteral("/api/web-services/") + seg(sid()) + QStringLiteral("/ilsena-fix");
    std::optional<QJsonValue> r = co_await withLimit(deps_.api->req(QStringLiteral("POST"), path, body), deps_.pacer, kFixLimitMs);
    if (r && r->isUndefined()) r.reset(); // an empty body is no response
    co_return std::make_pair(r, unmask);
}

// Stores the changes the server proposes, each checked as if the user had typed it. Returns a line
// for each change stored and the index of the first field whose value did not fit, or -1.
std::pair<QStringList, int> IlsenaFormState::applyChanges(const std::optional<QJsonValue> &response, const Unmask &unmask)
{
    QStringList lines;
    int bad = -1;
    if (!response || !response->isObject()) return {lines, bad};
    const QJsonValue list = response->toObject().value(QStringLiteral("changes"));
    if (!list.isArray()) return {lines, bad};
    QList<QJsonObject> changes;
    for (const QJsonValue &v : list.toArray())
        if (v.isObject()) changes.append(v.toObject());
    // A limit on how much one reply can change.
    if (changes.size() > 20) changes.resize(20);
    // Form order lets a controlling answer be stored before shown() is asked about fields placed
    // after it. The sort is stable, so of two changes to one field the later in the reply wins.
    // Unknown fields have index -1, come first and are skipped.
    std::stable_sort(changes.begin(), changes.end(), [this](const QJsonObject &a, const QJsonObject &b) {
        return fieldIndex(textOr(a, "field")) < fieldIndex(textOr(b, "field"));
    });
    bool stored = false;
    for (const QJsonObject &ch : changes) {
        const int i = fieldIndex(textOr(ch, "field"));
        if (i < 0 || !shown(i) || fields_[i].isFile()) continue;
        const Field &f = fields_[i];
        const QString value = unmask(textOr(ch, "value"));
        // A skip phrase as a value must not replace a real answer. For a choice it can be an
        // option, so it passes.
        if (!f.isChoice() && noAnswer(value)) continue;
        // A required box can be ticked this way but not unticked.
        if (f.required && f.type == QLatin1String("checkbox") && match(f, value, reading()) != QStringLiteral("Yes")) continue;
        if (const auto a = apply(f, value, reading())) {
            ans_.values.insert(f.id, a->value);
            if (!asked_.contains(f.id)) asked_.append(f.id);
            lines << QStringLiteral("✓ ") + upperFirst(f.label) + QStringLiteral(": ") + a->shown;
            stored = true;
        } else if (bad < 0) {
            bad = i;
        }
    }
    // One save for the whole batch.
    if (stored) keep();
    return {lines, bad};
}

// Sends a text to the server as a correction or, with bulk set, as one or more answers, and
// continues from what came back. The open question stays in cur_ meanwhile.
QCoro::Task<void> IlsenaFormState::doFix(QString text, bool bulk)
{
    QPointer<IlsenaFormState> self(this);
    const int t = ++turn_;
    pushMine(text);
    typing_ = true;
    touch();
    auto [response, unmask] = co_await fixAsk(text, bulk);
    if (!self || !open_) co_return;
    typing_ = false;
    // Something else began during the request, so its changes are not applied. This is stricter
    // than in help(), since here answers would be altered.
    if (turn_ != t) {
        touch();
        co_return;
    }
    const auto [lines, bad] = applyChanges(response, *unmask);
    if (!lines.isEmpty()) pushSay(QStringLiteral("fixed"), lines.join(QLatin1Char('\n')));
    const QJsonObject obj = response && response->isObject() ? response->toObject() : QJsonObject();
    const QString reply = obj.value(QStringLiteral("reply")).isString() ? (*unmask)(obj.value(QStringLiteral("reply")).toString().trimmed()) : QString();
    // A value that did not fit goes first: its question is asked again, even if other changes were
    // stored.
    if (bad >= 0) {
        pushSay(QStringLiteral("warn"), say(QStringLiteral("fixBad"), {{QStringLiteral("l"), upperFirst(fields_[bad].label)}}));
        asked_.removeAll(fields_[bad].id);
        ended_ = false;
        co_await ask(bad, true);
        co_return;
    }
    // The server found nothing in a bulk text, so it is tried as the answer to the open question.
    // A choice is left out here.
    if (lines.isEmpty() && bulk) {
        const int c = cur_;
        if (c >= 0 && !fields_[c].isChoice() && !fields_[c].isFile()) {
            if (const auto a = apply(fields_[c], text, reading())) {
                ans_.values.insert(fields_[c].id, a->value);
                if (!asked_.contains(fields_[c].id)) asked_.append(fields_[c].id);
                keep();
                cur_ = -1;
                co_await go();
                co_return;
            }
        }
        // cur_ is unchanged, so the question stays open under the warning.
        QString warn = say(c >= 0 && fields_[c].isChoice() ? QStringLiteral("badOpt") : QStringLiteral("bad"));
        if (c >= 0 && !fields_[c].patternHint.isEmpty()) warn += QLatin1Char(' ') + fields_[c].patternHint;
        pushSay(QStringLiteral("warn"), warn);
        co_return;
    }
    if (lines.isEmpty()) {
        if (!reply.isEmpty()) pushSay(QString(), reply);
        // The reply may name a field to ask about. It is followed only if that field exists and is
        // visible.
        const int asked = obj.isEmpty() ? -1 : fieldIndex(textOr(obj, "ask"));
        if (asked >= 0 && obj.contains(QStringLiteral("ask")) && shown(asked)) {
            asked_.removeAll(fields_[asked].id);
            ended_ = false;
            co_await ask(asked, true);
            co_return;
        }
        pushSay(QString(), say(QStringLiteral("fixNone")));
        // Nothing was understood, so the user gets the given answers as chips and can pick the one
        // to change.
        changeChips_ = true;
        touch();
        co_return;
    }
    // The changes may have answered the open question as well, and it must then not be asked
    // again.
    if (cur_ >= 0 && asked_.contains(fields_[cur_].id)) cur_ = -1;
    if (cur_ >= 0) {
        Msg m = question(fields_[cur_], false, lang_);
        m.text = say(QStringLiteral("resume"));
        push(std::move(m));
        co_return;
    }
    // No question is open any more: continue with the next one, then with a missing required one,
    // and otherwise close with the text meant for a finished correction.
    ended_ = false;
    const int n = next();
    if (n >= 0) {
        co_await ask(n);
        co_return;
    }
    if (!askMissing()) {
        ended_ = true;
        endMsg(say(QStringLiteral("endFix")));
    }
}

// Opens the review, but only if each visible required question is filled. The first that is not
// gets a warning and is asked again, and the mode stays as it is.
void IlsenaFormState::check()
{
    for (int i = 0; i < fields_.size(); ++i) {
        const Field &f = fields_[i];
        if (!shown(i) || !f.required || ans_.filled(f)) continue;
        pushSay(QStringLiteral("warn"), say(f.type == QLatin1String("checkbox") ? QStringLiteral("mustTick") : QStringLiteral("must"),
                                            {{QStringLiteral("l"), upperFirst(f.label)}}));
        asked_.removeAll(f.id);
        ended_ = false;
        ask(i, true); // runs on by itself
        return;
    }
    mode_ = QStringLiteral("review");
    clearInput();
    note_.clear();
    touch();
}

// Applies a correction typed in the review. The outcome goes into the note beside the summary and
// not into a bubble.
QCoro::Task<void> IlsenaFormState::sumSend()
{
    QPointer<IlsenaFormState> self(this);
    const QString text = input_.trimmed();
    // One request at a time; a second text sent meanwhile is ignored and stays in the input.
    if (text.isEmpty() || fixing_) co_return;
    fixing_ = true;
    note_ = say(QStringLiteral("sumWait"));
    noteWarn_ = false;
    touch();
    auto [response, unmask] = co_await fixAsk(text, true);
    if (!self || !open_) co_return;
    const auto [lines, bad] = applyChanges(response, *unmask);
    const QJsonObject obj = response && response->isObject() ? response->toObject() : QJsonObject();
    const QString reply = obj.value(QStringLiteral("reply")).isString() ? (*unmask)(obj.value(QStringLiteral("reply")).toString().trimmed()) : QString();
    const int askedFor = obj.contains(QStringLiteral("ask")) ? fieldIndex(textOr(obj, "ask")) : -1;
    const bool askShown = askedFor >= 0 && shown(askedFor);
    fixing_ = false;
    clearInput();
    const Fill badFill = bad >= 0 ? Fill{{QStringLiteral("l"), upperFirst(fields_[bad].label)}} : Fill{};
    // Stored changes are reported first, with a failed one added below. Without any, the note
    // gives the first that applies: no response, a value that did not fit, the server's reply, a
    // field it asks about, or the general text.
    if (!lines.isEmpty()) {
        note_ = lines.join(QLatin1Char('\n'));
        if (bad >= 0) note_ += QStringLiteral("\n⚠ ") + say(QStringLiteral("fixBad"), badFill);
        noteWarn_ = false;
    } else {
        noteWarn_ = true;
        if (!response) note_ = say(QStringLiteral("sumFail"));
        else if (bad >= 0) note_ = say(QStringLiteral("fixBad"), badFill) + QLatin1Char(' ') + say(QStringLiteral("sumAsk"), badFill);
        else if (!reply.isEmpty()) note_ = reply;
        else if (askShown) note_ = say(QStringLiteral("sumAsk"), {{QStringLiteral("l"), upperFirst(fields_[askedFor].label)}});
        else note_ = say(QStringLiteral("sumNone"));
    }
    touch();
    // A correction can make a required question visible, which the review cannot ask, so the talk
    // goes back to the chat.
    if (missing() >= 0) {
        mode_ = QStringLiteral("chat");
        note_.clear();
        askMissing();
        touch();
    } else if (handsFree_) {
        listenSoon();
    }
}

// ---- review, sending and the hand-over

namespace {
const QString kNotSent = QStringLiteral("It could not be sent. Please try again.");
// A refusal that the user is told with the text of the "payFail" key.
struct PayFail {};
} // namespace

// The answers in form order, as they are sent. Questions hidden by another answer are left out
// even if ans_ still holds a value, and an unanswered visible one goes in with an empty value, or
// "No" for a checkbox.
QJsonArray IlsenaFormState::answerList() const
{
    QJsonArray out;
    for (int i = 0; i < fields_.size(); ++i) {
        if (!shown(i)) continue;
        const Field &f = fields_[i];
        QJsonObject e{{QStringLiteral("label"), f.label}, {QStringLiteral("value"), ans_.valOf(f).trimmed()}};
        if (f.isFile() && ans_.files.contains(f.id)) {
            const FileAns &a = ans_.files[f.id];
            e.insert(QStringLiteral("file"), QJsonObject{{QStringLiteral("name"), a.name},
                                                        {QStringLiteral("type"), a.type},
                                                        {QStringLiteral("dataB64"), a.dataB64}});
        }
        out.append(e);
    }
    return out;
}

// Built from answerList(), so the review shows the same questions and values that will be sent.
QList<IlsenaFormState::ReviewRow> IlsenaFormState::reviewRows() const
{
    QList<ReviewRow> rows;
    for (const QJsonValue &v : answerList()) {
        const QJsonObject e = v.toObject();
        const QString value = e.value(QStringLiteral("value")).toString();
        rows.append({upperFirst(e.value(QStringLiteral("label")).toString()), value.isEmpty() ? QStringLiteral("—") : value});
    }
    return rows;
}

QString IlsenaFormState::sumMissing(bool *warn) const
{
    QStringList texts, files;
    for (int i = 0; i < fields_.size(); ++i) {
        const Field &f = fields_[i];
        // Required fields are passed over because check() has dealt with them before the review
        // opens.
        if (!shown(i) || f.required || ans_.filled(f)) continue;
        (f.isFile() ? files : texts) << upperFirst(f.label);
    }
    // Only missing texts raise the warning. If nothing but files is missing the result is empty,
    // and sumFiles() names them.
    if (warn) *warn = !texts.isEmpty();
    if (!texts.isEmpty())
        return say(QStringLiteral("sumMiss"), {{QStringLiteral("l"), texts.join(QStringLiteral(", "))}, {QStringLiteral("e"), texts.first()}});
    if (files.isEmpty()) return say(QStringLiteral("sumAll"));
    return {};
}

QString IlsenaFormState::sumFiles() const
{
    QStringList files;
    for (int i = 0; i < fields_.size(); ++i) {
        const Field &f = fields_[i];
        if (shown(i) && !f.required && f.isFile() && !ans_.filled(f)) files << upperFirst(f.label);
    }
    if (files.isEmpty()) return {};
    return QStringLiteral("📎 ") + files.join(QStringLiteral(", ")) + QStringLiteral(" — ") + say(QStringLiteral("sumFile"));
}

// A price that is present and not null decides both the button's text and which way submit() goes.
bool IlsenaFormState::hasAdvance() const
{
    if (!form_) return false;
    const QJsonValue price = form_->value(QStringLiteral("price"));
    return !price.isUndefined() && !price.isNull();
}

QString IlsenaFormState::advance() const { return hasAdvance() ? rupees(form_->value(QStringLiteral("price"))) : QString(); }

QString IlsenaFormState::sendLabel() const
{
    if (busy_) return appText(lang_, QStringLiteral("sending"));
    return appText(lang_, hasAdvance() ? QStringLiteral("pay") : QStringLiteral("send"));
}

QString IlsenaFormState::payPath(const QString &sid, const QString &token)
{
    // The id is encoded, so that it cannot add fields of its own to the fragment.
    return QStringLiteral("/dashboard.html#svc=") + QString::fromLatin1(QUrl::toPercentEncoding(sid)) +
           QStringLiteral("&d=") + token;
}

void IlsenaFormState::backToEdit()
{
    // Not while sending or picking, when the answers must stay as they are.
    if (busy_ || mode_ != QLatin1String("review")) return;
    mode_ = QStringLiteral("chat");
    note_.clear();
    clearInput();
    endMsg(say(QStringLiteral("back")));
    touch();
}

// Sends the reviewed answers. With a price they are left on the server as a draft, and the site is
// opened with its token for payment; without one they are posted directly. A failure keeps the
// review and the answers, so the user can try again.
QCoro::Task<void> IlsenaFormState::submit()
{
    // The token goes into an address, so nothing but 48 small hexadecimal digits is accepted.
    static const QRegularExpression tokenShape(QStringLiteral("^[a-f0-9]{48}$"));
    QPointer<IlsenaFormState> self(this);
    if (busy_ || mode_ != QLatin1String("review")) co_return;
    // Set before the first suspension, so a second tap cannot send the same answers again.
    busy_ = true;
    touch();
    const QString id = sid();
    const QJsonObject body{{QStringLiteral("answers"), answerList()}};
    std::optional<QString> failure;
    try {
        if (hasAdvance()) {
            QJsonObject draft = body;
            draft.insert(QStringLiteral("id"), id);
            // The task is named before it is awaited, as in mic().
            auto asking = deps_.api->req(QStringLiteral("POST"), QStringLiteral("/api/public/drafts"), draft);
            const QJsonValue r = co_await std::move(asking);
            if (!self || !open_) co_return;
            const QString token = r.isObject() ? textOr(r.toObject(), "token") : QString();
            if (!tokenShape.match(token).hasMatch()) throw PayFail{};
            // A missing callback counts as a failure just like a refused opening; the draft is
            // kept, since drop() has not run.
            if (!deps_.openSite || !deps_.openSite(payPath(id, token))) throw PayFail{};
            // Only now, with the site open, is the saved draft deleted.
            drop();
            busy_ = false;
            paid_ = true;
            mode_ = QStringLiteral("after");
            touch();
        } else {
            const QString path = QStringLiteral("/api/web-services/") + seg(id) + QStringLiteral("/respond");
            auto sending = deps_.api->req(QStringLiteral("POST"), path, body);
            co_await std::move(sending);
            if (!self || !open_) co_return;
            if (deps_.onSent) deps_.onSent();
            // The callback runs foreign code, which may close or destroy this conversation, so the
            // state is tested again.
            if (!self || !open_) co_return;
            drop();
            busy_ = false;
            mode_ = QStringLiteral("after");
            touch();
        }
        co_return;
    } catch (const ApiError &e) {
        failure = e.message;
    } catch (const PayFail &) {
        failure = appText(lang_, QStringLiteral("payFail"));
    } catch (...) {
        failure = kNotSent;
    }
    // Reached only through one of the handlers, since both successful ways return above; the
    // failure text is therefore set.
    if (!self || !open_) co_return;
    busy_ = false;
    touch();
    emit notice(*failure);
}

// ---- pickers

bool IlsenaFormState::startPicking()
{
    // Picking uses the same flag as sending, so the two exclude each other. After a true the flag
    // stays set until endPicking() or fileChosen() clears it.
    if (busy_ || !open_) return false;
    busy_ = true;
    touch();
    return true;
}

void IlsenaFormState::endPicking()
{
    busy_ = false;
    touch();
}

// Takes the chooser's result. The picking flag is cleared before the first return, or a refused
// file would block the conversation.
QCoro::Task<void> IlsenaFormState::fileChosen(QString id, QString name, QByteArray bytes, bool failed, qint64 size)
{
    // A negative size means that it was not given, and the bytes are counted instead.
    if (size < 0) size = bytes.size();
    busy_ = false;
    if (!open_) co_return;
    touch();
    const int c = cur_;
    // The question may have changed while the chooser was open; the file then belongs to no open
    // question and is ignored.
    if (c < 0 || fields_[c].id != id) co_return;
    // Typed by its real ending only: what the chooser's filter does not allow is refused.
    const QString ending = name.section(QLatin1Char('.'), -1).toLower();
    QString type;
    if (ending == QLatin1String("pdf")) type = QStringLiteral("application/pdf");
    else if (ending == QLatin1String("png")) type = QStringLiteral("image/png");
    else if (ending == QLatin1String("jpg") || ending == QLatin1String("jpeg")) type = QStringLiteral("image/jpeg");
    // The test for a dot is needed because section() returns the whole name when there is none, so
    // a file named just "pdf" would pass as one.
    if (failed || size == 0 || type.isEmpty() || !name.contains(QLatin1Char('.'))) {
        pushSay(QStringLiteral("warn"), say(QStringLiteral("fileRead")));
        co_return;
    }
    // Tested before the check for empty bytes, so a file that comes with a size but without
    // content is reported as too big and not as unreadable.
    if (size > kFileLimit || bytes.size() > kFileLimit) {
        const qint64 big = std::max<qint64>(size, bytes.size());
        // Shown in units of 1048576 bytes with one decimal: 5767168 bytes give "5.5".
        pushSay(QStringLiteral("warn"), say(QStringLiteral("fileBig"), {{QStringLiteral("mb"), QString::number(double(big) / 1048576.0, 'f', 1)}}));
        co_return;
    }
    if (bytes.isEmpty()) {
        pushSay(QStringLiteral("warn"), say(QStringLiteral("fileRead")));
        co_return;
    }
    // Stored under the field's id, so a new file replaces the one chosen before.
    ans_.files.insert(id, FileAns{name, type, QString::fromLatin1(bytes.toBase64())});
    co_await answered(c, QStringLiteral("📎 ") + name);
}

QCoro::Task<void> IlsenaFormState::datePicked(QString id, QDate date)
{
    // A picker can return after its question is gone, so id and type are checked against the open
    // question.
    if (!open_ || cur_ < 0 || fields_[cur_].id != id || fields_[cur_].type != QLatin1String("date") || !date.isValid()) co_return;
    // The same shape that valid() asks of a date field, so a picked date needs no further reading.
    const QString value = date.toString(QStringLiteral("yyyy-MM-dd"));
    ans_.values.insert(id, value);
    co_await answered(cur_, value);
}

QCoro::Task<void> IlsenaFormState::timePicked(QString id, QTime time)
{
    // As with dates, a late or invalid result is ignored.
    if (!open_ || cur_ < 0 || fields_[cur_].id != id || fields_[cur_].type != QLatin1String("time") || !time.isValid()) co_return;
    // Two digits each on the 24-hour clock, which is the form the value is stored in.
    const QString value = time.toString(QStringLiteral("HH:mm"));
    ans_.values.insert(id, value);
    co_await answered(cur_, value);
}

// ---- dictation

QString IlsenaFormState::passLocale() const
{
    // Codes and addresses are spelled in English letters whatever the language.
    const Field *f = mode_ == QLatin1String("review") ? nullptr : current();
    if (f && (f->type == QLatin1String("email") || codeish(f->hint()))) return QStringLiteral("en_IN");
    // Hindi has a locale of its own here; the other languages are heard as Indian English.
    return lang_ == QLatin1String("hi") ? QStringLiteral("hi_IN") : QStringLiteral("en_IN");
}

// Turns hands-free dictation on or off. Once on, it listens again after each question until it is
// switched off, the questions run out or nobody speaks.
QCoro::Task<void> IlsenaFormState::mic()
{
    QPointer<IlsenaFormState> self(this);
    if (!open_) co_return;
    if (handsFree_) {
        // Lowered before stop() is awaited, so a status report arriving meanwhile does not start
        // another pass.
        handsFree_ = false;
        touch();
        if (deps_.speech && deps_.speech->listening()) co_await deps_.speech->stop();
        if (!self) co_return;
        listening_ = false;
        touch();
        co_return;
    }
    // The recogniser is set up once per conversation. After a failure the flag stays false, and
    // the next tap tries again.
    if (!speechReady_) {
        bool ready = false;
        if (deps_.speech) {
            SpeechRecognizer::Handlers h;
            // The handlers hold a guarded pointer and not this, as they can be called after the
            // conversation is gone.
            h.onError = [self](const QString &) {
                if (!self || !self->open_) return;
                self->listening_ = false;
                self->touch();
            };
            h.onStatus = [self](const QString &status) {
                if (self) self->speechStatus(status);
            };
            // The task is made outside the co_await: GCC 12 destroys temporaries
            // of a co_await expression twice.
            auto readying = deps_.speech->initialize(std::move(h));
            ready = co_await std::move(readying);
        }
        if (!self || !open_) co_return;
        if (!ready) {
            emit notice(appText(lang_, QStringLiteral("micNo")));
            co_return;
        }
        speechReady_ = true;
    }
    handsFree_ = true;
    // Gives the user a full set of silent passes again.
    emptyPasses_ = 0;
    touch();
    co_await listen();
}

QCoro::Task<void> IlsenaFormState::listen()
{
    QPointer<IlsenaFormState> self(this);
    if (!handsFree_ || listening_ || !open_) co_return;
    const Field *f = current();
    // A file question cannot be answered by voice. The review can, as corrections are spoken
    // there.
    if (mode_ != QLatin1String("review") && !(f && !f->isFile())) co_return;
    submitted_ = false;
    // Must be empty at the start, because speechStatus() sends whatever the input holds when the
    // pass ends.
    clearInput();
    listening_ = true;
    // Each pass has its own number, and heard() ignores words that belong to an earlier one.
    const int pass = ++pass_;
    touch();
    ListenOptions o;
    o.locale = passLocale();
    o.partialResults = true;
    o.dictation = true;
    o.cancelOnError = true;
    o.onDevice = false;
    // A pass lasts up to a minute and ends earlier after three seconds of silence.
    o.listenForMs = 60000;
    o.pauseForMs = 3000;
    bool started = false;
    if (deps_.speech) {
        auto starting = deps_.speech->listen(o, [self, pass](const QString &words, bool final) {
            if (self) self->heard(pass, words, final);
        });
        started = co_await std::move(starting);
    }
    // A newer pass or a cancellation owns the state by now, and this result must not disturb it.
    if (!self || !open_ || pass != pass_) co_return;
    if (!started) {
        listening_ = false;
        handsFree_ = false;
        touch();
        emit notice(appText(lang_, QStringLiteral("micNo")));
    }
}

// Partial words are shown in the input as they come. The final ones are sent once, and submitted_
// then keeps speechStatus() from sending the same text again.
void IlsenaFormState::heard(int pass, const QString &words, bool final)
{
    if (!open_ || pass != pass_) return;
    setInput(words);
    if (final && !words.trimmed().isEmpty() && !submitted_) {
        submitted_ = true;
        emptyPasses_ = 0;
        listening_ = false;
        touch();
        send(); // runs on by itself
    }
}

// Handles the end of a pass that brought no final result. Words already in the input are sent; a
// silent pass is repeated for a while.
void IlsenaFormState::speechStatus(const QString &status)
{
    if (!open_ || !listening_) return;
    if (status != QLatin1String("done") && status != QLatin1String("notListening")) return;
    listening_ = false;
    if (!submitted_) {
        if (!input_.trimmed().isEmpty()) {
            submitted_ = true;
            emptyPasses_ = 0;
            touch();
            send(); // runs on by itself
            return;
        }
        if (handsFree_) {
            // The first and second silent pass in a row start another; the third turns hands-free
            // off, so the microphone does not stay on unattended.
            if (++emptyPasses_ < 3) listenSoon();
            else handsFree_ = false;
        }
    }
    touch();
}

// Starts a pass after a short pause, if the conversation still wants one by then.
void IlsenaFormState::listenSoon()
{
    // The pointer is a parameter and not a capture: a parameter is copied into the coroutine's
    // frame, while captures would die with the lambda at the end of this function.
    auto later = [](QPointer<IlsenaFormState> self) -> QCoro::Task<void> {
        co_await self->deps_.pacer->pause(400);
        // While a bubble is being prepared nothing is started, because ask() calls here again once
        // its question is shown.
        if (!self || !self->open_ || !self->handsFree_ || self->listening_ || self->typing_) co_return;
        co_await self->listen();
    };
    later(QPointer<IlsenaFormState>(this));
}

void IlsenaFormState::stopHandsFree()
{
    if (!handsFree_) return;
    handsFree_ = false;
    if (listening_) {
        listening_ = false;
        // Makes words that the cancelled pass still delivers count as old in heard().
        ++pass_;
        if (deps_.speech) deps_.speech->cancel();
    }
    touch();
}

// ---- drafts

void IlsenaFormState::vaultPut(const std::optional<QString> &text)
{
    // Without a signed-in user there is no key to store under, so nothing is written or removed.
    if (!deps_.vault || deps_.userId.isEmpty()) return;
    const QString key = draftKey(deps_.userId, sid());
    if (text) deps_.vault->write(key, *text); // a failing store is not reported
    else deps_.vault->remove(key);
}

// Saves the conversation twice: in memory with files and bubbles, and in the vault with text
// answers, language and asked questions only. After a restart files therefore have to be attached
// again.
void IlsenaFormState::keep()
{
    const QString id = sid();
    if (id.isEmpty() || fields_.isEmpty() || deps_.userId.isEmpty()) return;
    QMap<QString, QString> vals;
    // Blank answers are left out, so they cannot make an empty draft look like one worth keeping.
    for (auto it = ans_.values.constBegin(); it != ans_.values.constEnd(); ++it)
        if (!it.value().trimmed().isEmpty()) vals.insert(it.key(), it.value());
    const auto key = qMakePair(deps_.userId, id);
    // With nothing left to save, older copies must go too, or they would come back at the next
    // opening.
    if (vals.isEmpty() && ans_.files.isEmpty()) {
        kept().remove(key);
        vaultPut(std::nullopt);
        return;
    }
    const qint64 now = deps_.pacer->nowMs();
    kept().insert(key, Kept{now, lang_, vals, ans_.files, asked_, msgs_});
    QJsonObject v;
    for (auto it = vals.constBegin(); it != vals.constEnd(); ++it) v.insert(it.key(), it.value());
    const QJsonObject entry{{QStringLiteral("at"), now}, {QStringLiteral("lang"), lang_}, {QStringLiteral("vals"), v},
                            {QStringLiteral("asked"), QJsonArray::fromStringList(asked_)}};
    vaultPut(QString::fromUtf8(QJsonDocument(entry).toJson(QJsonDocument::Compact)));
}

// Removes both copies, so neither can bring the answers back.
void IlsenaFormState::drop()
{
    kept().remove(qMakePair(deps_.userId, sid()));
    vaultPut(std::nullopt);
}

// Takes up a saved draft and continues the conversation from it. Returns true when it did, also if
// the conversation was closed on the way; false means that the caller should begin from the start.
QCoro::Task<bool> IlsenaFormState::restore()
{
    QPointer<IlsenaFormState> self(this);
    const QString id = sid();
    if (id.isEmpty() || deps_.userId.isEmpty()) co_return false;
    const qint64 now = deps_.pacer->nowMs();
    std::optional<Kept> draft;
    const auto key = qMakePair(deps_.userId, id);
    // Whole hours are counted: 5 hours 59 minutes give 5 and the draft is used, 6 hours give 6 and
    // it is not. The vault copy has the same limit in milliseconds.
    if (auto it = kept().constFind(key); it != kept().constEnd() && (now - it->at) / 3600000 < 6) draft = *it;
    // The vault is read only if memory has no usable draft, as the memory copy holds more.
    if (!draft && deps_.vault) {
        bool ok = true;
        const std::optional<QString> text = deps_.vault->read(draftKey(deps_.userId, id), &ok);
        if (ok && text) {
            const QJsonDocument doc = QJsonDocument::fromJson(text->toUtf8());
            const QJsonObject o = doc.object();
            const QJsonValue at = o.value(QStringLiteral("at"));
            // A missing time counts as 0 and so as long expired, while a time of another type
            // rejects the entry.
            const bool atOk = at.isUndefined() || at.isDouble();
            const qint64 atMs = at.isDouble() ? qint64(at.toDouble()) : 0;
            if (doc.isObject() && o.value(QStringLiteral("vals")).isObject() && atOk && now - atMs < kDraftLifeMs) {
                Kept k;
                k.at = now;
                k.lang = o.contains(QStringLiteral("lang")) ? textOr(o, "lang") : lang_;
                const QJsonObject vals = o.value(QStringLiteral("vals")).toObject();
                for (auto it = vals.constBegin(); it != vals.constEnd(); ++it) k.vals.insert(it.key(), json::textOf(it.value()).value_or(QString()));
                if (o.value(QStringLiteral("asked")).isArray())
                    for (const QJsonValue &a : o.value(QStringLiteral("asked")).toArray()) k.asked << json::textOf(a).value_or(QString());
                draft = k;
            }
        }
    }
    if (!draft || !open_) co_return false;
    if (draft->vals.isEmpty() && draft->files.isEmpty()) co_return false;
    for (auto it = draft->vals.constBegin(); it != draft->vals.constEnd(); ++it)
        if (fieldIndex(it.key()) >= 0) ans_.values.insert(it.key(), it.value());
    for (auto it = draft->files.constBegin(); it != draft->files.constEnd(); ++it)
        if (fieldIndex(it.key()) >= 0) ans_.files.insert(it.key(), it.value());
    for (const QString &a : draft->asked) {
        const int i = fieldIndex(a);
        if (i < 0 || asked_.contains(a)) continue;
        // A required question whose answer did not survive, such as a file missing from the vault
        // copy, is not marked as asked, so next() brings it up again.
        if (ans_.filled(fields_[i]) || !fields_[i].required) asked_.append(a);
    }
    if (isLanguage(draft->lang)) {
        lang_ = draft->lang;
        remembered() = draft->lang;
    }
    // The draft's language stands in for the choice, so pickLang() treats a later pick as a
    // change.
    langChosen_ = true;
    for (Msg m : draft->msgs) {
        // Old marks are cleared, since they belong to a state of the talk that has passed.
        m.check = false;
        m.fresh = false;
        msgs_.append(m);
    }
    touch();
    co_await typingFor(380);
    if (!self || !open_) co_return true;
    QStringList summary;
    int count = 0;
    // A vault draft has no bubbles, so the user gets a list of the restored answers in their
    // place.
    if (draft->msgs.isEmpty()) {
        for (int i = 0; i < fields_.size(); ++i) {
            const Field &f = fields_[i];
            if (!shown(i)) continue;
            // A stored text that filled() takes for a skip phrase is still listed. Unticked boxes
            // are not.
            const bool hasText = f.type != QLatin1String("checkbox") && !ans_.values.value(f.id).trimmed().isEmpty();
            if (!ans_.filled(f) && !hasText) continue;
            // Lists at most 12 answers but keeps counting, so that a thirteenth adds the "…" line
            // below.
            if (++count > 12) continue;
            QString v;
            if (f.isFile()) v = QStringLiteral("📎 ") + ans_.files.value(f.id).name;
            else if (f.type == QLatin1String("yesno") || f.type == QLatin1String("checkbox"))
                v = say(ans_.values.value(f.id) == QLatin1String("Yes") ? QStringLiteral("yes") : QStringLiteral("no"));
            else v = ans_.values.value(f.id);
            summary << QStringLiteral("✓ ") + upperFirst(f.label) + QStringLiteral(": ") + v;
        }
        if (count > 12) summary << QStringLiteral("…");
    }
    Msg m;
    m.kind = QStringLiteral("fixed");
    m.text = say(QStringLiteral("restored")) + (summary.isEmpty() ? QString() : QLatin1Char('\n') + summary.join(QLatin1Char('\n')));
    m.fresh = true;
    push(std::move(m));
    co_await go();
    co_return true;
}

// Starts the same form again with no answers. The chosen language and the earlier bubbles stay.
QCoro::Task<void> IlsenaFormState::fresh()
{
    drop();
    // A question or correction still under way sees the new number and gives up, so it cannot
    // write into the emptied answers.
    ++turn_;
    ans_.values.clear();
    ans_.files.clear();
    asked_.clear();
    ticked_.clear();
    ended_ = false;
    cur_ = -1;
    changeChips_ = false;
    // Lets the heading of the first section be shown again.
    lastSection_ = -1;
    for (Msg &m : msgs_) {
        m.check = false;
        m.fresh = false;
    }
    pushSay(QString(), say(QStringLiteral("freshDone")));
    co_await go();
}

// Ends the conversation once; further calls do nothing. Suspended coroutines see open_ as false
// when they wake, and stop.
void IlsenaFormState::close()
{
    if (!open_) return;
    // After sending, the draft has been dropped, and saving here would bring the sent answers
    // back.
    if (mode_ != QLatin1String("after")) keep();
    stopHandsFree();
    // Covers a pass still running although hands-free was already off, which stopHandsFree()
    // passes over.
    if (listening_ && deps_.speech) deps_.speech->cancel();
    listening_ = false;
    open_ = false;
    touch();
}

} // namespace quel::assistant
