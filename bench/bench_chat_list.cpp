// The chat list with 5,000 chats, drawn and scrolled end to end (cold, then warm),
// against the same model and list at the same size drawn the cheapest way (the
// fair floor) and a plain list view of 5,000 one-line rows in the same window (the
// plain floor), in the app's fonts; offscreen with the software renderer, or in a
// real window under a display (see bench_frames.h); the memory a chat costs with
// the list shown; and the time from opening a row to the first frame of the chat page.
#include "bench_frames.h"
#include "chat/chat_list_model.h"
#include "core/api.h"
#include "core/key_ring.h"
#include "core/settings.h"
#include "core/store.h"
#include "facilities/secure_store.h"
#include "shell/main.h"
#include "ui/navigator.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QQuickStyle>

#include <benchmark/benchmark.h>
#include <malloc.h>

using namespace quel;

namespace {

struct World {
    MemorySecureStore secure;
    Api api{&secure, Settings{}};
    KeyRing ring{&api, &secure};
    QuelStore store{&api, &ring};
    Navigator nav;
    QQuickView view;

    World() {
        store.userId = QStringLiteral("me");
        store.phase = Phase::ready;
        nav.setStore(&store);
        view.resize(420, 780);
        view.setResizeMode(QQuickView::SizeRootObjectToView);
    }

    void fill(int n) {
        QList<Chat> chats;
        chats.reserve(n);
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        for (int i = 0; i < n; ++i) {
            Chat c;
            c.id = QString::number(1000 + i);
            c.kind = i % 5 == 0 ? QStringLiteral("group") : QStringLiteral("direct");
            c.title = QStringLiteral("Person number %1 of the list").arg(i);
            if (c.kind != QLatin1String("group")) c.other = QStringLiteral("u%1").arg(i);
            Msg m;
            m.id = QString::number(50000 + i);
            m.chat = c.id;
            m.from = i % 3 == 0 ? QStringLiteral("me") : QStringLiteral("u%1").arg(i);
            m.at = now - qint64(i) * 60000;
            m.body = QJsonObject{{QStringLiteral("t"), QStringLiteral("See you at the site tomorrow morning, bring the plans %1").arg(i)}};
            c.last = m;
            c.lastFrom = QStringLiteral("Somebody %1").arg(i);
            c.unread = i % 4 == 0 ? i % 120 : 0;
            c.muted = i % 7 == 0;
            c.pinned = i < 3;
            c.delivered = i % 2 ? 60000 : 0;
            chats.append(c);
        }
        store.chats = chats;
        store.chatsLoaded = true;
        store.notifyListeners();
    }

    QQuickItem *show(const QByteArray &qml) {
        auto *component = new QQmlComponent(view.engine(), &view);
        component->setData(qml, QUrl(QStringLiteral("qrc:/quel/qml/bench.qml")));
        if (!component->isReady()) {
            qWarning("%s", qPrintable(component->errorString()));
            return nullptr;
        }
        QObject *o = component->createWithInitialProperties(
            {{QStringLiteral("store"), QVariant::fromValue<QObject *>(&store)},
             {QStringLiteral("navigator"), QVariant::fromValue<QObject *>(&nav)}});
        view.setContent(QUrl(), component, o);
        view.show();
        bench::waitExposed(view);
        pump();
        return qobject_cast<QQuickItem *>(o);
    }

    static void pump() {
        for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    }
};

// The list page as the home page shows it, on a stack that stands for the root.
const QByteArray kChatsPage = R"(
import QtQuick
import QtQuick.Controls.Basic
import Quelmo
StackView {
    id: stack
    objectName: "rootStack"
    required property QtObject store
    required property QtObject navigator
    initialItem: ChatsScreen { store: stack.store; navigator: stack.navigator }
    function pushPage(url, properties) { return stack.push(url, properties || {}, StackView.Immediate) }
    function popToFirst() { stack.pop(stack.get(0), StackView.Immediate) }
    Component.onCompleted: navigator.root = stack
}
)";

