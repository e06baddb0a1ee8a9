#pragma once
// A client (secure store, Api, KeyRing, QuelStore) wired to a local service
// started in this process, over HTTPS or plain HTTP.
#include "core/api.h"
#include "core/key_ring.h"
#include "core/store.h"
#include "facilities/secure_store.h"
#include "service/local_service.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include <qcoro/qcorotask.h>

namespace quel::testing {

// A secure store that can refuse to read chosen entries, while the rest works.
class PickyStore final : public SecureStore {
public:
    MemorySecureStore inner;
    QSet<QString> unreadable;

    std::optional<QString> read(const QString &key, bool *ok = nullptr) override {
        if (unreadable.contains(key)) {
            if (ok) *ok = false;
            return std::nullopt;
        }
        return inner.read(key, ok);
    }
    bool write(const QString &key, const QString &value) override { return inner.write(key, value); }
    bool remove(const QString &key) override { return inner.remove(key); }
    QStringList keys(const QString &prefix = {}) override { return inner.keys(prefix); }
    bool removePrefix(const QString &prefix) override { return inner.removePrefix(prefix); }
    QHash<QString, QString> &values() { return inner.values; }
};

// A base address where nothing listens.
inline QString deadAddress() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return QStringLiteral("http://127.0.0.1:%1").arg(port);
}

// Loads a store started without waiting (the profile and the list on ready) end
// once the store and its replies are gone, on the next turns of the event loop;
// let them, so nothing is left suspended when the test program ends.
inline void letLoadsEnd() {
    QCoreApplication::sendPostedEvents();
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
}

// Lets the loads end when it goes: declared before a test's own store, it goes after it.
struct LoadsEnd {
    ~LoadsEnd() { letLoadsEnd(); }
};

struct Rig {
    QTemporaryDir dir;
    std::unique_ptr<service::LocalService> service;
    PickyStore secure;
    std::unique_ptr<Api> api;
    std::unique_ptr<KeyRing> ring;
    std::unique_ptr<QuelStore> store;

    // tls: talk HTTPS to the service; dead: point the client at a closed port.
    explicit Rig(bool tls = true, bool dead = false) {
        service::Options o;
        o.tls = tls;
        service = std::make_unique<service::LocalService>(o);
        if (!service->listen()) qFatal("local service did not start");
        Settings s;
        s.baseUrl = dead ? deadAddress() : service->baseUrl().toString();
        if (tls) {
            s.caFile = dir.filePath(QStringLiteral("ca.pem"));
            QFile f(s.caFile);
            if (!f.open(QIODevice::WriteOnly)) qFatal("cannot write the CA file");
            f.write(service->caPem());
        }
        api = std::make_unique<Api>(&secure, s);
        ring = std::make_unique<KeyRing>(api.get(), &secure);
        store = std::make_unique<QuelStore>(api.get(), ring.get());
    }
    ~Rig() {
        store.reset();
        ring.reset();
        api.reset();
        service.reset();
        letLoadsEnd();
    }

    // A user with a saved session, as a restarted client finds it.
    QString signIn(const QString &phone = QStringLiteral("9876543210")) {
        const QString id = service->addUser(QStringLiteral("asha@example.com"), QStringLiteral("Asha"), phone);
        const QString token = service->newSession(id);
        QJsonObject jar;
        jar.insert(QStringLiteral("qsid"), token);
        secure.values().insert(QStringLiteral("cookies"),
                               QString::fromUtf8(QJsonDocument(jar).toJson(QJsonDocument::Compact)));
        return id;
    }

    void start() { QCoro::waitFor(store->start()); }
};

} // namespace quel::testing
