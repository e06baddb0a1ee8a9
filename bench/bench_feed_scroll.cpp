// The Community feed against a local service on a thread of its own (software
// renderer, offscreen): 1,000 photo posts of two photos each, all loaded, the
// list scrolled from the first post to the last, 120 pixels a frame, with the
// photos fetched and decoded on workers as they come into reach. Reported: mean,
// 99th percentile and worst frame (each frame includes the event-loop turn that
// delivers decoded photos), beside the same scroll of a plain ListView of 1,000
// one-line rows; and the memory per post (the store's posts, then the page).
#include "core/api.h"
#include "core/key_ring.h"
#include "core/store.h"
#include "facilities/secure_store.h"
#include "feed/feed_screen.h"
#include "service/demo_feed.h"
#include "service/local_service.h"
#include "service/sites_feed_video.h"
#include "shell/main.h"

#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickView>
#include <QThread>

#include <benchmark/benchmark.h>

#include <qcoro/qcorotask.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <unistd.h>

using namespace quel;

namespace {

constexpr int kPosts = 1000;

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

// Resident memory of the process, bytes.
qint64 residentBytes() {
    QFile f(QStringLiteral("/proc/self/statm"));
    if (!f.open(QIODevice::ReadOnly)) return 0;
    const QList<QByteArray> parts = f.readAll().split(' ');
    return parts.size() > 1 ? parts.at(1).toLongLong() * sysconf(_SC_PAGESIZE) : 0;
}

const QByteArray kFeed = R"(
import QtQuick
FeedScreen {
    required property QtObject store
    active: true
}
)";

// The floor: the plainest list of one-line rows, as many as the posts.
const QByteArray kPlainList = R"(
import QtQuick
ListView {
    required property QtObject store
    model: 1000
    reuseItems: true
    delegate: Text { required property int index; height: 56; text: "Row " + index; textFormat: Text.PlainText }
}
)";

struct World {
    ServiceThread service;
    MemorySecureStore secure;
    std::unique_ptr<Api> api;
    std::unique_ptr<KeyRing> ring;
    std::unique_ptr<QuelStore> store;
    QQuickView view;
    double storeBytesPerPost = 0;

