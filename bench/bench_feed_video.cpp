// The POST page's video side (software renderer, offscreen):
// - the video feed of 200 video posts, flung page by page from the first to the
//   last: each fling moves one page in ten frames, slowing down as a flick does;
//   every frame is one turn of the event loop (older pages, posters and the page
//   in view's player arrive there) and one rendered frame. The page in view
//   plays through the GStreamer player, its sound going to a sink that keeps
//   the speaker's pace. Beside it the same flings over a pager of plain pages;
// - the POST page's segment switch, "Videos" to "Make video" and back: from the
//   switch to the end of the first frame that shows the other segment, beside a
//   Loader switching between two plain rectangles;
// - a 40 MiB MP4 put up from the post editor to a local service in another
//   process (so that only the app's memory is counted): the peak resident memory
//   above the start while it is put up, beside putting the same file up from
//   memory; and the time from "Post" to the end of the frame that shows
//   "Putting up the video…", beside a frame of the unchanged page.
#include "bench_frames.h"
#include "bench_rig.h"
#include "feed/new_post.h"
#include "feed/video_feed.h"
#include "feed/video_maker.h"
#include "feed/video_playback.h"
#include "facilities/gst_audio.h"
#include "facilities/gst_net_video.h"
#include "service/sites_feed_video.h"

#include <QDateTime>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <unistd.h>

using namespace quel;
using namespace quel::bench;

namespace {

constexpr int kPosts = 200;
constexpr int kFlingFrames = 10;
constexpr qint64 kUploadBytes = 40LL * 1024 * 1024;

// ---- memory

void resetPeak() {
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly)) f.write("5");
}
qint64 statusKiB(const char *field) {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) return 0;
    const QByteArray key = QByteArray(field) + ':';
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith(key)) return line.mid(key.size()).trimmed().split(' ').value(0).toLongLong();
    return 0;
}

// ---- the world: 200 video posts by two people

const QByteArray kVideoFeed = R"(
import QtQuick
VideoFeedScreen {
    active: true
}
)";

// The floor of the flings: a pager of the same shape with one line per page.
const QByteArray kPlainPager = R"(
import QtQuick
ListView {
    required property QtObject store
    required property QtObject navigator
    objectName: "videoPager"
    model: 200
    snapMode: ListView.SnapOneItem
    highlightRangeMode: ListView.StrictlyEnforceRange
    cacheBuffer: 0
    clip: true
    delegate: Rectangle {
        required property int index
        width: ListView.view.width
        height: ListView.view.height
        color: "#000000"
        Text { anchors.centerIn: parent; color: "#ffffff"; text: "Page " + index; textFormat: Text.PlainText }
    }
}
)";

const QByteArray kPostPage = R"(
import QtQuick
PostPage {
    active: true
}
)";

// The floor of the switch: a Loader between two plain rectangles.
const QByteArray kPlainSwitch = R"(
import QtQuick
Item {
    required property QtObject store
    required property QtObject navigator
    property int segment: 0
    Loader {
        anchors.fill: parent
        active: parent.segment === 0
        sourceComponent: Rectangle { objectName: "videoFeedScreen"; color: "#000000" }
    }
    Loader {
        anchors.fill: parent
        active: parent.segment === 1
        sourceComponent: Rectangle { objectName: "videoMakerScreen"; color: "#ffffff" }
    }
}
)";

// The app's fonts and fallback families, once.
void fontsOnce() {
    static bool done = false;
    if (!done) loadAppFonts();
    done = true;
}

struct World : Rig {
    World() {
        fontsOnce();
        QString base, token;
        service.on([&] {
            auto *svc = service.svc();
            base = svc->baseUrl().toString();
            const QString me = svc->addUser(QStringLiteral("mina@example.com"), QStringLiteral("Mina"), QStringLiteral("9876543210"));
            const QString other = svc->addUser(QStringLiteral("ravi@example.com"), QStringLiteral("Ravi"), QStringLiteral("9876543211"));
            token = svc->newSession(me);
            service::SitesFeedVideo &s = svc->sitesFeedVideo();
            QFile clip(QStringLiteral(":/quel_service/made_story.mp4"));
            if (!clip.open(QIODevice::ReadOnly)) qFatal("no clip");
            const QByteArray mp4 = clip.readAll();
            const qint64 now = QDateTime::currentMSecsSinceEpoch();
            for (int i = 0; i < kPosts; ++i) {
                const QString who = i % 3 ? other : me;
                s.addPost(who, QStringLiteral("Video number %1: naye phone aur EMI, sab ek jagah!").arg(i), QStringLiteral("video"),
                          {s.addMedia(who, QStringLiteral("video"), mp4)}, now - qint64(kPosts - i) * 60000);
            }
        });
        signIn(base, QString(token));
        // The real player; its sound goes to a sink that keeps the speaker's pace.
        VideoPlayback::factory() = [](const QUrl &url, const QMap<QString, QString> &headers) {
            return std::unique_ptr<NetworkVideoPlayer>(
                std::make_unique<GstNetworkVideo>(url, headers, QString(), "fakesink sync=true"));
        };
    }
};

