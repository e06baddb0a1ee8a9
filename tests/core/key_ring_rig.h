#pragma once
// Devices with their own key ring, secure store and network manager, talking to
// one local service in this process, with a clock the test moves by hand.
#include "api_test_support.h"
#include "core/clock.h"
#include "core/crypto.h"
#include "core/key_ring.h"
#include "core/keys.h"
#include "service/keys_state.h"

#include <QJsonArray>
#include <QJsonObject>
#include <memory>

namespace quel::test {

class HandClock final : public Clock {
public:
    qint64 now = 1'765'000'000'000;
    qint64 nowMs() const override { return now; }
};

// How a call ended: ok, an ApiError, or another failure.
struct Ending {
    bool ok = false;
    std::optional<ApiError> error;
    QString other;
};

inline QCoro::Task<Ending> ending(QCoro::Task<void> task)
{
    Ending e;
    try {
        co_await task;
        e.ok = true;
    } catch (const ApiError &x) {
        e.error = x;
    } catch (const std::exception &x) {
        e.other = QString::fromUtf8(x.what());
        if (e.other.isEmpty()) e.other = QStringLiteral("failure");
    }
    co_return e;
}

inline Ending finish(QCoro::Task<void> task) { return QCoro::waitFor(ending(std::move(task))); }

template <class T> QCoro::Task<void> drop(QCoro::Task<T> task)
{
    co_await task;
}

// One signed-in device of a user.
struct Phone {
    Device dev;
    KeyRing ring;
    QString user;

    Phone(service::LocalService &svc, const QString &caFile, const QString &userId, Clock *clock)
        : dev(svc.baseUrl(), caFile, svc.newSession(userId)), ring(dev.api.get(), &dev.store, clock), user(userId)
    {
    }
    bool start() { return finish(ring.start(user)).ok; }
    QString keyToWrite(const QString &chat)
    {
        auto o = run(ring.keyToWrite(chat));
        return o.value.value_or(QString());
    }
    bool sync(const QString &chat, bool force = false) { return finish(drop(ring.syncChat(chat, force))).ok; }
    QString deviceId() const { return ring.device ? ring.device->id : QString(); }
};

// A service with its CA written out, and a hand clock shared by all devices.
struct World {
    QTemporaryDir dir;
    service::LocalService svc;
    QString ca;
    HandClock clock;

    World()
    {
        if (!svc.listen()) qFatal("local service did not start");
        ca = writeCa(dir, svc.caPem());
    }
    QString user(const QString &name)
    {
        return svc.addUser(name + QStringLiteral("@example.com"), name);
    }
    std::unique_ptr<Phone> phone(const QString &userId)
    {
        return std::make_unique<Phone>(svc, ca, userId, &clock);
    }
    QString keysPath(const QString &chat) const { return QStringLiteral("/api/quel/chats/%1/keys").arg(chat); }
};

// The chat key that a copy held by the service gives to the pair it was made for.
inline QByteArray openedBy(const KeyPair &pair, const QJsonObject &copy, const QString &chat, const QString &kid)
{
    try {
        return unlockChatKey(wrapKeyFor(pair.d, copy.value("pub").toString()), copy.value("iv").toString(),
                             copy.value("ct").toString(), chat, kid);
    } catch (const std::exception &) {
        return {};
    }
}

} // namespace quel::test
