/*
 * Runs the account's session. start() signs in, checks that a phone is set and hands over to
 * ready(), which begins the loads, the live line and the key-healing timer; logout(), signedOut()
 * and closed() end the session by way of reset(). The generation `gen` ties them together: a start
 * or a sign-out raises it, and a start that finds it changed after a wait stops without touching
 * the state.
 */
#include "core/json_read.h"
#include "core/store.h"

#include "core/key_ring.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <cmath>
#include <stdexcept>

namespace quel {

namespace {

const QString kTryAgain = QStringLiteral("Something went wrong. Please try again.");

// An answer whose shape is not what the service promises.
struct BadAnswer : std::runtime_error {
    BadAnswer() : std::runtime_error("unexpected answer") {}
};


} // namespace

QuelStore::QuelStore(Api *api_, KeyRing *ring_, QObject *parent)
    : QObject(parent), api(api_), ring(ring_),
      reactions{QStringLiteral("\U0001F44D"), QStringLiteral("\u2764\uFE0F"), QStringLiteral("\U0001F602"),
                QStringLiteral("\U0001F62E"), QStringLiteral("\U0001F622"), QStringLiteral("\U0001F64F")},
      sid(makeSid(*SystemRandom::instance())), notice(new NotifyingText(this)),
      fontScale(new NotifyingReal(1.0, this)), secure(ring_ ? ring_->secure : nullptr),
      clock(SystemClock::instance()) {
    if (api) {
        // The callback holds a QPointer, which turns null when the store dies, rather than a bare
        // `this`.
        QPointer<QuelStore> self(this);
        api->onClosed = [self](const QString &message) {
            if (self) self->closed(message);
        };
    }
}

QuelStore::~QuelStore() {
    // The client outlives us; it must not call back into a dead store.
    if (api) api->onClosed = nullptr;
}

QString QuelStore::makeSid(Random &random, int length) {
    static const QString letters = QStringLiteral("abcdefghijklmnopqrstuvwxyz0123456789");
    QString out;
    out.reserve(length);
    // The alphabet has 36 characters, so at() needs an index from 0 to 35: 0 gives "a", 26 gives
    // "0".
    for (int i = 0; i < length; ++i) out += letters.at(int(random.below(quint32(letters.size()))));
    return out;
}

void QuelStore::notifyListeners() {
    if (notifyPending) return;
    notifyPending = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before the signal, so that a listener which changes the store again gets a
            // further signal queued instead of being swallowed by the pending flag.
            notifyPending = false;
            emit changed();
        },
        Qt::QueuedConnection);
}

QCoro::Task<void> QuelStore::start() {
    QPointer<QuelStore> self(this);
    phase = Phase::starting;
    startError.reset();
    notifyListeners();
    const qint64 run = ++gen;
    // To be asked after every wait, before any member is touched. If this run took generation 4
    // and a logout raised it to 5 meanwhile, the run is stale. `self` is tested first because the
    // store itself may be gone.
    auto moved = [&] { return !self || self->gen != run; };

    std::optional<QString> failure; // the start error, when the start fails
    bool signedOutNow = false;
    try {
        // Texts built in locals: GCC 12 mishandles QStringLiteral inside co_await.
        const QString get = QStringLiteral("GET");
        const QString mePath = QStringLiteral("/api/accounts/me");
        const QJsonValue me = co_await api->req(get, mePath);
        if (moved()) co_return;
        if (!me.isObject()) throw BadAnswer();
        const QJsonObject meObj = me.toObject();
        // An account without a usable id (missing, null, empty, not a text or a
        // number) cannot be signed in as anyone.
        const QJsonValue idValue = meObj.value(QLatin1String("id"));
        const std::optional<QString> id =
            idValue.isString() || idValue.isDouble() ? json::textOf(idValue) : std::nullopt;
        if (!id || id->isEmpty()) throw BadAnswer();
        userId = *id;
        // Folders survive a sign-out, so they are checked against the account here, once its id is
        // known.
        keepListsFor(userId);
        displayName.clear();
        email = json::textOf(meObj.value(QLatin1String("email"))).value_or(QString());

        co_await ring->start(userId);
        if (moved()) co_return;

        if (secure) {
            bool ok = true;
            const std::optional<QString> stored = secure->read(QStringLiteral("quel_font"), &ok);
            if (ok) {
                double scale = 1.0;
                if (stored) {
                    bool isNumber = false;
                    const double v = stored->trimmed().toDouble(&isNumber);
                    if (isNumber && std::isfinite(v)) scale = v;
                }
                fontScale->set(scale);
            }
        }

        const QString phonePath = QStringLiteral("/api/accounts/app/phone");
        const QJsonValue ph = co_await api->req(get, phonePath);
        if (moved()) co_return;
        const QJsonValue number = ph.isObject() ? ph.toObject().value(QLatin1String("phone")) : QJsonValue();
        if (number.isString() && !number.toString().isEmpty())
            phone = number.toString();
        else
            phone.reset();

        // Without a phone the start ends here: ready() is not called, so no loads, live line or
        // heal timer begin.
        if (!phone) {
            phase = Phase::needPhone;
            notifyListeners();
            co_return;
        }
        ready(run);
        co_return;
    } catch (const ApiError &e) {
        if (e.status == 401 || e.status == 403)
            signedOutNow = true;
        else
            failure = e.message;
    } catch (...) {
        failure = kTryAgain;
    }
    // The failure of an overtaken run must not overwrite the phase or error of the newer one.
    if (moved()) co_return;
    if (signedOutNow)
        phase = Phase::signedOut;
    else
        startError = failure;
    notifyListeners();
}