std::unique_ptr<World> theWorld;
World &world() {
    if (!theWorld) theWorld = std::make_unique<World>();
    return *theWorld;
}

// One fling of one page: ten frames easing out from page `from` to the next.
// Each frame: the move, a turn of the event loop, a rendered frame.
void flingOnce(QQuickWindow &view, QQuickItem *pager, int from, std::vector<double> *frames, std::vector<double> *cpu) {
    const double h = pager->height();
    for (int f = 1; f <= kFlingFrames; ++f) {
        const double t = double(f) / kFlingFrames;
        const double eased = 1 - (1 - t) * (1 - t) * (1 - t);
        QElapsedTimer clock;
        clock.start();
        const qint64 cpuStart = threadCpuNs();
        pager->setProperty("contentY", std::round((from + eased) * h));
        QCoreApplication::processEvents();
        view.grabWindow();
        frames->push_back(clock.nsecsElapsed() / 1e6);
        cpu->push_back((threadCpuNs() - cpuStart) / 1e6);
    }
}

// Every page flung to in turn, until the pager holds no more.
int flingThrough(QQuickWindow &view, QQuickItem *pager, std::vector<double> *frames, std::vector<double> *cpu) {
    QMetaObject::invokeMethod(pager, "positionViewAtBeginning");
    view.grabWindow();
    int page = 0;
    while (page + 1 < pager->property("count").toInt()) {
        flingOnce(view, pager, page, frames, cpu);
        ++page;
        // The older page, when one was asked for, before the end is reached.
        if (page + 1 >= pager->property("count").toInt())
            Rig::until([pager, page] { return page + 1 < pager->property("count").toInt(); }, 5);
    }
    return page + 1;
}

void videoFeedFlings(benchmark::State &state) {
    World &w = world();
    QQuickItem *screen = w.show(kVideoFeed);
    if (!screen) return state.SkipWithError("no video feed");
    auto *st = screen->findChild<VideoFeedScreenState *>();
    QQuickItem *pager = screen->findChild<QQuickItem *>(QStringLiteral("videoPager"));
    if (!st || !pager || !Rig::until([st] { return st->shows() == QLatin1String("pages"); }))
        return state.SkipWithError("the pages are not shown");
    std::vector<double> frames, cpu;
    int pages = 0;
    int playing = 0;
    for (auto _ : state) {
        frames.clear();
        cpu.clear();
        pages = flingThrough(w.view, pager, &frames, &cpu);
        // The last page's video, a moment after the last fling.
        Rig::until([pager] {
            auto *page = pager->property("currentItem").value<QQuickItem *>();
            auto *pb = page ? page->findChild<VideoPlayback *>() : nullptr;
            return pb && pb->state() == QLatin1String("playing");
        });
        auto *page = pager->property("currentItem").value<QQuickItem *>();
        auto *pb = page ? page->findChild<VideoPlayback *>() : nullptr;
        playing = pb && pb->state() == QLatin1String("playing");
    }
    report(state, framesOf(frames));
    const Frames own = framesOf(cpu);
    state.counters["cpu_p99_ms"] = own.p99;
    state.counters["cpu_worst_ms"] = own.worst;
    state.counters["pages"] = pages;
    state.counters["last_playing"] = playing;
    int over = 0;
    for (double f : frames) over += f > 16.0;
    state.counters["over_16"] = over;
}

void plainFlings(benchmark::State &state) {
    World &w = world();
    QQuickItem *pager = w.show(kPlainPager);
    if (!pager) return state.SkipWithError("no pager");
    std::vector<double> frames, cpu;
    for (auto _ : state) {
        frames.clear();
        cpu.clear();
        flingThrough(w.view, pager, &frames, &cpu);
    }
    report(state, framesOf(frames));
    int over = 0;
    for (double f : frames) over += f > 16.0;
    state.counters["over_16"] = over;
}

// ---- the segment switch