// The floor: the plainest list of 5,000 one-line rows.
const QByteArray kPlainList = R"(
import QtQuick
ListView {
    required property QtObject store
    required property QtObject navigator
    objectName: "chatList"
    model: 5000
    reuseItems: true
    delegate: Text { required property int index; height: 74; text: "Row " + index; textFormat: Text.PlainText }
}
)";

// The fair floor: the page's own list model and list settings at the list's size
// on the page, each row drawn the cheapest way with the same visible parts (a flat
// card, a disc with the initials, name, time, the last line, a tick, the unread count).
const QByteArray kFairList = R"(
import QtQuick
import Quelmo
Item {
    id: root
    required property QtObject store
    required property QtObject navigator
    property real listWidth: width
    property real listHeight: height
    ChatsScreenState { id: st; store: root.store; navigator: root.navigator; active: true }
    ListView {
        objectName: "chatList"
        width: root.listWidth
        height: root.listHeight
        model: st.model
        reuseItems: true
        cacheBuffer: 900
        clip: true
        delegate: Item {
            id: r
            required property string name
            required property string line
            required property string time
            required property int tick
            required property bool emphasised
            required property string badge
            width: ListView.view.width
            height: 74
            Rectangle { x: 4; y: 3; width: r.width - 8; height: r.height - 6; radius: 18; color: "#f8f6ff" }
            Rectangle {
                x: 16; y: 13; width: 48; height: 48; radius: 24; color: "#7f66ff"
                Text { anchors.centerIn: parent; text: r.name.charAt(0); color: "white"; font.pixelSize: 17 }
            }
            Text { x: 76; y: 14; width: r.width - 150; text: r.name; elide: Text.ElideRight; textFormat: Text.PlainText; font.pixelSize: 16; font.weight: Font.DemiBold }
            Text { anchors.right: parent.right; anchors.rightMargin: 18; y: 16; text: r.time; textFormat: Text.PlainText; font.pixelSize: 12; color: "#667781" }
            Text { x: 76; y: 40; width: r.width - 150; text: (r.tick > 0 ? "✓ " : "") + r.line; elide: Text.ElideRight; textFormat: Text.PlainText; font.pixelSize: 14; color: "#667781" }
            Text { anchors.right: parent.right; anchors.rightMargin: 18; y: 40; visible: r.emphasised; text: r.badge; font.pixelSize: 12; color: "#00a884" }
        }
    }
}
)";

QQuickItem *listOf(QQuickItem *root) {
    if (root->objectName() == QLatin1String("chatList")) return root;
    return root->findChild<QQuickItem *>(QStringLiteral("chatList"));
}

// Scrolls from top to bottom a frame at a time, twice: the first pass (cold) and
// the second over the same rows (warm); the mean, the 99th percentile, the worst
// frame and the frames over 16 ms of each.
void scrollEndToEnd(benchmark::State &state, World &w, QQuickItem *list) {
    std::vector<double> pass[2];
    double cpu[2] = {0, 0};
    for (auto _ : state) {
        for (int p = 0; p < 2; ++p) {
            const qreal end = list->property("contentHeight").toReal() - list->height();
            list->setProperty("contentY", 0);
            bench::frameOf(w.view);
            const double cpuStart = bench::processCpuMs();
            for (qreal y = 0; y < end; y += 240)
                pass[p].push_back(bench::frameAfter(w.view, [list, y] { list->setProperty("contentY", y); }));
            cpu[p] += bench::processCpuMs() - cpuStart;
        }
    }
    state.counters["frames"] = double(pass[0].size());
    bench::reportFrames(state, pass[0], "", cpu[0]);
    bench::reportFrames(state, pass[1], "warm_", cpu[1]);
}

void chatListScroll(benchmark::State &state) {
    World w;
    w.fill(5000);
    QQuickItem *root = w.show(kChatsPage);
    QQuickItem *list = root ? listOf(root) : nullptr;
    if (!list) return state.SkipWithError("no chat list");
    scrollEndToEnd(state, w, list);
}

