#pragma once
// Shared by the client's integration tests: a device (its own secure store, Api and
// network manager) talking to the in-process local service, and a way to run a
// coroutine to its end in a test and see how it ended.
#include "core/api.h"
#include "core/cookie_jar.h"
#include "service/local_service.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace quel::test {

// How a call ended: a value, an ApiError, or another failure (its kind in `other`).
struct OutcomeBase {
    std::optional<ApiError> error;
    QString other; // "stream", "timeout" or "exception" for failures that are not ApiError
    QString otherText;
    QString describe() const
    {
        if (error) return QStringLiteral("ApiError(%1, %2)").arg(error->status).arg(error->message);
        if (!other.isEmpty()) return other + QStringLiteral(": ") + otherText;
        return QStringLiteral("no failure");
    }
};
template <class T> struct Outcome : OutcomeBase {
    std::optional<T> value;
    bool ok() const { return value.has_value(); }
};
template <> struct Outcome<void> : OutcomeBase {
    bool done = false;
    bool ok() const { return done; }
};

template <class T> QCoro::Task<Outcome<T>> capture(QCoro::Task<T> task)
{
    Outcome<T> o;
    try {
        if constexpr (std::is_void_v<T>) {
            co_await task;
            o.done = true;
        } else {
            T v = co_await task;
            o.value = std::move(v);
        }
    } catch (const ApiError &e) {
        o.error = e;
    } catch (const StreamError &e) {
        o.other = QStringLiteral("stream");
        o.otherText = e.reason;
    } catch (const LiveTimeout &) {
        o.other = QStringLiteral("timeout");
    } catch (const std::exception &e) {
        o.other = QStringLiteral("exception");
        o.otherText = QString::fromUtf8(e.what());
    }
    co_return o;
}

template <class T> Outcome<T> run(QCoro::Task<T> task)
{
    return QCoro::waitFor(capture<T>(std::move(task)));
}

// Reads a live line step by step, keeping the sequence open between steps.
struct LiveReader {
    QCoro::AsyncGenerator<LiveEvent> gen;
    std::optional<QCoro::AsyncGeneratorIterator<LiveEvent>> it;
    bool ended = false;
    QList<LiveEvent> events;

    explicit LiveReader(QCoro::AsyncGenerator<LiveEvent> g) : gen(std::move(g)) {}

    // Takes up to `n` more events; stops early when the sequence ends.
    QCoro::Task<void> take(int n)
    {
        for (int i = 0; i < n && !ended; ++i) {
            if (!it) {
                auto first = co_await gen.begin();
                it.emplace(first);
            } else {
                co_await ++(*it);
            }
            if (*it == gen.end()) {
                ended = true;
                co_return;
            }
            events.append(**it);
        }
    }
    Outcome<void> next(int n) { return run(take(n)); }
};

// The CA of a service run, written where Settings::caFile can point at it.
inline QString writeCa(const QTemporaryDir &dir, const QByteArray &pem, const QString &name = QStringLiteral("ca.pem"))
{
    const QString path = dir.filePath(name);
    QFile f(path);
    if (f.open(QIODevice::WriteOnly)) f.write(pem);
    return path;
}

// One simulated device: its own store and Api (hence its own network manager).
struct Device {
    MemorySecureStore store;
    std::unique_ptr<Api> api;

    Device(const QUrl &base, const QString &caFile, const QString &qsid = {})
    {
        if (!qsid.isEmpty()) store.values.insert(QStringLiteral("cookies"), QStringLiteral("{\"qsid\":\"%1\"}").arg(qsid));
        Settings s;
        s.baseUrl = base.toString();
        s.caFile = caFile;
        api = std::make_unique<Api>(&store, s);
        // Short limits: no test waits for the real ones.
        api->limits.head = std::chrono::milliseconds(3000);
        api->limits.body = std::chrono::milliseconds(3000);
        api->limits.rawBody = std::chrono::milliseconds(3000);
        api->limits.liveIdle = std::chrono::milliseconds(3000);
        api->limits.connect = std::chrono::milliseconds(3000);
    }
};

// Lets queued work (such as a socket's close) run.
inline void settle(int ms = 50)
{
    QTest::qWait(ms);
}

} // namespace quel::test
