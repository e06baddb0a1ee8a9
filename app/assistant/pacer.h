#pragma once
// The assistant's time: the clock, its typing pauses and the time limits of its
// service calls. Tests give their own, so that nothing waits on the wall clock.
#include "core/clock.h"

#include <QDateTime>
#include <chrono>
#include <coroutine>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>
#include <qcoro/qcorotimer.h>

namespace quel::assistant {

class Pacer : public Clock {
public:
    // A typing pause of `ms` milliseconds.
    virtual QCoro::Task<void> pause(int ms) = 0;
    // The time limit of a service call.
    virtual QCoro::Task<void> limit(int ms) = 0;
    QDateTime localNow() const { return QDateTime::fromMSecsSinceEpoch(nowMs()); }
};

class SystemPacer final : public Pacer {
public:
    qint64 nowMs() const override { return QDateTime::currentMSecsSinceEpoch(); }
    QCoro::Task<void> pause(int ms) override { co_await QCoro::sleepFor(std::chrono::milliseconds(ms)); }
    QCoro::Task<void> limit(int ms) override { co_await QCoro::sleepFor(std::chrono::milliseconds(ms)); }
    static SystemPacer *instance()
    {
        static SystemPacer p;
        return &p;
    }
};

// Runs `task` against a time limit of `ms`: its value, or nothing when it failed
// or the limit came first. A late result is dropped.
template <class T> QCoro::Task<std::optional<T>> withLimit(QCoro::Task<T> task, Pacer *pacer, int ms)
{
    struct State {
        bool done = false;
        std::optional<T> value;
        std::coroutine_handle<> waiter;
        void finish()
        {
            if (done) return;
            done = true;
            if (waiter) std::exchange(waiter, nullptr).resume();
        }
    };
    auto s = std::make_shared<State>();
    auto run = [](std::shared_ptr<State> s, QCoro::Task<T> t) -> QCoro::Task<void> {
        try {
            T v = co_await std::move(t);
            if (!s->done) s->value = std::move(v);
        } catch (...) {
        }
        s->finish();
    };
    auto timer = [](std::shared_ptr<State> s, Pacer *p, int ms) -> QCoro::Task<void> {
        co_await p->limit(ms);
        s->finish();
    };
    run(s, std::move(task));
    if (!s->done) timer(s, pacer, ms);
    struct Awaiter {
        std::shared_ptr<State> s;
        bool await_ready() const noexcept { return s->done; }
        void await_suspend(std::coroutine_handle<> h) const { s->waiter = h; }
        void await_resume() const noexcept {}
    };
    const Awaiter finished{s}; // built outside the co_await: GCC 12 miscompiles braces inside one
    co_await finished;
    co_return s->value;
}

} // namespace quel::assistant
