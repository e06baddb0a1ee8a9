/*
 * Joins the dialog to one IlsenaFormState: getters read the conversation directly instead of
 * keeping copies, and a change in it first updates the bubble list and is then passed on as a
 * single signal. Taps and text go straight to the conversation, which calls back through three
 * hooks when it wants a file, a date or a time; those run as coroutines and hand their result back
 * by field id. A coroutine may outlive the window, so it checks a guarded pointer after waiting.
 * openIlsenaForm owns the controller from the first load until the dialog has closed.
 */
#include "assistant/window/ilsena_window.h"

#include "assistant/texts.h"
#include "core/api.h"
#include "core/json_read.h"
#include "core/store.h"
#include "engine/engine.h"
#include "facilities/speech.h"
#include "ui/blocks.h"
#include "ui/file_dialogs.h"
#include "ui/open_page.h"
#include "ui/pickers.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QQmlEngine>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>


// Resources live in a static library: the linker keeps them only when named.
static void initIlsenaResources() { Q_INIT_RESOURCE(ilsena); }

namespace quel {
namespace assistant {

namespace {

// A missing key and a value that textOf cannot give as text both come out empty, so callers need a
// single test.
QString textOr(const QJsonObject &o, const char *key)
{
    return json::textOf(o.value(QLatin1String(key))).value_or(QString());
}

} // namespace

// ---- the bubbles

int IlsenaMessages::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(rows_.size()); }

QVariant IlsenaMessages::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rows_.size()) return {};
    const Msg &m = rows_[index.row()];
    switch (role) {
    case Mine: return m.mine;
    case Text: return m.text;
    case Bold: return m.bold;
    case Small: return m.small.join(QLatin1Char('\n'));
    case Kind: return m.kind;
    case Edit: return m.edit;
    case Time: return m.time;
    case Check: return m.check;
    case Fresh: return m.fresh;
    // The user's own bubbles have one fixed colour; the kind decides only for the assistant's.
    case Colour: return m.mine ? QStringLiteral("#D9FDD3") : bubbleColour(m.kind);
    default: return {};
    }
}

// Delegates find the roles by these names, so a name changed here must change in the QML too.
QHash<int, QByteArray> IlsenaMessages::roleNames() const
{
    return {{Mine, "mine"}, {Text, "text"},   {Bold, "bold"},   {Small, "small"}, {Kind, "kind"},
            {Edit, "edit"}, {Time, "time"},   {Check, "check"}, {Fresh, "fresh"}, {Colour, "colour"}};
}

// Compares what data() shows. Colour is left out because it follows from mine and kind; a field
// added to the roles must be added here, or follow() will miss its changes.
static bool sameBubble(const Msg &a, const Msg &b)
{
    return a.mine == b.mine && a.text == b.text && a.bold == b.bold && a.small == b.small && a.kind == b.kind &&
           a.edit == b.edit && a.time == b.time && a.check == b.check && a.fresh == b.fresh;
}

// Matches old and new bubbles by position. With 3 rows and 5 messages of which the second differs,
// row 1 is reported as changed and rows 3 and 4 as inserted, so views keep the other rows.
void IlsenaMessages::follow(const QList<Msg> &messages)
{
    // Bubbles are only ever added at the end; flags of earlier ones may change.
    if (messages.size() < rows_.size()) {
        // A shorter list cannot be an extension of the old one, so the rows are replaced as a
        // whole.
        beginResetModel();
        rows_ = messages;
        endResetModel();
        return;
    }
    const qsizetype old = rows_.size();
    for (qsizetype i = 0; i < old; ++i) {
        if (sameBubble(rows_[i], messages[i])) continue;
        rows_[i] = messages[i];
        emit dataChanged(index(int(i)), index(int(i)));
    }
    if (messages.size() > old) {
        // The last row is inclusive, and views must be told before rows_ grows.
        beginInsertRows({}, int(old), int(messages.size() - 1));
        for (qsizetype i = old; i < messages.size(); ++i) rows_.append(messages[i]);
        endInsertRows();
    }
}

// ---- the window

