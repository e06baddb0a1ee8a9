// From a message on the live line to the Notify call on the bus: 1,000 messages
// over 50 chats reach Bela's client through the in-process local service; her
// notification front raises them on a private bus where a notification service of
// our own takes the time of each Notify. The same messages into a store whose
// new-message hook only counts give the store's own share.
//  - one by one: each message pushed once the one before has been taken, so the
//    time per message is its own latency;
//  - the bus alone: the same Notify calls made straight on the private bus, one
//    by one: the floor of what the front adds to the store's time;
//  - a flood: all 1,000 pushed in bursts of 50 a millisecond, until every chat
//    shows its last message.
#include "calls/notify.h"
#include "core/crypto.h"
#include "core/key_ring.h"
#include "core/store.h"
#include "dbus/fake_notification_server.h"
#include "dbus/private_bus.h"
#include "facilities/dbus_notifications.h"
#include "facilities/secure_store.h"
#include "service/local_service.h"

#include <benchmark/benchmark.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QTimer>
#include <algorithm>
#include <functional>
#include <memory>

#include <qcoro/qcorotask.h>

using namespace quel;

namespace {

constexpr int kChats = 50;
constexpr int kMessages = 1000;

bool runUntil(const std::function<bool()> &done, int ms) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > ms) return false;
        QEventLoop loop;
        QTimer::singleShot(1, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

struct Device {
    MemorySecureStore secure;
    std::unique_ptr<Api> api;
    std::unique_ptr<KeyRing> ring;
    std::unique_ptr<QuelStore> store;

    Device(service::LocalService &svc, const QString &user) {
        secure.values.insert(QStringLiteral("cookies"), QStringLiteral("{\"qsid\":\"%1\"}").arg(svc.newSession(user)));
        Settings s;
        s.baseUrl = svc.baseUrl().toString();
        api = std::make_unique<Api>(&secure, s);
        ring = std::make_unique<KeyRing>(api.get(), &secure);
        store = std::make_unique<QuelStore>(api.get(), ring.get());
        store->roadTimes.listSoon = std::chrono::hours(1);
        store->healEvery = std::chrono::hours(1);
    }
    ~Device() {
        store.reset();
        ring.reset();
        api.reset();
        runUntil([] { return false; }, 20);
    }
};

// Asha writes into 50 chats with Bela; Bela's device is signed in with its list loaded.
struct Scene {
    service::LocalService svc{service::Options{false, true, 15000}};
    QString asha, bela;
    QStringList chats;
    QList<QJsonObject> messages; // sealed, in the order they go out
    std::unique_ptr<Device> reader;
    std::unique_ptr<Device> writer;

    Scene() {
        if (!svc.listen()) qFatal("no local service");
        asha = svc.addUser(QStringLiteral("asha@example.com"), QStringLiteral("Asha"), QStringLiteral("9876543210"));
        bela = svc.addUser(QStringLiteral("bela@example.com"), QStringLiteral("Bela"), QStringLiteral("9876500000"));
        for (int i = 0; i < kChats; ++i) chats << svc.addChat({asha, bela});
        // Bela's device first, so that the keys Asha makes are wrapped for it too.
        reader = std::make_unique<Device>(svc, bela);
        QCoro::waitFor(reader->store->start());
        started = runUntil([&] { return svc.openStreams(bela) == 1 && reader->store->chats.size() == kChats; }, 20000);
        writer = std::make_unique<Device>(svc, asha);
        QCoro::waitFor(writer->ring->start(asha));
        QHash<QString, QPair<QString, QByteArray>> keys;
        for (const QString &c : chats) {
            const QString kid = QCoro::waitFor(writer->ring->keyToWrite(c));
            keys.insert(c, qMakePair(kid, *writer->ring->keyOf(c, kid)));
        }
        for (int i = 0; i < kMessages; ++i) {
            const QString chat = chats.at(i % kChats);
            const auto &[kid, key] = keys.value(chat);
            const QString body = QString::fromUtf8(
                QJsonDocument(QJsonObject{{QStringLiteral("t"), QStringLiteral("message %1, a line of ordinary length").arg(i)}})
                    .toJson(QJsonDocument::Compact));
            const SealedText s = sealBody(key, chat, kid, asha, body);
            messages << QJsonObject{{QStringLiteral("id"), QString::number(i + 1)},
                                    {QStringLiteral("chat"), chat},
                                    {QStringLiteral("from"), asha},
                                    {QStringLiteral("kind"), QStringLiteral("text")},
                                    {QStringLiteral("at"), qint64(1765000000000) + i},
                                    {QStringLiteral("kid"), kid},
                                    {QStringLiteral("iv"), s.iv},
                                    {QStringLiteral("ct"), s.ct}};
        }
    }
    // Bela's device signed in, its list of 50 chats loaded and its live line open.
    bool started = false;
    bool start() const { return started; }
};

// The notification front of Bela's device on a private bus.
struct Front {
    test::PrivateBus bus;
    std::unique_ptr<test::FakeNotificationServer> server;
    std::unique_ptr<DBusNotifications> desk;
    std::unique_ptr<Notifier> notifier;
    QHash<QString, qint64> notifiedAt; // body -> when its Notify arrived
    QElapsedTimer *clock = nullptr;

    Front(QuelStore *store, MemorySecureStore *secure, QElapsedTimer *c) : clock(c) {
        if (!bus.ok()) qFatal("no private bus");
        server = std::make_unique<test::FakeNotificationServer>(bus.connect(QStringLiteral("server")));
        server->onNotify = [this](const test::FakeNotificationServer::Call &call) {
            notifiedAt.insert(call.body, clock->nsecsElapsed());
        };
        desk = std::make_unique<DBusNotifications>(bus.connect(QStringLiteral("client")));
        notifier = std::make_unique<Notifier>(store, nullptr, desk.get(), secure);
        notifier->foreground = [] { return false; };
        QCoro::waitFor(notifier->init());
    }
    ~Front() {
        notifier.reset();
        desk.reset();
        server.reset();
    }
};

QString bodyOf(int i) {
    return QStringLiteral("message %1, a line of ordinary length").arg(i);
}

double percentile(QList<double> v, double p) {
    if (v.isEmpty()) return 0;
    std::sort(v.begin(), v.end());
    return v.at(std::min<qsizetype>(v.size() - 1, qsizetype(p * double(v.size()))));
}

// One by one: each message's own time to its Notify call (with the front) or to
// the store's hook (the store alone).
void oneByOne(benchmark::State &state, bool withFront) {
    for (auto _ : state) {
        state.PauseTiming();
        Scene scene;
        QElapsedTimer clock;
        clock.start();
        std::unique_ptr<Front> front;
        if (withFront) front = std::make_unique<Front>(scene.reader->store.get(), &scene.reader->secure, &clock);
        if (!scene.start()) {
            state.SkipWithError(qPrintable(QStringLiteral("Bela's device did not start: %1 chats, %2 lines")
                                               .arg(scene.reader->store->chats.size())
                                               .arg(scene.svc.openStreams(scene.bela))));
            break;
        }
        QHash<QString, qint64> hookedAt;
        if (!withFront)
            scene.reader->store->messageHook = [&](const Msg &m) { hookedAt.insert(m.text(), clock.nsecsElapsed()); };
        QList<double> micros;
        state.ResumeTiming();

        for (int i = 0; i < kMessages; ++i) {
            const qint64 sent = clock.nsecsElapsed();
            scene.svc.pushEvent(scene.bela, QStringLiteral("msg"), scene.messages.at(i));
            const QString body = bodyOf(i);
            QHash<QString, qint64> &seen = withFront ? front->notifiedAt : hookedAt;
            if (!runUntil([&] { return seen.contains(body); }, 20000)) {
                state.SkipWithError(qPrintable(QStringLiteral("message %1 was not taken").arg(i)));
                break;
            }
            micros << double(seen.value(body) - sent) / 1000.0;
        }
        if (micros.size() < kMessages) break;

        state.PauseTiming();
        state.counters["median_us"] = percentile(micros, 0.5);
        state.counters["p99_us"] = percentile(micros, 0.99);
        state.counters["max_us"] = percentile(micros, 1.0);
        if (front) state.counters["notify_calls"] = double(front->server->notifies().size());
        state.ResumeTiming();
    }
}

// A flood: all messages in bursts of 50 a millisecond; done when every chat's
// last message is shown (with the front) or has reached the store's hook.
void flood(benchmark::State &state, bool withFront) {
    for (auto _ : state) {
        state.PauseTiming();
        Scene scene;
        QElapsedTimer clock;
        clock.start();
        std::unique_ptr<Front> front;
        if (withFront) front = std::make_unique<Front>(scene.reader->store.get(), &scene.reader->secure, &clock);
        if (!scene.start()) {
            state.SkipWithError("Bela's device did not start");
            break;
        }
        int hooked = 0;
        if (!withFront) scene.reader->store->messageHook = [&](const Msg &) { ++hooked; };
        state.ResumeTiming();

        QElapsedTimer total;
        total.start();
        qsizetype next = 0;
        QTimer sender;
        sender.setInterval(1);
        QObject::connect(&sender, &QTimer::timeout, [&] {
            for (int i = 0; i < 50 && next < scene.messages.size(); ++i, ++next)
                scene.svc.pushEvent(scene.bela, QStringLiteral("msg"), scene.messages.at(next));
            if (next == scene.messages.size()) sender.stop();
        });
        sender.start();
        const auto done = [&] {
            if (!withFront) return hooked == kMessages;
            if (front->server->shown.size() != kChats) return false;
            for (int i = kMessages - kChats; i < kMessages; ++i)
                if (!front->notifiedAt.contains(bodyOf(i))) return false;
            return true;
        };
        if (!runUntil(done, 600000)) {
            state.SkipWithError("not every message was taken");
            break;
        }
        const qint64 ms = total.elapsed();

        state.PauseTiming();
        state.counters["total_ms"] = double(ms);
        if (front) {
            state.counters["notify_calls"] = double(front->server->notifies().size());
            state.counters["shown"] = double(front->server->shown.size());
        }
        state.ResumeTiming();
    }
}

// The floor of the front's share: the same Notify call made straight on a client
// connection of the same private bus, one by one, to the same server's handler.
void busAloneOneByOne(benchmark::State &state) {
    for (auto _ : state) {
        state.PauseTiming();
        test::PrivateBus bus;
        if (!bus.ok()) qFatal("no private bus");
        test::FakeNotificationServer server(bus.connect(QStringLiteral("server")));
        QDBusConnection client = bus.connect(QStringLiteral("client"));
        QElapsedTimer clock;
        clock.start();
        QHash<QString, qint64> notifiedAt;
        server.onNotify = [&](const test::FakeNotificationServer::Call &call) {
            notifiedAt.insert(call.body, clock.nsecsElapsed());
        };
        QList<double> micros;
        state.ResumeTiming();

        for (int i = 0; i < kMessages; ++i) {
            const QString body = bodyOf(i);
            const qint64 sent = clock.nsecsElapsed();
            QDBusMessage m = QDBusMessage::createMethodCall(
                QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("/org/freedesktop/Notifications"),
                QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
            m << QStringLiteral("Quelmo") << uint(0) << QString() << QStringLiteral("Asha") << body
              << QStringList{QStringLiteral("default"), QStringLiteral("Open")}
              << QVariantMap{{QStringLiteral("desktop-entry"), QStringLiteral("quelmo")}} << qint32(-1);
            client.asyncCall(m);
            if (!runUntil([&] { return notifiedAt.contains(body); }, 20000)) {
                state.SkipWithError("a Notify call was not taken");
                break;
            }
            micros << double(notifiedAt.value(body) - sent) / 1000.0;
        }
        if (micros.size() < kMessages) break;

        state.PauseTiming();
        state.counters["median_us"] = percentile(micros, 0.5);
        state.counters["p99_us"] = percentile(micros, 0.99);
        state.counters["max_us"] = percentile(micros, 1.0);
        state.ResumeTiming();
    }
}

void storeAloneOneByOne(benchmark::State &state) { oneByOne(state, false); }
void toNotifyOneByOne(benchmark::State &state) { oneByOne(state, true); }
void storeAloneFlood(benchmark::State &state) { flood(state, false); }
void toNotifyFlood(benchmark::State &state) { flood(state, true); }

BENCHMARK(storeAloneOneByOne)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(busAloneOneByOne)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(toNotifyOneByOne)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(storeAloneFlood)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(toNotifyFlood)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv) {
    // Runs without a display too.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
