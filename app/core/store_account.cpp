// The store's operations on the account itself: sign-in codes, the phone number,
// the profile, the text scale, read receipts and deleting the account.
#include "core/store.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QLocale>
#include <QPointer>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace quel {

namespace {

// Shown when a request fails with something other than an ApiError, which brings a message of its
// own.
const QString kTryAgain = QStringLiteral("Something went wrong. Please try again.");
const QString POST = QStringLiteral("POST");
const QString kNotReady = QStringLiteral("Adding a number is not ready on the server yet.");
const QString kSignInAgain = QStringLiteral("Please sign in again.");

// A member that is a text and not empty, else nothing.
std::optional<QString> filledText(const QJsonObject &o, const char *key) {
    // A missing member, null, a number and "" all give nothing. A text of spaces still counts as
    // filled, since nothing is trimmed here.
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isString() && !v.toString().isEmpty()) return v.toString();
    return std::nullopt;
}

// The integer part of a rules number; a present member of another kind is a
// broken answer.
std::optional<int> ruleOf(const QJsonObject &rules, const char *key) {
    // Missing and null both mean "no such rule", so the caller keeps the limit it already has. Any
    // other kind that is not a number throws, and the exception passes out through takeProfile.
    const QJsonValue v = rules.value(QLatin1String(key));
    if (v.isUndefined() || v.isNull()) return std::nullopt;
    if (!v.isDouble()) throw std::runtime_error("rule is not a number");
    // The fraction is cut toward zero and the result held within int before the cast, because
    // casting a double outside int's range is undefined. So 20.9 gives 20, -2.7 gives -2 and 3e9
    // gives 2147483647.
    const double d = std::trunc(v.toDouble());
    constexpr double lo = std::numeric_limits<int>::min();
    constexpr double hi = std::numeric_limits<int>::max();
    return int(std::clamp(d, lo, hi));
}

} // namespace

// The first of name, username and phone that is set wins, and with none of them the display name
// is empty. It is a stored copy, so code that changes one of the three has to call this again, as
// takeProfile and savePhone do.
void QuelStore::deriveDisplayName() {
    if (name)
        displayName = *name;
    else if (username)
        displayName = *username;
    else if (phone)
        displayName = QStringLiteral("+91 ") + *phone;
    else
        displayName.clear();
}

// Takes a profile answer into the store. An answer that is not an object changes nothing;
// otherwise photo, username, name and category are replaced as a whole, so a member missing from
// the answer clears the stored value. It can throw on a broken rule, after those fields are
// already taken.
void QuelStore::takeProfile(const QJsonValue &answer) {
    if (!answer.isObject()) return;
    const QJsonObject o = answer.toObject();
    photo = filledText(o, "photo");
    username = filledText(o, "username");
    name = filledText(o, "name");
    category = filledText(o, "category");
    // Unlike the fields above, a phone that is missing or empty in the answer leaves the known
    // number standing.
    if (auto p = filledText(o, "phone")) phone = p;
    const QJsonValue list = o.value(QLatin1String("categories"));
    // Each element yields exactly one entry, so count and positions match the answer: ["a", 3,
    // true, null] becomes "a", "3", "true" and "". Without an array the former list stays.
    if (list.isArray()) {
        QStringList out;
        for (const QJsonValue &c : list.toArray()) {
            if (c.isString())
                out << c.toString();
            else if (c.isDouble())
                out << QString::number(c.toDouble(), 'g', QLocale::FloatingPointShortest);
            else if (c.isBool())
                out << (c.toBool() ? QStringLiteral("true") : QStringLiteral("false"));
            else
                out << QString();
        }
        categories = out;
    }
    const QJsonValue r = o.value(QLatin1String("rules"));
    const QJsonObject rules = r.isObject() ? r.toObject() : QJsonObject();
    // The display name follows whatever was taken, also when a rule is broken.
    struct Derive {
        QuelStore *s;
        ~Derive() { s->deriveDisplayName(); }
    } derive{this};
    // The limits are taken one by one. If userMin is broken, a new categoryMax has already been
    // stored, userMax is not read, and the destructor of derive still runs as the exception
    // leaves.
    if (auto v = ruleOf(rules, "categoryMax")) categoryMax = *v;
    if (auto v = ruleOf(rules, "userMin")) userMin = *v;
    if (auto v = ruleOf(rules, "userMax")) userMax = *v;
}