// The fair floor at the size the page gives its list.
void fairFloorScroll(benchmark::State &state) {
    QSizeF size;
    {
        World page;
        page.fill(1);
        QQuickItem *root = page.show(kChatsPage);
        QQuickItem *list = root ? listOf(root) : nullptr;
        if (!list) return state.SkipWithError("no chat list");
        size = list->size();
    }
    World w;
    w.fill(5000);
    QQuickItem *root = w.show(kFairList);
    QQuickItem *list = root ? listOf(root) : nullptr;
    if (!list) return state.SkipWithError("no fair list");
    root->setProperty("listWidth", size.width());
    root->setProperty("listHeight", size.height());
    World::pump();
    scrollEndToEnd(state, w, list);
}

// The same page drawn again without scrolling: what a frame of it costs with no
// row made or reused, to tell drawing from the rows' own work.
void chatListStill(benchmark::State &state) {
    World w;
    w.fill(5000);
    QQuickItem *root = w.show(kChatsPage);
    QQuickItem *list = root ? listOf(root) : nullptr;
    if (!list) return state.SkipWithError("no chat list");
    bench::frameOf(w.view);
    std::vector<double> frames;
    for (auto _ : state)
        for (int i = 0; i < 500; ++i) frames.push_back(bench::frameOf(w.view));
    bench::reportFrames(state, frames, "");
}

void plainListScroll(benchmark::State &state) {
    World w;
    QQuickItem *root = w.show(kPlainList);
    if (!root) return state.SkipWithError("no list");
    scrollEndToEnd(state, w, root);
}

// The heap in use: every allocation (main() keeps to one malloc arena), the
// blocks malloc maps on its own (large lists) included.
size_t heapInUse() {
    malloc_trim(0);
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
}

// Heap taken by the list page with `n` chats, after it has drawn a frame.
size_t heapWith(int n) {
    const size_t before = heapInUse();
    size_t after = 0;
    {
        World w;
        w.fill(n);
        w.show(kChatsPage);
        w.view.grabWindow();
        World::pump();
        after = heapInUse();
    }
    return after > before ? after - before : 0;
}

// The margin between a list of 2,500 chats and one of 5,000: what the page costs
// once is left out.
void bytesPerChat(benchmark::State &state) {
    size_t half = 0, full = 0;
    // The engine's first page keeps its types and caches: not a chat's cost.
    heapWith(2500);
    for (auto _ : state) {
        half = heapWith(2500);
        full = heapWith(5000);
    }
    state.counters["list_2500_bytes"] = double(half);
    state.counters["list_5000_bytes"] = double(full);
    state.counters["bytes_per_chat"] = (double(full) - double(half)) / 2500.0;
}

// From opening a row (what a tap on it runs) to the chat page's first frame.
void clickToFirstFrame(benchmark::State &state) {
    World w;
    w.fill(5000);
    QQuickItem *root = w.show(kChatsPage);
    if (!root) return state.SkipWithError("no page");
    auto *chats = root->findChild<QObject *>(QStringLiteral("chatsScreen"));
    auto *screenState = chats ? chats->findChild<QObject *>() : nullptr;
    QObject *st = nullptr;
    for (QObject *o : chats->findChildren<QObject *>())
        if (o->inherits("quel::ChatsScreenState")) st = o;
    Q_UNUSED(screenState);
    if (!st) return state.SkipWithError("no list state");
    bench::frameOf(w.view);
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        QMetaObject::invokeMethod(st, "open", Q_ARG(int, 4), Q_ARG(QQuickItem *, qobject_cast<QQuickItem *>(chats)));
        bench::frameOf(w.view); // the first frame with the chat page
        state.SetIterationTime(t.nsecsElapsed() / 1e9);
        state.PauseTiming();
        QMetaObject::invokeMethod(root, "popToFirst");
        bench::frameOf(w.view);
        World::pump();
        state.ResumeTiming();
    }
}

} // namespace

BENCHMARK(chatListScroll)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(fairFloorScroll)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(chatListStill)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(plainListScroll)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(bytesPerChat)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(clickToFirstFrame)->UseManualTime()->Iterations(30)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv) {
    // One arena, so that mallinfo2 sees what any thread allocates.
    mallopt(M_ARENA_MAX, 1);
    bench::offscreenUnlessTold();
    QGuiApplication app(argc, argv);
    QQuickStyle::setStyle(QStringLiteral("Basic"));
    registerQmlTypes();
    bench::loadAppFonts();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