    World() {
        QString base, me, token;
        service.on([&] {
            auto *svc = service.svc();
            base = svc->baseUrl().toString();
            me = svc->addUser(QStringLiteral("mina@example.com"), QStringLiteral("Mina"), QStringLiteral("9876543210"));
            const QString other = svc->addUser(QStringLiteral("ravi@example.com"), QStringLiteral("Ravi"), QStringLiteral("9876543211"));
            token = svc->newSession(me);
            service::SitesFeedVideo &s = svc->sitesFeedVideo();
            // Sixteen different pictures, each put up as many times as posts need.
            QList<QByteArray> pictures;
            for (int i = 0; i < 16; ++i) pictures << service::demoPicture(QSize(1200, 900), i);
            const qint64 now = QDateTime::currentMSecsSinceEpoch();
            for (int i = 0; i < kPosts; ++i) {
                const QString who = i % 3 ? other : me;
                const QStringList keys{s.addMedia(who, QStringLiteral("photo"), pictures.at(i % 16)),
                                       s.addMedia(who, QStringLiteral("photo"), pictures.at((i + 5) % 16))};
                s.addPost(who, QStringLiteral("Post number %1 with two photos").arg(i), QStringLiteral("photo"), keys,
                          now - qint64(kPosts - i) * 60000);
            }
            s.setFeedPage(kPosts);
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
        const qint64 before = residentBytes();
        QCoro::waitFor(feed());
        if (store->photoPosts.size() != kPosts) qFatal("the feed did not load");
        storeBytesPerPost = double(residentBytes() - before) / kPosts;
        view.resize(520, 820);
        view.setResizeMode(QQuickView::SizeRootObjectToView);
    }

    QCoro::Task<void> feed() { co_await store->loadFeed(); }

    QQuickItem *show(const QByteArray &qml) {
        auto *component = new QQmlComponent(view.engine(), &view);
        component->setData(qml, QUrl(QStringLiteral("qrc:/quel/qml/bench.qml")));
        if (!component->isReady()) {
            qWarning("%s", qPrintable(component->errorString()));
            return nullptr;
        }
        QObject *o = component->createWithInitialProperties(
            {{QStringLiteral("store"), QVariant::fromValue<QObject *>(store.get())}});
        view.setContent(QUrl(), component, o);
        view.show();
        pump();
        return qobject_cast<QQuickItem *>(o);
    }

    static void pump() {
        for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    }
};

std::unique_ptr<World> theWorld;
World &world() {
    if (!theWorld) theWorld = std::make_unique<World>();
    return *theWorld;
}

struct Frames {
    double mean = 0, p99 = 0, worst = 0;
    size_t count = 0;
};

Frames framesOf(std::vector<double> f) {
    Frames out;
    if (f.empty()) return out;
    std::sort(f.begin(), f.end());
    double sum = 0;
    for (double v : f) sum += v;
    out.mean = sum / double(f.size());
    out.p99 = f[std::min(f.size() - 1, size_t(double(f.size()) * 0.99))];
    out.worst = f.back();
    out.count = f.size();
    return out;
}

// From the first row to the last, 120 pixels a frame; each frame is one turn of
// the event loop (decoded photos arrive there) and one rendered frame.
std::vector<double> scrollThrough(World &w, QQuickItem *list) {
    std::vector<double> frames;
    QMetaObject::invokeMethod(list, "positionViewAtBeginning");
    w.view.grabWindow();
    for (int step = 0; step < 100000; ++step) {
        const qreal before = list->property("contentY").toReal();
        QElapsedTimer t;
        t.start();
        list->setProperty("contentY", before + 120);
        QCoreApplication::processEvents();
        w.view.grabWindow(); // polish, sync and render one frame
        frames.push_back(t.nsecsElapsed() / 1e6);
        if (list->property("atYEnd").toBool() || list->property("contentY").toReal() <= before) break;
    }
    return frames;
}

void report(benchmark::State &state, const Frames &f) {
    state.counters["frames"] = double(f.count);
    state.counters["mean_ms"] = f.mean;
    state.counters["p99_ms"] = f.p99;
    state.counters["worst_ms"] = f.worst;
}

void feedScroll(benchmark::State &state) {
    World &w = world();
    const qint64 before = residentBytes();
    QQuickItem *page = w.show(kFeed);
    if (!page) return state.SkipWithError("no feed page");
    QQuickItem *list = page->findChild<QQuickItem *>(QStringLiteral("feedList"));
    auto *st = page->findChild<FeedScreenState *>();
    if (!list || !st || st->model()->rowCount() != kPosts) return state.SkipWithError("the posts are not shown");
    Frames f;
    for (auto _ : state) f = framesOf(scrollThrough(w, list));
    report(state, f);
    state.counters["store_bytes_per_post"] = w.storeBytesPerPost;
    state.counters["page_bytes_per_post"] = double(residentBytes() - before) / kPosts;
}

void plainScroll(benchmark::State &state) {
    World &w = world();
    QQuickItem *list = w.show(kPlainList);
    if (!list) return state.SkipWithError("no list");
    Frames f;
    for (auto _ : state) f = framesOf(scrollThrough(w, list));
    report(state, f);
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

BENCHMARK(feedScroll)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(plainScroll)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();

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
    std::printf("\n1,000 photo posts, scrolled end to end   feed      plain list\n");
    std::printf("%-38s %8.2f  %8.2f\n", "mean frame, ms", c("feedScroll.mean_ms"), c("plainScroll.mean_ms"));
    std::printf("%-38s %8.2f  %8.2f   (goal: under 8)\n", "99th percentile frame, ms", c("feedScroll.p99_ms"), c("plainScroll.p99_ms"));
    std::printf("%-38s %8.2f  %8.2f   (goal: under 16)\n", "worst frame, ms", c("feedScroll.worst_ms"), c("plainScroll.worst_ms"));
    std::printf("%-38s %8.0f\n", "store, bytes per post", c("feedScroll.store_bytes_per_post"));
    std::printf("%-38s %8.0f\n", "page after the scroll, bytes per post", c("feedScroll.page_bytes_per_post"));
    theWorld.reset();
    return 0;
}
