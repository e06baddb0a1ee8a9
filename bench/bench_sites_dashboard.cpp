// The dashboard of a box site against a local service on a thread of its own
// (software renderer, offscreen):
//
// - the five live lists with the service holding each answer back 50 ms: from
//   asking to the grid drawn again, beside the slowest of the five asked alone
//   (goal: at most 1.2 times it, as the lists are asked for together);
// - the five lists holding 2,000 orders (1,000 received, 1,000 placed) and 500
//   services: the longest stretch the event loop was held while they arrive and
//   are applied (goal: at most 16 ms), with the UI thread's own CPU in it.
#include "core/api.h"
#include "core/key_ring.h"
#include "core/store.h"
#include "facilities/secure_store.h"
#include "service/dashboard.h"
#include "service/demo_dashboard.h"
#include "service/local_service.h"
#include "service/orders.h"
#include "service/sites_feed_video.h"
#include "shell/main.h"
#include "sites/site_screen.h"
#include "ui/navigator.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QJsonObject>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickView>
#include <QThread>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <qcoro/qcorotask.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <map>

using namespace quel;

namespace {

const QStringList kLists{QStringLiteral("/api/jobs/received"), QStringLiteral("/api/jobs/placed"),
                         QStringLiteral("/api/web-services/mine"), QStringLiteral("/api/web-services/dashboard"),
                         QStringLiteral("/api/b2b")};
constexpr int kDelayMs = 50;

class ServiceThread {
public:
    ServiceThread() {
        ctx_.moveToThread(&thread_);
        thread_.start();
        on([this] {
            service::Options o;
            o.tls = false;
            o.keepAliveMs = 600000;
            svc_ = new service::LocalService(o);
            if (!svc_->listen()) qFatal("local service did not start");
        });
    }
    ~ServiceThread() {
        on([this] { delete svc_; });
        thread_.quit();
        thread_.wait();
    }
    void on(const std::function<void()> &fn) { QMetaObject::invokeMethod(&ctx_, fn, Qt::BlockingQueuedConnection); }
    service::LocalService *svc() { return svc_; }

private:
    QThread thread_;
    QObject ctx_;
    service::LocalService *svc_ = nullptr;
};

qint64 threadCpuNs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// The longest gap between two turns of the event loop while it runs.
struct Gaps {
    QTimer timer;
    QElapsedTimer clock;
    qint64 last = 0;
    qint64 lastCpu = 0;
    qint64 longest = 0;
    qint64 longestCpu = 0;
    Gaps() {
        timer.setInterval(0);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            const qint64 now = clock.nsecsElapsed();
            const qint64 cpu = threadCpuNs();
            if (now - last > longest) {
                longest = now - last;
                longestCpu = cpu - lastCpu;
            }
            last = now;
            lastCpu = cpu;
        });
    }
    void start() {
        clock.start();
        last = 0;
        lastCpu = threadCpuNs();
        longest = 0;
        longestCpu = 0;
        timer.start();
    }
    void stop() { timer.stop(); }
};

const QByteArray kStack = R"(
import QtQuick
import QtQuick.Controls.Basic
StackView {
    id: stack
    required property QtObject store
    required property QtObject navigator
    function pushPage(url, properties) { return stack.push(url, properties || {}, StackView.Immediate) }
    function popToFirst() { stack.pop(null, StackView.Immediate) }
    function closePage(page) { if (stack.currentItem === page) stack.pop(StackView.Immediate) }
    Component.onCompleted: navigator.root = stack
}
)";

QString stamp(qint64 ms) { return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).toString(Qt::ISODateWithMs); }

// The big lists: 1,000 orders each way, a deal on every third, and 500 services
// in turn through the review states.
void seedBig(service::LocalService &svc, const QString &me, const QString &peer) {
    service::Orders &o = svc.orders();
    service::Dashboard &d = svc.dashboard();
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    const char *const states[] = {"accepted", "awaiting_provider", "awaiting_acknowledgement", "completed", "declined"};
    const char *const deals[] = {"waiting", "unpaid", "done"};
    for (int i = 0; i < 2000; ++i) {
        const bool mine = i % 2 == 0;
        const QString id = o.addOrder(mine ? peer : me, mine ? me : peer, QStringLiteral("service %1").arg(i % 37),
                                      QString::fromLatin1(states[i % 5]));
        o.setJob(id, QJsonObject{{QStringLiteral("createdAt"), stamp(now - qint64(i) * 3600000)}});
        if (i % 3 == 0)
            o.setDeal(id, QJsonObject{{QStringLiteral("status"), QString::fromLatin1(deals[(i / 3) % 3])},
                                      {QStringLiteral("amount"), 1000 + i}});
    }
    const char *const reviews[] = {"approved", "pending", "changes_requested", "rejected", "paused"};
    for (int i = 0; i < 500; ++i)
        d.addService(me, QJsonObject{{QStringLiteral("name"), QStringLiteral("service number %1").arg(i)},
                                     {QStringLiteral("status"), QString::fromLatin1(reviews[i % 5])},
                                     {QStringLiteral("price"), i % 2 ? QJsonValue(QStringLiteral("1,250")) : QJsonValue(499 + i)},
                                     {QStringLiteral("description"), QStringLiteral("A service offered by the bench.")},
                                     {QStringLiteral("submittedAt"), stamp(now - qint64(i) * 60000)}});
}

