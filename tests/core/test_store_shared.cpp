// One load awaited by several callers: one run, one result (or failure) for all.
#include "core/shared_task.h"

#include <QObject>
#include <QTest>
#include <optional>
#include <stdexcept>

#include <qcoro/qcorotask.h>
#ifndef Q_MOC_RUN // moc cannot parse the concepts this header pulls in
#include <qcoro/qcorosignal.h>
#endif

using namespace quel;

namespace {

// Holds a load back until the test lets it finish (signals resume queued).
class Gate : public QObject {
    Q_OBJECT
public:
    int runs = 0;
    void open(int v) { emit opened(v); }
signals:
    void opened(int value);
};

// Counts one run, waits for the gate, fails on a negative value.
QCoro::Task<int> load(Gate *gate) {
    ++gate->runs;
    const int v = co_await qCoro(gate, &Gate::opened);
    if (v < 0) throw std::runtime_error("load failed");
    co_return v;
}

QCoro::Task<void> loadVoid(Gate *gate) {
    co_await load(gate);
}

// What one caller sees: the value, or the failure's text.
struct Seen {
    bool done = false;
    int value = 0;
    QString failure;
};

QCoro::Task<void> wait(SharedTask<int> task, Seen *seen) {
    try {
        seen->value = co_await task;
    } catch (const std::exception &e) {
        seen->failure = QString::fromUtf8(e.what());
    }
    seen->done = true;
}

// Awaits the load held in `slot` (as a store holds its load in a field).
QCoro::Task<void> waitOnSlot(std::optional<SharedTask<int>> *slot, Seen *seen) {
    try {
        seen->value = co_await *(*slot);
    } catch (const std::exception &e) {
        seen->failure = QString::fromUtf8(e.what());
    }
    seen->done = true;
}

QCoro::Task<void> waitVoid(SharedTask<void> task, Seen *seen) {
    try {
        co_await task;
    } catch (const std::exception &e) {
        seen->failure = QString::fromUtf8(e.what());
    }
    seen->done = true;
}

} // namespace

class TestStoreShared : public QObject {
    Q_OBJECT
private slots:
    void everyWaiterGetsTheOneResult_data() {
        QTest::addColumn<int>("outcome");
        QTest::addColumn<int>("value");
        QTest::addColumn<QString>("failure");
        QTest::newRow("value") << 42 << 42 << QString();
        QTest::newRow("zero") << 0 << 0 << QString();
        QTest::newRow("failure") << -1 << 0 << QStringLiteral("load failed");
    }
    void everyWaiterGetsTheOneResult() {
        QFETCH(int, outcome);
        QFETCH(int, value);
        QFETCH(QString, failure);

        Gate gate;
        SharedTask<int> shared(load(&gate));
        Seen a, b;
        wait(shared, &a);
        wait(shared, &b);
        QVERIFY(!shared.done());
        QVERIFY(!a.done && !b.done);

        gate.open(outcome); // the load resumes on the next event-loop turn
        QTRY_VERIFY(shared.done());
        for (const Seen *s : {&a, &b}) {
            QVERIFY(s->done);
            QCOMPARE(s->value, value);
            QCOMPARE(s->failure, failure);
        }
        QCOMPARE(gate.runs, 1);

        // A caller that comes after the end gets the same result at once.
        Seen late;
        wait(shared, &late);
        QVERIFY(late.done);
        QCOMPARE(late.value, value);
        QCOMPARE(late.failure, failure);
        QCOMPARE(gate.runs, 1);
    }

    void holderMayDropTheLoadWhileCallersWait() {
        Gate gate;
        std::optional<SharedTask<int>> slot;
        slot.emplace(load(&gate));
        Seen a;
        waitOnSlot(&slot, &a);
        slot.reset(); // the store clears its field before the load ends
        gate.open(7);
        QTRY_VERIFY(a.done);
        QCOMPARE(a.value, 7);
    }

    void copiesAreTheSameLoad() {
        Gate gate;
        SharedTask<int> one(load(&gate));
        SharedTask<int> two = one;
        SharedTask<int> other(load(&gate));
        QVERIFY(one == two);
        QVERIFY(!(one == other));
        gate.open(1);
        QTRY_VERIFY(one.done() && two.done() && other.done());
    }

    void loadsWithoutAValue_data() {
        QTest::addColumn<int>("outcome");
        QTest::addColumn<QString>("failure");
        QTest::newRow("finishes") << 1 << QString();
        QTest::newRow("fails") << -1 << QStringLiteral("load failed");
    }
    void loadsWithoutAValue() {
        QFETCH(int, outcome);
        QFETCH(QString, failure);
        Gate gate;
        SharedTask<void> shared(loadVoid(&gate));
        Seen a, b;
        waitVoid(shared, &a);
        waitVoid(shared, &b);
        QVERIFY(!a.done);
        gate.open(outcome);
        QTRY_VERIFY(a.done && b.done);
        QCOMPARE(a.failure, failure);
        QCOMPARE(b.failure, failure);
        QCOMPARE(gate.runs, 1);
    }
};

QTEST_GUILESS_MAIN(TestStoreShared)
#include "test_store_shared.moc"
