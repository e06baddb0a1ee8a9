// The site page against a local service on a thread of its own (software
// renderer, offscreen):
//
// - a box site with 300 notes: from pushing the page to its first frame, then
//   the preload of four pages of 40 and a reload, each with the longest stretch
//   the event loop was held (gaps between turns of a 0 ms timer);
// - a site with chat and 300 items of every kind, all loaded: scrolled from the
//   newest to the oldest a frame at a time, mean, 99th percentile and worst
//   frame, beside the same scroll of a plain list of one-line rows (the floor).
#include "bench_rig.h"
#include "service/demo_sites.h"
#include "service/sites_feed_video.h"
#include "sites/site_screen.h"

#include <cstdio>

using namespace quel;
using namespace quel::bench;

namespace {

// The floor: the plainest bottom-up list of one-line rows.
const QByteArray kPlainList = R"(
import QtQuick
ListView {
    required property QtObject store
    required property QtObject navigator
    model: 300
    reuseItems: true
    verticalLayoutDirection: ListView.BottomToTop
    delegate: Text { required property int index; height: 56; text: "Row " + index; textFormat: Text.PlainText }
}
)";

struct World : Rig {
    QString box, chat;

    World() {
        QString base, me, token;
        service.on([&] {
            auto *svc = service.svc();
            base = svc->baseUrl().toString();
            me = svc->addUser(QStringLiteral("mina@example.com"), QStringLiteral("Mina"), QStringLiteral("9876543210"));
            token = svc->newSession(me);
            service::SitesFeedVideo &s = svc->sitesFeedVideo();
            box = s.addSite(QStringLiteral("brovenhal"), QStringLiteral("Brovenhal"), QStringLiteral("https://brovenhal.example"), false);
            chat = s.addSite(QStringLiteral("dhelan"), QStringLiteral("Dhelan Mobile"), QStringLiteral("https://brovenhal.example/dhelan"), true);
            s.linkSite(me, box);
            s.linkSite(me, chat);
            const qint64 now = QDateTime::currentMSecsSinceEpoch();
            for (int i = 0; i < 300; ++i) {
                const service::DemoNote n = service::demoNote(i);
                const qint64 at = now - qint64(300 - i) * 57 * 60000;
                s.siteNote(me, box, n.title, n.body, n.url, QStringLiteral("note"), at);
                // The chat site: notes, the website's messages and mine, by turns.
                const QString kind = i % 3 == 0 ? QStringLiteral("note") : (i % 3 == 1 ? QStringLiteral("in") : QStringLiteral("out"));
                s.siteNote(me, chat, kind == QLatin1String("note") ? n.title : QString(), n.body, n.url, kind, at);
            }
            s.setSiteLink(me, box, false, 120);
        });
        signIn(base, token);
        QCoro::waitFor(sites());
    }

    QCoro::Task<void> sites() { co_await store->loadSites(true); }
};

// Made on first use, gone before the application object.
std::unique_ptr<World> theWorld;
World &world() {
    if (!theWorld) theWorld = std::make_unique<World>();
    return *theWorld;
}

SiteScreenState *stateOf(QQuickItem *page) {
    return page ? qobject_cast<SiteScreenState *>(page->property("screenState").value<QObject *>()) : nullptr;
}

void boxSitePage(benchmark::State &state) {
    World &w = world();
    QQuickItem *stack = w.show(kStack);
    if (!stack) return state.SkipWithError("no stack");
    double firstFrame = 0, firstFrameWorst = 0, firstFrameOnce = -1, preload = 0, preloadStall = 0, preloadCpu = 0, reload = 0, reloadStall = 0, reloadCpu = 0;
    int runs = 0;
    bool all160 = true;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        QQuickItem *page = w.nav.showSite(w.box);
        w.view.grabWindow();
        const double frame = t.nsecsElapsed() / 1e6;
        // The first push also compiles the page's QML; later ones reuse it.
        if (firstFrameOnce < 0) firstFrameOnce = frame;
        else firstFrameWorst = std::max(firstFrameWorst, frame);
        firstFrame += frame;
        SiteScreenState *st = stateOf(page);
        if (!st) return state.SkipWithError("no site page");
        Gaps gaps;
        gaps.start();
        all160 = World::until([st] { return st->items().size() >= kBoxPreload && !st->loadingOlder(); }) && all160;
        preload += t.nsecsElapsed() / 1e6;
        gaps.stop();
        preloadStall = std::max(preloadStall, gaps.longest / 1e6);
        preloadCpu = std::max(preloadCpu, gaps.longestCpu / 1e6);

        QElapsedTimer r;
        r.start();
        gaps.start();
        st->refresh();
        World::until([st] { return !st->refreshing(); });
        w.view.grabWindow();
        gaps.stop();
        reload += r.nsecsElapsed() / 1e6;
        reloadStall = std::max(reloadStall, gaps.longest / 1e6);
        reloadCpu = std::max(reloadCpu, gaps.longestCpu / 1e6);
        ++runs;
        QMetaObject::invokeMethod(stack, "popToFirst");
        World::pump();
    }
    state.counters["first_frame_ms"] = firstFrame / runs;
    state.counters["first_frame_first_push_ms"] = firstFrameOnce;
    state.counters["first_frame_worst_later_ms"] = firstFrameWorst;
    state.counters["preload_ms"] = preload / runs;
    state.counters["preload_longest_stall_ms"] = preloadStall;
    state.counters["preload_stall_cpu_ms"] = preloadCpu;
    state.counters["reload_ms"] = reload / runs;
    state.counters["reload_longest_stall_ms"] = reloadStall;
    state.counters["reload_stall_cpu_ms"] = reloadCpu;
    state.counters["preloaded_160"] = all160 ? 1 : 0;
}

