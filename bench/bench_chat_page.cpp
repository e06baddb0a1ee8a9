// The chat page's message list with a chat paged back to 100,000 messages of mixed
// kinds, scrolled through 2,000 rows a frame at a time (cold, then warm) and once
// through the whole chat, against the same model and list drawn the cheapest way
// (the fair floor) and a plain list view of one-line rows in the same window (the
// plain floor), in the app's fonts; offscreen with the software renderer, or in a
// real window under a display (see bench_frames.h); the memory a message costs with
// the list on screen, against the store alone; and the time from pushing the chat
// page of a chat of 200 messages that the store holds to its first frame.
#include "bench_frames.h"
#include "chat/chat_screen.h"
#include "core/api.h"
#include "core/key_ring.h"
#include "core/settings.h"
#include "core/store.h"
#include "facilities/secure_store.h"
#include "shell/main.h"
#include "ui/navigator.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QJsonArray>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickView>

#include <benchmark/benchmark.h>
#include <algorithm>
#include <malloc.h>

using namespace quel;

namespace {

const QString kChat = QStringLiteral("c1");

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
        view.resize(520, 780);
        view.setResizeMode(QQuickView::SizeRootObjectToView);
        Chat c;
        c.id = kChat;
        c.kind = QStringLiteral("direct");
        c.title = QStringLiteral("bela");
        c.other = QStringLiteral("bela");
        c.seen = 50;
        c.delivered = 90;
        store.chats = {c};
        store.chatsLoaded = true;
    }

    // The open chat with `n` messages: texts of varied length, replies, reactions,
    // a day change every 40 messages, now and then a system line or a file.
    void fill(int n) {
        ChatView v(kChat, QStringLiteral("bela"));
        v.loading = false;
        v.info = QJsonObject{{QStringLiteral("kind"), QStringLiteral("direct")},
                             {QStringLiteral("other"), QStringLiteral("bela")},
                             {QStringLiteral("people"), QJsonObject{{QStringLiteral("bela"), QJsonObject{{QStringLiteral("name"), QStringLiteral("bela")}}},
                                                                    {QStringLiteral("me"), QJsonObject{{QStringLiteral("name"), QStringLiteral("me")}}}}}};
        v.msgs.reserve(n);
        const qint64 start = QDateTime::currentMSecsSinceEpoch() - qint64(n) * 36 * 60000;
        static const QString words = QStringLiteral(
            "the tiles came in this morning and the grout is on its way so we can start laying the kitchen floor "
            "tomorrow if the weather holds and the plumber finishes the pipes under the sink before noon ");
        for (int i = 0; i < n; ++i) {
            Msg m;
            m.id = QString::number(i + 1);
            m.chat = kChat;
            m.from = i % 3 == 0 ? QStringLiteral("me") : QStringLiteral("bela");
            m.at = start + qint64(i) * 36 * 60000;
            QJsonObject body{{QStringLiteral("t"), words.left(12 + (i * 37) % (words.size() - 12))}};
            if (i % 9 == 4)
                body.insert(QStringLiteral("r"), QJsonObject{{QStringLiteral("id"), QString::number(i)},
                                                             {QStringLiteral("from"), QStringLiteral("me")},
                                                             {QStringLiteral("s"), QStringLiteral("the tiles came in")}});
            if (i % 97 == 50) {
                m.kind = QStringLiteral("sys");
                m.sys = QJsonObject{{QStringLiteral("t"), QStringLiteral("call")}, {QStringLiteral("by"), QStringLiteral("bela")},
                                    {QStringLiteral("v"), 0}, {QStringLiteral("s"), 65}, {QStringLiteral("r"), QStringLiteral("done")}};
            }
            m.body = body;
            m.edited = i % 23 == 0;
            v.msgs.append(m);
            if (i % 7 == 0)
                v.reacts.insert(m.id, {Reaction{QStringLiteral("bela"), QStringLiteral("👍")}, Reaction{QStringLiteral("me"), QStringLiteral("❤")}});
        }
        store.view = std::move(v);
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

// The message list as the chat page lays it out, over the page's own state and
// rows (the page's opening is left out: the store already holds the chat).
const QByteArray kMessageList = R"(
import QtQuick
import Quelmo
Item {
    id: root
    required property QtObject store
    required property QtObject navigator
    ChatScreenState { id: st; store: root.store; chatId: "c1" }
    ListView {
        objectName: "messageList"
        anchors.fill: parent
        model: st.model
        verticalLayoutDirection: ListView.BottomToTop
        reuseItems: true
        cacheBuffer: 600
        delegate: MessageRow { state: st; pageWidth: root.width }
    }
}
)";