// Asks for a sign-in code, either for an existing id or, without one, for a new account. Failures
// come back in the error field instead of being thrown. After the wait only the coroutine's own
// copies are used, not the store, so no QPointer check is needed.
QCoro::Task<CodeSent> QuelStore::sendCode(CodeRequest request) {
    QJsonObject body;
    if (request.id) {
        body.insert(QStringLiteral("id"), request.id->trimmed());
    } else {
        body.insert(QStringLiteral("create"), true);
        body.insert(QStringLiteral("username"), request.username.value_or(QString()).trimmed());
        body.insert(QStringLiteral("email"), request.email.value_or(QString()).trimmed());
        body.insert(QStringLiteral("phone"), request.phone.value_or(QString()).trimmed());
    }
    CodeSent sent;
    try {
        const QString path = QStringLiteral("/api/accounts/app/start");
        const QJsonValue v = co_await api->req(POST, path, body);
        // The destination named by the server comes first, then the email of the request, then the
        // id, so there is something to show even when the answer lacks "to".
        const QJsonValue to = v.isObject() ? v.toObject().value(QLatin1String("to")) : QJsonValue();
        if (to.isString())
            sent.to = to.toString();
        else if (request.email)
            sent.to = request.email->trimmed();
        else
            sent.to = request.id.value_or(QString()).trimmed();
    } catch (const ApiError &e) {
        sent.error = e.message;
    } catch (...) {
        sent.error = kTryAgain;
    }
    co_return sent;
}

// Gives nothing on success and a message to show on failure. The store may be destroyed during
// either wait, so self is checked after each one before a member is touched; a store that is gone
// also gives nothing.
QCoro::Task<std::optional<QString>> QuelStore::verifyCode(QString id, QString code) {
    QPointer<QuelStore> self(this);
    QJsonValue answer;
    try {
        const QJsonObject body{{QStringLiteral("id"), id.trimmed()},
                               {QStringLiteral("code"), code.trimmed()},
                               {QStringLiteral("keep"), true}};
        const QString path = QStringLiteral("/api/accounts/app/verify");
        answer = co_await api->req(POST, path, body);
    } catch (const ApiError &e) {
        co_return e.message;
    } catch (...) {
        co_return kTryAgain;
    }
    if (!self) co_return std::nullopt;
    // Only a JSON true counts, not 1 or "true". The old number is dropped before start() runs, so
    // that start() does not find it.
    if (answer.isObject() && answer.toObject().value(QLatin1String("needPhone")) == QJsonValue(true)) phone.reset();
    co_await start();
    if (!self) co_return std::nullopt;
    // An accepted code is not enough: the phase that start() leaves behind decides. A missing
    // phone number still counts as signed in, while any other phase reports startError or, without
    // one, asks to sign in again.
    if (phase == Phase::ready || phase == Phase::needPhone) co_return std::nullopt;
    co_return startError.value_or(kSignInAgain);
}

