// The dashboard catalogue of a box site with 1,000 services, 300 of them in 60
// groups of five and 700 on their own (760 cards), against a local service on a
// thread of its own (software renderer, offscreen, 1100 × 820, four columns):
//
// - filtering: each letter of a search typed, from the change to the frame
//   drawn (goal: within one 8 ms frame), beside one frame of the same window
//   with nothing changed (the plain floor);
// - scrolling the grid 120 px a frame from its top to its end: p99 (goal: under
//   8 ms) and the worst frame (goal: at most 16 ms), beside a plain grid of as
//   many one-line cards in the same window (the plain floor);
// - background photos: 20 providers' photos (1600 × 1200 JPEG) arriving for the
//   cards on screen; the longest stall of the event loop while they are fetched
//   and decoded (goal: within one 16 ms frame, as they decode on workers), beside
//   the same frames without photos (the floor).
#include "bench_rig.h"
#include "service/accounts.h"
#include "service/dashboard.h"
#include "service/sites_feed_video.h"
#include "sites/catalogue_box.h"
#include "sites/site_screen.h"

#include <QBuffer>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QPainter>

#include <cstdio>

using namespace quel;
using namespace quel::bench;

namespace {

constexpr int kServices = 1000;
constexpr int kGroups = 60;
constexpr int kPerGroup = 5;
constexpr int kProviders = 20;
const char *const kTyped = "tile jaipur";

QByteArray jpegOf(int i) {
    QImage img(1600, 1200, QImage::Format_RGB32);
    QPainter p(&img);
    QLinearGradient g(0, 0, 1600, 1200);
    g.setColorAt(0, QColor::fromHsv((i * 37) % 360, 160, 230));
    g.setColorAt(1, QColor::fromHsv((i * 37 + 120) % 360, 200, 120));
    p.fillRect(img.rect(), g);
    for (int k = 0; k < 40; ++k) p.fillRect((k * 97 + i * 13) % 1500, (k * 61) % 1100, 100, 100, QColor::fromHsv(k * 9, 200, 200));
    p.end();
    QByteArray bytes;
    QBuffer b(&bytes);
    b.open(QIODevice::WriteOnly);
    img.save(&b, "JPEG", 85);
    return bytes;
}

// 1,000 entries: every third service's index in 0..299 joins one of 60 groups of
// five; the rest stand alone. Names, places and words vary so that each letter
// of the search keeps a different share.
QJsonArray catalogueOf(const QStringList &photos) {
    const char *const what[] = {"tile fitting", "stitching", "passport help", "income certificate", "ration card update",
                                "bill payment", "plumbing", "ac servicing", "tuition", "mehndi", "painting", "carpentry"};
    const char *const where[] = {"Jaipur", "Ajmer", "Kota", "Udaipur", "Jodhpur", "Bikaner", "Sikar", "Alwar"};
    const char *const who[] = {"seva kendra", "zoya tailors", "gupta classes", "rani art", "suraksha", "lal works",
                               "mehta and sons", "shree services"};
    QJsonArray out;
    for (int i = 0; i < kServices; ++i) {
        QJsonObject e{{QStringLiteral("id"), QStringLiteral("svc-%1").arg(i)},
                      {QStringLiteral("name"), QStringLiteral("%1 %2").arg(QLatin1String(what[i % 12])).arg(i)},
                      {QStringLiteral("providedBy"), QStringLiteral("%1 %2").arg(QLatin1String(who[(i / 3) % 8])).arg(i % 50)},
                      {QStringLiteral("category"), QStringLiteral("Category %1").arg(i % 9)},
                      {QStringLiteral("description"), QStringLiteral("Done at your door with care; booking %1.").arg(i)},
                      {QStringLiteral("location"), QLatin1String(where[(i / 7) % 8])},
                      {QStringLiteral("distanceKm"), (i * 7) % 300},
                      {QStringLiteral("activeAgo"), (i * 977) % (400 * 86400)},
                      {QStringLiteral("doneCount"), i % 40},
                      {QStringLiteral("totalCount"), i % 40 + 3}};
        if (i % 4 != 3) e.insert(QStringLiteral("price"), 99 + i);
        if (i % 5 == 0) e.insert(QStringLiteral("rate"), QStringLiteral("b2b"));
        if (i < kGroups * kPerGroup) e.insert(QStringLiteral("group"), QStringLiteral("desk-%1").arg(i % kGroups));
        if (!photos.isEmpty()) e.insert(QStringLiteral("photo"), photos.at(i % photos.size()));
        out.append(e);
    }
    return out;
}

template <typename T> T *findIn(QObject *root, const QString &name = {}) {
    if (!root) return nullptr;
    for (T *t : root->findChildren<T *>())
        if (name.isEmpty() || t->objectName() == name) return t;
    // Items parented only visually.
    if (auto *item = qobject_cast<QQuickItem *>(root))
        for (QQuickItem *c : item->childItems())
            if (T *t = findIn<T>(c, name)) return t;
    return nullptr;
}

void collectPhotos(QQuickItem *at, QList<SitePhoto *> &out) {
    for (QQuickItem *c : at->childItems()) {
        if (auto *p = qobject_cast<SitePhoto *>(c)) out << p;
        collectPhotos(c, out);
    }
}
QList<SitePhoto *> photosIn(QQuickItem *at) {
    QList<SitePhoto *> out;
    collectPhotos(at, out);
    return out;
}

struct World : Rig {
    QString box;
    QString me;
    QStringList photos;
    QQuickItem *stack = nullptr;
    SiteScreenState *st = nullptr;
    SiteCatalogueState *cat = nullptr;
    QQuickItem *list = nullptr;