IlsenaWindow::IlsenaWindow(IlsenaFormState::Deps deps, QJsonObject service, QQuickItem *context, QObject *parent)
    : QObject(parent), state_(std::make_unique<IlsenaFormState>(std::move(deps), std::move(service))),
      messages_(new IlsenaMessages(this)), context_(context)
{
    // The bubbles are brought up to date before the signal, so a handler that reads the properties
    // finds both in step.
    connect(state_.get(), &IlsenaFormState::changed, this, [this] {
        messages_->follow(state_->messages());
        emit changed();
    });
    connect(state_.get(), &IlsenaFormState::notice, this, [this](const QString &text) {
        if (context_) toast(context_, text);
    });
    // The hooks are plain functions that Qt does not disconnect when the window goes, so they hold
    // a guarded pointer instead of a bare this.
    QPointer<IlsenaWindow> self(this);
    state_->pickFile = [self](const Field &f) {
        if (self) self->pickFile(f);
    };
    state_->pickDate = [self](const Field &f) {
        if (self) self->pickDate(f);
    };
    state_->pickTime = [self](const Field &f) {
        if (self) self->pickTime(f);
    };
}

IlsenaWindow::~IlsenaWindow()
{
    // Also covers a window destroyed without close(). After a normal close() this is the second
    // call on the same conversation, so its close() has to bear repeating.
    if (state_) state_->close();
}

void IlsenaWindow::start() { state_->load(); }

QString IlsenaWindow::say(const QString &key) const { return assistant::say(state_->lang(), key); }
// Unlike say(), this reads one table with no fallback, so a key used here must exist there in each
// language.
QString IlsenaWindow::app(const QString &key) const { return appText(state_->lang(), key); }

QString IlsenaWindow::subtitle() const
{
    if (state_->typing()) return say(QStringLiteral("typingNow"));
    // Nothing is put between the two, so progress() has to bring its own separator.
    return state_->serviceName() + state_->progress();
}

QString IlsenaWindow::languageChip() const
{
    // Empty outside the chat, before the form has arrived, when it has no fields, and below when
    // the language code is not in the list.
    if (state_->mode() != QLatin1String("chat") || !loaded() || state_->fields().isEmpty()) return {};
    for (const auto &l : languages())
        if (l.first == state_->lang()) return QStringLiteral("🌐 ") + l.second;
    return {};
}

// The common gate for chips and input line: they stay away during loading, after a load error and
// for a form without fields.
bool IlsenaWindow::conversing() const
{
    return state_->mode() == QLatin1String("chat") && loaded() && !state_->loadError() && !state_->fields().isEmpty();
}

QString IlsenaWindow::price() const
{
    // Before the form is loaded an empty object stands in, so the lookup gives undefined and the
    // price is empty. The const reference keeps that temporary alive to the end of the method.
    const QJsonObject &o = state_->form() ? *state_->form() : QJsonObject();
    const QJsonValue p = o.value(QStringLiteral("price"));
    if (p.isUndefined() || p.isNull()) return {};
    return rupees(p);
}

QString IlsenaWindow::description() const
{
    const QString d = state_->form() ? textOr(*state_->form(), "description") : QString();
    return d.trimmed().isEmpty() ? QString() : upperFirst(d);
}

QString IlsenaWindow::provider() const
{
    if (!state_->form()) return {};
    const QString by = textOr(*state_->form(), "providedBy");
    // The text "null" counts as no value, here and for the location. With both present the result
    // reads "provider · location"; without a provider the location is not shown either.
    if (by.isEmpty() || by == QLatin1String("null")) return {};
    const QString loc = textOr(*state_->form(), "location");
    return loc.isEmpty() || loc == QLatin1String("null") ? by : by + QStringLiteral(" · ") + loc;
}

QVariantList IlsenaWindow::chipList(const QList<Chip> &chips) const
{
    // QML reads maps, not the Chip struct. The code travels out here and comes back through chip()
    // when tapped.
    QVariantList out;
    for (const Chip &c : chips)
        out << QVariantMap{{QStringLiteral("label"), c.label}, {QStringLiteral("code"), c.code}, {QStringLiteral("look"), c.look}};
    return out;
}

QVariantList IlsenaWindow::upperChips() const { return conversing() ? chipList(state_->upperChips()) : QVariantList(); }
QVariantList IlsenaWindow::lowerChips() const { return conversing() ? chipList(state_->lowerChips()) : QVariantList(); }

QString IlsenaWindow::hint() const
{
    if (state_->mode() == QLatin1String("review"))
        return state_->listening() ? app(QStringLiteral("listening")) : say(QStringLiteral("sumPh"));
    return state_->inputHint(state_->listening());
}

