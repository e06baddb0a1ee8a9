// The Rar Uri box of a box site's dashboard and its due reminders: the order
// deals and the user's own ledger sorted into the two sides, and the reminders by
// WhatsApp, by a message in one of the user's chats, or by Ilsena. These are
// operations of the site page's record (site_screen.h).
#include "sites/site_screen.h"

#include "core/api.h"
#include "core/store.h"
#include "sites/khata_rules.h"
#include "sites/note_text.h"
#include "ui/blocks.h"
#include "ui/navigator.h"
#include "ui/open_page.h"
#include "ui/ui_helpers.h"

#include <QClipboard>
#include <QDate>
#include <QGuiApplication>
#include <QJSEngine>
#include <QQmlEngine>
#include <QQuickWindow>

namespace quel {

namespace {

// Both the order of the three tiles and the keys under which khataView's counts and sums are
// looked up.
const char *const kStates[3] = {"pending", "progress", "done"};

// A missing or null value becomes empty text, so a comparison with a fixed word simply fails and
// an empty check covers all such cases.
QString textOf(const QJsonValue &v) { return v.isUndefined() || v.isNull() ? QString() : jsonText(v); }

QString money(double v) { return rs(QJsonValue(v)); }

// The local date as year, month and day with leading zeros, a form in which text order is also
// date order.
QString today() { return QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")); }

// One request's answer, or how it failed.
struct Reply {
    bool failed = false;
    QJsonValue value;
    std::optional<QString> message; // a service error's
    // Stays 0 unless the service itself answered with an error. loadOwn uses it to tell a user
    // without a ledger from a real failure.
    int status = 0;
};

// Never throws.
QCoro::Task<Reply> ask(QPointer<Api> api, QString method, QString path, std::optional<QJsonObject> body) {
    // The arguments are taken by value because they must live in the coroutine until the answer
    // arrives; references to a caller's temporaries would dangle after the first suspension.
    Reply out;
    if (!api) {
        out.failed = true;
        co_return out;
    }
    try {
        // A request without a body passes an undefined value, which differs from both an empty
        // object and a JSON null.
        const QJsonValue json = body ? QJsonValue(*body) : QJsonValue(QJsonValue::Undefined);
        QJsonValue value = co_await api->req(method, path, json);
        out.value = value;
    } catch (const ApiError &e) {
        out.failed = true;
        out.message = e.message;
        out.status = e.status;
    } catch (...) {
        out.failed = true;
    }
    co_return out;
}

} // namespace

// Sends a text into the chat that has just opened, once, whatever became of the
// page that asked for it.
class SendOnOpen : public QObject {
    Q_OBJECT
public:
    // The store is the parent, not the page, so the object outlives the page that asked for the
    // message. If the chat is never opened, it goes when the store does.
    SendOnOpen(QuelStore *store, QString text) : QObject(store), store_(store), text_(std::move(text)) {}
    Q_INVOKABLE void run() {
        // deleteLater() acts only when the event loop gets to it, so a second call can still
        // arrive before that. The flag keeps the text from being sent twice.
        if (done_) return;
        done_ = true;
        if (store_) store_->sendText(text_);
        deleteLater();
    }

private:
    QPointer<QuelStore> store_;
    QString text_;
    bool done_ = false;
};

// ---- the box

QVariantMap SiteScreenState::khata() {
    // Not const, because building the map can also move dealSide_. Everything the box shows is
    // worked out anew from the held lists at each read.
    QVariantMap out;
    // One source is enough: the order deals show even if the ledger failed, and the ledger shows
    // even if the live lists did.
    out.insert(QStringLiteral("ready"), received_ || placed_ || own_);
    out.insert(QStringLiteral("loadingBar"), ownLoad_ == QLatin1String("loading"));
    out.insert(QStringLiteral("ownError"), ownError_.value_or(QString()));
    out.insert(QStringLiteral("liveError"), liveError_.value_or(QString()));
    out.insert(QStringLiteral("refreshing"), khataRefreshing_);
    const KhataView v = khataView(received_, placed_, own_, b2bOff(), dealSide_, stateTab_);
    // With nothing to receive, the box stays on the pay side.
    dealSide_ = v.side;
    // Taken from the side khataView settled on, which may differ from the one the user picked, so
    // that rows, badges and links agree with each other.
    const bool receiving = v.side == QLatin1String("received");
    out.insert(QStringLiteral("side"), v.side);
    // The switch is offered only when both sides have something, as otherwise there is no second
    // side to go to.
    out.insert(QStringLiteral("switchShown"), v.receiveHas && v.payHas);
    QVariantList tiles;
    for (const char *s : kStates) {
        const QString state = QLatin1String(s);
        tiles.append(QVariantMap{{QStringLiteral("state"), state},
                                 {QStringLiteral("label"), khataLabel(state)},
                                 {QStringLiteral("count"), v.counts.value(state)},
                                 {QStringLiteral("sum"), money(v.sums.value(state))},
                                 {QStringLiteral("colour"), QColor(khataColour(state))},
                                 {QStringLiteral("chosen"), state == stateTab_}});
    }
    out.insert(QStringLiteral("tiles"), tiles);
    QString empty, more;
    // Two kinds of empty: the whole side has nothing, which gets an explanation as well, or just
    // the chosen state has no rows, where the text names that state and the other tiles may still
    // hold some.
    if (v.sideEmpty) {
        empty = QStringLiteral("Nothing yet.");
        more = QStringLiteral("Amounts agreed in orders and your own Rar Uri entries show here.");
    } else if (v.rows.isEmpty()) {
        empty = QStringLiteral("Nothing ") + khataLabel(stateTab_).toLower() + QStringLiteral(" here.");
    }
    out.insert(QStringLiteral("empty"), empty);
    out.insert(QStringLiteral("emptyMore"), more);
    QVariantList rows;
    // dealRow and ownRow return the same set of keys, filling those that do not apply with neutral
    // values. A key added to one belongs in the other too, so that the box can read any row the
    // same way.
    for (const KhataRow &r : v.rows) rows.append(r.own ? ownRow(r.data) : dealRow(r.data, receiving));
    out.insert(QStringLiteral("rows"), rows);
    return out;
}

QVariantMap SiteScreenState::dealRow(const QJsonObject &order, bool receiving) const {
    // An order without a recognised deal state is drawn as pending, and a missing deal becomes an
    // empty object, so the lookups below find undefined values instead of failing.
    const QString state = dealState(order).value_or(QStringLiteral("pending"));
    const QJsonObject deal = dealOf(order).value_or(QJsonObject());
    const QColor colour(khataColour(state));
    const QJsonValue service = order.value(QLatin1String("serviceName"));
    const QJsonValue amount = deal.value(QLatin1String("amount"));
    QStringList who;
    // The card names the other party: the customer when money is to be received, the provider when
    // it is to be paid. With no name but an enquiry number 12, the line is just "#12".
    const QString person = cap(jsTrim(textOf(order.value(QLatin1String(receiving ? "customerName" : "providerName")))));
    if (!person.isEmpty()) who << QStringLiteral("👤 ") + person;
    const QJsonValue enquiry = order.value(QLatin1String("enquiryNo"));
    if (!enquiry.isUndefined() && !enquiry.isNull()) who << QStringLiteral("#") + jsonText(enquiry);
    QString badge;
    // Within the pending state, a deal marked "unpaid" reads "Not paid" on both sides; that test
    // comes first, ahead of the wording for receiving or paying.
    if (state == QLatin1String("pending"))
        badge = textOf(deal.value(QLatin1String("status"))) == QLatin1String("unpaid") ? QStringLiteral("Not paid")
                : receiving                                                            ? QStringLiteral("To receive")
                                                                                       : QStringLiteral("To pay");
    else if (state == QLatin1String("progress"))
        badge = receiving ? QStringLiteral("Paid · confirm it") : QStringLiteral("Paid · to be confirmed");
    else
        badge = receiving ? QStringLiteral("Received") : QStringLiteral("Paid");
    QStringList dates;
    const qint64 set = msOf(deal.value(QLatin1String("setAt")));
    const qint64 claimed = msOf(deal.value(QLatin1String("claimedAt")));
    const qint64 done = msOf(deal.value(QLatin1String("doneAt")));
    if (set > 0) dates << QStringLiteral("Agreed ") + dayLabel(set);
    // The claimed time is left out while the deal is pending, so a card does not say "Paid" with a
    // date beside a badge saying it is still to be paid.
    if (claimed > 0 && state != QLatin1String("pending")) dates << QStringLiteral("Paid ") + dayLabel(claimed);
    if (done > 0) dates << QStringLiteral("Confirmed ") + dayLabel(done);
    QString site, siteLabel;
    const QString host = site_.url.isEmpty() ? QString() : siteHost(site_.url);
    // A link is offered where the website has a step to take: on both sides in progress, and for a
    // pending deal on the paying side. A pending deal to be received gets the reminder buttons
    // instead ("send" below), and a finished one gets neither.
    if (!host.isEmpty() && (state == QLatin1String("progress") || (!receiving && state == QLatin1String("pending")))) {
        site = QStringLiteral("https://") + host + QStringLiteral("/dashboard.html#orders-") +
               QLatin1String(receiving ? "received" : "placed");
        siteLabel = receiving ? QStringLiteral("Confirm on the website") : QStringLiteral("Pay on the website");
    }
    // The "d" before the id keeps order 7 ("d7") apart from own entry 7 ("o7") when both are in
    // one list. The last fields belong to own entries and are fixed here.
    return {{QStringLiteral("kind"), QStringLiteral("deal")},
            {QStringLiteral("key"), QStringLiteral("d") + jsonText(order.value(QLatin1String("id")))},
            {QStringLiteral("id"), jsonText(order.value(QLatin1String("id")))},
            {QStringLiteral("title"), cap(service.isUndefined() || service.isNull() ? QStringLiteral("Order") : textOf(service))},
            {QStringLiteral("amount"), amount.isUndefined() || amount.isNull() ? QString() : rs(amount)},
            {QStringLiteral("colour"), colour},
            {QStringLiteral("border"), colour},
            {QStringLiteral("who"), who.join(QStringLiteral("  ·  "))},
            {QStringLiteral("badge"), badge},
            {QStringLiteral("facts"), dates.join(QStringLiteral("  ·  "))},
            {QStringLiteral("factsRed"), false},
            {QStringLiteral("send"), receiving && state == QLatin1String("pending")},
            {QStringLiteral("site"), site},
            {QStringLiteral("siteLabel"), siteLabel},
            {QStringLiteral("strip"), false},
            {QStringLiteral("overdue"), false},
            {QStringLiteral("every"), 0},
            {QStringLiteral("sendNow"), false},
            {QStringLiteral("sending"), false},
            {QStringLiteral("status"), QString()}};
}

QVariantMap SiteScreenState::ownRow(const QJsonObject &entry) const {
    const QString state = ownState(entry);
    // Any kind other than "supplier", a missing one included, is treated as a customer, meaning
    // money to be received.
    const bool customer = textOf(entry.value(QLatin1String("kind"))) != QLatin1String("supplier");
    const double due = amt(entry.value(QLatin1String("due")));
    const double added = amt(entry.value(QLatin1String("added")));
    const double cleared = amt(entry.value(QLatin1String("cleared")));
    const QString phone = digitsOf(entry.value(QLatin1String("phone")));
    const QString by = jsTrim(textOf(entry.value(QLatin1String("clearBy"))));
    const bool late = overdue(entry, today());
    const QString id = textOf(entry.value(QLatin1String("id")));
    // An entry without a stored setting gives an empty object, so it reads as no automatic
    // reminders and not on Quelmo.
    const QJsonObject setting = autoSend_.value(id);
    const double everyValue = setting.value(QLatin1String("every")).toDouble(0);
    // Converting a double that does not fit an int is undefined in C++, so the value must be
    // finite and below 1e9 in size first; otherwise 0 is used. A fraction is cut off: 1.9 becomes
    // 1.
    const int every = std::isfinite(everyValue) && std::fabs(everyValue) < 1e9 ? int(everyValue) : 0;
    // Compared with a JSON true, so a number 1 or the text "true" does not count as being on the
    // app.
    const bool onApp = setting.value(QLatin1String("onQuelmo")) == QJsonValue(true);
    const QColor colour(khataColour(state));
    QStringList who{QStringLiteral("✍️ My entry")};
    if (!phone.isEmpty()) who << QStringLiteral("📞 ") + phone;
    // A part payment reads the same on both sides; the other two states are worded by who owes
    // whom.
    const QString badge = state == QLatin1String("pending")    ? (customer ? QStringLiteral("To receive") : QStringLiteral("To pay"))
                          : state == QLatin1String("progress") ? QStringLiteral("Part paid")
                          : customer                           ? QStringLiteral("Cleared")
                                                               : QStringLiteral("Paid");
    QStringList facts;
    // Each fact is shown just when it says something. With 500 added, 200 cleared and 300 due, the
    // line has the total, the paid sum and, if a date is set, the due date. Once nothing is due
    // the date is dropped.
    if (added > 0) facts << QStringLiteral("Total ") + money(added);
    if (cleared > 0) facts << QStringLiteral("Paid ") + money(cleared);
    if (!by.isEmpty() && due > 0) facts << (late ? QStringLiteral("⚠️ ") : QString()) + QStringLiteral("Clear due ") + by;
    const bool sendNow = onApp && !phone.isEmpty();
    // The amount is what is still due, but for a finished entry what was cleared. The reminder
    // strip is for customers who still owe something. The status text is chosen by the phone
    // number alone, whether or not "sendNow" is true.
    return {{QStringLiteral("kind"), QStringLiteral("own")},
            {QStringLiteral("key"), QStringLiteral("o") + id},
            {QStringLiteral("id"), id},
            {QStringLiteral("title"), cap(textOf(entry.value(QLatin1String("name"))))},
            {QStringLiteral("amount"), money(state == QLatin1String("done") ? cleared : due)},
            {QStringLiteral("colour"), colour},
            {QStringLiteral("border"), late ? QColor(0xDC2626) : colour},
            {QStringLiteral("overdue"), late},
            {QStringLiteral("who"), who.join(QStringLiteral("  ·  "))},
            {QStringLiteral("badge"), badge},
            {QStringLiteral("facts"), facts.join(QStringLiteral("  ·  "))},
            {QStringLiteral("factsRed"), late},
            {QStringLiteral("send"), false},
            {QStringLiteral("site"), QString()},
            {QStringLiteral("siteLabel"), QString()},
            {QStringLiteral("strip"), customer && due > 0},
            {QStringLiteral("every"), every},
            {QStringLiteral("sendNow"), sendNow},
            {QStringLiteral("sending"), sendingNow_.contains(id)},
            {QStringLiteral("status"), phone.isEmpty() ? QStringLiteral("Add the mobile number on Brovenhal.")
                                                       : QStringLiteral("Number not on Quelmo yet.")}};
}

void SiteScreenState::khataShown() {
    // This starts the first load and no later one: ownLoad_ leaves the empty state here and the
    // load ends it as "open" or "none". Further loads come from reloadKhata(). The second test
    // covers a reload that is already running.
    if (!ownLoad_.isEmpty() || ownLoading_) return;
    ownLoad_ = QStringLiteral("loading");
    QPointer<SiteScreenState> self(this);
    // Told after the box has been made: the page's bindings are still being
    // evaluated while it is.
    QMetaObject::invokeMethod(this, [self] { if (self) emit self->changed(); }, Qt::QueuedConnection);
    // Once the current frame is on screen.
    QQuickWindow *window = page_ ? page_->window() : nullptr;
    // With no window there will be no frame to wait for, so the load starts on the next turn of
    // the event loop.
    if (!window) {
        QMetaObject::invokeMethod(this, [self] { if (self) self->loadOwn(); }, Qt::QueuedConnection);
        return;
    }
    // The handler has to disconnect itself, but its connection exists only after connect()
    // returns. Both therefore share one heap object, which is filled in by the assignment and
    // freed with the handler.
    auto once = std::make_shared<QMetaObject::Connection>();
    *once = connect(window, &QQuickWindow::frameSwapped, this, [self, once] {
        QObject::disconnect(*once);
        // The signal can be emitted on Qt Quick's render thread. The queued connection brings the
        // handler to this object's thread, where the record may be touched.
        if (self) QMetaObject::invokeMethod(self, [self] { if (self) self->loadOwn(); }, Qt::QueuedConnection);
    }, Qt::QueuedConnection);
    // An idle window draws no frames, so one is asked for; without it the signal might not come
    // and the load would not start.
    window->update();
}

void SiteScreenState::pickDealSide(const QString &side) {
    // An unknown word is ignored, unlike in pickSide, which turns it into "received". The choice
    // can still be moved by khata() if the picked side has nothing.
    if (side != QLatin1String("received") && side != QLatin1String("placed")) return;
    dealSide_ = side;
    redraw();
}

void SiteScreenState::pickKhataState(const QString &state) {
    // The same field as the Orders and My services tabs use; openBox sets it afresh for each box.
    stateTab_ = state;
    redraw();
}

void SiteScreenState::reloadKhata() { runReloadKhata(); }

QCoro::Task<void> SiteScreenState::runReloadKhata() {
    if (khataRefreshing_) co_return;
    QPointer<SiteScreenState> self(this);
    khataRefreshing_ = true;
    emit changed();
    // Both tasks start as they are called, so the two loads overlap and the sign lasts as long as
    // the slower one. Each has its own guard, and one that is already running elsewhere makes its
    // task here end at once.
    QCoro::Task<void> live = loadLive();
    QCoro::Task<void> own = loadOwn();
    co_await live;
    co_await own;
    if (!self) co_return;
    self->khataRefreshing_ = false;
    emit self->changed();
}

QCoro::Task<void> SiteScreenState::loadOwn() {
    // The same guards as in loadLive, with a flag of its own, so the ledger and the live lists can
    // load at the same time without blocking each other.
    if (ownLoading_ || !boxes() || !store_) co_return;
    QPointer<SiteScreenState> self(this);
    ownLoading_ = true;
    QPointer<Api> api = store_->api;
    // Both under way before either is awaited.
    QCoro::Task<Reply> ledgerAsked = ask(api, QStringLiteral("GET"), QStringLiteral("/api/khata/app/lenden"), std::nullopt);
    QCoro::Task<Reply> autoAsked = ask(api, QStringLiteral("GET"), QStringLiteral("/api/khata/autosend"), std::nullopt);
    const Reply ledger = co_await ledgerAsked;
    const Reply settings = co_await autoAsked;
    if (!self) co_return;
    // Reset before the check for a shown page, so a load that ends while the page is away does not
    // block the next one.
    self->ownLoading_ = false;
    if (!self->shown()) co_return;
    if (ledger.failed) {
        // A failed reload after a good one leaves the state "open" and the entries already held in
        // place, so the user keeps seeing them with the error. Only a ledger that has not loaded
        // before is marked "none".
        if (self->ownLoad_ != QLatin1String("open")) self->ownLoad_ = QStringLiteral("none");
        // A user who keeps no own Rar Uri sees the deals alone.
        if (ledger.status == 403 || ledger.status == 404) self->ownError_.reset();
        else if (ledger.message) self->ownError_ = *ledger.message;
        else self->ownError_ = QStringLiteral("Your own Rar Uri entries could not be loaded. Pull down to try again.");
        self->redraw();
        co_return;
    }
    // An answer that is not an object is read as an empty one. Customers come before suppliers in
    // the joined list; the order on screen is khataView's matter.
    const QJsonObject answer = ledger.value.toObject();
    QList<QJsonObject> own = maps(answer.value(QLatin1String("customer")));
    own += maps(answer.value(QLatin1String("supplier")));
    // The reminder settings are secondary: if their request fails, the ledger is still shown, with
    // no automatic setting on any entry. The settings are keyed by the entry's id, as ownRow looks
    // them up.
    QMap<QString, QJsonObject> autoSend;
    if (!settings.failed && settings.value.isObject())
        for (const QJsonObject &a : maps(settings.value.toObject().value(QLatin1String("list"))))
            autoSend.insert(textOf(a.value(QLatin1String("id"))), a);
    self->own_ = own;
    self->autoSend_ = autoSend;
    const QJsonValue me = answer.value(QLatin1String("me"));
    // The user's own details are replaced only by an object, so an answer without them keeps the
    // earlier ones for the reminder texts.
    if (me.isObject()) self->me_ = me.toObject();
    self->ownError_.reset();
    self->ownLoad_ = QStringLiteral("open");
    self->redraw();
}

// ---- the reminders

std::optional<QJsonObject> SiteScreenState::khataOrder(const QString &orderId) const {
    // The loop goes over pointers so that neither list is copied. A list that has not loaded is
    // skipped, and if an id were in both, the received order would win.
    for (const auto *list : {&received_, &placed_})
        if (*list)
            for (const QJsonObject &o : **list)
                if (jsonText(o.value(QLatin1String("id"))) == orderId) return o;
    return std::nullopt;
}

std::optional<QJsonObject> SiteScreenState::ownEntry(const QString &id) const {
    if (own_)
        for (const QJsonObject &e : *own_)
            if (textOf(e.value(QLatin1String("id"))) == id) return e;
    return std::nullopt;
}

void SiteScreenState::dueWhatsApp(const QString &orderId) {
    // The order is looked up at the moment of the tap, by id. If a reload has removed it since the
    // card was drawn, nothing happens.
    if (const auto order = khataOrder(orderId)) sendWhatsApp(dueText(*order), phoneOf(*order));
}

void SiteScreenState::dueQuelmo(const QString &orderId) {
    if (const auto order = khataOrder(orderId)) sendQuelmo(dueText(*order));
}

void SiteScreenState::ownWhatsApp(const QString &id) {
    // The text is built with me_ as well as the entry, so it uses the details from the last ledger
    // answer that had them.
    if (const auto entry = ownEntry(id)) sendWhatsApp(ownDueText(*entry, me_), ownNumber(*entry));
}

void SiteScreenState::ownQuelmo(const QString &id) {
    if (const auto entry = ownEntry(id)) sendQuelmo(ownDueText(*entry, me_));
}

void SiteScreenState::sendWhatsApp(const QString &text, const QString &number) {
    // Done if WhatsApp opened. If not, the text goes to the clipboard so the user can paste it
    // elsewhere, but just while the page is shown, as the toast that tells them of it needs the
    // page.
    if (openPage(whatsAppAddress(text, number)) || !shown()) return;
    QGuiApplication::clipboard()->setText(text);
    if (shown()) toast(page_, QStringLiteral("WhatsApp could not open. The message was copied."));
}

QCoro::Task<void> SiteScreenState::sendQuelmo(QString text) {
    if (!store_ || !shown()) co_return;
    QPointer<SiteScreenState> self(this);
    // Checked before the sheet is opened, so the user gets a reason and not an empty list to
    // choose from.
    const QList<Chat> candidates = store_->forwardable();
    if (candidates.isEmpty()) {
        toast(page_, QStringLiteral("No Quelmo chat yet. Start a chat with the customer first."));
        co_return;
    }
    QVariantList chats;
    // A chat with no other party recorded passes its own id in that place, and a missing photo
    // becomes empty text, so the sheet gets a plain string for each key.
    for (const Chat &c : candidates)
        chats.append(QVariantMap{{QStringLiteral("id"), c.id},
                                 {QStringLiteral("title"), c.title},
                                 {QStringLiteral("other"), c.other.value_or(c.id)},
                                 {QStringLiteral("photo"), c.photo.value_or(QString())}});
    QVariantMap props;
    props.insert(QStringLiteral("chats"), chats);
    props.insert(QStringLiteral("store"), QVariant::fromValue<QObject *>(store_.data()));
    QCoro::Task<QVariant> sheet = showDialog(page_, QStringLiteral("qrc:/quel/qml/SiteChatSheet.qml"), props);
    const QVariant chosen = co_await sheet;
    // Closing the sheet without a choice gives an empty id, which ends the action below with
    // nothing sent.
    const QString chatId = chosen.toString();
    if (!self || !self->shown() || chatId.isEmpty() || !self->store_ || !self->navigator_) co_return;
    // Looked up again by id, since the chat may have gone while the sheet was open and the earlier
    // list was a copy.
    const Chat *chat = self->store_->chatOf(chatId);
    if (!chat) co_return;
    QVariantMap screen = self->navigator_->chatScreenFor(chatId);
    const QString title = capital(chat->title);
    screen.insert(QStringLiteral("title"), title.isEmpty() ? QStringLiteral("Chat") : title);
    // The text goes in once the chat has opened, as if the user had typed it.
    QQmlEngine *engine = qmlEngine(self->page_);
    if (!engine) co_return;
    // Created after the last early return, so no sender is left waiting for a chat that will not
    // open. The script engine does not delete an object that has a parent, so the wrapper below
    // leaves its lifetime to the store.
    auto *sender = new SendOnOpen(self->store_, text);
    // The outer function exists to bind the sender: called once with it, it returns a function
    // without arguments that the chat page can call as "onOpen". That call runs the sender's
    // run().
    QJSValue wrap = engine->evaluate(QStringLiteral("(function(o) { return function() { o.run() } })"));
    QJSValueList args;
    args.append(engine->newQObject(sender));
    screen.insert(QStringLiteral("onOpen"), QVariant::fromValue(wrap.call(args)));
    self->navigator_->showChatPage(screen, self->page_);
}

void SiteScreenState::setAuto(const QString &id, int every) {
    if (const auto entry = ownEntry(id)) runSetAuto(*entry, every);
}

QCoro::Task<void> SiteScreenState::runSetAuto(QJsonObject entry, int every) {
    if (!store_) co_return;
    QPointer<SiteScreenState> self(this);
    const QString id = textOf(entry.value(QLatin1String("id")));
    const QString name = cap(textOf(entry.value(QLatin1String("name"))));
    // Quick taps send one request each; an answer older than one already applied is dropped.
    const qint64 tap = ++autoTaps_[id];
    const QJsonObject body{{QStringLiteral("every"), every}};
    QCoro::Task<Reply> asked = ask(store_->api, QStringLiteral("PUT"),
                                   QStringLiteral("/api/khata/parties/") + seg(id) + QStringLiteral("/autosend"), body);
    const Reply out = co_await asked;
    if (!self || !self->shown()) co_return;
    // If taps 1 and 2 are sent and answer 2 arrives first, 2 is recorded and the late answer 1 is
    // dropped, as 1 is less than 2. In the normal order both are applied, one after the other.
    if (tap < self->autoApplied_.value(id)) co_return;
    // Recorded before the failure check, so a failed answer also outranks older ones. The setting
    // itself then stays as it was.
    self->autoApplied_.insert(id, tap);
    if (out.failed) {
        toast(self->page_, out.message.value_or(QStringLiteral("Could not save. Try again.")));
        co_return;
    }
    // The answer is merged key by key, so fields it does not mention, such as "onQuelmo", keep
    // their values. If the answer is not an object, the requested value alone is stored.
    QJsonObject setting = self->autoSend_.value(id);
    if (out.value.isObject()) {
        const QJsonObject answer = out.value.toObject();
        for (auto it = answer.begin(); it != answer.end(); ++it) setting.insert(it.key(), it.value());
    } else {
        setting.insert(QStringLiteral("every"), every);
    }
    self->autoSend_.insert(id, setting);
    self->redraw();
    toast(self->page_, every == 1 ? QStringLiteral("Ilsena will remind ") + name + QStringLiteral(" in Quelmo after the Clear due date.")
                                  : QStringLiteral("Ilsena will not send reminders to ") + name + QStringLiteral("."));
}

void SiteScreenState::ilsenaNow(const QString &id) {
    // One reminder at a time per entry: the id is added before the request is sent, so a second
    // quick tap ends here.
    if (sendingNow_.contains(id)) return;
    if (const auto entry = ownEntry(id)) runIlsenaNow(*entry);
}

QCoro::Task<void> SiteScreenState::runIlsenaNow(QJsonObject entry) {
    if (!store_) co_return;
    QPointer<SiteScreenState> self(this);
    const QString id = textOf(entry.value(QLatin1String("id")));
    sendingNow_.insert(id);
    // Redrawn before the request so that the row's "sending" shows while it runs.
    redraw();
    QCoro::Task<Reply> asked = ask(store_->api, QStringLiteral("POST"),
                                   QStringLiteral("/api/khata/parties/") + seg(id) + QStringLiteral("/autosend/now"), std::nullopt);
    const Reply out = co_await asked;
    if (!self || !self->shown()) co_return;
    toast(self->page_, out.failed ? out.message.value_or(QStringLiteral("Could not send. Try again."))
                                  : QStringLiteral("Ilsena sent the reminder in Quelmo."));
    // Taken out after success and failure alike, so the user can send again, and redrawn so that
    // the row follows.
    self->sendingNow_.remove(id);
    self->redraw();
}

} // namespace quel

#include "site_screen_khata.moc"
