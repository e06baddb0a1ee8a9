// Loading a chat list of 5,000 chats, each with a sealed last message whose key
// copy for this device comes with the list, as a freshly started program does.
//
// Reported per load: the time until the list is shown (the store's first change
// notification), the time until every preview is opened (the load's end) and the
// longest stretch the event loop was held meanwhile (gaps between turns of a 0 ms
// timer). Side by side, the floors: fetching the same answer through the service
// client alone, parsing it with QJsonDocument alone, and parsing it and reading
// every chat record.
//
// And the heap a chat of the list costs with its preview opened: the margin
// between loads of 2,500 and 5,000 chats, every allocation counted.
//
// The service's answer is made once by the local service and then served as it
// is, so that the figures are the client's own work.
#include "bench_base.h"

#include "core/api.h"
#include "core/chat.h"
#include "core/crypto.h"
#include "core/key_ring.h"
#include "core/keys.h"
#include "core/store.h"
#include "facilities/secure_store.h"
#include "service/chats.h"
#include "service/keys_state.h"
#include "service/local_service.h"
#include "service/messages.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>

#include <benchmark/benchmark.h>

#include <qcoro/qcorotask.h>
#include <qcoro/qcorotimer.h>

#include <QThreadPool>

#include <cstdio>
#include <malloc.h>
#include <memory>

using namespace quel;
using bench::Collector;
using bench::Gaps;
using bench::ServiceThread;

namespace {

constexpr int kChats = 5000;

QCoro::Task<void> awaitLoad(SharedTask<void> t) { co_await t; }

// One world for all benchmarks: the service with 5,000 chats, a signed-in client,
// and the list answer as the service gives it to this client's device.
struct World {
    ServiceThread service;
    MemorySecureStore secure;
    std::unique_ptr<Api> api;
    std::unique_ptr<KeyRing> ring;
    std::unique_ptr<QuelStore> store;
    QByteArray answer;
    QByteArray readAnswer; // the same with nothing unread
    QByteArray halfAnswer; // that with the first 2,500 chats only
    QByteArray firstChat;  // one chat's record in the answer