QString IlsenaWindow::inputKind() const
{
    const Field *f = state_->current();
    // No current field, a choice and a file all get the plain keyboard kind, whatever the field's
    // type says.
    if (!f || f->isChoice() || f->isFile()) return QStringLiteral("text");
    if (f->type == QLatin1String("tel") || f->type == QLatin1String("number")) return QStringLiteral("phone");
    if (f->type == QLatin1String("email")) return QStringLiteral("email");
    if (f->type == QLatin1String("textarea")) return QStringLiteral("multiline");
    return QStringLiteral("text");
}

QVariantList IlsenaWindow::reviewRows() const
{
    QVariantList out;
    for (const auto &r : state_->reviewRows())
        out << QVariantMap{{QStringLiteral("label"), r.label}, {QStringLiteral("value"), r.value}};
    return out;
}

bool IlsenaWindow::sumMissingWarns() const
{
    bool warn = false;
    // Called for its flag alone; the text it returns is read through the sumMissing property.
    state_->sumMissing(&warn);
    return warn;
}

QVariantMap IlsenaWindow::texts() const
{
    // The first list is read from the app table, the second from the general one with its
    // fallback, so a new key must go into the list that fits its table. The map is built at each
    // read and thus follows a change of language.
    QVariantMap t;
    for (const char *k : {"review", "edit", "amount", "payNote", "payOpened", "afterWhere", "afterNote", "done", "listening"})
        t.insert(QLatin1String(k), app(QLatin1String(k)));
    for (const char *k : {"sumTitle", "after", "afterPaid", "openOrders", "close", "keep"})
        t.insert(QLatin1String(k), say(QLatin1String(k)));
    return t;
}

// The property is announced by changed, so the time shown moves on with the conversation and not
// by a timer.
QString IlsenaWindow::clock() const { return hhmm(QTime::currentTime()); }

void IlsenaWindow::chip(const QString &code, const QString &label) { state_->chip(code, label); }
void IlsenaWindow::setInput(const QString &text)
{
    // Text equal to the current input is dropped, so an input line refreshed by changed and
    // handing its text back does not start another round.
    if (text != state_->input()) state_->setInput(text);
}
void IlsenaWindow::send() { state_->send(); }
void IlsenaWindow::mic() { state_->mic(); }
void IlsenaWindow::tapLanguage() { state_->languageChip(); }
void IlsenaWindow::check() { state_->check(); }
void IlsenaWindow::fresh() { state_->fresh(); }
void IlsenaWindow::backToEdit() { state_->backToEdit(); }
void IlsenaWindow::submit() { state_->submit(); }

void IlsenaWindow::close()
{
    if (closed_) return;
    // Set before the calls below, so a handler that calls close() again returns at once and
    // closing is emitted a single time.
    closed_ = true;
    state_->close();
    emit closing();
}

void IlsenaWindow::openOrders()
{
    // Noted before closing, because openIlsenaForm reads ordersAsked() once the dialog has ended.
    orders_ = true;
    close();
}

// ---- pickers

QCoro::Task<void> IlsenaWindow::pickFile(Field f)
{
    // The field is taken by value because the coroutine goes on after its caller has returned.
    QPointer<IlsenaWindow> self(this);
    // Once picking has started, each way out with the window still alive reports back, by
    // endPicking() for a cancelled dialog or by fileChosen() for the rest.
    if (!state_->startPicking()) co_return;
    // The desktop's dialog for one PDF, JPG or PNG file, from the Pictures folder.
    const QString filter = nameFilter(QStringLiteral("PDF, JPG, PNG"),
                                      {QStringLiteral("pdf"), QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("png")});
    FileChoice chosen;
    try {
        auto asking = chooseFileToOpen(context_, say(QStringLiteral("choose")), filter, picturesFolder());
        chosen = co_await std::move(asking);
    } catch (...) {
        // An exception from the dialog is turned into the failed flag and reported like any other
        // failure.
        chosen.failed = true;
    }
    // The window may have been destroyed while the dialog was open; no member may be touched
    // before this test.
    if (!self) co_return;
    const QString path = chosen.path;
    const bool failed = chosen.failed;
    if (path.isEmpty() && !failed) {
        state_->endPicking();
        co_return;
    }
    if (failed) {
        state_->fileChosen(f.id, QString(), QByteArray(), true);
        co_return;
    }
    const QFileInfo info(path);
    // A file over the limit is refused with its size, never read whole.
    if (info.size() > IlsenaFormState::kFileLimit) {
        state_->fileChosen(f.id, info.fileName(), QByteArray(), false, info.size());
        co_return;
    }
    // Read on a worker: a slow disk never holds the window up.
    auto reading = QtConcurrent::run([path]() -> std::pair<QByteArray, bool> {
        // Works on its own copy of the path and on no member, since it runs on another thread and
        // may outlast the window.
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) return {QByteArray(), false};
        // One byte above the limit is asked for, so a file that grew after the size check shows as
        // too long without being read whole.
        QByteArray bytes = file.read(IlsenaFormState::kFileLimit + 1);
        // An error midway makes the whole read a failure, even if some bytes arrived.
        return {bytes, file.error() == QFile::NoError};
    });
    const auto [bytes, read] = co_await reading;
    if (!self) co_return;
    state_->fileChosen(f.id, info.fileName(), bytes, !read);
}

