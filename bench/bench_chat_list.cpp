// The chat list with 5,000 chats, drawn and scrolled end to end, against a plain
// list view of 5,000 one-line rows in the same window (the floor); the memory a
// chat costs with the list shown; and the time from opening a row to the first
// frame of the chat page.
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

QQuickItem *listOf(QQuickItem *root) {
    if (root->objectName() == QLatin1String("chatList")) return root;
    return root->findChild<QQuickItem *>(QStringLiteral("chatList"));
}

// Scrolls from top to bottom a frame at a time; the mean and the worst frame.
void scrollEndToEnd(benchmark::State &state, World &w, QQuickItem *list) {
    std::vector<double> frames;
    for (auto _ : state) {
        const qreal end = list->property("contentHeight").toReal() - list->height();
        list->setProperty("contentY", 0);
        w.view.grabWindow();
        for (qreal y = 0; y < end; y += 240) {
            QElapsedTimer t;
            t.start();
            list->setProperty("contentY", y);
            w.view.grabWindow(); // polish, sync and render one frame
            frames.push_back(t.nsecsElapsed() / 1e6);
        }
    }
    double sum = 0, worst = 0;
    for (double f : frames) {
        sum += f;
        worst = std::max(worst, f);
    }
    state.counters["frames"] = double(frames.size());
    state.counters["mean_ms"] = frames.empty() ? 0 : sum / double(frames.size());
    state.counters["worst_ms"] = worst;
}

void chatListScroll(benchmark::State &state) {
    World w;
    w.fill(5000);
    QQuickItem *root = w.show(kChatsPage);
    QQuickItem *list = root ? listOf(root) : nullptr;
    if (!list) return state.SkipWithError("no chat list");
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
    w.view.grabWindow();
    std::vector<double> frames;
    for (auto _ : state) {
        for (int i = 0; i < 500; ++i) {
            QElapsedTimer t;
            t.start();
            w.view.grabWindow();
            frames.push_back(t.nsecsElapsed() / 1e6);
        }
    }
    double sum = 0;
    for (double f : frames) sum += f;
    state.counters["mean_ms"] = sum / double(frames.size());
}

void plainListScroll(benchmark::State &state) {
    World w;
    QQuickItem *root = w.show(kPlainList);
    if (!root) return state.SkipWithError("no list");
    scrollEndToEnd(state, w, root);
}

// Heap in use by the list page with `n` chats, after it has drawn a frame.
size_t heapWith(int n) {
    malloc_trim(0);
    const size_t before = mallinfo2().uordblks;
    size_t after = 0;
    {
        World w;
        w.fill(n);
        w.show(kChatsPage);
        w.view.grabWindow();
        World::pump();
        after = mallinfo2().uordblks;
    }
    return after > before ? after - before : 0;
}

void bytesPerChat(benchmark::State &state) {
    size_t empty = 0, full = 0;
    for (auto _ : state) {
        empty = heapWith(0);
        full = heapWith(5000);
    }
    state.counters["empty_list_bytes"] = double(empty);
    state.counters["list_5000_bytes"] = double(full);
    state.counters["bytes_per_chat"] = (double(full) - double(empty)) / 5000.0;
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
    w.view.grabWindow();
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        QMetaObject::invokeMethod(st, "open", Q_ARG(int, 4), Q_ARG(QQuickItem *, qobject_cast<QQuickItem *>(chats)));
        w.view.grabWindow(); // the first frame with the chat page
        state.SetIterationTime(t.nsecsElapsed() / 1e9);
        state.PauseTiming();
        QMetaObject::invokeMethod(root, "popToFirst");
        w.view.grabWindow();
        World::pump();
        state.ResumeTiming();
    }
}

} // namespace

BENCHMARK(chatListScroll)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(chatListStill)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(plainListScroll)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(bytesPerChat)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(clickToFirstFrame)->UseManualTime()->Iterations(30)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QQuickStyle::setStyle(QStringLiteral("Basic"));
    registerQmlTypes();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
