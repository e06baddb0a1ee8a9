// One heal pass over 1,000 chats with 3 devices each (this device, another device
// of the same user and the other person's device), against the local service in
// its own thread, as a restarted program finds them: every chat key must be opened
// from its copy and given to the two devices that lack it.
//
// Reported: requests made, the pass's total time and the longest stretch the
// event loop was held (gaps between turns of a 0 ms timer).
#include "bench_base.h"

#include "core/api.h"
#include "core/clock.h"
#include "core/crypto.h"
#include "core/key_ring.h"
#include "core/keys.h"
#include "facilities/secure_store.h"
#include "service/keys_state.h"
#include "service/local_service.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <qcoro/qcorotask.h>

using namespace quel;
using bench::Gaps;
using bench::ServiceThread;

namespace {

constexpr int kChats = 1000;

void BM_HealThousandChats(benchmark::State &state)
{
    QTemporaryDir dir;
    ServiceThread service(true); // over TLS, as the real service answers
    QString ca = dir.filePath("ca.pem");
    QString base;
    QString user, token, peerToken;
    QStringList chats;
    service.on([&] {
        QFile f(ca);
        if (f.open(QIODevice::WriteOnly)) f.write(service.svc()->caPem());
        base = service.svc()->baseUrl().toString();
        user = service.svc()->addUser("asha@example.com", "Asha");
        token = service.svc()->newSession(user);
        for (int i = 0; i < kChats; ++i) {
            const QString peer = service.svc()->addUser(QStringLiteral("p%1@example.com").arg(i));
            chats << service.svc()->addChat({user, peer});
        }
    });
    Settings settings;
    settings.baseUrl = base;
    settings.caFile = ca;

    // First run of the program: a key for every chat, while this is the only device.
    MemorySecureStore store;
    store.values.insert("cookies", QStringLiteral("{\"qsid\":\"%1\"}").arg(token));
    {
        Api api(&store, settings);
        KeyRing ring(&api, &store);
        QCoro::waitFor(ring.start(user));
        for (const QString &c : chats) QCoro::waitFor(ring.keyToWrite(c));
    }
    // Then another device of the same user and one of each other person appear.
    service.on([&] {
        auto &keys = service.svc()->keys();
        keys.addDevice(user, KeyPair::generate().pub);
        for (const QString &c : chats)
            for (const QString &m : keys.members(c))
                if (m != user) keys.addDevice(m, KeyPair::generate().pub);
    });

    qint64 requests = 0, longest = 0, total = 0;
    int held = 0;
    for (auto _ : state) {
        // The program restarted: nothing in memory, the device key from the store.
        Api api(&store, settings);
        KeyRing ring(&api, &store);
        QCoro::waitFor(ring.start(user));
        int before = 0;
        service.on([&] { before = service.svc()->requestPaths().size(); });

        Gaps gaps;
        QElapsedTimer wall;
        gaps.start();
        wall.start();
        QCoro::waitFor(ring.heal());
        total = wall.nsecsElapsed();
        gaps.stop();
        longest = gaps.longest;
        held = ring.chatKeys.size();
        service.on([&] { requests = service.svc()->requestPaths().size() - before; });
    }
    int served = 0;
    service.on([&] {
        for (const QString &c : chats) {
            const auto &keys = service.svc()->keys();
            const QStringList kids = keys.kids(c);
            if (!kids.isEmpty() && keys.holders(c, kids.first()).size() == 3) ++served;
        }
    });
    state.counters["requests"] = double(requests);
    state.counters["total_ms"] = double(total) / 1e6;
    state.counters["longest_block_ms"] = double(longest) / 1e6;
    state.counters["chats_opened"] = held;
    state.counters["chats_served"] = served;
}

BENCHMARK(BM_HealThousandChats)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
