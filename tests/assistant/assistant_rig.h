#pragma once
// The assistant against the local service: a device signed in to it, and a test
// pacer whose time moves only when the test says so.
#include "assistant/ilsena.h"
#include "core/api.h"
#include "facilities/secure_store.h"
#include "service/forms.h"
#include "service/local_service.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <coroutine>
#include <functional>
#include <memory>

namespace quel::testing {

using namespace quel::assistant;

// Virtual time: pauses and limits resume when the test moves the clock.
class TestPacer final : public Pacer {
public:
    qint64 now = QDateTime(QDate(2026, 3, 10), QTime(10, 0)).toMSecsSinceEpoch();

    qint64 nowMs() const override { return now; }
    QCoro::Task<void> pause(int ms) override
    {
        const Wait w{this, now + ms, false};
        co_await w;
    }
    QCoro::Task<void> limit(int ms) override
    {
        const Wait w{this, now + ms, true};
        co_await w;
    }

    int pendingPauses() const
    {
        int n = 0;
        for (const auto &w : waits) n += !w.limit;
        return n;
    }
    QList<int> pauseLengths; // every pause asked for, in order

    // Moves time to the earliest pending pause and resumes it; false when none waits.
    bool runPause()
    {
        qsizetype best = -1;
        for (qsizetype i = 0; i < waits.size(); ++i)
            if (!waits[i].limit && (best < 0 || waits[i].at < waits[best].at)) best = i;
        if (best < 0) return false;
        const Waiter w = waits.takeAt(best);
        now = std::max(now, w.at);
        w.h.resume();
        return true;
    }
    // Moves time on by `ms`, resuming everything due, earliest first.
    void advance(qint64 ms)
    {
        const qint64 until = now + ms;
        for (;;) {
            qsizetype best = -1;
            for (qsizetype i = 0; i < waits.size(); ++i)
                if (waits[i].at <= until && (best < 0 || waits[i].at < waits[best].at)) best = i;
            if (best < 0) break;
            const Waiter w = waits.takeAt(best);
            now = std::max(now, w.at);
            w.h.resume();
        }
        now = until;
    }
    // Lets every waiting step finish (at the end of a test).
    void drain()
    {
        for (int i = 0; i < 1000 && !waits.isEmpty(); ++i) advance(60000);
    }

private:
    struct Waiter {
        qint64 at;
        bool limit;
        std::coroutine_handle<> h;
    };
    QList<Waiter> waits;
    struct Wait {
        TestPacer *p;
        qint64 at;
        bool limit;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> h) const
        {
            if (!limit) p->pauseLengths.append(int(at - p->now));
            p->waits.append({at, limit, h});
        }
        void await_resume() const noexcept {}
    };
};

// The local service and one signed-in account per user.
struct Rig {
    QTemporaryDir dir;
    std::unique_ptr<service::LocalService> svc;
    QString caFile;
    TestPacer pacer;

    Rig()
    {
        svc = std::make_unique<service::LocalService>();
        if (!svc->listen()) qFatal("local service did not start");
        caFile = dir.filePath(QStringLiteral("ca.pem"));
        QFile f(caFile);
        if (f.open(QIODevice::WriteOnly)) f.write(svc->caPem());
    }

    struct Account {
        QString userId;
        MemorySecureStore vault;
        std::unique_ptr<Api> api;
    };
    std::unique_ptr<Account> account(const QString &email)
    {
        auto a = std::make_unique<Account>();
        a->userId = svc->addUser(email, QStringLiteral("Tester"));
        const QString qsid = svc->newSession(a->userId);
        a->vault.values.insert(QStringLiteral("cookies"), QStringLiteral("{\"qsid\":\"%1\"}").arg(qsid));
        Settings s;
        s.baseUrl = svc->baseUrl().toString();
        s.caFile = caFile;
        a->api = std::make_unique<Api>(&a->vault, s);
        return a;
    }

    std::unique_ptr<IlsenaFormState> open(Account &a, const QString &serviceId, const QString &name = {},
                                          const std::function<void(IlsenaFormState::Deps &)> &more = {})
    {
        IlsenaFormState::Deps d;
        d.api = a.api.get();
        d.vault = &a.vault;
        d.pacer = &pacer;
        d.userId = a.userId;
        if (more) more(d);
        return std::make_unique<IlsenaFormState>(d, QJsonObject{{"id", serviceId}, {"name", name}});
    }

    // Runs pauses and the event loop until `done` holds (or a generous time-out).
    bool until(const std::function<bool()> &done, int ms = 20000)
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms) {
            if (done()) return true;
            if (pacer.runPause()) continue;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            QTest::qWait(2);
        }
        return done();
    }
};

inline QString lastText(const IlsenaFormState &s, int back = 0)
{
    const auto &m = s.messages();
    return m.size() > back ? m[m.size() - 1 - back].text : QString();
}
inline QString lastBold(const IlsenaFormState &s)
{
    return s.messages().isEmpty() ? QString() : s.messages().last().bold;
}
// The current question's id, once its bubble is on screen and nothing is typing.
inline bool asking(const IlsenaFormState &s, const QString &id)
{
    return s.current() && s.current()->id == id && !s.typing() && !s.messages().isEmpty() &&
           !s.messages().last().bold.isEmpty();
}

} // namespace quel::testing
