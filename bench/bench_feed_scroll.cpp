// The Community feed against a local service on a thread of its own (software
// renderer, offscreen): 1,000 photo posts of two photos each, all loaded, the
// list scrolled from the first post to the last, 120 pixels a frame, with the
// photos fetched and decoded on workers as they come into reach. Reported: mean,
// 99th percentile and worst frame (each frame includes the event-loop turn that
// delivers decoded photos), beside the same scroll of a plain ListView of 1,000
// one-line rows; and the memory per post (the store's posts, then the page).
#include "bench_rig.h"
#include "feed/feed_screen.h"
#include "service/demo_feed.h"
#include "service/sites_feed_video.h"

#include <QFile>

#include <cstdio>
#include <unistd.h>

using namespace quel;
using namespace quel::bench;

namespace {

constexpr int kPosts = 1000;

// Resident memory of the process, bytes.
qint64 residentBytes() {
    QFile f(QStringLiteral("/proc/self/statm"));
    if (!f.open(QIODevice::ReadOnly)) return 0;
    const QList<QByteArray> parts = f.readAll().split(' ');
    return parts.size() > 1 ? parts.at(1).toLongLong() * sysconf(_SC_PAGESIZE) : 0;
}

// The page as the home page holds it: given the store and the navigator, shown.
const QByteArray kFeed = R"(
import QtQuick
FeedScreen {
    active: true
}
)";

// The floor: the plainest list of one-line rows, as many as the posts.
const QByteArray kPlainList = R"(
import QtQuick
ListView {
    required property QtObject store
    required property QtObject navigator
    model: 1000
    reuseItems: true
    delegate: Text { required property int index; height: 56; text: "Row " + index; textFormat: Text.PlainText }
}
)";

struct World : Rig {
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
        signIn(base, token);
        const qint64 before = residentBytes();
        QCoro::waitFor(feed());
        if (store->photoPosts.size() != kPosts) qFatal("the feed did not load");
        storeBytesPerPost = double(residentBytes() - before) / kPosts;
    }

    QCoro::Task<void> feed() { co_await store->loadFeed(); }
};

std::unique_ptr<World> theWorld;
World &world() {
    if (!theWorld) theWorld = std::make_unique<World>();
    return *theWorld;
}

// From the first row to the last, 120 pixels a frame; each frame is one turn of
// the event loop (decoded photos arrive there) and one rendered frame.
constexpr Scroll kDown{120, true};

// The photos on screen and, of them, those decoded and drawn.
void photosIn(QQuickItem *at, const QRectF &screen, int *onScreen, int *shown) {
    for (QQuickItem *c : at->childItems()) {
        if (!c->isVisible()) continue;
        if (c->objectName() == QLatin1String("feedPhoto")
            && c->mapRectToScene(QRectF(0, 0, c->width(), c->height())).intersects(screen)) {
            ++*onScreen;
            if (c->property("status").toString() == QLatin1String("shown")) ++*shown;
        }
        photosIn(c, screen, onScreen, shown);
    }
}
std::pair<int, int> photosOf(QQuickItem *list) {
    int onScreen = 0, shown = 0;
    photosIn(list, list->mapRectToScene(QRectF(0, 0, list->width(), list->height())), &onScreen, &shown);
    return {onScreen, shown};
}

void feedScroll(benchmark::State &state) {
    World &w = world();
    const qint64 before = residentBytes();
    QQuickItem *page = w.show(kFeed);
    if (!page) return state.SkipWithError("no feed page");
    QQuickItem *list = page->findChild<QQuickItem *>(QStringLiteral("feedList"));
    auto *st = page->findChild<FeedScreenState *>();
    if (!list || !st || st->model()->rowCount() != kPosts) return state.SkipWithError("the posts are not shown");
    // The first pass fetches and decodes every photo as it comes into reach; the
    // second finds most of them gone from the caches again.
    std::vector<Frames> passes;
    std::vector<double> cpu;
    for (auto _ : state) passes.push_back(framesOf(scrollThrough(w.view, list, kDown, passes.empty() ? &cpu : nullptr)));
    report(state, passes.front());
    const Frames own = framesOf(cpu);
    state.counters["cpu_p99_ms"] = own.p99;
    state.counters["cpu_worst_ms"] = own.worst;
    state.counters["again_mean_ms"] = passes.back().mean;
    state.counters["again_p99_ms"] = passes.back().p99;
    state.counters["again_worst_ms"] = passes.back().worst;
    // The last posts' photos a moment after the end, as the user would see them.
    Rig::until([list] { const auto [on, shown] = photosOf(list); return on > 0 && on == shown; });
    const auto [onScreen, shown] = photosOf(list);
    state.counters["photos_on_screen"] = onScreen;
    state.counters["photos_shown"] = shown;
    state.counters["page_bytes_per_post"] = double(residentBytes() - before) / kPosts;
    state.counters["store_bytes_per_post"] = w.storeBytesPerPost;
}

void plainScroll(benchmark::State &state) {
    World &w = world();
    QQuickItem *list = w.show(kPlainList);
    if (!list) return state.SkipWithError("no list");
    Frames f;
    for (auto _ : state) f = framesOf(scrollThrough(w.view, list, kDown));
    report(state, f);
}

} // namespace

BENCHMARK(feedScroll)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(plainScroll)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char **argv) {
    Run run(argc, argv);
    const Collector &c = run.counters;
    std::printf("\n1,000 photo posts, scrolled end to end   feed      plain list\n");
    std::printf("%-38s %8.2f  %8.2f\n", "mean frame, ms", c("feedScroll.mean_ms"), c("plainScroll.mean_ms"));
    std::printf("%-38s %8.2f  %8.2f   (goal: under 8)\n", "99th percentile frame, ms", c("feedScroll.p99_ms"), c("plainScroll.p99_ms"));
    std::printf("%-38s %8.2f  %8.2f   (goal: under 16)\n", "worst frame, ms", c("feedScroll.worst_ms"), c("plainScroll.worst_ms"));
    std::printf("%-38s %8.2f\n", "first pass: UI thread's CPU, p99, ms", c("feedScroll.cpu_p99_ms"));
    std::printf("%-38s %8.2f\n", "first pass: UI thread's CPU, worst, ms", c("feedScroll.cpu_worst_ms"));
    std::printf("%-38s %8.2f\n", "second pass: mean frame, ms", c("feedScroll.again_mean_ms"));
    std::printf("%-38s %8.2f\n", "second pass: 99th percentile, ms", c("feedScroll.again_p99_ms"));
    std::printf("%-38s %8.2f\n", "second pass: worst frame, ms", c("feedScroll.again_worst_ms"));
    std::printf("%-38s %5.0f of %.0f\n", "photos on screen at the end, drawn", c("feedScroll.photos_shown"), c("feedScroll.photos_on_screen"));
    std::printf("%-38s %8.0f\n", "store, bytes per post", c("feedScroll.store_bytes_per_post"));
    std::printf("%-38s %8.0f\n", "page after the scroll, bytes per post", c("feedScroll.page_bytes_per_post"));
    theWorld.reset();
    return 0;
}