    explicit World(bool withPhotos) {
        QString base, token;
        service.on([&] {
            auto *svc = service.svc();
            base = svc->baseUrl().toString();
            me = svc->addUser(QStringLiteral("mina@example.com"), QStringLiteral("Mina"), QStringLiteral("9876543210"));
            token = svc->newSession(me);
            service::SitesFeedVideo &s = svc->sitesFeedVideo();
            box = s.addSite(QStringLiteral("brovenhal"), QStringLiteral("Brovenhal"), QStringLiteral("https://brovenhal.example"), false);
            s.linkSite(me, box);
            if (withPhotos)
                for (int i = 0; i < kProviders; ++i) {
                    const QString p = svc->addUser(QStringLiteral("p%1@example.com").arg(i), QStringLiteral("P%1").arg(i),
                                                   QStringLiteral("98765000%1").arg(10 + i));
                    svc->accounts().setPhotoBytes(p, jpegOf(i));
                    photos << svc->accounts().profilePhotoPathOf(p);
                }
            svc->dashboard().setCatalogue(me, catalogueOf(photos));
        });
        signIn(base, token);
        view.resize(1100, 820);
        QCoro::waitFor(sites());
        stack = show(kStack);
        if (!stack) qFatal("no stack");
    }

    QCoro::Task<void> sites() { co_await store->loadSites(true); }

    // The site page with the catalogue box open and drawn.
    bool openCatalogue() {
        QQuickItem *page = nav.showSite(box);
        st = page ? qobject_cast<SiteScreenState *>(page->property("screenState").value<QObject *>()) : nullptr;
        if (!st) return false;
        if (!until([this] { return !st->loading() && st->live().catalogue.has_value() && !st->liveLoading(); })) return false;
        st->openBox(QStringLiteral("dashboard"));
        if (!until([this, page] {
                cat = findIn<SiteCatalogueState>(page);
                list = findIn<QQuickItem>(page, QStringLiteral("catalogueList"));
                return cat && list && cat->loaded();
            }))
            return false;
        view.grabWindow();
        pump();
        view.grabWindow();
        return true;
    }
    static bool until(const std::function<bool()> &done) { return Rig::until(done, 1); }
};

// A plain grid of as many one-line cards, the same size, in the same window.
const QByteArray kPlainGrid = R"(
import QtQuick
GridView {
    required property QtObject store
    required property QtObject navigator
    property int count: 760
    objectName: "plainGrid"
    cellWidth: (width - 24) / 4
    cellHeight: 266
    model: count
    delegate: Item {
        required property int index
        width: GridView.view.cellWidth
        height: 266
        Rectangle {
            anchors.fill: parent
            anchors.margins: 5
            radius: 18
            border.color: "#F8CFAE"
            Text { anchors.centerIn: parent; text: "service " + index }
        }
    }
}
)";

