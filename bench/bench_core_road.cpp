// The live message road against the in-process local service:
//  - 10,000 sealed messages pushed on the live line into an open chat: the time
//    until all are shown, the longest stall of the event loop meanwhile, and the
//    heap they take;
//  - an open chat paged back to 100,000 messages: the heap per loaded message.
#include "core/crypto.h"
#include "core/key_ring.h"
#include "core/store.h"
#include "facilities/secure_store.h"
#include "service/local_service.h"
#include "service/messages.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>
#include <functional>
#include <malloc.h>
#include <memory>

#include <qcoro/qcorotask.h>

using namespace quel;

namespace {

size_t heapInUse()
{
    malloc_trim(0);
    return mallinfo2().uordblks;
}

bool runUntil(const std::function<bool()> &done, int ms)
{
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

    Device(service::LocalService &svc, const QString &user)
    {
        secure.values.insert(QStringLiteral("cookies"), QStringLiteral("{\"qsid\":\"%1\"}").arg(svc.newSession(user)));
        Settings s;
        s.baseUrl = svc.baseUrl().toString();
        api = std::make_unique<Api>(&secure, s);
        ring = std::make_unique<KeyRing>(api.get(), &secure);
        store = std::make_unique<QuelStore>(api.get(), ring.get());
        store->roadTimes.listSoon = std::chrono::hours(1);
        store->healEvery = std::chrono::hours(1);
    }
    ~Device()
    {
        store.reset();
        ring.reset();
        api.reset();
        runUntil([] { return false; }, 20);
    }
};

// Asha writes to Bela; Bela's device is signed in and follows its live line.
struct Pair {
    service::LocalService svc{service::Options{false, true, 15000}};
    QString asha, bela, chat, kid;
    QByteArray key;
    std::unique_ptr<Device> reader;
    std::unique_ptr<Device> writer;

    Pair()
    {
        if (!svc.listen()) qFatal("no local service");
        asha = svc.addUser(QStringLiteral("asha@example.com"), QStringLiteral("Asha"), QStringLiteral("9876543210"));
        bela = svc.addUser(QStringLiteral("bela@example.com"), QStringLiteral("Bela"), QStringLiteral("9876500000"));
        chat = svc.addChat({asha, bela});
        reader = std::make_unique<Device>(svc, bela);
        QCoro::waitFor(reader->store->start());
        if (!runUntil([&] { return svc.openStreams(bela) == 1; }, 5000)) qFatal("no live line");
        writer = std::make_unique<Device>(svc, asha);
        QCoro::waitFor(writer->ring->start(asha));
        kid = QCoro::waitFor(writer->ring->keyToWrite(chat));
        key = *writer->ring->keyOf(chat, kid);
    }

    QJsonObject sealed(int i) const
    {
        const QString body = QString::fromUtf8(QJsonDocument(QJsonObject{{QStringLiteral("t"), QStringLiteral("message number %1, a line of ordinary length").arg(i)}})
                                                   .toJson(QJsonDocument::Compact));
        const SealedText s = sealBody(key, chat, kid, asha, body);
        return QJsonObject{{QStringLiteral("kid"), kid}, {QStringLiteral("iv"), s.iv}, {QStringLiteral("ct"), s.ct}};
    }
};

// Largest gap between the ticks of a 1 ms timer: how long the event loop was held.
struct StallMeter {
    QTimer timer;
    QElapsedTimer clock;
    qint64 last = 0;
    qint64 worst = 0;
    StallMeter()
    {
        timer.setInterval(1);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            const qint64 now = clock.elapsed();
            worst = std::max(worst, now - last);
            last = now;
        });
        clock.start();
        timer.start();
    }
};

void liveMessagesIntoAnOpenChat(benchmark::State &state)
{
    const int count = int(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        Pair pair;
        QCoro::waitFor(pair.reader->store->openChat(pair.chat));
        QList<QJsonObject> maps;
        maps.reserve(count);
        for (int i = 0; i < count; ++i) {
            QJsonObject m = pair.sealed(i);
            m.insert(QStringLiteral("id"), QString::number(i + 1));
            m.insert(QStringLiteral("chat"), pair.chat);
            m.insert(QStringLiteral("from"), pair.asha);
            m.insert(QStringLiteral("kind"), QStringLiteral("text"));
            m.insert(QStringLiteral("at"), qint64(1765000000000) + i);
            maps.append(m);
        }
        const size_t before = heapInUse();
        state.ResumeTiming();

        QElapsedTimer total;
        total.start();
        StallMeter stalls;
        // The service sends them in bursts of 50 a millisecond, as a busy line would.
        qsizetype next = 0;
        QTimer sender;
        sender.setInterval(1);
        QObject::connect(&sender, &QTimer::timeout, [&] {
            for (int i = 0; i < 50 && next < maps.size(); ++i, ++next)
                pair.svc.pushEvent(pair.bela, QStringLiteral("msg"), maps.at(next));
            if (next == maps.size()) sender.stop();
        });
        sender.start();
        const auto shown = [&] { return pair.reader->store->view->msgs.size() >= count; };
        if (!runUntil(shown, 600000)) state.SkipWithError("not all messages arrived");
        const qint64 ms = total.elapsed();

        state.PauseTiming();
        // The read receipts still on their way are not the messages' own memory.
        runUntil([] { return false; }, 2000);
        const size_t after = heapInUse();
        int opened = 0;
        for (const Msg &m : pair.reader->store->view->msgs) opened += m.body ? 1 : 0;
        state.counters["total_ms"] = double(ms);
        state.counters["longest_stall_ms"] = double(stalls.worst);
        state.counters["heap_MB"] = double(after > before ? after - before : 0) / (1024.0 * 1024.0);
        state.counters["opened"] = opened;
        state.counters["receipts_taken"] = double(pair.svc.messages().receipts().size());
        state.ResumeTiming();
    }
}
BENCHMARK(liveMessagesIntoAnOpenChat)->Arg(10000)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void pagingBackThroughAChat(benchmark::State &state)
{
    const int count = int(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        Pair pair;
        for (int i = 0; i < count; ++i) pair.svc.messages().seed(pair.chat, pair.asha, pair.sealed(i));
        const size_t before = heapInUse();
        state.ResumeTiming();

        QElapsedTimer total;
        total.start();
        QuelStore &store = *pair.reader->store;
        QCoro::waitFor(store.openChat(pair.chat));
        while (store.view && store.view->more) QCoro::waitFor(store.loadOlder());
        const qint64 ms = total.elapsed();

        state.PauseTiming();
        const size_t after = heapInUse();
        const qsizetype loaded = store.view ? store.view->msgs.size() : 0;
        if (loaded != count) state.SkipWithError("not every page arrived");
        state.counters["total_ms"] = double(ms);
        state.counters["loaded"] = double(loaded);
        state.counters["bytes_per_message"] = loaded ? double(after > before ? after - before : 0) / double(loaded) : 0;
        state.ResumeTiming();
    }
}
BENCHMARK(pagingBackThroughAChat)->Arg(100000)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
