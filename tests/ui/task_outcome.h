#pragma once
// Runs a task to its end in the background and keeps what it gave: a screen test
// drives the dialog the task waits on, then reads the outcome.
#include <memory>

#include <qcoro/qcorotask.h>

namespace quel::screens {

template <typename T>
struct Outcome {
    bool done = false;
    T value{};
};

template <typename T>
QCoro::Task<void> keep(QCoro::Task<T> task, std::shared_ptr<Outcome<T>> out) {
    out->value = co_await std::move(task);
    out->done = true;
}

} // namespace quel::screens
