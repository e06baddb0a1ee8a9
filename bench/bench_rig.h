#pragma once
// What the screen benchmarks share, besides what every benchmark does
// (bench_base.h): a client signed in to the local service, a view to show QML
// in, a scroll of a list a frame at a time with its frame figures, and a
// program start that runs the benchmarks with the software renderer and keeps
// their counters.
#include "bench_base.h"

#include "core/api.h"
#include "core/key_ring.h"
#include "core/store.h"
#include "facilities/secure_store.h"
#include "service/local_service.h"
#include "shell/main.h"
#include "ui/navigator.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickView>
#include <QThread>
#include <QTimer>
#include <QVariantMap>

#include <benchmark/benchmark.h>

#include <qcoro/qcorotask.h>

#include <algorithm>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace quel::bench {

// The service, a client of it signed in with a session's token, its navigator
// and a 520 × 820 view that sizes its root to itself.
struct Rig {
    ServiceThread service;
    MemorySecureStore secure;
    std::unique_ptr<Api> api;
    std::unique_ptr<KeyRing> ring;
    std::unique_ptr<QuelStore> store;
    Navigator nav;
    QQuickView view;

    void signIn(const QString &base, const QString &token) {
        secure.values.insert(QStringLiteral("cookies"), QStringLiteral("{\"qsid\":\"%1\"}").arg(token));
        Settings settings;
        settings.baseUrl = base;
        settings.siteUrl = QStringLiteral("https://brovenhal.example");
        api = std::make_unique<Api>(&secure, settings);
        ring = std::make_unique<KeyRing>(api.get(), &secure);
        store = std::make_unique<QuelStore>(api.get(), ring.get());
        QCoro::waitFor(store->start());
        if (store->phase != Phase::ready) qFatal("the client did not sign in");
        nav.setStore(store.get());
        view.resize(520, 820);
        view.setResizeMode(QQuickView::SizeRootObjectToView);
    }

    // `qml` made as the view's root, shown; given the store and the navigator
    // as its initial properties.
    QQuickItem *show(const QByteArray &qml) {
        return show(qml, {{QStringLiteral("store"), QVariant::fromValue<QObject *>(store.get())},
                          {QStringLiteral("navigator"), QVariant::fromValue<QObject *>(&nav)}});
    }
    QQuickItem *show(const QByteArray &qml, const QVariantMap &properties) {
        auto *component = new QQmlComponent(view.engine(), &view);
        component->setData(qml, QUrl(QStringLiteral("qrc:/quel/qml/bench.qml")));
        if (!component->isReady()) {
            qWarning("%s", qPrintable(component->errorString()));
            return nullptr;
        }
        QObject *o = component->createWithInitialProperties(properties);
        view.setContent(QUrl(), component, o);
        view.show();
        pump();
        return qobject_cast<QQuickItem *>(o);
    }

    static void pump() {
        for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    }
    // Runs the event loop until `done` or 20 s.
    static bool until(const std::function<bool()> &done, int waitMs = 5) {
        QElapsedTimer t;
        t.start();
        while (!done() && t.elapsed() < 20000) QCoreApplication::processEvents(QEventLoop::AllEvents, waitMs);
        return done();
    }
};

// A stack of pages the navigator pushes onto, without transitions.
inline const QByteArray kStack = R"(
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

struct Frames {
    double mean = 0, p99 = 0, worst = 0;
    size_t count = 0;
};

inline Frames framesOf(std::vector<double> f) {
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

inline void report(benchmark::State &state, const Frames &f) {
    state.counters["frames"] = double(f.count);
    state.counters["mean_ms"] = f.mean;
    state.counters["p99_ms"] = f.p99;
    state.counters["worst_ms"] = f.worst;
}

// How a list is scrolled through: `step` pixels a frame (down when positive,
// from the beginning to the end; up when negative, from the beginning of a
// bottom-up list to its top), with or without a turn of the event loop in each
// frame (where pictures decoded on workers are delivered).
struct Scroll {
    double step = 120;
    bool turnLoop = false;
};

// The time of each frame of the scroll: the move, the optional turn of the event
// loop, then polish, sync and render. With `cpu`, also the UI thread's own CPU
// time in each frame (on a busy machine the wall time holds others' turns too).
inline std::vector<double> scrollThrough(QQuickWindow &view, QQuickItem *list, Scroll how,
                                         std::vector<double> *cpu = nullptr) {
    std::vector<double> frames;
    QMetaObject::invokeMethod(list, "positionViewAtBeginning");
    view.grabWindow();
    const bool down = how.step > 0;
    for (int step = 0; step < 100000; ++step) {
        const qreal before = list->property("contentY").toReal();
        QElapsedTimer t;
        t.start();
        const qint64 cpuStart = threadCpuNs();
        list->setProperty("contentY", before + how.step);
        if (how.turnLoop) QCoreApplication::processEvents();
        view.grabWindow();
        frames.push_back(t.nsecsElapsed() / 1e6);
        if (cpu) cpu->push_back((threadCpuNs() - cpuStart) / 1e6);
        const qreal after = list->property("contentY").toReal();
        if (down ? (list->property("atYEnd").toBool() || after <= before)
                 : (list->property("atYBeginning").toBool() || after >= before))
            break;
    }
    return frames;
}

// Offscreen with the software renderer (unless the environment says otherwise),
// the Basic style and the app's QML types.
inline void prepareScreens() {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND")) qputenv("QT_QUICK_BACKEND", "software");
}

// The application, then every benchmark run with its counters collected.
struct Run {
    QGuiApplication app;
    Collector counters;

    Run(int &argc, char **argv) : app((prepareScreens(), argc), argv) {
        QQuickStyle::setStyle(QStringLiteral("Basic"));
        registerQmlTypes();
        benchmark::Initialize(&argc, argv);
        benchmark::RunSpecifiedBenchmarks(&counters);
    }
    ~Run() { benchmark::Shutdown(); }
};

} // namespace quel::bench
