#pragma once
// Asha (two devices) and Bela, each device with its own call manager, talking
// through one local service. The media stack of each device is given by the test.
#include "calls/call.h"
#include "core/road_rig.h"
#include "service/calls_state.h"

#include <QSignalSpy>

namespace quel::calltest {

using namespace std::chrono_literals;
using road::eventually;

// One device's call manager and what it showed.
struct Phone {
    road::Gadget *g = nullptr;
    QPointer<Calls> calls;
    QList<QJsonObject> rings;
    QStringList wentAway;
    QList<QPointer<ActiveCall>> shown;

    void attach(road::Gadget *gadget, CallMedia *media, const CallTimes &times) {
        g = gadget;
        calls = new Calls(g->store.get(), nullptr, media);
        calls->times = times;
        calls->navigatorReady = [] { return true; };
        calls->hook();
        QObject::connect(calls, &Calls::ringing, calls, [this](const QString &, const QJsonObject &r) { rings << r; });
        QObject::connect(calls, &Calls::callChanged, calls, [this](const QString &id) { wentAway << id; });
        QObject::connect(calls, &Calls::showCall, calls, [this](ActiveCall *c) { shown << c; });
    }
    ActiveCall *current() const { return calls ? calls->current() : nullptr; }
    QString status() const { return current() ? current()->status() : QString(); }
    // Answers the last ring as the ring page would.
    void answerLast() {
        const QJsonObject r = rings.last();
        calls->setRingingId(std::nullopt);
        calls->answerCall(r.value("id").toString(), r.value("chat").toString(), r.value("from").toString(),
                          r.value("name").toString(), r.value("video").toBool());
    }
};

inline CallTimes quickTimes() {
    CallTimes t;
    t.ringPoll = 100ms;
    t.readyWait = 10ms;
    t.cameraRetry = 20ms;
    t.restartDelay = 100ms;
    t.restartGuard = 400ms;
    t.giveUp = 1500ms;
    t.alive = 200ms;
    t.stats = 100ms;
    return t;
}

struct Duo {
    road::Road road;
    Phone a, a2, b;

    Duo(CallMedia *ma, CallMedia *mb, CallMedia *ma2 = nullptr, const CallTimes &times = quickTimes()) {
        // The service keeps Bela's clock; once her device is gone, time stands still.
        road.svc.calls().now = [this] { return road.b1 ? road.b1->clock.now : 0; };
        a.attach(road.a1.get(), ma, times);
        b.attach(road.b1.get(), mb, times);
        if (ma2) a2.attach(road.a2.get(), ma2, times);
    }
    bool start() { return road.startAll(); }
    const service::CallsState &svcCalls() { return road.svc.calls(); }
    QString lastCallId() { return road.svc.calls().ids().value(road.svc.calls().ids().size() - 1); }
    // Asha calls Bela and Bela's computer rings.
    bool ring(bool video = false) {
        const int before = b.rings.size();
        a.calls->call(road.chat, QStringLiteral("Bela"), road.bela, std::nullopt, video);
        return eventually([&] { return b.rings.size() > before; }, 15000);
    }
};

} // namespace quel::calltest