static PickerTexts pickerTexts(const QString &lang, const QString &title)
{
    PickerTexts t;
    t.title = title;
    t.ok = appText(lang, QStringLiteral("done"));
    t.cancel = say(lang, QStringLiteral("close"));
    // Only "hi" gets Hindi names of days and months; any other language code uses the Indian
    // English locale.
    t.locale = lang == QLatin1String("hi") ? QLocale(QLocale::Hindi, QLocale::India) : QLocale(QLocale::English, QLocale::India);
    return t;
}

QCoro::Task<void> IlsenaWindow::pickDate(Field f)
{
    QPointer<IlsenaWindow> self(this);
    const QDate today = QDate::currentDate();
    // The last day offered is 1 January twenty years on: opened in 2030, it is 1 January 2050. The
    // quel:: prefix is needed because the method of the same name hides the free function.
    auto asking = quel::pickDate(context_, QDate(1900, 1, 1), today, QDate(today.year() + 20, 1, 1),
                                 pickerTexts(state_->lang(), app(QStringLiteral("date"))));
    const std::optional<QDate> d = co_await std::move(asking);
    // A cancelled picker gives no value, and the conversation is then told nothing.
    if (!self || !d) co_return;
    state_->datePicked(f.id, *d);
}

QCoro::Task<void> IlsenaWindow::pickTime(Field f)
{
    QPointer<IlsenaWindow> self(this);
    auto asking = quel::pickTime(context_, QTime::currentTime(), pickerTexts(state_->lang(), app(QStringLiteral("time"))));
    const std::optional<QTime> t = co_await std::move(asking);
    if (!self || !t) co_return;
    state_->timePicked(f.id, *t);
}

void registerIlsenaTypes()
{
    static bool done = false;
    if (done) return;
    done = true;
    // The helper stands outside the namespaces because Q_INIT_RESOURCE cannot be used inside one.
    initIlsenaResources();
    qmlRegisterUncreatableType<IlsenaWindow>("Quelmo", 1, 0, "IlsenaWindow", QStringLiteral("made by openIlsenaForm"));
}

} // namespace assistant

QCoro::Task<void> openIlsenaForm(QQuickItem *context, QuelStore *store, QJsonObject service,
                                 std::function<void()> onOrders, std::function<void()> onSent)
{
    QPointer<QQuickItem> where(context);
    // Without a window to show over, or without a store, the task ends at once and neither
    // callback runs.
    if (!where || !where->window() || !store) co_return;
    assistant::registerIlsenaTypes();
    assistant::IlsenaFormState::Deps deps;
    deps.api = store->api;
    deps.vault = store->secure;
    deps.userId = store->userId;
    // With no engine running, speech keeps its default value.
    if (Engine *e = Engine::current()) deps.speech = e->facilities().get<SpeechRecognizer>(QStringLiteral("speech"));
    deps.openSite = [](const QString &path) { return openPage(path); };
    deps.onSent = onSent;
    auto window = std::make_unique<assistant::IlsenaWindow>(deps, service, where);
    // Keeps the QML engine from garbage-collecting an object that this function owns.
    QQmlEngine::setObjectOwnership(window.get(), QQmlEngine::CppOwnership);
    QVariantMap props;
    props.insert(QStringLiteral("form"), QVariant::fromValue<QObject *>(window.get()));
    window->start();
    auto showing = showDialog(where, QStringLiteral("qrc:/quel/qml/IlsenaForm.qml"), props);
    co_await std::move(showing);
    window->close(); // the dialog went without a word: the window closes with it
    // Read now, because release() below empties the pointer.
    const bool orders = window->ordersAsked();
    // The dialog's items go with a deferred delete; their controller after them.
    window.release()->deleteLater();
    if (orders && onOrders) onOrders();
}

} // namespace quel
