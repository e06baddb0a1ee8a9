#pragma once
// Two users talking through one local service in this process: Asha on two
// devices and Bela on one. Each device has its own secure store, Api (so its own
// network manager), key ring and QuelStore, and follows its own live line.
#include "api_test_support.h"
#include "core/crypto.h"
#include "core/key_ring.h"
#include "core/store.h"
#include "service/keys_state.h"
#include "service/local_service.h"
#include "service/messages.h"

#include <QJsonDocument>
#include <qcoro/qcorotimer.h>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonObject>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <memory>

namespace quel::road {

using namespace std::chrono_literals;

class HandClock final : public Clock {
public:
    qint64 now = 1'765'000'000'000;
    qint64 nowMs() const override { return now; }
};

// Runs the event loop until `pred` holds or `ms` pass. (QTest::qWaitFor sleeps between
// its turns, which starves a large upload to the in-process service.)
inline bool eventually(const std::function<bool()> &pred, int ms = 5000)
{
    QElapsedTimer clock;
    clock.start();
    while (!pred()) {
        if (clock.elapsed() > ms) return pred();
        QEventLoop loop;
        QTimer::singleShot(5, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

// One signed-in device.
struct Gadget {
    QString user;
    MemorySecureStore secure;
    std::unique_ptr<Api> api;
    std::unique_ptr<KeyRing> ring;
    std::unique_ptr<QuelStore> store;
    HandClock clock;
    QList<Msg> hooked;                         // what the notification hook got
    QList<QPair<QString, QJsonObject>> calls;  // what the call hook got
    QList<qint64> waits;                       // reconnection waits asked for, in ms
    std::shared_ptr<bool> hold = std::make_shared<bool>(false); // keeps the live line down while true

    Gadget(service::LocalService &svc, const QString &caFile, const QString &userId) : user(userId)
    {
        secure.values.insert(QStringLiteral("cookies"),
                             QStringLiteral("{\"qsid\":\"%1\"}").arg(svc.newSession(userId)));
        Settings s;
        s.baseUrl = svc.baseUrl().toString();
        s.caFile = caFile;
        api = std::make_unique<Api>(&secure, s);
        // Shorter than the real limits, yet long enough that a loaded machine (or a
        // sanitizer build) never fails a request that is merely slow: a send that
        // fails here is sent again later, out of order. Tests of the limits set
        // their own.
        api->limits.head = 15000ms;
        api->limits.body = 15000ms;
        api->limits.rawBody = 15000ms;
        api->limits.connect = 15000ms;
        api->limits.liveIdle = 3000ms;
        ring = std::make_unique<KeyRing>(api.get(), &secure);
        store = std::make_unique<QuelStore>(api.get(), ring.get());
        store->clock = &clock;
        // Every wait shortened; the reconnection waits are recorded, not waited for.
        store->roadTimes.healAfterHello = 20ms;
        store->roadTimes.typingRepaint = 40ms;
        store->roadTimes.listSoon = 60s; // list reloads stay out of the way unless a test asks
        store->roadTimes.mediaRetry = 150ms;
        // The reconnection waits stay the growing ones unless a test asks for the
        // line that worked to be reopened at once.
        store->roadTimes.lineLived = std::chrono::hours(1);
        store->healEvery = std::chrono::hours(1);
        store->liveWait = [this](std::chrono::milliseconds ms) {
            waits.append(ms.count());
            return pause(hold);
        };
        store->messageHook = [this](const Msg &m) { hooked.append(m); };
        store->callHook = [this](const QString &name, const QJsonObject &data) { calls.append(qMakePair(name, data)); };
    }

    // A short pause, longer while `held` is set; holds no pointer to the device.
    static QCoro::Task<void> pause(std::shared_ptr<bool> held)
    {
        do {
            co_await QCoro::sleepFor(5ms);
        } while (*held);
    }

    bool start()
    {
        QCoro::waitFor(store->start());
        return store->phase == Phase::ready;
    }

    // The open chat's messages, or none.
    const QList<Msg> *msgs() const { return store->view ? &store->view->msgs : nullptr; }
    int count(const std::function<bool(const Msg &)> &pick) const
    {
        int n = 0;
        if (const QList<Msg> *l = msgs())
            for (const Msg &m : *l) n += pick(m) ? 1 : 0;
        return n;
    }
    std::optional<Msg> withText(const QString &text) const
    {
        if (const QList<Msg> *l = msgs())
            for (const Msg &m : *l)
                if (m.text() == text) return m;
        return std::nullopt;
    }
    void open(const QString &chat) { QCoro::waitFor(store->openChat(chat)); }
};

struct Road {
    QTemporaryDir dir;
    service::LocalService svc;
    QString ca;
    QString asha, bela;
    QString chat;
    std::unique_ptr<Gadget> a1, a2, b1;

    explicit Road(service::Options o = {}) : svc(o)
    {
        if (!svc.listen()) qFatal("local service did not start");
        ca = test::writeCa(dir, svc.caPem());
        asha = svc.addUser(QStringLiteral("asha@example.com"), QStringLiteral("Asha"), QStringLiteral("9876543210"));
        bela = svc.addUser(QStringLiteral("bela@example.com"), QStringLiteral("Bela"), QStringLiteral("9876500000"));
        chat = svc.addChat({asha, bela});
        a1 = std::make_unique<Gadget>(svc, ca, asha);
        a2 = std::make_unique<Gadget>(svc, ca, asha);
        b1 = std::make_unique<Gadget>(svc, ca, bela);
    }
    ~Road()
    {
        for (auto *g : {&a1, &a2, &b1})
            if (*g) *(*g)->hold = false;
        for (auto *g : {&a1, &a2, &b1})
            if (*g) (*g)->store.reset();
        for (auto *g : {&a1, &a2, &b1}) g->reset();
        // Let the coroutines that were waiting on the network see their end.
        QTest::qWait(30);
    }

    // Every device started and its live line open.
    bool startAll()
    {
        for (Gadget *g : {a1.get(), a2.get(), b1.get()})
            if (!g->start()) return false;
        return eventually([&] { return svc.openStreams(asha) == 2 && svc.openStreams(bela) == 1; });
    }

    // A message stored earlier by Asha, sealed with the chat's key as her device would.
    QString seedText(const QString &text, const QString &chatId = {}, const QJsonObject &extra = {})
    {
        const QString c = chatId.isEmpty() ? chat : chatId;
        const auto kid = test::run(a1->ring->keyToWrite(c));
        if (!kid.ok()) qFatal("no key to write with");
        const QByteArray key = *a1->ring->keyOf(c, *kid.value);
        const QString body = QString::fromUtf8(
            QJsonDocument(QJsonObject{{QStringLiteral("t"), text}}).toJson(QJsonDocument::Compact));
        const SealedText s = sealBody(key, c, *kid.value, asha, body);
        QJsonObject fields = extra;
        fields.insert(QStringLiteral("kid"), *kid.value);
        fields.insert(QStringLiteral("iv"), s.iv);
        fields.insert(QStringLiteral("ct"), s.ct);
        return svc.messages().seed(c, asha, fields);
    }
};



} // namespace quel::road