void settleFor(int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// A visible item of that name under `at`, through the visual tree.
QQuickItem *shownItem(QQuickItem *at, const QString &name) {
    for (QQuickItem *c : at->childItems()) {
        if (!c->isVisible()) continue;
        if (c->objectName() == name) return c;
        if (QQuickItem *found = shownItem(c, name)) return found;
    }
    return nullptr;
}

// From setting the segment to the end of the first frame that shows the other
// segment's screen; and how many frames that took.
struct Switch {
    double ms = 0;
    double cpuMs = 0; // the UI thread's own CPU time in it
    double setMs = 0; // of it, making and removing the screens
    int frames = 0;
};
Switch switchTo(QQuickWindow &view, QQuickItem *page, int segment, const QString &screenName) {
    QElapsedTimer clock;
    clock.start();
    const qint64 cpuStart = threadCpuNs();
    page->setProperty("segment", segment);
    Switch out;
    out.setMs = clock.nsecsElapsed() / 1e6;
    for (out.frames = 1; out.frames < 100; ++out.frames) {
        QCoreApplication::processEvents();
        view.grabWindow();
        if (shownItem(page, screenName)) break;
    }
    out.ms = clock.nsecsElapsed() / 1e6;
    out.cpuMs = (threadCpuNs() - cpuStart) / 1e6;
    return out;
}

void segmentSwitch(benchmark::State &state, const QByteArray &qml) {
    World &w = world();
    QQuickItem *page = w.show(qml);
    if (!page) return state.SkipWithError("no page");
    // Both screens made once, as the user sees them before timing starts.
    switchTo(w.view, page, 1, QStringLiteral("videoMakerScreen"));
    settleFor(1500);
    switchTo(w.view, page, 0, QStringLiteral("videoFeedScreen"));
    std::vector<double> toMaker, toVideos, cpuMaker, cpuVideos, setMaker, setVideos;
    int worstFrames = 0;
    for (auto _ : state) {
        const Switch a = switchTo(w.view, page, 1, QStringLiteral("videoMakerScreen"));
        toMaker.push_back(a.ms);
        cpuMaker.push_back(a.cpuMs);
        setMaker.push_back(a.setMs);
        const Switch b = switchTo(w.view, page, 0, QStringLiteral("videoFeedScreen"));
        toVideos.push_back(b.ms);
        cpuVideos.push_back(b.cpuMs);
        setVideos.push_back(b.setMs);
        worstFrames = std::max({worstFrames, a.frames, b.frames});
        // The loads each screen starts, answered before the next switch.
        settleFor(150);
    }
    const Frames m = framesOf(toMaker), v = framesOf(toVideos);
    state.counters["to_maker_mean_ms"] = m.mean;
    state.counters["to_maker_worst_ms"] = m.worst;
    state.counters["to_videos_mean_ms"] = v.mean;
    state.counters["to_videos_worst_ms"] = v.worst;
    state.counters["worst_frames"] = worstFrames;
    state.counters["to_maker_cpu_mean_ms"] = framesOf(cpuMaker).mean;
    state.counters["to_videos_cpu_mean_ms"] = framesOf(cpuVideos).mean;
    state.counters["to_maker_set_mean_ms"] = framesOf(setMaker).mean;
    state.counters["to_videos_set_mean_ms"] = framesOf(setVideos).mean;
}

void postSegments(benchmark::State &state) { segmentSwitch(state, kPostPage); }
void plainSegments(benchmark::State &state) { segmentSwitch(state, kPlainSwitch); }

// ---- the upload

// The local service as a program of its own: this program started again with
// "--serve"; it prints its address and a signed-in session's token.
struct OtherService {
    QProcess process;
    QString base, token;
    bool start(const QString &self) {
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(self, {QStringLiteral("--serve")});
        if (!process.waitForStarted(10000)) return false;
        while (!process.canReadLine())
            if (!process.waitForReadyRead(20000)) return false;
        const QStringList parts = QString::fromUtf8(process.readLine()).trimmed().split(QLatin1Char(' '));
        if (parts.size() != 2) return false;
        base = parts.at(0);
        token = parts.at(1);
        return true;
    }
    ~OtherService() {
        process.kill();
        process.waitForFinished(5000);
    }
};

int serve(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    service::Options o;
    o.tls = false;
    o.keepAliveMs = 600000;
    service::LocalService svc(o);
    if (!svc.listen()) return 1;
    const QString me = svc.addUser(QStringLiteral("mina@example.com"), QStringLiteral("Mina"), QStringLiteral("9876543210"));
    std::printf("%s %s\n", qPrintable(svc.baseUrl().toString()), qPrintable(svc.newSession(me)));
    std::fflush(stdout);
    return app.exec();
}

// A file that the service takes for an MP4: a real clip's start, then filler.
QString bigMp4(const QTemporaryDir &dir) {
    QFile clip(QStringLiteral(":/quel_service/made_story.mp4"));
    if (!clip.open(QIODevice::ReadOnly)) return {};
    QByteArray block = clip.readAll();
    const QString path = dir.filePath(QStringLiteral("big clip.mp4"));
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly)) return {};
    out.write(block);
    const QByteArray filler(1 << 20, '\x5a');
    while (out.size() + filler.size() <= kUploadBytes) out.write(filler);
    out.write(filler.left(int(kUploadBytes - out.size())));
    return out.size() == kUploadBytes ? path : QString();
}

