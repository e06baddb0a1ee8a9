// The live message road against the in-process local service:
//  - 10,000 and then 10,000 more sealed messages pushed on the live line into an
//    open chat: the time until all are shown, the longest stall of the event loop
//    meanwhile, and the heap per message between the two sizes;
//  - an open chat paged back through 20,000 messages: the heap per message
//    between 10,000 loaded and all of them.
// Heap figures count every allocation, the blocks malloc maps on its own
// included. Beside them: what the list gives back when it goes, and the bytes
// of a message's data (its fields and opened body as compact JSON).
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

// The heap in use, blocks malloc maps on their own (large lists) included.
struct Heap {
    size_t bytes = 0;
    size_t mapped = 0;
};

Heap heapNow()
{
    malloc_trim(0);
    const struct mallinfo2 m = mallinfo2();
    return Heap{m.uordblks + m.hblkhd, m.hblkhd};
}

size_t heapInUse() { return heapNow().bytes; }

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

// The bytes a message costs: the heap grown between two sizes of the same chat
// (so that what any chat costs once is left out), and the heap the list of
// messages gives back when it goes. Beside them, the message's own data.
void reportBytes(benchmark::State &state, const Heap &first, qsizetype firstCount, const Heap &second,
                 qsizetype secondCount, QuelStore &store, const QString &sampleText)
{
    const size_t full = heapInUse();
    {
        // Everything the store holds per message of the open chat.
        QList<Msg> gone = std::exchange(store.view->msgs, {});
        QHash<QString, QString> cids = std::exchange(store.view->cidShown, {});
    }
    const size_t without = heapInUse();
    const double n = double(secondCount - firstCount);
    state.counters["bytes_per_message"] = n > 0 ? (double(second.bytes) - double(first.bytes)) / n : 0;
    state.counters["mmapped_part"] = n > 0 ? (double(second.mapped) - double(first.mapped)) / n : 0;
    state.counters["held_by_list"] = secondCount ? (double(full) - double(without)) / double(secondCount) : 0;
    state.counters["first_size"] = double(firstCount);
    state.counters["second_size"] = double(secondCount);
    state.counters["data_bytes"] = double(sampleText.toUtf8().size());
}

// A message's data: its fields and its opened body as compact UTF-8 JSON.
QString sampleData(const Pair &pair, int i)
{
    const QJsonObject m{{QStringLiteral("id"), QString::number(i + 1)},
                        {QStringLiteral("chat"), pair.chat},
                        {QStringLiteral("from"), pair.asha},
                        {QStringLiteral("kind"), QStringLiteral("text")},
                        {QStringLiteral("at"), qint64(1765000000000) + i},
                        {QStringLiteral("kid"), pair.kid},
                        {QStringLiteral("body"), QJsonObject{{QStringLiteral("t"), QStringLiteral("message number %1, a line of ordinary length").arg(i)}}}};
    return QString::fromUtf8(QJsonDocument(m).toJson(QJsonDocument::Compact));
}

// Pushes `count` messages into the open chat, then a second `count`: the time
// and the longest stall over both, the heap per message between the two sizes.
void liveMessagesIntoAnOpenChat(benchmark::State &state)
{
    const int count = int(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        Pair pair;
        QCoro::waitFor(pair.reader->store->openChat(pair.chat));
        QList<QJsonObject> maps;
        maps.reserve(2 * count);
        for (int i = 0; i < 2 * count; ++i) {
            QJsonObject m = pair.sealed(i);
            m.insert(QStringLiteral("id"), QString::number(i + 1));
            m.insert(QStringLiteral("chat"), pair.chat);
            m.insert(QStringLiteral("from"), pair.asha);
            m.insert(QStringLiteral("kind"), QStringLiteral("text"));
            m.insert(QStringLiteral("at"), qint64(1765000000000) + i);
            maps.append(m);
        }
        state.ResumeTiming();

        QElapsedTimer total;
        total.start();
        StallMeter stalls;
        qint64 ms = 0;
        Heap heaps[2];
        for (int half = 0; half < 2; ++half) {
            // The service sends them in bursts of 50 a millisecond, as a busy line would.
            qsizetype next = half * count;
            const qsizetype upTo = (half + 1) * count;
            QTimer sender;
            sender.setInterval(1);
            QObject::connect(&sender, &QTimer::timeout, [&] {
                for (int i = 0; i < 50 && next < upTo; ++i, ++next)
                    pair.svc.pushEvent(pair.bela, QStringLiteral("msg"), maps.at(next));
                if (next == upTo) sender.stop();
            });
            sender.start();
            const auto shown = [&] { return pair.reader->store->view->msgs.size() >= upTo; };
            if (!runUntil(shown, 600000)) state.SkipWithError("not all messages arrived");
            ms += total.elapsed();
            state.PauseTiming();
            // The read receipts still on their way are not the messages' own memory.
            runUntil([] { return false; }, 2000);
            heaps[half] = heapNow();
            state.ResumeTiming();
            total.restart();
        }

        state.PauseTiming();
        int opened = 0;
        for (const Msg &m : pair.reader->store->view->msgs) opened += m.body ? 1 : 0;
        state.counters["total_ms"] = double(ms);
        state.counters["longest_stall_ms"] = double(stalls.worst);
        state.counters["opened"] = opened;
        state.counters["receipts_taken"] = double(pair.svc.messages().receipts().size());
        reportBytes(state, heaps[0], count, heaps[1], 2 * count, *pair.reader->store, sampleData(pair, count));
        state.ResumeTiming();
    }
}
BENCHMARK(liveMessagesIntoAnOpenChat)->Arg(10000)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// Opens a chat of `count` stored messages and pages back through all of it; the
// heap per message between half of it loaded and all of it.
void pagingBackThroughAChat(benchmark::State &state)
{
    const int count = int(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        Pair pair;
        for (int i = 0; i < count; ++i) pair.svc.messages().seed(pair.chat, pair.asha, pair.sealed(i));
        state.ResumeTiming();

        QElapsedTimer total;
        total.start();
        QuelStore &store = *pair.reader->store;
        QCoro::waitFor(store.openChat(pair.chat));
        while (store.view && store.view->more && store.view->msgs.size() < count / 2) QCoro::waitFor(store.loadOlder());
        qint64 ms = total.elapsed();
        state.PauseTiming();
        const qsizetype half = store.view ? store.view->msgs.size() : 0;
        const Heap first = heapNow();
        state.ResumeTiming();
        total.restart();
        while (store.view && store.view->more) QCoro::waitFor(store.loadOlder());
        ms += total.elapsed();

        state.PauseTiming();
        const Heap second = heapNow();
        const qsizetype loaded = store.view ? store.view->msgs.size() : 0;
        if (loaded != count) state.SkipWithError("not every page arrived");
        state.counters["total_ms"] = double(ms);
        state.counters["loaded"] = double(loaded);
        reportBytes(state, first, half, second, loaded, store, sampleData(pair, 0));
        state.ResumeTiming();
    }
}
BENCHMARK(pagingBackThroughAChat)->Arg(20000)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    // One arena, so that mallinfo2 sees what any thread allocates.
    mallopt(M_ARENA_MAX, 1);
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
