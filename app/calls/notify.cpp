#include "calls/notify.h"

#include "core/site.h"
#include "core/store.h"
#include "engine/engine.h"
#include "ui/navigator.h"
#include "ui/ui_helpers.h"

#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QSet>

#include <qcoro/qcorotimer.h>

#include <cmath>
#include <limits>

namespace quel {
namespace {

// The front's run-wide state: the tap opener, the once-only set-up and the
// facility handle, shared by the notifier and the free operations.
struct Front {
    QPointer<Notifier> opener;
    Notifier *owner = nullptr; // the notifier that gave the facilities
    bool setUp = false;
    Notifications *facility = nullptr;
    SecureStore *secure = nullptr;
    // Shown and not cleared since; all closed on sign-out.
    QSet<int> shown;
};

Front &front() {
    static Front f;
    return f;
}

Notifications *engineNotifications() {
    Engine *e = Engine::current();
    return e ? e->facilities().get<Notifications>(QStringLiteral("notifications")) : nullptr;
}

SecureStore *engineSecureStore() {
    Engine *e = Engine::current();
    return e ? e->facilities().get<SecureStore>(QStringLiteral("secure_store")) : nullptr;
}

// 64-bit FNV-1a of the UTF-8 bytes, folded: the same id for a text in every run.
int hashId(const QString &text) {
    quint64 h = 0xcbf29ce484222325ULL;
    for (const char c : text.toUtf8()) {
        h ^= quint8(c);
        h *= 0x100000001b3ULL;
    }
    return int((h ^ (h >> 32)) & 0x7FFFFFFF);
}

// A signed decimal, or "0x" hexadecimal, integer that fits in 64 bits.
std::optional<quint64> integerOf(const QString &text) {
    qsizetype i = 0;
    bool negative = false;
    if (i < text.size() && (text.at(i) == u'+' || text.at(i) == u'-')) {
        negative = text.at(i) == u'-';
        ++i;
    }
    int base = 10;
    if (i + 1 < text.size() && text.at(i) == u'0' && text.at(i + 1) == u'x') {
        base = 16;
        i += 2;
    }
    if (i >= text.size()) return std::nullopt;
    // Decimals keep to the signed range; hexadecimals may use all 64 bits.
    const quint64 most = base == 16 ? std::numeric_limits<quint64>::max()
                         : negative ? quint64(1) << 63
                                    : quint64(std::numeric_limits<qint64>::max());
    quint64 v = 0;
    for (; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        int d;
        if (c >= u'0' && c <= u'9')
            d = c - u'0';
        else if (base == 16 && c >= u'a' && c <= u'f')
            d = c - u'a' + 10;
        else if (base == 16 && c >= u'A' && c <= u'F')
            d = c - u'A' + 10;
        else
            return std::nullopt;
        if (v > (most - quint64(d)) / quint64(base)) return std::nullopt;
        v = v * quint64(base) + quint64(d);
    }
    if (base == 16 && negative && v > (quint64(1) << 63)) return std::nullopt;
    return negative ? quint64(0) - v : v;
}

// The once-only set-up. A failure reaches the caller; it is not tried again.
QCoro::Task<void> startOnComputer() {
    Front &f = front();
    if (f.setUp) co_return;
    f.setUp = true;
    if (!f.facility) f.facility = engineNotifications();
    Notifications *n = f.facility;
    if (!n) throw NotificationError("no notification facility");
    n->onTap = [](const QString &payload, const QString &, const QString &token) {
        Notifier *opener = front().opener;
        if (!payload.isEmpty() && opener) opener->tapped(payload, token);
    };
    const QString app = QStringLiteral("Quelmo");
    co_await n->init(app);
}

// Runs the set-up, then `step` on the facility; any failure ends it silently.
template <class Step>
QCoro::Task<void> onFacility(Step step) {
    try {
        co_await startOnComputer();
        if (Notifications *n = front().facility) step(*n);
    } catch (...) {
    }
}

QCoro::Task<void> closeNotice() {
    co_await onFacility([](Notifications &n) {
        n.cancel(kCallNoticeId);
        front().shown.remove(kCallNoticeId);
    });
}

} // namespace

int Notifier::idOf(const QString &text) {
    const int id = [&text] {
        if (const auto v = integerOf(text)) return int(*v & 0x7FFFFFFF);
        return hashId(text);
    }();
    // Never the call notice's: a chat's message, or opening the chat, would close it while it rings.
    return id == kCallNoticeId ? kCallNoticeId - 1 : id;
}

QString Notifier::bodyOf(const Msg &msg) {
    const QString text = msg.text();
    if (!text.isEmpty()) return text;
    if (msg.kind == QLatin1String("photo")) return QStringLiteral("\U0001F4F7 Photo");
    if (msg.kind == QLatin1String("voice")) return QStringLiteral("\U0001F3A4 Voice message");
    if (msg.kind == QLatin1String("video")) return QStringLiteral("\U0001F3AC Video");
    return QStringLiteral("New message");
}

Notifier::Notifier(QuelStore *store, Navigator *navigator, Notifications *notifications, SecureStore *secure,
                   QObject *parent)
    : QObject(parent), store_(store), navigator_(navigator) {
    foreground = [] { return QGuiApplication::applicationState() == Qt::ApplicationActive; };
    Front &f = front();
    if (notifications && notifications != f.facility) {
        f.facility = notifications;
        f.setUp = false;
    }
    f.secure = secure ? secure : engineSecureStore();
    f.owner = this;
    if (store_) connect(store_, &QuelStore::changed, this, &Notifier::storeChanged);
}

Notifier::~Notifier() {
    Front &f = front();
    if (f.owner != this) return;
    // Another run in this process (tests) starts from scratch.
    f = Front();
}

QCoro::Task<void> Notifier::init() {
    QPointer<Notifier> self(this);
    front().opener = this;
    try {
        co_await startOnComputer();
    } catch (...) {
        // Without desktop notifications the app still runs.
    }
    if (!self || !self->store_) co_return;
    self->store_->messageHook = [self](const Msg &msg) {
        if (self) self->onMessage(msg);
    };
}

void Notifier::onMessage(const Msg &msg) noexcept {
    try {
        if (!store_) return;
        const Chat *chat = store_->chatOf(msg.chat);
        if (!chat || chat->muted) return;
        if (store_->view && store_->view->chat == msg.chat && foreground && foreground()) return;
        const QString title = chat->title.isEmpty() ? QStringLiteral("Quelmo") : capital(chat->title);
        showOnComputer(idOf(msg.chat), title, bodyOf(msg), msg.chat);
    } catch (...) {
        // Never towards the store.
    }
}

void Notifier::storeChanged() {
    // A notification of this account must not stay up for the next one.
    if (!store_ || store_->phase != Phase::signedOut || front().shown.isEmpty()) return;
    const QSet<int> ids = std::exchange(front().shown, {});
    Notifications *n = front().facility;
    if (!n) return;
    for (const int id : ids) {
        try {
            n->cancel(id);
        } catch (...) {
        }
    }
}

QCoro::Task<void> Notifier::tapped(QString payload, QString token) {
    QPointer<Notifier> self(this);
    co_await open(std::move(payload));
    // The chat is in front only when its window is: minimised or behind others, it comes up.
    if (self && self->navigator_) self->navigator_->bringToFront(token);
}

QCoro::Task<void> Notifier::open(QString payload) {
    QPointer<Notifier> self(this);
    const std::chrono::milliseconds step = readyStep;
    for (int i = 0; i < 20 && self && self->store_ && self->store_->phase != Phase::ready; ++i) {
        co_await QCoro::sleepFor(step);
    }
    if (!self || !self->store_ || !self->navigator_) co_return;
    QuelStore *store = self->store_;
    Navigator *nav = self->navigator_;
    if (!nav->hasState() || store->phase != Phase::ready) co_return;
    if (store->view && store->view->chat == payload) co_return;
    const Chat *chat = store->chatOf(payload);
    QVariantMap fields;
    fields.insert(QStringLiteral("title"),
                  chat && !chat->title.isEmpty() ? capital(chat->title) : QStringLiteral("Chat"));
    fields.insert(QStringLiteral("chatId"), payload);
    // Without another person the page has nobody to call: never the chat id.
    fields.insert(QStringLiteral("peer"), chat && chat->other ? *chat->other : QString());
    fields.insert(QStringLiteral("isGroup"), chat && chat->kind == QLatin1String("group"));
    if (chat && chat->photo) fields.insert(QStringLiteral("photo"), *chat->photo);
    nav->showChatPage(fields);
}

QCoro::Task<void> showOnComputer(int id, QString title, QString body, QString payload) {
    co_await onFacility([&](Notifications &n) {
        n.show(id, title, body, payload);
        front().shown.insert(id);
    });
}

void showComputerCallNotice(const QString &name, bool video) {
    showOnComputer(kCallNoticeId, name, video ? QStringLiteral("Quelmo video call") : QStringLiteral("Quelmo voice call"),
                   QString());
}

void closeComputerCallNotice() {
    closeNotice();
}

QCoro::Task<void> clearChatPush(QString chatId) {
    co_await onFacility([&](Notifications &n) {
        const int id = Notifier::idOf(chatId);
        n.cancel(id);
        front().shown.remove(id);
        SecureStore *s = front().secure;
        if (!s) throw NotificationError("no secure store");
        s->remove(QStringLiteral("nh:") + chatId);
    });
}

QCoro::Task<void> clearSitePush(Site site) {
    co_await onFacility([&](Notifications &n) {
        n.cancel(Notifier::idOf(QStringLiteral("site:") + site.id));
        n.cancel(Notifier::idOf(QStringLiteral("site:") + site.slug));
        SecureStore *s = front().secure;
        if (!s) throw NotificationError("no secure store");
        QStringList keys{site.id};
        if (site.slug != site.id) keys << site.slug;
        for (const QString &key : keys) {
            const QString entry = QStringLiteral("sn:") + key;
            bool ok = true;
            const QString text = s->read(entry, &ok).value_or(QStringLiteral("[]"));
            if (!ok) throw NotificationError("the secure store could not be read");
            QJsonParseError error;
            const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
            if (error.error != QJsonParseError::NoError) {
                // A JSON text that is no list or map is JSON all the same: nothing to cancel.
                const QJsonDocument one = QJsonDocument::fromJson("[" + text.toUtf8() + "]", &error);
                if (error.error != QJsonParseError::NoError || one.array().size() != 1)
                    throw NotificationError("not JSON");
            }
            for (const QJsonValue v : doc.array()) {
                if (!v.isDouble()) continue;
                const double d = v.toDouble();
                if (d != std::trunc(d) || d < 0 || d > 0x7FFFFFFF) continue;
                n.cancel(int(d));
            }
            if (!s->remove(entry)) throw NotificationError("the secure store could not be written");
        }
    });
}

} // namespace quel