struct UploadWorld : Rig {
    OtherService other;
    QTemporaryDir dir;
    QString file;
    bool ready = false;
    UploadWorld() {
        fontsOnce();
        if (!other.start(QCoreApplication::applicationFilePath())) return;
        file = bigMp4(dir);
        if (file.isEmpty()) return;
        signIn(other.base, other.token);
        // The community rules were agreed to before.
        secure.values.insert(QStringLiteral("commrules:") + store->userId, QStringLiteral("1"));
        ready = true;
    }
};

std::unique_ptr<UploadWorld> theUploadWorld;
UploadWorld *uploadWorld() {
    if (!theUploadWorld) theUploadWorld = std::make_unique<UploadWorld>();
    return theUploadWorld->ready ? theUploadWorld.get() : nullptr;
}

const QByteArray kEditor = R"(
import QtQuick
CreatePostScreen {
    video: true
    mode: "write"
}
)";

QString buttonText(QQuickItem *page) {
    QQuickItem *b = page->findChild<QQuickItem *>(QStringLiteral("postButton"));
    return b ? b->property("text").toString() : QString();
}

void streamedUpload(benchmark::State &state) {
    UploadWorld *w = uploadWorld();
    if (!w) return state.SkipWithError("no service process or no file");
    double statusMs = 0, idleMs = 0, peakMiB = 0, seconds = 0;
    bool statusShown = false, posted = false;
    for (auto _ : state) {
        QQuickItem *page = w->show(kEditor);
        auto *st = page ? page->findChild<CreatePostScreenState *>() : nullptr;
        if (!st) return state.SkipWithError("no editor");
        QCoro::waitFor(st->addVideo(w->file));
        if (st->pickList().size() != 1) return state.SkipWithError("the video was not taken");
        st->setText(QStringLiteral("A big video"));
        Rig::pump();
        // A frame of the unchanged page: the floor.
        QElapsedTimer clock;
        clock.start();
        w->view.grabWindow();
        idleMs = clock.nsecsElapsed() / 1e6;

        Rig::pump();
        resetPeak();
        const qint64 before = statusKiB("VmRSS");
        clock.restart();
        st->post();
        w->view.grabWindow();
        statusMs = clock.nsecsElapsed() / 1e6;
        statusShown = buttonText(page) == QStringLiteral("Putting up the video…");
        posted = Rig::until([st] { return !st->busy(); }, 5) && st->pickList().isEmpty();
        seconds = clock.nsecsElapsed() / 1e9;
        peakMiB = double(statusKiB("VmHWM") - before) / 1024.0;
    }
    state.counters["status_frame_ms"] = statusMs;
    state.counters["idle_frame_ms"] = idleMs;
    state.counters["status_shown"] = statusShown;
    state.counters["posted"] = posted;
    state.counters["peak_MiB"] = peakMiB;
    state.counters["seconds"] = seconds;
}

// The same file read whole and put up from memory, as an upload that does not
// stream would: the floor of the memory figure.
void uploadFromMemory(benchmark::State &state) {
    UploadWorld *w = uploadWorld();
    if (!w) return state.SkipWithError("no service process or no file");
    double peakMiB = 0;
    bool ok = false;
    for (auto _ : state) {
        Rig::pump();
        resetPeak();
        const qint64 before = statusKiB("VmRSS");
        QFile f(w->file);
        if (!f.open(QIODevice::ReadOnly)) return state.SkipWithError("no file");
        QByteArray bytes = f.readAll();
        QuelStore::Upload up = QCoro::waitFor(w->store->uploadFeedFile(std::move(bytes), true));
        ok = up.key.has_value();
        peakMiB = double(statusKiB("VmHWM") - before) / 1024.0;
    }
    state.counters["peak_MiB"] = peakMiB;
    state.counters["ok"] = ok;
}


} // namespace

