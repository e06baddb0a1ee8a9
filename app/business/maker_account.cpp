/*
 * Runs three settings sections: the switch that lets the account work on Brovenhal, the list of
 * logged-in devices, and the payout details form. In each, begin() starts the first load once. A
 * request goes through askService and is awaited, and its result is kept in members that the
 * interface reads again on changed(). Switching, logging out and removing ask the user first. Any
 * object or page can be deleted during an await, so both are held in QPointers and tested
 * afterwards. Device and payout loads are also numbered, so that a late answer cannot replace a
 * newer one.
 */
#include "business/maker_account.h"

#include "business/service_ask.h"
#include "core/api.h"
#include "core/build.h"
#include "core/json_read.h"
#include "ui/blocks.h"
#include "ui/open_page.h"
#include "ui/ui_helpers.h"

#include <QDateTime>
#include <QGuiApplication>
#include <QUrl>

namespace quel {

namespace {

const QColor kGreen = QColor::fromRgba(0xFF00A884);

// A value with no text form reads as an empty string, so callers cannot tell a missing field from
// an empty one.
QString textForm(const QJsonValue &v) { return json::textOf(v).value_or(QString()); }

// The dialog of the three sections: "Not now" and the action, red for danger.
QCoro::Task<bool> ask(QQuickItem *page, QString title, QString text, QString action, bool danger = false) {
    // The strings are parameters by value, so the coroutine owns them for as long as the dialog
    // stays open.
    const bool yes = co_await confirmIt(page, title, text, action, QStringLiteral("Not now"), danger ? kDanger : kGreen);
    co_return yes;
}

} // namespace

// The host alone, without scheme, port or path, because it is placed inside sentences the user
// reads.
QString makerDomain() { return QUrl(makerSite()).host(); }

QString makerSwitchTitle(bool on) {
    return on ? QStringLiteral("Brovenhal is allowed") : QStringLiteral("Allow Brovenhal");
}

// `on` is tested first, so `fresh` matters only while the switch is off.
QString makerSwitchSubtitle(bool on, bool fresh, const QString &domain) {
    if (on)
        return QStringLiteral("Brovenhal's notifications, orders and services show in Quelmo, and you can log in on ") +
               domain + QStringLiteral(" with this account.");
    if (fresh)
        return QStringLiteral("This is a Quelmo account. To use Brovenhal, turn this on, then log in on ") + domain +
               QStringLiteral(" with the same email or mobile number.");
    return QStringLiteral("Brovenhal is off in Quelmo. Turn it on to see its notifications, orders and services here.");
}

QString makerAccountPage(const QJsonObject &account, const QString &site) {
    const QJsonValue url = account.value(QLatin1String("url"));
    // Only a missing or null url falls back to `site`. The path is appended as it is, so the base
    // is expected without a slash at its end.
    const QString base = (url.isUndefined() || url.isNull()) ? site : textForm(url);
    return base + QStringLiteral("/account.html");
}

QString loginIconOf(const QJsonObject &entry) {
    // Only a JSON true counts as the app. A missing field, the number 1 or the text "true" all
    // give the globe.
    if (entry.value(QLatin1String("app")) != QJsonValue(true)) return QStringLiteral("globe");
    const QString what = textForm(entry.value(QLatin1String("what")));
    // Case counts: a text with "Windows" in it gives "desktop", while "windows" matches nothing
    // and falls through to "phone".
    for (const char *word : {"Windows", "Mac", "Linux"})
        if (what.contains(QLatin1String(word), Qt::CaseSensitive)) return QStringLiteral("desktop");
    return QStringLiteral("phone");
}

QList<QJsonObject> loginsOf(const QJsonValue &answer, bool app) {
    QList<QJsonObject> out;
    if (!answer.isObject()) return out;
    const QJsonValue list = answer.toObject().value(QLatin1String("logins"));
    if (!list.isArray()) return out;
    // An entry whose "app" is missing or not true belongs to the website list, so each entry lands
    // in exactly one of the two lists.
    for (const QJsonObject &e : json::objectsOf(list.toArray()))
        if ((e.value(QLatin1String("app")) == QJsonValue(true)) == app) out << e;
    return out;
}

QString loginSubtitle(const QJsonObject &entry, qint64 nowMs, const QTimeZone &zone) {
    if (entry.value(QLatin1String("here")) == QJsonValue(true)) return QStringLiteral("This device");
    const QJsonValue usedValue = entry.value(QLatin1String("used"));
    // A time sent as text, or a number that cannot be read as whole, becomes 0, which the next
    // line treats as no known time.
    const qint64 used = usedValue.isDouble() ? json::wholeOf(usedValue).value_or(0) : 0;
    if (used <= 0) return QStringLiteral("Active ");
    QString when = dayLabel(used, nowMs, zone);
    // For today the clock time says more than the day. The test relies on the exact word dayLabel
    // gives: if that word changes there, the row would show it in place of the time.
    if (when == QLatin1String("Today")) when = clockText(used, zone);
    return QStringLiteral("Active ") + when;
}

// ---- the maker-account section

BrovenhalSettingsState::BrovenhalSettingsState(QObject *parent) : QObject(parent) {}

QObject *BrovenhalSettingsState::storeObject() const { return store_.data(); }

void BrovenhalSettingsState::setStore(QObject *store) {
    // An object of another type casts to null and clears the store. Setting a store does not load,
    // so it should be in place before begin().
    store_ = qobject_cast<QuelStore *>(store);
    emit changed();
}

// False until a map has been loaded, so the switch starts as off; only a JSON true turns it on.
bool BrovenhalSettingsState::on() const {
    return map_ && map_->value(QLatin1String("on")) == QJsonValue(true);
}

bool BrovenhalSettingsState::fresh() const {
    return map_ && map_->value(QLatin1String("fresh")) == QJsonValue(true);
}

QString BrovenhalSettingsState::footer() const {
    return QStringLiteral("Quelmo · build ") + QString::number(QUELMO_BUILD_NUMBER);
}

void BrovenhalSettingsState::begin() {
    if (begun_) return;
    begun_ = true;
    load();
}

// A QCoro task starts at once and runs on to its end even though the returned Task is dropped
// here.
void BrovenhalSettingsState::load() { runLoad(); }

QCoro::Task<void> BrovenhalSettingsState::runLoad() {
    QPointer<BrovenhalSettingsState> self(this);
    auto asking = askService(store_, QStringLiteral("GET"), QStringLiteral("/api/cv/brovenhal"), kMakerLoadFailed);
    const Asked got = co_await std::move(asking);
    // From here on members are touched, which is allowed only while the object still exists.
    if (!self) co_return;
    takeMap(got, map_, error_);
    emit changed();
}

void BrovenhalSettingsState::set(QQuickItem *page, bool value) {
    // busy_ is true while a change is being sent and reloaded, and a new one is ignored for that
    // time.
    if (busy_) return;
    runSet(QPointer<QQuickItem>(page), value);
}

QCoro::Task<void> BrovenhalSettingsState::runSet(QPointer<QQuickItem> page, bool value) {
    QPointer<BrovenhalSettingsState> self(this);
    const QString domain = makerDomain();
    bool yes = false;
    if (value) {
        yes = co_await ask(page, QStringLiteral("Allow Brovenhal?"),
                           QStringLiteral("Your Quelmo account will work on Brovenhal too: Brovenhal's notifications, "
                                          "orders and services come here in Quelmo, and you can log in on ") +
                               domain + QStringLiteral(" with the same email or mobile number."),
                           QStringLiteral("Allow"));
    } else if (fresh()) {
        // An account begun in Quelmo is also logged out of the website in browsers when this goes
        // off, so its dialog says so; other accounts get the milder text below.
        yes = co_await ask(page, QStringLiteral("Turn Brovenhal off?"),
                           QStringLiteral("Brovenhal will not show in Quelmo, and ") + domain +
                               QStringLiteral(" will log you out on every browser. Your Quelmo chats stay as they are."),
                           QStringLiteral("Turn off"), true);
    } else {
        yes = co_await ask(page, QStringLiteral("Turn Brovenhal off?"),
                           QStringLiteral("Brovenhal will not show in Quelmo any more. Your Brovenhal account stays as "
                                          "it is."),
                           QStringLiteral("Turn off"), true);
    }
    if (!yes || !self) {
        // The wanted value was never stored, so on() still gives the loaded one; the signal only
        // makes the switch read it again.
        if (self) emit self->changed(); // the switch shows the loaded state again
        co_return;
    }
    busy_ = true;
    emit changed();
    // A local copy, since this object, and store_ with it, may be gone once the answer arrives.
    QPointer<QuelStore> store = store_;
    const QJsonObject body{{QStringLiteral("on"), value}};
    auto asking = askService(store, QStringLiteral("POST"), QStringLiteral("/api/cv/brovenhal"), kMakerNotSaved, body);
    const Asked sent = co_await std::move(asking);
    if (sent.answer && store) {
        // The service has already taken the change, so a failure to refresh the sites is swallowed
        // and must not stop the reload and the message below.
        try {
            const SharedTask<void> sites = store->loadSites(true);
            co_await sites;
        } catch (...) {
        }
        // Awaited before busy_ drops, so the reload has ended by the time the switch can be used
        // again.
        if (self) co_await self->runLoad();
        if (page)
            toast(page, value ? QStringLiteral("Brovenhal is allowed. Log in on ") + domain +
                                    QStringLiteral(" with the same email or mobile number.")
                              : QStringLiteral("Brovenhal is off."));
    } else if (page) {
        toast(page, sent.answer ? kMakerNotSaved : sent.failure);
    }
    // Tested only after the messages, because they need just the page, which may outlive this
    // object.
    if (!self) co_return;
    busy_ = false;
    emit changed();
}

void BrovenhalSettingsState::openSite(QQuickItem *page) {
    // Before the map is loaded an empty object is passed, so the address is built from
    // makerSite().
    const QString address = makerAccountPage(map_.value_or(QJsonObject()), makerSite());
    if (!openPage(address) && page) toast(page, kMakerSiteFailed);
}

// ---- login devices

LoginDevicesState::LoginDevicesState(QObject *parent) : QObject(parent) {
    // Kept as a function so that rows() gets the current time at each call.
    now = [] { return QDateTime::currentMSecsSinceEpoch(); };
    onResume(this, &active_, [this] {
        // Returning to the app loads nothing until begin() has run.
        if (begun_) load();
    });
}

QObject *LoginDevicesState::storeObject() const { return store_.data(); }

void LoginDevicesState::setStore(QObject *store) {
    store_ = qobject_cast<QuelStore *>(store);
    emit changed();
}

void LoginDevicesState::setApp(bool app) {
    if (app == app_) return;
    // entries_ are filtered by app_ when an answer arrives and this does not load again, so the
    // value should be set before begin().
    app_ = app;
    emit changed();
}

QString LoginDevicesState::heading() const {
    return app_ ? QStringLiteral("Quelmo is logged in on") : QStringLiteral("Brovenhal website is logged in on");
}

QString LoginDevicesState::emptyText() const {
    return app_ ? QStringLiteral("Nothing to show yet.")
                : QStringLiteral("The Brovenhal website is not logged in on any device.");
}

QVariantList LoginDevicesState::rows() const {
    QVariantList out;
    const QTimeZone zone = QTimeZone::systemTimeZone();
    // One time and one zone serve all rows, so their labels are worked out from the same moment.
    const qint64 t = now();
    for (const QJsonObject &e : entries())
        out << QVariantMap{{QStringLiteral("what"), textForm(e.value(QLatin1String("what")))},
                           {QStringLiteral("icon"), loginIconOf(e)},
                           {QStringLiteral("here"), e.value(QLatin1String("here")) == QJsonValue(true)},
                           {QStringLiteral("subtitle"), loginSubtitle(e, t, zone)}};
    return out;
}

void LoginDevicesState::begin() {
    if (begun_) return;
    begun_ = true;
    // active_ is the flag handed to onResume in the constructor; here it takes the app's real
    // state.
    active_ = qGuiApp->applicationState() == Qt::ApplicationActive;
    load();
}

void LoginDevicesState::load() { runLoad(); }

QCoro::Task<void> LoginDevicesState::runLoad() {
    QPointer<LoginDevicesState> self(this);
    // Example: loads 1 and 2 are under way and 2 answers first, so applied_ becomes 2. When 1
    // arrives, 1 < 2 and it is dropped, whether it succeeded or failed.
    const int turn = ++started_;
    auto asking = askService(store_, QStringLiteral("GET"), QStringLiteral("/api/cv/logins"), kMakerLoadFailed);
    const Asked got = co_await std::move(asking);
    // Gone, or an answer older than one already shown.
    if (!self || turn < applied_) co_return;
    if (got.answer) {
        // Moved only on success: if load 2 fails and load 1 answers later, applied_ is still below
        // 2 and the list from load 1 is shown.
        applied_ = turn;
        entries_ = loginsOf(*got.answer, app_);
        error_.reset();
    } else {
        // entries_ are left alone, so an earlier list stays available beside the error.
        error_ = got.failure;
    }
    emit changed();
}

void LoginDevicesState::logOut(QQuickItem *page, int index) {
    const QList<QJsonObject> list = entries();
    if (index < 0 || index >= list.size()) return;
    // The entry itself is passed on, not its index: a reload while the dialog is open could put
    // another device at that index.
    runLogOut(QPointer<QQuickItem>(page), list.at(index));
}

QCoro::Task<void> LoginDevicesState::runLogOut(QPointer<QQuickItem> page, QJsonObject entry) {
    QPointer<LoginDevicesState> self(this);
    const QString what = textForm(entry.value(QLatin1String("what")));
    const bool yes = co_await ask(page, QStringLiteral("Log out?"),
                                  QStringLiteral("Log out of “") + what +
                                      QStringLiteral("”? It will have to log in again."),
                                  QStringLiteral("Log out"), true);
    if (!yes || !self) co_return;
    const QString path =
        QStringLiteral("/api/cv/logins/") + seg(textForm(entry.value(QLatin1String("id")))) + QStringLiteral("/out");
    auto asking = askService(store_, QStringLiteral("POST"), path, kMakerNotDone);
    const Asked sent = co_await std::move(asking);
    if (sent.answer) {
        // The list is reloaded before the message appears. If this object is gone, the page still
        // gets its message.
        if (self) co_await self->runLoad();
        if (page) toast(page, QStringLiteral("Logged out."));
    } else if (page) {
        toast(page, sent.failure);
    }
}

// ---- payout details

PayoutSettingsState::PayoutSettingsState(QObject *parent) : QObject(parent) {
    // A load ends in fill(), which replaces the form's fields, and it may also close the form.
    onResume(this, &active_, [this] {
        // Never over what is being typed.
        if (begun_ && !editing_ && !busy_) load();
    });
}

QObject *PayoutSettingsState::storeObject() const { return store_.data(); }

void PayoutSettingsState::setStore(QObject *store) {
    store_ = qobject_cast<QuelStore *>(store);
    emit changed();
}

QString PayoutSettingsState::summary() const {
    return payout_ ? textForm(payout_->value(QLatin1String("summary"))) : QString();
}

bool PayoutSettingsState::detailsBank() const {
    // Reads the saved details, not method_, which is the choice in the form and may differ while
    // editing.
    return payout_ && payout_->value(QLatin1String("method")).toString() == QLatin1String("bank");
}

void PayoutSettingsState::setMethod(const QString &method) {
    // Anything other than "bank" becomes "upi", so method_ holds one of these two.
    const QString m = method == QLatin1String("bank") ? QStringLiteral("bank") : QStringLiteral("upi");
    if (m == method_) return;
    method_ = m;
    emit changed();
}

void PayoutSettingsState::setUpi(const QString &t) {
    // Stopping on equal text keeps a field and this state from signalling each other in a circle;
    // the three setters below do the same.
    if (t == upi_) return;
    upi_ = t;
    emit fieldsChanged();
}

void PayoutSettingsState::setAccountName(const QString &t) {
    if (t == accountName_) return;
    accountName_ = t;
    emit fieldsChanged();
}

void PayoutSettingsState::setAccountNumber(const QString &t) {
    if (t == accountNumber_) return;
    accountNumber_ = t;
    emit fieldsChanged();
}

void PayoutSettingsState::setIfsc(const QString &t) {
    if (t == ifsc_) return;
    ifsc_ = t;
    emit fieldsChanged();
}

QJsonObject PayoutSettingsState::body() const {
    // Only the chosen method's fields are sent. Trimming happens here and not in the setters, so a
    // space typed in the middle of an entry is not taken away.
    if (method_ == QLatin1String("bank"))
        return QJsonObject{{QStringLiteral("method"), QStringLiteral("bank")},
                           {QStringLiteral("accountName"), accountName_.trimmed()},
                           {QStringLiteral("accountNumber"), accountNumber_.trimmed()},
                           {QStringLiteral("ifsc"), ifsc_.trimmed()}};
    return QJsonObject{{QStringLiteral("method"), QStringLiteral("upi")}, {QStringLiteral("upi"), upi_.trimmed()}};
}

void PayoutSettingsState::fill(const std::optional<QJsonObject> &payout) {
    // cancel() passes payout_ itself, so both names can mean the same object: payout_ must not be
    // cleared before `payout` has been read.
    payout_ = payout;
    // With nothing saved, the form keeps the text it has.
    if (!payout) return;
    method_ = payout->value(QLatin1String("method")).toString() == QLatin1String("bank") ? QStringLiteral("bank")
                                                                                          : QStringLiteral("upi");
    upi_ = textForm(payout->value(QLatin1String("upi")));
    accountName_ = textForm(payout->value(QLatin1String("accountName")));
    accountNumber_ = textForm(payout->value(QLatin1String("accountNumber")));
    ifsc_ = textForm(payout->value(QLatin1String("ifsc")));
    // changed() is left to the callers, which emit it after they have also set editing_.
    emit fieldsChanged();
}

void PayoutSettingsState::begin() {
    if (begun_) return;
    begun_ = true;
    active_ = qGuiApp->applicationState() == Qt::ApplicationActive;
    load();
}

void PayoutSettingsState::load() { runLoad(); }

QCoro::Task<void> PayoutSettingsState::runLoad() {
    QPointer<PayoutSettingsState> self(this);
    const int turn = ++started_;
    auto asking = askService(store_, QStringLiteral("GET"), QStringLiteral("/api/accounts/payout"), kMakerLoadFailed);
    const Asked got = co_await std::move(asking);
    if (!self || turn < applied_) co_return;
    // Set after a failure too: it means that a load has ended, not that details exist.
    loaded_ = true;
    if (got.answer) {
        applied_ = turn;
        // An answer that is not an object turns into an empty one here, which ends as no saved
        // details.
        const QJsonValue p = got.answer->toObject().value(QLatin1String("payout"));
        fill(p.isObject() ? std::optional<QJsonObject>(p.toObject()) : std::nullopt);
        // With nothing saved the form opens at once; otherwise the summary is shown.
        editing_ = !payout_.has_value();
        error_.reset();
    } else {
        error_ = got.failure;
    }
    emit changed();
}

void PayoutSettingsState::change() {
    editing_ = true;
    emit changed();
}

void PayoutSettingsState::cancel() {
    // Without saved details there is nothing to go back to, so the form stays open.
    if (busy_ || !payout_) return;
    fill(payout_);
    editing_ = false;
    error_.reset();
    emit changed();
}

void PayoutSettingsState::save(QQuickItem *page) {
    if (busy_) return;
    runSave(QPointer<QQuickItem>(page));
}

QCoro::Task<void> PayoutSettingsState::runSave(QPointer<QQuickItem> page) {
    QPointer<PayoutSettingsState> self(this);
    // Set before the first await. The coroutine runs up to that point within save(), so a second
    // press already finds it true.
    busy_ = true;
    error_.reset();
    emit changed();
    // Taken once before sending, so typing during the request does not alter what is sent.
    const QJsonObject sent = body();
    auto asking = askService(store_, QStringLiteral("POST"), QStringLiteral("/api/accounts/payout"), kMakerNotSaved, sent);
    const Asked got = co_await std::move(asking);
    if (!self) co_return;
    if (got.answer) {
        const QJsonValue p = got.answer->toObject().value(QLatin1String("payout"));
        // The form is filled from what the service returned, not from what was typed.
        fill(p.isObject() ? std::optional<QJsonObject>(p.toObject()) : std::nullopt);
        editing_ = false;
        if (page) toast(page, QStringLiteral("Saved. Your payments come here."));
    } else {
        // editing_ stays as it was, so the typed text remains and can be sent again.
        error_ = got.failure;
    }
    busy_ = false;
    emit changed();
}

void PayoutSettingsState::remove(QQuickItem *page) { runRemove(QPointer<QQuickItem>(page)); }

QCoro::Task<void> PayoutSettingsState::runRemove(QPointer<QQuickItem> page) {
    QPointer<PayoutSettingsState> self(this);
    const bool yes = co_await ask(page, QStringLiteral("Remove?"),
                                  QStringLiteral("Remove these payment details? Money for your completed services will "
                                                 "have nowhere to go until you add them again."),
                                  QStringLiteral("Remove"), true);
    if (!yes || !self) co_return;
    auto asking = askService(store_, QStringLiteral("DELETE"), QStringLiteral("/api/accounts/payout"), kMakerNotDone);
    const Asked gone = co_await std::move(asking);
    if (!self) co_return;
    // After a failure the saved details and the form are left as they were.
    if (!gone.answer) {
        if (page) toast(page, gone.failure);
        co_return;
    }
    // Cleared field by field, because fill() with no payout would leave the old text in the form.
    // method_ is kept, so the form opens on the same kind of details.
    payout_.reset();
    upi_.clear();
    accountName_.clear();
    accountNumber_.clear();
    ifsc_.clear();
    editing_ = true;
    emit fieldsChanged();
    emit changed();
    if (page) toast(page, QStringLiteral("Removed."));
}

} // namespace quel
