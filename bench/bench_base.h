#pragma once
// What every benchmark program may share, shown on screen or not: the local
// service on a thread of its own, the calling thread's own CPU time, the
// event loop's stalls, and the figures of every run kept for a summary.
#include "service/local_service.h"

#include <QElapsedTimer>
#include <QObject>
#include <QThread>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace quel::bench {

// The local service answering on a thread of its own, as the real one lives
// elsewhere; seeding calls run there too. Plain HTTP unless `tls`.
class ServiceThread {
public:
    explicit ServiceThread(bool tls = false) {
        ctx_.moveToThread(&thread_);
        thread_.start();
        on([this, tls] {
            service::Options o;
            o.tls = tls;
            o.keepAliveMs = 600000;
            svc_ = new service::LocalService(o);
            if (!svc_->listen()) qFatal("local service did not start");
        });
    }
    ~ServiceThread() {
        on([this] { delete svc_; });
        thread_.quit();
        thread_.wait();
    }
    // Runs `fn` on the service's thread and waits for it.
    void on(const std::function<void()> &fn) { QMetaObject::invokeMethod(&ctx_, fn, Qt::BlockingQueuedConnection); }
    service::LocalService *svc() { return svc_; }

private:
    QThread thread_;
    QObject ctx_;
    service::LocalService *svc_ = nullptr;
};

// CPU time of the calling thread: tells a stretch of our own work from one in
// which the shared machine gave the thread no core.
inline qint64 threadCpuNs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// The longest gap between two turns of the event loop while it runs.
struct Gaps {
    QTimer timer;
    QElapsedTimer clock;
    qint64 last = 0;
    qint64 lastCpu = 0;
    qint64 longest = 0;
    qint64 longestCpu = 0; // the thread's own CPU time within the longest gap
    qint64 mostCpu = 0;    // the most CPU time the thread spent between two turns
    Gaps() {
        timer.setInterval(0);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            const qint64 now = clock.nsecsElapsed();
            const qint64 cpu = threadCpuNs();
            if (now - last > longest) {
                longest = now - last;
                longestCpu = cpu - lastCpu;
            }
            mostCpu = std::max(mostCpu, cpu - lastCpu);
            last = now;
            lastCpu = cpu;
        });
    }
    void start() {
        clock.start();
        last = 0;
        lastCpu = threadCpuNs();
        longest = 0;
        longestCpu = 0;
        mostCpu = 0;
        timer.start();
    }
    void stop() { timer.stop(); }
};

// Keeps every run's counters by "function.counter", and its real time in ms by
// "function".
class Collector : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> counters;
    std::map<std::string, double> ms;
    void ReportRuns(const std::vector<Run> &runs) override {
        for (const Run &r : runs) {
            const std::string name = r.run_name.function_name;
            const double scale = r.time_unit == benchmark::kMillisecond   ? 1.0
                                 : r.time_unit == benchmark::kMicrosecond ? 1e-3
                                                                          : 1e-6;
            ms[name] = r.GetAdjustedRealTime() * scale;
            for (const auto &[key, c] : r.counters) counters[name + "." + key] = c.value;
        }
        ConsoleReporter::ReportRuns(runs);
    }
    // A counter's value, or -1 when that benchmark did not run.
    double operator()(const char *name) const {
        auto it = counters.find(name);
        return it == counters.end() ? -1.0 : it->second;
    }
    // A benchmark's time in ms, or -1 when it did not run.
    double time(const char *name) const {
        auto it = ms.find(name);
        return it == ms.end() ? -1.0 : it->second;
    }
};

} // namespace quel::bench
