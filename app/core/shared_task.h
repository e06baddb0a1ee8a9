#pragma once
// One running load that any number of callers can await: each waiter gets the
// same result (or the same failure), and only one request is ever sent.
// A QCoro::Task can be awaited once only; this wraps one in a shared state.
#ifndef Q_MOC_RUN // moc cannot parse the standard concepts header
#include <coroutine>
#endif
#include <exception>
#include <memory>
#include <optional>
#include <type_traits>
#include <vector>

#include <qcoro/qcorotask.h>

namespace quel {

template<typename T>
class SharedTask {
    struct Empty {};
    struct State {
        bool done = false;
        std::conditional_t<std::is_void_v<T>, Empty, std::optional<T>> value{};
        std::exception_ptr error;
        std::vector<std::coroutine_handle<>> waiters;
    };

public:
    explicit SharedTask(QCoro::Task<T> task) : s_(std::make_shared<State>()) {
        drive(s_, std::move(task));
    }

    bool done() const { return s_->done; }
    bool operator==(const SharedTask &o) const { return s_ == o.s_; }

    // The awaiter holds its own reference, so the caller may drop or replace the
    // SharedTask it awaited (as a store clears its load field) while waiting.
    struct Awaiter {
        std::shared_ptr<State> s;
        bool await_ready() const noexcept { return s->done; }
        void await_suspend(std::coroutine_handle<> h) const { s->waiters.push_back(h); }
        T await_resume() const {
            if (s->error) std::rethrow_exception(s->error);
            if constexpr (!std::is_void_v<T>) return *s->value;
        }
    };
    Awaiter operator co_await() const { return Awaiter{s_}; }

private:
    // Runs detached; the state outlives every waiter because each holds a copy.
    static QCoro::Task<void> drive(std::shared_ptr<State> s, QCoro::Task<T> task) {
        try {
            if constexpr (std::is_void_v<T>) {
                co_await std::move(task);
            } else {
                T v = co_await std::move(task);
                s->value.emplace(std::move(v));
            }
        } catch (...) {
            s->error = std::current_exception();
        }
        s->done = true;
        auto waiters = std::move(s->waiters);
        s->waiters.clear();
        for (auto h : waiters) h.resume();
    }

    std::shared_ptr<State> s_;
};

} // namespace quel