BENCHMARK(videoFeedFlings)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(plainFlings)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(postSegments)->Iterations(20)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(plainSegments)->Iterations(20)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(streamedUpload)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(uploadFromMemory)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char **argv) {
    if (argc > 1 && qstrcmp(argv[1], "--serve") == 0) return serve(argc, argv);
    gstReady();
    Run run(argc, argv);
    const Collector &c = run.counters;
    std::printf("\n200 video posts, flung page by page        video feed   plain pager\n");
    std::printf("%-42s %8.2f  %10.2f\n", "mean frame, ms", c("videoFeedFlings.mean_ms"), c("plainFlings.mean_ms"));
    std::printf("%-42s %8.2f  %10.2f\n", "99th percentile frame, ms", c("videoFeedFlings.p99_ms"), c("plainFlings.p99_ms"));
    std::printf("%-42s %8.2f  %10.2f   (goal: none over 16)\n", "worst frame, ms", c("videoFeedFlings.worst_ms"), c("plainFlings.worst_ms"));
    std::printf("%-42s %8.0f  %10.0f\n", "frames over 16 ms", c("videoFeedFlings.over_16"), c("plainFlings.over_16"));
    std::printf("%-42s %8.0f  %10.0f\n", "frames", c("videoFeedFlings.frames"), c("plainFlings.frames"));
    std::printf("%-42s %8.2f\n", "UI thread's CPU, p99, ms", c("videoFeedFlings.cpu_p99_ms"));
    std::printf("%-42s %8.2f\n", "UI thread's CPU, worst, ms", c("videoFeedFlings.cpu_worst_ms"));
    std::printf("%-42s %8.0f   (last page playing: %s)\n", "pages", c("videoFeedFlings.pages"),
                c("videoFeedFlings.last_playing") > 0 ? "yes" : "no");
    std::printf("\nSegment switch, to the first frame showing it  POST page   plain Loader\n");
    std::printf("%-42s %8.2f  %10.2f\n", "Videos -> Make video, mean ms", c("postSegments.to_maker_mean_ms"), c("plainSegments.to_maker_mean_ms"));
    std::printf("%-42s %8.2f  %10.2f\n", "Videos -> Make video, worst ms", c("postSegments.to_maker_worst_ms"), c("plainSegments.to_maker_worst_ms"));
    std::printf("%-42s %8.2f  %10.2f\n", "Make video -> Videos, mean ms", c("postSegments.to_videos_mean_ms"), c("plainSegments.to_videos_mean_ms"));
    std::printf("%-42s %8.2f  %10.2f\n", "Make video -> Videos, worst ms", c("postSegments.to_videos_worst_ms"), c("plainSegments.to_videos_worst_ms"));
    std::printf("%-42s %8.2f  %10.2f\n", "Videos -> Make video, UI CPU mean ms", c("postSegments.to_maker_cpu_mean_ms"), c("plainSegments.to_maker_cpu_mean_ms"));
    std::printf("%-42s %8.2f  %10.2f\n", "  of it making the screen, mean ms", c("postSegments.to_maker_set_mean_ms"), c("plainSegments.to_maker_set_mean_ms"));
    std::printf("%-42s %8.2f  %10.2f\n", "Make video -> Videos, UI CPU mean ms", c("postSegments.to_videos_cpu_mean_ms"), c("plainSegments.to_videos_cpu_mean_ms"));
    std::printf("%-42s %8.2f  %10.2f\n", "  of it making the screen, mean ms", c("postSegments.to_videos_set_mean_ms"), c("plainSegments.to_videos_set_mean_ms"));
    std::printf("%-42s %8.0f  %10.0f   (goal: at most 2; 33.3 ms)\n", "frames taken, worst", c("postSegments.worst_frames"), c("plainSegments.worst_frames"));
    std::printf("\n40 MiB MP4 put up                          streamed     from memory\n");
    std::printf("%-42s %8.1f  %10.1f   (goal: under 80)\n", "peak memory above the start, MiB", c("streamedUpload.peak_MiB"), c("uploadFromMemory.peak_MiB"));
    std::printf("%-42s %8s  %10s\n", "the service took it", c("streamedUpload.posted") > 0 ? "yes" : "no", c("uploadFromMemory.ok") > 0 ? "yes" : "no");
    std::printf("%-42s %8.1f\n", "seconds to post", c("streamedUpload.seconds"));
    std::printf("%-42s %8.2f  %10.2f   (goal: under 16; floor: a frame of the page)\n", "\"Post\" to its status drawn, ms",
                c("streamedUpload.status_frame_ms"), c("streamedUpload.idle_frame_ms"));
    std::printf("%-42s %8s\n", "status text in that frame", c("streamedUpload.status_shown") > 0 ? "yes" : "no");
    theWorld.reset();
    theUploadWorld.reset();
    return 0;
}