struct World {
    ServiceThread service;
    MemorySecureStore secure;
    std::unique_ptr<Api> api;
    std::unique_ptr<KeyRing> ring;
    std::unique_ptr<QuelStore> store;
    Navigator nav;
    QQuickView view;
    QString box;
    QQuickItem *stack = nullptr;

    explicit World(bool big) {
        QString base, me, token;
        service.on([&] {
            auto *svc = service.svc();
            base = svc->baseUrl().toString();
            me = svc->addUser(QStringLiteral("mina@example.com"), QStringLiteral("Mina"), QStringLiteral("9876543210"));
            const QString peer = svc->addUser(QStringLiteral("ravi@example.com"), QStringLiteral("Ravi"), QStringLiteral("9876543211"));
            token = svc->newSession(me);
            service::SitesFeedVideo &s = svc->sitesFeedVideo();
            box = s.addSite(QStringLiteral("brovenhal"), QStringLiteral("Brovenhal"), QStringLiteral("https://brovenhal.example"), false);
            s.linkSite(me, box);
            if (big) seedBig(*svc, me, peer);
            else service::seedDemoDashboard(*svc, me, {peer});
        });
        secure.values.insert(QStringLiteral("cookies"), QStringLiteral("{\"qsid\":\"%1\"}").arg(token));
        Settings settings;
        settings.baseUrl = base;
        settings.siteUrl = QStringLiteral("https://brovenhal.example");
        api = std::make_unique<Api>(&secure, settings);
        ring = std::make_unique<KeyRing>(api.get(), &secure);
        store = std::make_unique<QuelStore>(api.get(), ring.get());
        QCoro::waitFor(store->start());
        if (store->phase != Phase::ready) qFatal("the client did not sign in");
        QCoro::waitFor(sites());
        nav.setStore(store.get());
        view.resize(520, 820);
        view.setResizeMode(QQuickView::SizeRootObjectToView);
        auto *component = new QQmlComponent(view.engine(), &view);
        component->setData(kStack, QUrl(QStringLiteral("qrc:/quel/qml/bench.qml")));
        if (!component->isReady()) qFatal("%s", qPrintable(component->errorString()));
        QObject *o = component->createWithInitialProperties(
            {{QStringLiteral("store"), QVariant::fromValue<QObject *>(store.get())},
             {QStringLiteral("navigator"), QVariant::fromValue<QObject *>(&nav)}});
        view.setContent(QUrl(), component, o);
        view.show();
        stack = qobject_cast<QQuickItem *>(o);
        pump();
    }

    QCoro::Task<void> sites() { co_await store->loadSites(true); }

    // The site page with its grid and all five lists in.
    SiteScreenState *openPage() {
        QQuickItem *page = nav.showSite(box);
        auto *st = page ? qobject_cast<SiteScreenState *>(page->property("screenState").value<QObject *>()) : nullptr;
        if (!st) return nullptr;
        if (!until([st] { return !st->loading() && st->mine().has_value() && !st->liveLoading(); })) return nullptr;
        view.grabWindow();
        return st;
    }
    void delayAll() {
        service.on([this] {
            for (const QString &p : kLists) service.svc()->delayHead(p, kDelayMs);
        });
    }

    static void pump() {
        for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    }
    // Runs the event loop until `done` or 20 s.
    static bool until(const std::function<bool()> &done) {
        QElapsedTimer t;
        t.start();
        while (!done() && t.elapsed() < 20000) QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        return done();
    }
};