// The floor: the plainest list of one-line rows.
const QByteArray kPlainList = R"(
import QtQuick
ListView {
    required property QtObject store
    required property QtObject navigator
    objectName: "messageList"
    model: 100000
    reuseItems: true
    verticalLayoutDirection: ListView.BottomToTop
    delegate: Text { required property int index; height: 48; text: "Row " + index; textFormat: Text.PlainText }
}
)";

// The fair floor: the page's own model and list settings, each row drawn the
// cheapest way with the same visible parts (the bubble, its wrapped text and its
// time; a line row as a centred text).
const QByteArray kFairList = R"(
import QtQuick
import Quelmo
Item {
    id: root
    required property QtObject store
    required property QtObject navigator
    ChatScreenState { id: st; store: root.store; chatId: "c1" }
    ListView {
        objectName: "messageList"
        anchors.fill: parent
        model: st.model
        verticalLayoutDirection: ListView.BottomToTop
        reuseItems: true
        cacheBuffer: 600
        delegate: Item {
            id: r
            required property string text
            required property bool mine
            required property bool line
            required property string time
            width: ListView.view.width
            height: body.height + 22
            Rectangle {
                x: r.mine ? parent.width - width - 14 : 14
                y: 4
                width: body.width + 18
                height: body.height + 14
                radius: 12
                color: r.line ? "transparent" : r.mine ? "#d9fdd3" : "#ffffff"
            }
            Text {
                id: body
                x: r.mine ? r.width - width - 23 : 23
                y: 8
                width: Math.min(implicitWidth, r.width * 0.65 - 18)
                text: r.text + "  " + r.time
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: 15
            }
        }
    }
}
)";

QQuickItem *listOf(QQuickItem *root) {
    if (root->objectName() == QLatin1String("messageList")) return root;
    return root->findChild<QQuickItem *>(QStringLiteral("messageList"));
}

// Scrolls back from the newest row through `rows` rows, one frame per step,
// `passes` times: the first pass (cold: rows, glyphs and pools made as they come)
// and a second over the same rows (warm); the mean, the 99th percentile and the
// worst frame of each, and how many frames took over 16 ms.
void scrollBack(benchmark::State &state, World &w, QQuickItem *list, int rows = 2000, int passes = 2) {
    std::vector<std::vector<double>> pass(passes);
    std::vector<double> cpu(passes, 0.0);
    for (auto _ : state) {
        for (int p = 0; p < passes; ++p) {
            std::vector<double> &frames = pass[p];
            QMetaObject::invokeMethod(list, "positionViewAtBeginning");
            bench::frameOf(w.view);
            const double cpuStart = bench::processCpuMs();
            int passed = 0;
            while (passed < rows) {
                frames.push_back(bench::frameAfter(w.view, [list] {
                    list->setProperty("contentY", list->property("contentY").toReal() - 240);
                }));
                int at = -1;
                QMetaObject::invokeMethod(list, "indexAt", Q_RETURN_ARG(int, at), Q_ARG(qreal, 10),
                                          Q_ARG(qreal, list->property("contentY").toReal() + 10));
                passed = at;
                if (list->property("atYBeginning").toBool() || frames.size() > size_t(rows) * 10) break;
            }
            cpu[p] += bench::processCpuMs() - cpuStart;
        }
    }
    state.counters["frames"] = double(pass[0].size());
    bench::reportFrames(state, pass[0], "", cpu[0]);
    if (passes > 1) bench::reportFrames(state, pass[1], "warm_", cpu[1]);
}

void messageListScroll(benchmark::State &state) {
    World w;
    w.fill(100000);
    QQuickItem *root = w.show(kMessageList);
    QQuickItem *list = root ? listOf(root) : nullptr;
    if (!list) return state.SkipWithError("no message list");
    scrollBack(state, w, list);
}

// The whole chat once, from the newest message back to the first of the 100,000.
void messageListWholeChat(benchmark::State &state) {
    World w;
    w.fill(100000);
    QQuickItem *root = w.show(kMessageList);
    QQuickItem *list = root ? listOf(root) : nullptr;
    if (!list) return state.SkipWithError("no message list");
    scrollBack(state, w, list, 100000, 1);
}