void QuelStore::ready(qint64 generation) {
    // A late call from a run that a sign-out or a new start has overtaken.
    if (generation != gen) return;
    phase = Phase::ready;
    notifyListeners();

    loadMe();
    loadList();
    live(generation);

    // An earlier start may have left a timer running; without this, two would heal side by side.
    cancelTimer(healTimer);
    healTimer = new QTimer(this);
    healTimer->setInterval(healEvery);
    connect(healTimer, &QTimer::timeout, this, [this] { ring->heal(); });
    healTimer->start();
}

// Takes the pointer by reference so the caller's field becomes null too. deleteLater() allows the
// call from the timer's own timeout handler.
void QuelStore::cancelTimer(QTimer *&timer) {
    if (!timer) return;
    timer->stop();
    timer->deleteLater();
    timer = nullptr;
}

QCoro::Task<void> QuelStore::logout() {
    QPointer<QuelStore> self(this);
    // Raised before the first wait, so a start still under way stops at its next check.
    ++gen;
    cancelTimer(healTimer);
    cancelTimer(listTimer);

    try {
        const QString post = QStringLiteral("POST");
        const QString path = QStringLiteral("/api/accounts/logout");
        const QJsonValue empty = QJsonObject();
        co_await api->req(post, path, empty);
    } catch (...) {
        // The session ends on this side whatever the service says.
    }
    if (!self) co_return;
    try {
        // Cookies go only after the logout request has finished. Each step has its own try, so one
        // failing does not keep the next from running.
        co_await api->forgetCookies();
    } catch (...) {
    }
    if (!self) co_return;
    try {
        co_await ring->forgetKept();
    } catch (...) {
    }
    if (!self) co_return;
    reset();
    phase = Phase::signedOut;
    notifyListeners();
}

// The sign-out ask() uses when the service reports the session over. It runs without waiting and
// sends no request; cookies and the key ring are left as they are.
void QuelStore::signedOut() {
    ++gen;
    cancelTimer(healTimer);
    reset();
    phase = Phase::signedOut;
    notifyListeners();
}

void QuelStore::closed(const QString &message) {
    // The logout begun below makes a request of its own, which may report a closed session again;
    // `closing` keeps that from starting a second logout.
    if (closing || phase == Phase::signedOut) return;
    closing = true;
    // reset() leaves this note alone, so it can still be taken with takeSignedOutNote() after the
    // sign-out.
    signedOutNote = message;
    closeOut();
}

QCoro::Task<void> QuelStore::closeOut() {
    QPointer<QuelStore> self(this);
    co_await logout();
    if (self) self->closing = false;
}

void QuelStore::reset() {
    chats.clear();
    chatsLoaded = false;
    view.reset();
    userId.clear();
    displayName.clear();
    email.clear();
    photo.reset();
    phone.reset();
    category.reset();
    name.reset();
    username.reset();
    blocked.clear();
    mediaCache.clear();
    pendingBytes.clear();
    stars.reset();
    lastEventId.clear();
    seenIds.clear();
    sites.clear();
    sitesLoaded = false;
    photoPosts.clear();
    videoPosts.clear();
    photoPostsLoaded = false;
    photoPostsMore = false;
    videoPostsLoaded = false;
    videoPostsMore = false;
    sitesAt = 0;
    // The video maker's jobs and voice choice belong to the account that signed out.
    videoLoaded = false;
    videoReady = false;
    gvoice = false;
    voices.clear();
    videoJobs.clear();
    videoUser.clear();
    // The voice choice is also kept on the device, so clearing the fields alone would leave it for
    // the next account.
    if (secure) secure->remove(kVideoVoiceKey);
}

std::optional<QString> QuelStore::takeSignedOutNote() {
    std::optional<QString> note = std::move(signedOutNote);
    // A moved-from optional still counts as holding a value, so without this reset a second call
    // would give a note again.
    signedOutNote.reset();
    return note;
}

// The operation is taken by value, so what it captured lives in this coroutine's frame until the
// wait ends. Status 0 means no answer came and gives the connection text; other service errors
// give their own message.
QCoro::Task<std::optional<QString>> QuelStore::ask(Operation operation) {
    QPointer<QuelStore> self(this);
    std::optional<QString> text;
    bool signOut = false;
    try {
        co_await operation();
        co_return std::nullopt;
    } catch (const ApiError &e) {
        if (e.signedOut()) {
            signOut = true;
            text = e.message;
        } else if (e.status == 0) {
            text = QStringLiteral("No connection. Please try again.");
        } else {
            text = e.message;
        }
    } catch (...) {
        text = kTryAgain;
    }
    // The text is returned even when the store died during the wait; only the sign-out needs a
    // living store.
    if (signOut && self) self->signedOut();
    co_return text;
}

} // namespace quel