// Each letter typed into the search, to its frame.
void filterPerLetter(benchmark::State &state) {
    World w(false);
    if (!w.openCatalogue()) return state.SkipWithError("no catalogue");
    std::vector<double> letters, cpu, still;
    for (auto _ : state) {
        w.cat->setQuery({});
        w.view.grabWindow();
        QString typed;
        for (const char *c = kTyped; *c; ++c) {
            typed += QLatin1Char(*c);
            QElapsedTimer t;
            t.start();
            const qint64 c0 = threadCpuNs();
            w.cat->setQuery(typed);
            w.view.grabWindow();
            letters.push_back(t.nsecsElapsed() / 1e6);
            cpu.push_back((threadCpuNs() - c0) / 1e6);
            // The floor: the same window drawn again with nothing changed.
            QElapsedTimer f;
            f.start();
            w.view.grabWindow();
            still.push_back(f.nsecsElapsed() / 1e6);
        }
    }
    const Frames l = framesOf(letters), c = framesOf(cpu), s = framesOf(still);
    state.counters["letter_mean_ms"] = l.mean;
    state.counters["letter_p99_ms"] = l.p99;
    state.counters["letter_worst_ms"] = l.worst;
    state.counters["letter_cpu_p99_ms"] = c.p99;
    state.counters["floor_mean_ms"] = s.mean;
    state.counters["floor_worst_ms"] = s.worst;
}

// The grid scrolled from top to end, 120 px a frame.
void scrollGrid(benchmark::State &state) {
    World w(false);
    if (!w.openCatalogue()) return state.SkipWithError("no catalogue");
    std::vector<double> frames, cpu;
    for (auto _ : state) {
        std::vector<double> c;
        const std::vector<double> f = scrollThrough(w.view, w.list, Scroll{120, true}, &c);
        frames.insert(frames.end(), f.begin(), f.end());
        cpu.insert(cpu.end(), c.begin(), c.end());
    }
    report(state, framesOf(frames));
    state.counters["cpu_p99_ms"] = framesOf(cpu).p99;
}

void scrollPlainGrid(benchmark::State &state) {
    World w(false);
    QQuickItem *grid = w.show(kPlainGrid);
    if (!grid) return state.SkipWithError("no grid");
    std::vector<double> frames;
    for (auto _ : state) {
        const std::vector<double> f = scrollThrough(w.view, grid, Scroll{120, true});
        frames.insert(frames.end(), f.begin(), f.end());
    }
    report(state, framesOf(frames));
}

// Photos arriving for the cards on screen (each answer held back 300 ms, so they
// come after the box's first frame): the longest stall of the event loop from
// that frame until every shown card's photo is painted.
void photos(benchmark::State &state, bool withPhotos) {
    double stall = 0, stallCpu = 0;
    std::vector<double> whole;
    for (auto _ : state) {
        World w(withPhotos);
        w.service.on([&w] {
            for (const QString &p : w.photos) w.service.svc()->delayHead(p, 300, 1000);
        });
        if (!w.openCatalogue()) return state.SkipWithError("no catalogue");
        Gaps gaps;
        QElapsedTimer t;
        t.start();
        gaps.start();
        // Frames drawn while the photos come in, until every shown one is in.
        const auto allIn = [&w] {
            int shown = 0, ready = 0;
            for (SitePhoto *p : photosIn(w.list)) {
                if (!p->isVisible() || p->path().isEmpty()) continue;
                ++shown;
                ready += p->ready() ? 1 : 0;
            }
            return shown == ready;
        };
        for (int i = 0; i < 2000 && !allIn(); ++i) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
            w.view.grabWindow();
        }
        w.view.grabWindow();
        gaps.stop();
        whole.push_back(t.nsecsElapsed() / 1e6);
        stall = std::max(stall, gaps.longest / 1e6);
        stallCpu = std::max(stallCpu, gaps.longestCpu / 1e6);
        if (!allIn()) return state.SkipWithError("the photos did not come");
    }
    state.counters["open_to_photos_ms"] = framesOf(whole).mean;
    state.counters["longest_stall_ms"] = stall;
    state.counters["stall_cpu_ms"] = stallCpu;
}
void photosArrive(benchmark::State &state) { photos(state, true); }
void photosFloor(benchmark::State &state) { photos(state, false); }

} // namespace

