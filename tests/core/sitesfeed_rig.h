#pragma once
// Clients (secure store, Api, KeyRing, QuelStore, a settable clock) signed in to
// a local service started in this process, for the site, feed and video tests.
#include "core/api.h"
#include "core/cookie_jar.h"
#include "core/key_ring.h"
#include "core/store.h"
#include "facilities/secure_store.h"
#include "service/local_service.h"
#include "service/sites_feed_video.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <memory>

#include <qcoro/qcorotask.h>

namespace quel::testing {

class SetClock final : public Clock {
public:
    qint64 now = 1800000000000; // a fixed moment in 2027
    qint64 nowMs() const override { return now; }
};

// One device of one user.
struct Client {
    MemorySecureStore secure;
    SetClock clock;
    std::unique_ptr<Api> api;
    std::unique_ptr<KeyRing> ring;
    std::unique_ptr<QuelStore> store;

    Client(const QString &base, const QString &caFile, const QString &siteUrl)
    {
        Settings s;
        s.baseUrl = base;
        s.caFile = caFile;
        s.siteUrl = siteUrl;
        api = std::make_unique<Api>(&secure, s);
        api->limits.head = std::chrono::milliseconds(5000);
        api->limits.body = std::chrono::milliseconds(5000);
        api->limits.rawBody = std::chrono::milliseconds(5000);
        api->limits.connect = std::chrono::milliseconds(5000);
        ring = std::make_unique<KeyRing>(api.get(), &secure);
        store = std::make_unique<QuelStore>(api.get(), ring.get());
        store->clock = &clock;
    }
    ~Client()
    {
        store.reset();
        ring.reset();
        api.reset();
    }

    // The service's sign-in cookie arrives, as after a login.
    void takeSession(const QString &token)
    {
        api->jar()->load();
        api->jar()->take({QByteArray("qsid=") + token.toUtf8()});
    }
    // `lineOpen`, when given, returns once the live line's "hello" has been taken.
    bool start(const std::function<void(Client &)> &lineOpen = {})
    {
        // The start's chat-list load asks for the sites, and so does the one the
        // live line's "hello" starts, whenever it comes; these tests ask for them
        // themselves, so those asks must find them fresh and send nothing.
        store->sitesAt = clock.nowMs();
        QCoro::waitFor(store->start());
        if (store->phase != Phase::ready) return false;
        QCoro::waitFor(settle(store.get()));
        if (lineOpen) {
            lineOpen(*this);
            QCoro::waitFor(settle(store.get())); // joins the load the "hello" started
        }
        QCoreApplication::processEvents(); // the list's notification goes out here
        store->sitesAt = 0;
        return true;
    }
    static QCoro::Task<void> settle(QuelStore *s) { co_await s->loadList(); }
};

struct Rig {
    QTemporaryDir dir;
    std::unique_ptr<service::LocalService> service;
    QString caFile;
    QString siteUrl = QStringLiteral("https://brovenhal.example");

    explicit Rig(bool tls = true)
    {
        service::Options o;
        o.tls = tls;
        service = std::make_unique<service::LocalService>(o);
        if (!service->listen()) qFatal("local service did not start");
        if (tls) {
            caFile = dir.filePath(QStringLiteral("ca.pem"));
            QFile f(caFile);
            if (!f.open(QIODevice::WriteOnly)) qFatal("cannot write the CA file");
            f.write(service->caPem());
        }
    }
    ~Rig() { service.reset(); }

    service::SitesFeedVideo &sfv() { return service->sitesFeedVideo(); }

    QString user(const QString &email, const QString &name)
    {
        return service->addUser(email, name, QStringLiteral("9876543210"));
    }
    std::unique_ptr<Client> client() { return std::make_unique<Client>(service->baseUrl().toString(), caFile, siteUrl); }
    // Starts a client that holds a session of the user; returns once its live line
    // is open and its "hello" taken, so that no late list load (which asks for the
    // sites) runs into what a test does next. A marker event sent after the line
    // opened tells that the client has read past the "hello".
    bool start(Client &c, const QString &userId)
    {
        const int linesBefore = service->openStreams(userId);
        return c.start([this, userId, linesBefore](Client &self) {
            if (!QTest::qWaitFor([&] { return service->openStreams(userId) > linesBefore; }, 30000))
                qWarning("the live line did not open");
            const QString mark = service->pushEvent(userId, QStringLiteral("test-mark"), QJsonObject());
            if (!QTest::qWaitFor([&] { return self.store->lastEventId == mark; }, 30000))
                qWarning("the live line's first events were not taken");
        });
    }
    // A started client signed in as the user.
    std::unique_ptr<Client> signedIn(const QString &userId)
    {
        auto c = client();
        c->takeSession(service->newSession(userId));
        if (!start(*c, userId)) qWarning("client did not reach ready");
        // Ready loads the profile, the chat list and with it the sites without
        // waiting; let them land (and their notices go out) so that a test counts
        // only its own notices.
        Client *raw = c.get();
        if (!QTest::qWaitFor([raw] { return !raw->store->displayName.isEmpty() && !raw->store->notifyPending; }, 10000))
            qWarning("the profile did not arrive");
        return c;
    }
};

// QCoro::waitFor loses a failure of the awaited task (and then never returns):
// these carry it out and raise it again in the test.
template <class T> struct Ended {
    std::optional<T> value;
    std::exception_ptr error;
};
template <class T> QCoro::Task<Ended<T>> ending(QCoro::Task<T> t)
{
    Ended<T> e;
    try {
        e.value.emplace(co_await std::move(t));
    } catch (...) {
        e.error = std::current_exception();
    }
    co_return e;
}
struct EndedVoid {
    std::exception_ptr error; // a task of a bare exception_ptr does not build
};
inline QCoro::Task<EndedVoid> endingVoid(QCoro::Task<void> t)
{
    EndedVoid e;
    try {
        co_await std::move(t);
    } catch (...) {
        e.error = std::current_exception();
    }
    co_return e;
}
template <class T> T wait(QCoro::Task<T> t)
{
    Ended<T> e = QCoro::waitFor(ending(std::move(t)));
    if (e.error) std::rethrow_exception(e.error);
    return std::move(*e.value);
}
inline void wait(QCoro::Task<void> t)
{
    const EndedVoid e = QCoro::waitFor(endingVoid(std::move(t)));
    if (e.error) std::rethrow_exception(e.error);
}
inline QCoro::Task<void> joined(SharedTask<void> t) { co_await t; }
inline void wait(SharedTask<void> t) { wait(joined(std::move(t))); }

// An ApiError's message; "" when the task succeeded, "(other failure)" for the rest.
template <class T> QString raisedBy(QCoro::Task<T> t)
{
    try {
        wait(std::move(t));
    } catch (const ApiError &e) {
        return e.message;
    } catch (...) {
        return QStringLiteral("(other failure)");
    }
    return {};
}

inline QByteArray jsonText(const QJsonObject &o) { return QJsonDocument(o).toJson(QJsonDocument::Compact); }

} // namespace quel::testing
