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
    bool start()
    {
        QCoro::waitFor(store->start());
        return store->phase == Phase::ready;
    }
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
    // A started client signed in as the user.
    std::unique_ptr<Client> signedIn(const QString &userId)
    {
        auto c = client();
        c->takeSession(service->newSession(userId));
        if (!c->start()) qWarning("client did not reach ready");
        return c;
    }
};

inline QCoro::Task<void> joined(SharedTask<void> t) { co_await t; }
inline void wait(SharedTask<void> t) { QCoro::waitFor(joined(std::move(t))); }
template <class T> T wait(QCoro::Task<T> t) { return QCoro::waitFor(std::move(t)); }
inline void wait(QCoro::Task<void> t) { QCoro::waitFor(std::move(t)); }

// An ApiError's message, or "" when the task succeeded.
template <class T> QString raisedBy(QCoro::Task<T> t)
{
    try {
        QCoro::waitFor(std::move(t));
    } catch (const ApiError &e) {
        return e.message;
    }
    return {};
}

inline QByteArray jsonText(const QJsonObject &o) { return QJsonDocument(o).toJson(QJsonDocument::Compact); }

} // namespace quel::testing