BENCHMARK(filterPerLetter)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(scrollGrid)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(scrollPlainGrid)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(photosArrive)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(photosFloor)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char **argv) {
    Run run(argc, argv);
    const Collector &c = run.counters;
    std::printf("\ncatalogue of %d services, %d in %d groups (760 cards), 1100 x 820, software renderer\n", kServices,
                kGroups * kPerGroup, kGroups);
    if (c("filterPerLetter.letter_p99_ms") >= 0) {
        std::printf("\nfiltering, each letter of \"%s\" to its frame       ms\n", kTyped);
        std::printf("%-48s %8.2f\n", "mean", c("filterPerLetter.letter_mean_ms"));
        std::printf("%-48s %8.2f   (goal: within 8)\n", "p99", c("filterPerLetter.letter_p99_ms"));
        std::printf("%-48s %8.2f\n", "worst", c("filterPerLetter.letter_worst_ms"));
        std::printf("%-48s %8.2f\n", "  p99 of the UI thread's own CPU", c("filterPerLetter.letter_cpu_p99_ms"));
        std::printf("%-48s %8.2f\n", "floor: the same frame, nothing changed (mean)", c("filterPerLetter.floor_mean_ms"));
        std::printf("%-48s %8.2f\n", "floor: worst", c("filterPerLetter.floor_worst_ms"));
    }
    if (c("scrollGrid.p99_ms") >= 0) {
        std::printf("\nscrolling 120 px a frame, top to end          catalogue   plain grid (floor)\n");
        std::printf("%-44s %9.0f %12.0f\n", "frames", c("scrollGrid.frames"), c("scrollPlainGrid.frames"));
        std::printf("%-44s %9.2f %12.2f\n", "mean ms", c("scrollGrid.mean_ms"), c("scrollPlainGrid.mean_ms"));
        std::printf("%-44s %9.2f %12.2f   (goal: under 8)\n", "p99 ms", c("scrollGrid.p99_ms"), c("scrollPlainGrid.p99_ms"));
        std::printf("%-44s %9.2f %12.2f   (goal: at most 16)\n", "worst ms", c("scrollGrid.worst_ms"),
                    c("scrollPlainGrid.worst_ms"));
        std::printf("%-44s %9.2f\n", "  p99 of the UI thread's own CPU", c("scrollGrid.cpu_p99_ms"));
    }
    if (c("photosArrive.longest_stall_ms") >= 0) {
        std::printf("\nphotos arriving for the shown cards           with photos   without (floor)\n");
        std::printf("%-44s %11.1f %14.1f\n", "first frame to every shown photo in, ms", c("photosArrive.open_to_photos_ms"),
                    c("photosFloor.open_to_photos_ms"));
        std::printf("%-44s %11.1f %14.1f   (goal: at most 16)\n", "longest event-loop stall, ms",
                    c("photosArrive.longest_stall_ms"), c("photosFloor.longest_stall_ms"));
        std::printf("%-44s %11.1f %14.1f\n", "  of which the UI thread's own CPU", c("photosArrive.stall_cpu_ms"),
                    c("photosFloor.stall_cpu_ms"));
    }
    return 0;
}