// From the newest entry to the oldest, 120 pixels a frame.
constexpr Scroll kUp{-120, false};

void notesScroll(benchmark::State &state) {
    World &w = world();
    QQuickItem *stack = w.show(kStack);
    if (!stack) return state.SkipWithError("no stack");
    QQuickItem *page = w.nav.showSite(w.chat);
    SiteScreenState *st = stateOf(page);
    if (!st) return state.SkipWithError("no site page");
    Gaps gaps;
    gaps.start();
    World::until([st] { return !st->loading(); });
    w.view.grabWindow();
    gaps.stop();
    state.counters["open_longest_stall_ms"] = gaps.longest / 1e6;
    gaps.start();
    // Every item loaded first, a page at a time as scrolling brings them: the
    // scroll below measures drawing, not the service.
    while (st->more() && World::until([st] { return !st->loadingOlder(); })) {
        const int had = int(st->items().size());
        st->loadOlder();
        World::until([st, had] { return int(st->items().size()) > had || !st->more(); });
    }
    gaps.stop();
    state.counters["paging_longest_stall_ms"] = gaps.longest / 1e6;
    QQuickItem *list = page->findChild<QQuickItem *>(QStringLiteral("siteNotes"));
    if (!list || st->items().size() != 300) return state.SkipWithError("the notes did not load");
    Frames f;
    for (auto _ : state) f = framesOf(scrollThrough(w.view, list, kUp));
    report(state, f);
    QMetaObject::invokeMethod(stack, "popToFirst");
    World::pump();
}

void plainScroll(benchmark::State &state) {
    World &w = world();
    QQuickItem *list = w.show(kPlainList);
    if (!list) return state.SkipWithError("no list");
    Frames f;
    for (auto _ : state) f = framesOf(scrollThrough(w.view, list, kUp));
    report(state, f);
}

} // namespace

BENCHMARK(boxSitePage)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(notesScroll)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(plainScroll)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char **argv) {
    Run run(argc, argv);
    const Collector &c = run.counters;
    if (c("boxSitePage.first_frame_ms") >= 0) {
        std::printf("\nbox site of 300 notes                          ms\n");
        std::printf("%-44s %8.1f\n", "push to first frame (mean)", c("boxSitePage.first_frame_ms"));
        std::printf("%-44s %8.1f   (QML compiled on the way)\n", "  the very first push", c("boxSitePage.first_frame_first_push_ms"));
        std::printf("%-44s %8.1f   (goal: at most 16)\n", "  the worst later push", c("boxSitePage.first_frame_worst_later_ms"));
        std::printf("%-44s %8.1f\n", "push to 160 notes held (four pages)", c("boxSitePage.preload_ms"));
        std::printf("%-44s %8.1f   (goal: at most 16)\n", "  longest event-loop stall", c("boxSitePage.preload_longest_stall_ms"));
        std::printf("%-44s %8.1f\n", "  of which the UI thread's own CPU", c("boxSitePage.preload_stall_cpu_ms"));
        std::printf("%-44s %8.1f\n", "reload", c("boxSitePage.reload_ms"));
        std::printf("%-44s %8.1f   (goal: at most 16)\n", "  longest event-loop stall", c("boxSitePage.reload_longest_stall_ms"));
        std::printf("%-44s %8.1f\n", "  of which the UI thread's own CPU", c("boxSitePage.reload_stall_cpu_ms"));
    }
    if (c("notesScroll.p99_ms") >= 0) {
        std::printf("\nscrolling 300 entries, software renderer     notes   floor\n");
        std::printf("%-40s %8.2f %7.2f\n", "mean frame ms", c("notesScroll.mean_ms"), c("plainScroll.mean_ms"));
        std::printf("%-40s %8.2f %7.2f   (goal: notes at most 8)\n", "p99 frame ms", c("notesScroll.p99_ms"), c("plainScroll.p99_ms"));
        std::printf("%-40s %8.2f %7.2f\n", "worst frame ms", c("notesScroll.worst_ms"), c("plainScroll.worst_ms"));
        std::printf("%-40s %8.1f   (the first page drawn)\n", "longest event-loop stall ms", c("notesScroll.open_longest_stall_ms"));
        std::printf("%-40s %8.1f   (paging in to 300 items)\n", "longest event-loop stall ms", c("notesScroll.paging_longest_stall_ms"));
    }
    theWorld.reset();
    return 0;
}