double median(std::vector<double> v) {
    if (v.empty()) return -1;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

QCoro::Task<void> getOnce(Api *api, QString path) { co_await api->req(QStringLiteral("GET"), path); }

// Each list alone, then all five through the page, every answer held back 50 ms.
void liveLoadHeldBack(benchmark::State &state) {
    World w(false);
    SiteScreenState *st = w.openPage();
    if (!st) return state.SkipWithError("no dashboard");
    std::map<QString, std::vector<double>> alone;
    std::vector<double> together;
    for (auto _ : state) {
        for (const QString &p : kLists) {
            w.service.on([&] { w.service.svc()->delayHead(p, kDelayMs); });
            QElapsedTimer t;
            t.start();
            QCoro::waitFor(getOnce(w.api.get(), p));
            alone[p].push_back(t.nsecsElapsed() / 1e6);
        }
        w.delayAll();
        QElapsedTimer t;
        t.start();
        st->reloadLive();
        if (!World::until([st] { return !st->liveLoading() && !st->liveRefreshing(); }))
            return state.SkipWithError("the lists did not come");
        w.view.grabWindow(); // the grid drawn with them
        together.push_back(t.nsecsElapsed() / 1e6);
    }
    double slowest = 0;
    for (const auto &[path, times] : alone) slowest = std::max(slowest, median(times));
    state.counters["slowest_alone_ms"] = slowest;
    state.counters["together_ms"] = median(together);
    state.counters["ratio"] = median(together) / slowest;
    state.counters["received_alone_ms"] = median(alone[kLists.at(0)]);
    state.counters["b2b_alone_ms"] = median(alone[kLists.at(4)]);
}

// 2,000 orders and 500 services arriving and applied, the grid drawn.
void bigListsApplied(benchmark::State &state) {
    World w(true);
    SiteScreenState *st = w.openPage();
    if (!st) return state.SkipWithError("no dashboard");
    const qsizetype received = QCoro::waitFor(w.api->req(QStringLiteral("GET"), kLists.at(0))).toArray().size();
    const qsizetype placed = QCoro::waitFor(w.api->req(QStringLiteral("GET"), kLists.at(1))).toArray().size();
    if (received + placed != 2000 || st->mine()->size() != 500) return state.SkipWithError("the big lists did not load");
    double stall = 0, stallCpu = 0;
    std::vector<double> whole;
    for (auto _ : state) {
        Gaps gaps;
        QElapsedTimer t;
        t.start();
        gaps.start();
        st->reloadLive();
        if (!World::until([st] { return !st->liveLoading() && !st->liveRefreshing(); }))
            return state.SkipWithError("the lists did not come");
        w.view.grabWindow();
        gaps.stop();
        whole.push_back(t.nsecsElapsed() / 1e6);
        stall = std::max(stall, gaps.longest / 1e6);
        stallCpu = std::max(stallCpu, gaps.longestCpu / 1e6);
    }
    state.counters["reload_ms"] = median(whole);
    state.counters["longest_stall_ms"] = stall;
    state.counters["stall_cpu_ms"] = stallCpu;
}

class Collector : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> counters;
    void ReportRuns(const std::vector<Run> &runs) override {
        for (const Run &r : runs)
            for (const auto &[key, c] : r.counters) counters[r.run_name.function_name + "." + key] = c.value;
        ConsoleReporter::ReportRuns(runs);
    }
};

} // namespace

BENCHMARK(liveLoadHeldBack)->Iterations(9)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(bigListsApplied)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND")) qputenv("QT_QUICK_BACKEND", "software");
    QGuiApplication app(argc, argv);
    QQuickStyle::setStyle(QStringLiteral("Basic"));
    registerQmlTypes();
    benchmark::Initialize(&argc, argv);
    Collector collector;
    benchmark::RunSpecifiedBenchmarks(&collector);
    auto c = [&](const char *name) {
        auto it = collector.counters.find(name);
        return it == collector.counters.end() ? -1.0 : it->second;
    };
    if (c("liveLoadHeldBack.ratio") >= 0) {
        std::printf("\nfive live lists, each answer held back %d ms        ms (median)\n", kDelayMs);
        std::printf("%-48s %8.1f\n", "the slowest list asked alone", c("liveLoadHeldBack.slowest_alone_ms"));
        std::printf("%-48s %8.1f\n", "all five through the page, grid drawn", c("liveLoadHeldBack.together_ms"));
        std::printf("%-48s %8.2f   (goal: at most 1.2)\n", "  ratio", c("liveLoadHeldBack.ratio"));
    }
    if (c("bigListsApplied.longest_stall_ms") >= 0) {
        std::printf("\n2,000 orders and 500 services                        ms\n");
        std::printf("%-48s %8.1f\n", "reload to grid drawn (median)", c("bigListsApplied.reload_ms"));
        std::printf("%-48s %8.1f   (goal: at most 16)\n", "  longest event-loop stall", c("bigListsApplied.longest_stall_ms"));
        std::printf("%-48s %8.1f\n", "  of which the UI thread's own CPU", c("bigListsApplied.stall_cpu_ms"));
    }
    benchmark::Shutdown();
    return 0;
}
