/*
 * Runs one location ask as a coroutine and swallows any exception, so the caller sees only an
 * early or a normal end. The steps depend on each other: service on, then permission, then one
 * position raced against a time limit, then the post, then the reload. Each suspension can outlast
 * the page, so shown() is asked again before a dialog, toast or reload. The post itself goes out
 * even when the page has gone.
 */
#include "sites/location_ask.h"

#include <QTimer>
#include <coroutine>
#include <memory>

namespace quel {

bool &locationAsked()
{
    static bool asked = false;
    return asked;
}

namespace {

// The first of the position and the time limit; whichever comes later is dropped.
struct FirstOf {
    // Shared by both callbacks and the awaiting coroutine. If a result comes before the await,
    // done is already set and the coroutine does not suspend.
    struct State {
        bool done = false;
        std::optional<GeoPosition> value;
        std::coroutine_handle<> waiter;
        void give(std::optional<GeoPosition> v)
        {
            if (done) return;
            done = true;
            value = v;
            // The handle is cleared before resuming, so the state keeps no handle to a coroutine
            // that has moved on.
            if (waiter) std::exchange(waiter, nullptr).resume();
        }
    };
    std::shared_ptr<State> s = std::make_shared<State>();
    bool await_ready() const { return s->done; }
    void await_suspend(std::coroutine_handle<> h) { s->waiter = h; }
    std::optional<GeoPosition> await_resume() const { return s->value; }
};

QCoro::Task<void> run(LocationAsk ask)
{
    const bool on = co_await ask.geo->serviceOn();
    if (!on) {
        if (!ask.shown()) co_return;
        const bool turnOn = co_await ask.askTurnOn();
        if (turnOn) {
            // Asked again at the next build of a catalogue, once the user is back.
            locationAsked() = false;
            co_await ask.geo->openSettings();
        }
        co_return;
    }
    Geolocation::Permission p = co_await ask.geo->permission();
    if (p == Geolocation::Permission::denied) p = co_await ask.geo->requestPermission();
    if (p != Geolocation::Permission::granted) {
        if (ask.shown()) ask.toast(kLocationRefused);
        co_return;
    }
    FirstOf first;
    // The timer owns the state and the position callback only watches it. A position after 5 s
    // wins, and the timer at 20 s finds done set.
    std::weak_ptr<FirstOf::State> weak = first.s;
    ask.geo->position(kLocationLimitMs, [weak](std::optional<GeoPosition> pos) {
        if (auto s = weak.lock()) s->give(pos);
    });
    ask.after(kLocationLimitMs, [s = first.s] { s->give(std::nullopt); });
    const std::optional<GeoPosition> pos = co_await first;
    if (!pos) co_return;
    if (pos->mocked) {
        if (ask.shown()) ask.toast(kLocationFake);
        co_return;
    }
    QJsonObject body{{QStringLiteral("lat"), pos->latitude},
                     {QStringLiteral("lng"), pos->longitude},
                     {QStringLiteral("accuracy"), pos->accuracy}};
    co_await ask.post(body);
    if (ask.shown()) ask.reload();
}

} // namespace

QCoro::Task<void> askLocation(LocationAsk ask)
{
    if (!ask.geo) co_return;
    if (!ask.after)
        ask.after = [](int ms, std::function<void()> fire) { QTimer::singleShot(ms, [fire = std::move(fire)] { fire(); }); };
    try {
        co_await run(std::move(ask));
    } catch (...) {
        // Any failure ends the ask with nothing shown.
    }
}

} // namespace quel