void fairFloorWholeChat(benchmark::State &state) {
    World w;
    w.fill(100000);
    QQuickItem *root = w.show(kFairList);
    QQuickItem *list = root ? listOf(root) : nullptr;
    if (!list) return state.SkipWithError("no message list");
    scrollBack(state, w, list, 100000, 1);
}

void fairFloorScroll(benchmark::State &state) {
    World w;
    w.fill(100000);
    QQuickItem *root = w.show(kFairList);
    QQuickItem *list = root ? listOf(root) : nullptr;
    if (!list) return state.SkipWithError("no message list");
    scrollBack(state, w, list);
}

void plainListScroll(benchmark::State &state) {
    World w;
    QQuickItem *root = w.show(kPlainList);
    if (!root) return state.SkipWithError("no list");
    scrollBack(state, w, root);
}

// The heap in use: every allocation (main() keeps to one malloc arena), the
// blocks malloc maps on its own (large lists) included.
size_t heapInUse() {
    malloc_trim(0);
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
}

// Heap taken with `n` messages in the store, with or without the list shown.
size_t heapWith(int n, bool shown) {
    const size_t before = heapInUse();
    size_t after = 0;
    {
        World w;
        w.fill(n);
        if (shown) {
            w.show(kMessageList);
            w.view.grabWindow();
            World::pump();
        }
        after = heapInUse();
    }
    return after > before ? after - before : 0;
}

// The margin between a chat of 10,000 messages and one of 20,000: what any chat
// costs once is left out.
void bytesPerMessage(benchmark::State &state) {
    constexpr int kFirst = 10000, kSecond = 20000;
    size_t storeOnly = 0, storeEmpty = 0, listed = 0, listedEmpty = 0;
    // The engine's first page keeps its types and caches: not a message's cost.
    heapWith(kFirst, true);
    for (auto _ : state) {
        storeEmpty = heapWith(kFirst, false);
        storeOnly = heapWith(kSecond, false);
        listedEmpty = heapWith(kFirst, true);
        listed = heapWith(kSecond, true);
    }
    const double store = (double(storeOnly) - double(storeEmpty)) / (kSecond - kFirst);
    const double all = (double(listed) - double(listedEmpty)) / (kSecond - kFirst);
    state.counters["store_bytes_per_msg"] = store;
    state.counters["with_list_bytes_per_msg"] = all;
    state.counters["list_bytes_per_msg"] = all - store;
}

// The chat page of a chat of 200 messages: from the push to the first frame,
// which shows the newest message.
const QByteArray kStack = R"(
import QtQuick
import QtQuick.Controls.Basic
StackView {
    id: stack
    required property QtObject store
    required property QtObject navigator
    function pushPage(url, properties) { return stack.push(url, properties || {}, StackView.Immediate) }
    function popToFirst() { stack.clear(StackView.Immediate) }
    Component.onCompleted: navigator.root = stack
}
)";

bool rowShown(QQuickItem *item, const QString &name) {
    if (item->objectName() == name) return item->isVisible();
    for (QQuickItem *child : item->childItems())
        if (rowShown(child, name)) return true;
    return false;
}

void openToFirstFrame(benchmark::State &state) {
    World w;
    QQuickItem *root = w.show(kStack);
    if (!root) return state.SkipWithError("no stack");
    bench::frameOf(w.view);
    bool newestShown = true;
    for (auto _ : state) {
        state.PauseTiming();
        w.fill(200);
        World::pump();
        state.ResumeTiming();
        QElapsedTimer t;
        t.start();
        w.nav.showChatPage(w.nav.chatScreenFor(kChat));
        bench::frameOf(w.view);
        state.SetIterationTime(t.nsecsElapsed() / 1e9);
        state.PauseTiming();
        newestShown = newestShown && rowShown(root, QStringLiteral("msgRow_200"));
        QMetaObject::invokeMethod(root, "popToFirst");
        bench::frameOf(w.view);
        World::pump();
        state.ResumeTiming();
    }
    state.counters["newest_in_view"] = newestShown ? 1 : 0;
}

} // namespace

BENCHMARK(messageListScroll)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(fairFloorScroll)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(messageListWholeChat)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(fairFloorWholeChat)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(plainListScroll)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(bytesPerMessage)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(openToFirstFrame)->UseManualTime()->Iterations(30)->Unit(benchmark::kMillisecond);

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