QCoro::Task<std::optional<QString>> QuelStore::savePhone(QString number) {
    QPointer<QuelStore> self(this);
    const QString typed = number.trimmed();
    QJsonValue answer;
    try {
        QJsonObject body;
        body.insert(QStringLiteral("phone"), typed);
        const QString path = QStringLiteral("/api/accounts/app/phone");
        answer = co_await api->req(POST, path, body);
    } catch (const ApiError &e) {
        // A 404 is taken to mean that the server does not offer this request yet, so it gets its
        // own text instead of the server's message.
        if (e.status == 404) co_return kNotReady;
        co_return e.message;
    } catch (...) {
        co_return kTryAgain;
    }
    if (!self) co_return std::nullopt;
    const QJsonValue given = answer.isObject() ? answer.toObject().value(QLatin1String("phone")) : QJsonValue();
    // The server's form of the number is preferred over the typed one, and the display name is
    // derived again because it may be showing the phone.
    phone = given.isString() ? given.toString() : typed;
    deriveDisplayName();
    // If the missing number was what held up the sign-in, ready() carries it on with the current
    // gen; otherwise this is a plain change that listeners are told about.
    if (phase == Phase::needPhone)
        ready(gen);
    else
        notifyListeners();
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> QuelStore::deleteAccount(QString reason) {
    QPointer<QuelStore> self(this);
    const QString note = QStringLiteral("Your Quelmo account has been deleted.");
    // The service ends the session before its answer arrives: a sign-out that this
    // brings first (the live line's next request is refused) finds the note in place.
    signedOutNote = note;
    std::optional<QString> failure;
    try {
        QJsonObject body;
        body.insert(QStringLiteral("reason"), reason.trimmed());
        const QString path = QStringLiteral("/api/cv-account/delete");
        co_await api->req(POST, path, body);
    } catch (const ApiError &e) {
        // A closed answer means the account is gone all the same.
        if (!e.closed()) failure = e.message;
    } catch (...) {
        failure = kTryAgain;
    }
    if (failure) {
        // Withdraws the note only if it is still this one, so a different note set during the wait
        // survives.
        if (self && self->signedOutNote == note) self->signedOutNote.reset();
        co_return failure;
    }
    if (!self) co_return std::nullopt;
    // Signed out already, the note has gone to the login page (or waits there);
    // otherwise it takes the place of a closed answer's own.
    if (phase == Phase::signedOut) co_return std::nullopt;
    signedOutNote = note;
    co_await logout();
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> QuelStore::loadMe() {
    QPointer<QuelStore> self(this);
    // gen is remembered before the request and compared after it; a difference means the session
    // has changed and the answer is dropped.
    const qint64 run = gen;
    // The captures live in the lambda object, not in the coroutine's frame, so the Operation has
    // to stay alive until its task has finished.
    Operation op = [self, run]() -> QCoro::Task<void> {
        if (!self) co_return;
        const QString get = QStringLiteral("GET");
        const QString path = QStringLiteral("/api/quel/profile");
        const QJsonValue v = co_await self->api->req(get, path);
        // A profile that arrives after a sign-out belongs to nobody here.
        if (!self || self->gen != run) co_return;
        // Listeners hear of what was taken even when a broken rule ends the reading.
        self->notifyListeners();
        self->takeProfile(v);
    };
    const std::optional<QString> result = co_await ask(std::move(op));
    co_return result;
}

namespace {

// POST or DELETE one profile change, take the answer, notify, reload the list.
QCoro::Task<void> changeProfile(QPointer<QuelStore> self, QString method, QString path, QJsonValue body) {
    if (!self) co_return;
    const qint64 run = self->gen;
    const QJsonValue v = co_await self->api->req(method, path, body);
    if (!self || self->gen != run) co_return;
    self->notifyListeners();
    self->takeProfile(v);
    self->reloadList();
}

} // namespace

QCoro::Task<std::optional<QString>> QuelStore::setMyName(QString value) {
    QPointer<QuelStore> self(this);
    // The name goes out as typed, without the trimming that setMyUsername does.
    const QJsonObject body{{QStringLiteral("name"), value}};
    Operation op = [self, body] { return changeProfile(self, POST, QStringLiteral("/api/quel/profile"), body); };
    const std::optional<QString> result = co_await ask(std::move(op));
    co_return result;
}

QCoro::Task<std::optional<QString>> QuelStore::setMyUsername(QString value) {
    QPointer<QuelStore> self(this);
    // Trimming comes first so that a leading @ is found behind spaces: "  @Blue_Fox " becomes
    // "blue_fox". Only one @ is removed.
    QString u = value.trimmed().toLower();
    if (u.startsWith(QLatin1Char('@'))) u.remove(0, 1);
    const QJsonObject body{{QStringLiteral("username"), u}};
    Operation op = [self, body] { return changeProfile(self, POST, QStringLiteral("/api/quel/profile"), body); };
    const std::optional<QString> result = co_await ask(std::move(op));
    co_return result;
}

QCoro::Task<std::optional<QString>> QuelStore::setMyCategory(QString value) {
    QPointer<QuelStore> self(this);
    const QJsonObject body{{QStringLiteral("category"), value}};
    Operation op = [self, body] { return changeProfile(self, POST, QStringLiteral("/api/quel/profile"), body); };
    const std::optional<QString> result = co_await ask(std::move(op));
    co_return result;
}

QCoro::Task<std::optional<QString>> QuelStore::setMyPhoto(std::optional<QString> image) {
    QPointer<QuelStore> self(this);
    const QString path = QStringLiteral("/api/quel/profile/photo");
    Operation op;
    // An image is posted as the new photo; no image at all asks for the present one to be deleted.
    // An empty text still counts as an image here.
    if (image) {
        const QJsonObject body{{QStringLiteral("image"), *image}};
        op = [self, path, body] { return changeProfile(self, POST, path, body); };
    } else {
        op = [self, path] { return changeProfile(self, QStringLiteral("DELETE"), path, QJsonValue(QJsonValue::Undefined)); };
    }
    const std::optional<QString> result = co_await ask(std::move(op));
    co_return result;
}

QCoro::Task<void> QuelStore::setFontScale(double scale) {
    fontScale->set(scale);
    notifyListeners();
    // The shortest form that reads back as the same double is written, so 1.15 is stored as
    // "1.15". Without secure storage the scale still applies, but is not written.
    if (secure) secure->write(QStringLiteral("quel_font"), QString::number(scale, 'g', QLocale::FloatingPointShortest));
    co_return;
}

QCoro::Task<std::optional<QString>> QuelStore::setReceipts(bool on) {
    QPointer<QuelStore> self(this);
    Operation op = [self, on]() -> QCoro::Task<void> {
        if (!self) co_return;
        QJsonObject body;
        body.insert(QStringLiteral("receipts"), on);
        const QString path = QStringLiteral("/api/quel/prefs");
        const QJsonValue v = co_await self->api->req(POST, path, body);
        if (!self) co_return;
        const QJsonValue prefs = v.isObject() ? v.toObject().value(QLatin1String("prefs")) : QJsonValue();
        // Within a prefs object only a literal false turns receipts off, so a missing member reads
        // as on. Without such an object the requested value is taken as accepted.
        if (prefs.isObject())
            self->receipts = prefs.toObject().value(QLatin1String("receipts")) != QJsonValue(false);
        else
            self->receipts = on;
        self->notifyListeners();
    };
    const std::optional<QString> result = co_await ask(std::move(op));
    co_return result;
}

} // namespace quel