    World()
    {
        QString base, me, pia, token;
        service.on([&] {
            base = service.svc()->baseUrl().toString();
            me = service.svc()->addUser("mina@example.com", "Mina", "9876543210");
            pia = service.svc()->addUser("pia@example.com", "Pia", "9123456780");
            token = service.svc()->newSession(me);
        });
        secure.values.insert("cookies", QStringLiteral("{\"qsid\":\"%1\"}").arg(token));
        Settings settings;
        settings.baseUrl = base;
        api = std::make_unique<Api>(&secure, settings);
        ring = std::make_unique<KeyRing>(api.get(), &secure);
        store = std::make_unique<QuelStore>(api.get(), ring.get());
        QCoro::waitFor(store->start());
        if (store->phase != Phase::ready) qFatal("the client did not sign in");
        QCoro::waitFor(awaitLoad(store->loadList()));

        // Pia's device wrote in every chat with a key of its own.
        const KeyPair piaDevice = KeyPair::generate();
        const QString myDevice = ring->device->id;
        const QByteArray wrap = wrapKeyFor(piaDevice.d, ring->device->pub);
        service.on([&] {
            auto *svc = service.svc();
            svc->keys().addDevice(pia, piaDevice.pub);
            for (int i = 0; i < kChats; ++i) {
                const QString chat = svc->addChat({me, pia});
                const QString kid = hexOf(randomBytes(6));
                const QByteArray key = randomBytes(32);
                const QJsonObject wraps{{myDevice, makeKeyCopy(wrap, piaDevice.pub, chat, kid, key)}};
                const QJsonObject post{{"kid", kid}, {"epoch", svc->keys().epoch(chat)}, {"wraps", wraps}};
                svc->keys().answer("POST", "/api/quel/chats/" + chat + "/keys", {},
                                   QJsonDocument(post).toJson(QJsonDocument::Compact), pia);
                const QString text = QStringLiteral("{\"t\":\"message number %1, a line of ordinary length\"}").arg(i);
                const SealedText s = sealBody(key, chat, kid, pia, text);
                svc->messages().seed(chat, pia, QJsonObject{{"kid", kid}, {"iv", s.iv}, {"ct", s.ct}});
            }
            QJsonObject list = svc->chats().listFor(me, myDevice);
            answer = QJsonDocument(list).toJson(QJsonDocument::Compact);
            // For the heap figures: nothing unread, so that no receipts go to the
            // service (which keeps them) between two measures.
            QJsonArray chats;
            for (const QJsonValue &v : list.value("chats").toArray()) {
                QJsonObject c = v.toObject();
                c.insert("unread", 0);
                chats.append(c);
            }
            firstChat = QJsonDocument(chats.at(0).toObject()).toJson(QJsonDocument::Compact);
            list.insert("chats", chats);
            readAnswer = QJsonDocument(list).toJson(QJsonDocument::Compact);
            while (chats.size() > kChats / 2) chats.removeLast();
            list.insert("chats", chats);
            halfAnswer = QJsonDocument(list).toJson(QJsonDocument::Compact);
            // From now on the list path answers with exactly these bytes.
            svc->failWith("/api/quel/chats", 200, answer, 1000000);
        });
    }
};

World &world()
{
    static World w;
    return w;
}

// The heap in use, every allocation counted (main() keeps to one malloc arena),
// the blocks malloc maps on their own included.
size_t heapInUse()
{
    malloc_trim(0);
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
}

// A fresh program's list load of `answer`, the previews opened; then the heap
// once the service has taken the receipts and every freeing worker is done.
size_t heapWithList(World &w, const QByteArray &answer, qsizetype chats)
{
    QuelStore &store = *w.store;
    w.service.on([&] {
        w.service.svc()->clearFaults();
        w.service.svc()->failWith("/api/quel/chats", 200, answer, 1000000);
    });
    // A reload the store had already asked for may still bring the other answer.
    for (int tries = 0; tries < 3 && store.chats.size() != chats; ++tries) {
        store.chats.clear();
        store.chatsLoaded = false;
        w.ring->chatKeys.clear();
        w.ring->failedCopies.clear();
        w.ring->wrapKeys.clear();
        QCoro::waitFor(awaitLoad(store.loadList()));
        QCoro::waitFor(QCoro::sleepFor(std::chrono::milliseconds(500)));
    }
    w.service.on([] {});
    QThreadPool::globalInstance()->waitForDone();
    return heapInUse();
}

// The heap a chat costs, its preview opened: the margin between the list of
// 2,500 chats and that of 5,000; beside it, what the list of 5,000 gives back
// when it goes, and the bytes of one chat's record in the service's answer.
void BM_BytesPerChat(benchmark::State &state)
{
    World &w = world();
    QuelStore &store = *w.store;
    double margin = 0, held = 0;
    qsizetype half = 0, all = 0;
    for (auto _ : state) {
        store.chats.clear();
        const size_t first = heapWithList(w, w.halfAnswer, kChats / 2);
        half = store.chats.size();
        const size_t second = heapWithList(w, w.readAnswer, kChats);
        all = store.chats.size();
        {
            QList<Chat> gone = std::exchange(store.chats, {});
        }
        const size_t without = heapInUse();
        margin = all > half ? (double(second) - double(first)) / double(all - half) : 0;
        held = all ? (double(second) - double(without)) / double(all) : 0;
    }
    w.service.on([&] {
        w.service.svc()->clearFaults();
        w.service.svc()->failWith("/api/quel/chats", 200, w.answer, 1000000);
    });
    state.counters["first_size"] = double(half);
    state.counters["second_size"] = double(all);
    state.counters["bytes_per_chat"] = margin;
    state.counters["held_by_list"] = held;
    state.counters["record_bytes"] = double(w.firstChat.size());
}

void BM_LoadList(benchmark::State &state)
{
    World &w = world();
    QuelStore &store = *w.store;
    double shownSum = 0, openedSum = 0, stallMax = 0, stallCpu = 0, busiestTurn = 0;
    int runs = 0, opened = 0;
    for (auto _ : state) {
        // A fresh program: no list, no chat keys held.
        store.chats.clear();
        store.chatsLoaded = false;
        w.ring->chatKeys.clear();
        w.ring->failedCopies.clear();
        w.ring->wrapKeys.clear();

        QElapsedTimer wall;
        qint64 shown = -1;
        auto conn = QObject::connect(&store, &QuelStore::changed, [&] {
            if (shown < 0 && store.chatsLoaded) shown = wall.nsecsElapsed();
        });
        Gaps gaps;
        gaps.start();
        wall.start();
        QCoro::waitFor(awaitLoad(store.loadList()));
        const qint64 total = wall.nsecsElapsed();
        gaps.stop();
        QObject::disconnect(conn);

        opened = 0;
        for (const Chat &c : store.chats)
            if (c.last && c.last->body) ++opened;
        shownSum += double(shown) / 1e6;
        openedSum += double(total) / 1e6;
        if (double(gaps.longest) / 1e6 > stallMax) {
            stallMax = double(gaps.longest) / 1e6;
            stallCpu = double(gaps.longestCpu) / 1e6;
        }
        busiestTurn = std::max(busiestTurn, double(gaps.mostCpu) / 1e6);
        ++runs;

        // The load ends by posting 5,000 delivered receipts without waiting. The
        // local service answers on one thread: let it finish them, so that the next
        // load measures the client, not the service's backlog.
        state.PauseTiming();
        QCoro::waitFor(QCoro::sleepFor(std::chrono::milliseconds(300)));
        w.service.on([] {});
        state.ResumeTiming();
    }
    state.counters["chats"] = double(store.chats.size());
    state.counters["previews_opened"] = opened;
    state.counters["shown_ms"] = shownSum / runs;
    state.counters["all_opened_ms"] = openedSum / runs;
    state.counters["longest_stall_ms"] = stallMax;
    state.counters["longest_stall_cpu_ms"] = stallCpu;
    state.counters["busiest_turn_cpu_ms"] = busiestTurn;
    state.counters["answer_bytes"] = double(w.answer.size());
}

// The same answer fetched through the service client alone: the transfer and
// the client's parse, without the store's work.
void BM_FetchAnswer(benchmark::State &state)
{
    World &w = world();
    const QString path = "/api/quel/chats?device=" + qv(w.ring->device->id);
    qsizetype n = 0;
    for (auto _ : state) {
        const QJsonValue v = QCoro::waitFor(w.api->req("GET", path));
        n = v.toObject().value("chats").toArray().size();
    }
    state.counters["chats"] = double(n);
}

void BM_ParseFloor(benchmark::State &state)
{
    const QByteArray answer = world().answer;
    qsizetype n = 0;
    for (auto _ : state) {
        const QJsonDocument doc = QJsonDocument::fromJson(answer);
        n = doc.object().value("chats").toArray().size();
        benchmark::DoNotOptimize(n);
    }
    state.counters["chats"] = double(n);
}

void BM_ParseAndReadRecords(benchmark::State &state)
{
    const QByteArray answer = world().answer;
    qsizetype n = 0;
    for (auto _ : state) {
        const QJsonDocument doc = QJsonDocument::fromJson(answer);
        QList<Chat> chats;
        for (const QJsonValue &v : doc.object().value("chats").toArray())
            if (v.isObject()) chats.append(Chat::fromJson(v.toObject()));
        n = chats.size();
        benchmark::DoNotOptimize(chats);
    }
    state.counters["chats"] = double(n);
}

BENCHMARK(BM_LoadList)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FetchAnswer)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ParseFloor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseAndReadRecords)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BytesPerChat)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    // One arena: the list is read on workers, and mallinfo2 counts the main arena only.
    mallopt(M_ARENA_MAX, 1);
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    Collector counter;
    benchmark::RunSpecifiedBenchmarks(&counter);
    auto time = [&](const char *name) { return counter.time(name); };
    const double shown = counter("BM_LoadList.shown_ms");
    const double fetch = time("BM_FetchAnswer");
    if (shown >= 0 && fetch > 0) {
        std::printf("\nside by side (5,000 chats)                      ms\n");
        std::printf("%-40s %8.1f\n", "shown (first notification)", shown);
        std::printf("%-40s %8.1f\n", "all previews opened", counter("BM_LoadList.all_opened_ms"));
        std::printf("%-40s %8.1f   (goal: at most 16)\n", "longest event-loop stall", counter("BM_LoadList.longest_stall_ms"));
        std::printf("%-40s %8.1f\n", "  of which the UI thread's own CPU", counter("BM_LoadList.longest_stall_cpu_ms"));
        std::printf("%-40s %8.1f\n", "most UI-thread CPU between two turns", counter("BM_LoadList.busiest_turn_cpu_ms"));
        std::printf("%-40s %8.1f\n", "floor: fetch with its JSON parse", fetch);
        std::printf("%-40s %8.1f\n", "floor: QJsonDocument parse alone", time("BM_ParseFloor"));
        std::printf("%-40s %8.2f   (goal: at most 2)\n", "shown / fetch with parse", shown / fetch);
    }
    benchmark::Shutdown();
    return 0;
}
