// The message road through a long, unlucky day: Asha and Bela in one chat over
// HTTPS, Asha writing every few tens of milliseconds and Bela a tenth as often,
// while a seeded scheduler injects a fault every 1.5-4.5 s: live lines stalled
// inside a chunk, bursts of refused connections, post answers lost (after a
// partial head, or before any byte of it), the replay cut short while a device
// is offline, lines dropped after their hello, slow and busy message paths.
// Failed messages are sent again as a user would, a little later. At the end,
// with the faults off and a bounded settle, both sides must hold every stored
// message once, in the service's order, with nothing failed or pending.
//
// QUEL_SOAK_SEEDS (comma-separated), QUEL_SOAK_TEXTS (Asha's count; Bela sends a
// tenth) and QUEL_SOAK_EVERY_MS (Asha's cadence) make it longer; script/soak
// runs it so. A failure prints the seed and the faults before the first missing
// message; QUEL_SOAK_TRACE prints each fault as it is injected.
#include "road_rig.h"

#include "core/json_read.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QSet>
#include <QTest>
#include <algorithm>
#include <random>

using namespace quel;
using namespace quel::road;

namespace {

const QString kStream = QStringLiteral("/api/quel/stream");

int envInt(const char *name, int fallback)
{
    bool ok = false;
    const int v = qEnvironmentVariable(name).toInt(&ok);
    return ok && v > 0 ? v : fallback;
}

// One side's view of a message it sent or received.
struct Sent {
    QString from;   // "a" or "b"
    qint64 sentAt = -1;
    bool needed = false; // failed at least once and was sent again by hand
};

struct Figures {
    QList<qint64> ms; // send to arrival, automatic deliveries only
    int byHand = 0;   // arrivals of messages that needed a "send again"
    QString describe() const
    {
        if (ms.isEmpty()) return QStringLiteral("no deliveries");
        QList<qint64> s = ms;
        std::sort(s.begin(), s.end());
        const auto at = [&](double q) { return s.at(std::min<qsizetype>(s.size() - 1, qsizetype(q * double(s.size())))); };
        return QStringLiteral("%1 automatic deliveries: median %2 ms, p99 %3 ms, worst %4 ms; %5 sent again by hand")
            .arg(s.size())
            .arg(at(0.5))
            .arg(at(0.99))
            .arg(s.last())
            .arg(byHand);
    }
};

class Soak {
public:
    Soak(quint32 seed, int ashaTexts, int everyMs)
        : road(opts()), seed_(seed), rng_(seed), ashaTexts_(ashaTexts), belaTexts_(std::max(1, ashaTexts / 10)),
          everyMs_(everyMs)
    {
        for (Gadget *g : {road.a1.get(), road.b1.get()}) {
            // The product's own reconnection waits: the figures are the user's.
            g->store->liveWait = nullptr;
            g->store->roadTimes.lineLived = QuelStore::RoadTimes{}.lineLived;
        }
    }

    // The whole run; gives the failures (empty when the road held).
    QStringList run()
    {
        if (!road.a1->start() || !road.b1->start()) return {QStringLiteral("a device did not start")};
        if (!eventually([&] { return road.svc.openStreams(road.asha) == 1 && road.svc.openStreams(road.bela) == 1; }))
            return {QStringLiteral("the live lines did not open")};
        road.a1->open(road.chat);
        road.b1->open(road.chat);
        messages = QStringLiteral("/api/quel/chats/%1/messages").arg(road.chat);
        clock.start();
        for (Gadget *g : {road.a1.get(), road.b1.get()})
            QObject::connect(g->store.get(), &QuelStore::changed, g->store.get(), [this, g] { look(*g); });

        // Senders: Asha every `everyMs_`, Bela spread over the same time.
        const qint64 span = qint64(ashaTexts_) * everyMs_;
        int aNext = 0, bNext = 0;
        qint64 nextFault = faultGap();
        qint64 nextHand = 250;
        while (aNext < ashaTexts_ || bNext < belaTexts_) {
            const qint64 now = clock.elapsed();
            while (aNext < ashaTexts_ && now >= qint64(aNext) * everyMs_) send(*road.a1, QStringLiteral("a"), aNext++);
            while (bNext < belaTexts_ && now >= qint64(bNext) * span / belaTexts_ + everyMs_ / 2)
                send(*road.b1, QStringLiteral("b"), bNext++);
            if (now >= nextFault) {
                injectFault();
                nextFault = now + faultGap();
            }
            if (now >= nextHand) {
                sendAgainByHand();
                nextHand = now + 250;
            }
            spin(5);
        }
        sendDone = clock.elapsed();

        // Faults off; what is in flight lands, failed messages are sent again, and
        // both sides must come to the service's state within the settle.
        road.svc.clearFaults();
        faultsOff = clock.elapsed();
        log(QStringLiteral("faults off"));
        // The settle ends when it stops moving, not at a fixed time: a busy machine
        // drains slower, and only a road that no longer moves has lost something.
        const int stillMs = 20000, capMs = 240000;
        QElapsedTimer settle, still;
        settle.start();
        still.start();
        qsizetype seen = progress();
        while (settle.elapsed() < capMs && still.elapsed() < stillMs && !settled()) {
            sendAgainByHand();
            spin(50);
            if (const qsizetype p = progress(); p > seen) {
                seen = p;
                still.restart();
            }
        }
        settledIn = settle.elapsed();
        spin(300); // a late copy would show now
        return check();
    }

    QString figures() const
    {
        return QStringLiteral("seed %1: %2 texts from Asha, %3 from Bela in %4 ms, %5 faults; settled in %6 ms; %7")
            .arg(seed_)
            .arg(ashaTexts_)
            .arg(belaTexts_)
            .arg(sendDone)
            .arg(faultCount)
            .arg(settledIn)
            .arg(delivery.describe());
    }

    Road road;

private:
    static service::Options opts()
    {
        service::Options o;
        o.keepAliveMs = 500; // well inside the test's idle limit of 3 s
        return o;
    }

    void spin(int ms)
    {
        QEventLoop loop;
        QTimer::singleShot(ms, &loop, &QEventLoop::quit);
        loop.exec();
    }

    int uniform(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }
    qint64 faultGap() { return uniform(1500, 4500); }

    void log(const QString &what)
    {
        faults.append(qMakePair(clock.elapsed(), what));
        if (qEnvironmentVariableIsSet("QUEL_SOAK_TRACE")) qInfo().noquote() << "TRACE" << clock.elapsed() << what;
    }

    void send(Gadget &g, const QString &who, int n)
    {
        const QString text = QStringLiteral("%1:%2").arg(who).arg(n);
        texts.insert(text, Sent{who, clock.elapsed(), false});
        if (g.store->sendText(text)) problems.append(QStringLiteral("%1 was refused by the composer").arg(text));
    }

    // A user taps "send again" on a failed message a little after it failed.
    void sendAgainByHand()
    {
        for (Gadget *g : {road.a1.get(), road.b1.get()}) {
            if (!g->msgs()) continue;
            QList<Msg> failed;
            for (const Msg &m : *g->msgs())
                if (m.failed) failed.append(m);
            for (const Msg &m : failed) {
                const qint64 now = clock.elapsed();
                auto due = tapAt.find(m.id);
                if (due == tapAt.end()) {
                    tapAt.insert(m.id, now + uniform(300, 1500));
                    continue;
                }
                if (now < *due) continue;
                tapAt.erase(due);
                if (auto it = texts.find(m.text()); it != texts.end()) it->needed = true;
                g->store->sendAgain(m);
            }
        }
    }

    // Arrivals: the first time the other side shows a message with its text.
    void look(const Gadget &g)
    {
        const QString side = &g == road.a1.get() ? QStringLiteral("a") : QStringLiteral("b");
        QSet<QString> &seen = side == QLatin1String("a") ? seenA : seenB;
        if (!g.msgs()) return;
        const qint64 now = clock.elapsed();
        for (const Msg &m : *g.msgs()) {
            if (!m.body || !m.stored() || seen.contains(m.id)) continue;
            seen.insert(m.id);
            const auto it = texts.constFind(m.text());
            if (it == texts.constEnd() || it->from == side) continue;
            if (it->needed) ++delivery.byHand;
            else delivery.ms.append(now - it->sentAt);
        }
    }

    void injectFault()
    {
        ++faultCount;
        const bool toAsha = uniform(0, 1) == 0;
        const QString user = toAsha ? road.asha : road.bela;
        const QString who = toAsha ? QStringLiteral("Asha") : QStringLiteral("Bela");
        switch (uniform(0, 8)) {
        case 0: {
            const int ms = uniform(500, 4500);
            const double cut = uniform(5, 95) / 100.0;
            road.svc.stallStreams(user, ms, cut);
            log(QStringLiteral("%1's line stalls inside a chunk (at %2 of it) for %3 ms").arg(who).arg(cut).arg(ms));
            break;
        }
        case 1: {
            const int n = uniform(2, 8);
            road.svc.refuse(QString(), n);
            log(QStringLiteral("the next %1 connections to any path are refused").arg(n));
            break;
        }
        case 2: {
            const int n = uniform(1, 3);
            road.svc.loseAnswer(messages, n);
            log(QStringLiteral("the next %1 answers of the messages path are lost after their head").arg(n));
            break;
        }
        case 3: {
            const int n = uniform(1, 3);
            road.svc.loseBeforeHead(messages, n);
            log(QStringLiteral("the next %1 answers of the messages path are lost before any byte").arg(n));
            break;
        }
        case 4: {
            const int kept = uniform(0, 5);
            const int ms = uniform(300, 3000);
            road.svc.setReplayKept(kept);
            road.svc.goOffline(user, ms);
            QTimer::singleShot(ms + 200, &road.svc, [this] { road.svc.setReplayKept(1000); });
            log(QStringLiteral("%1 is offline for %2 ms with the replay cut to %3 events").arg(who).arg(ms).arg(kept));
            break;
        }
        case 5: {
            road.svc.dropMidBody(kStream, 1);
            road.svc.closeStreams(user, true);
            log(QStringLiteral("%1's line is cut and the next line is dropped after its hello").arg(who));
            break;
        }
        case 6: {
            const int n = uniform(1, 3);
            const int ms = uniform(200, 2500);
            road.svc.delayHead(messages, ms, n);
            log(QStringLiteral("the next %1 answers of the messages path come %2 ms late").arg(n).arg(ms));
            break;
        }
        case 7: {
            const int n = uniform(1, 2);
            road.svc.failWith(messages, 503, "{\"error\":\"Busy, try again.\"}", n);
            log(QStringLiteral("the next %1 requests of the messages path are answered 503").arg(n));
            break;
        }
        default: {
            road.svc.closeStreams(user, uniform(0, 1) == 0);
            log(QStringLiteral("%1's line is closed by the service").arg(who));
            break;
        }
        }
    }

    // The service's messages of the chat, oldest first.
    QList<QJsonObject> stored() { return road.svc.messages().messagesOf(road.chat); }

    // Stored messages plus the messages each side shows as stored.
    qsizetype progress()
    {
        qsizetype n = stored().size();
        for (const Gadget *g : {road.a1.get(), road.b1.get()}) {
            if (!g->msgs()) continue;
            for (const Msg &m : *g->msgs()) n += m.stored() && !m.sending && !m.failed ? 1 : 0;
        }
        return n;
    }

    bool settled()
    {
        const qsizetype want = stored().size();
        if (want < qsizetype(texts.size())) return false;
        for (const Gadget *g : {road.a1.get(), road.b1.get()}) {
            if (!g->msgs()) return false;
            qsizetype ready = 0;
            for (const Msg &m : *g->msgs()) {
                if (m.sending || m.failed) return false;
                ready += m.stored() && m.body ? 1 : 0;
            }
            if (ready < want) return false;
        }
        return true;
    }

    // The faults from ten seconds before `at` to two seconds after it.
    QString faultsAround(qint64 at) const
    {
        QStringList out;
        for (const auto &[t, what] : faults)
            if (t >= at - 10000 && t <= at + 2000) out << QStringLiteral("  %1 ms: %2").arg(t).arg(what);
        return out.join(QLatin1Char('\n'));
    }

    QStringList check()
    {
        QStringList fails = problems;
        const QList<QJsonObject> all = stored();
        // The service: each text once (a repeated client id stores nothing new).
        QHash<QString, QString> idOfText; // text -> id, from the other side's copy
        QHash<QString, int> storedTimes;
        for (const QJsonObject &o : all) storedTimes[o.value(QLatin1String("cid")).toString()] += 1;
        for (auto it = storedTimes.cbegin(); it != storedTimes.cend(); ++it)
            if (it.value() > 1) fails << QStringLiteral("the service stored client id %1 %2 times").arg(it.key()).arg(it.value());
        if (all.size() != texts.size())
            fails << QStringLiteral("the service holds %1 messages for %2 texts sent").arg(all.size()).arg(texts.size());
        QList<qint64> ids;
        for (const QJsonObject &o : all) ids << o.value(QLatin1String("id")).toString().toLongLong();

        for (const Gadget *g : {road.a1.get(), road.b1.get()}) {
            const QString name = g == road.a1.get() ? QStringLiteral("Asha") : QStringLiteral("Bela");
            QHash<qint64, int> times;
            QList<qint64> shown;
            int pending = 0, failed = 0, closed = 0;
            QHash<QString, qint64> lastOfSender;
            int outOfOrder = 0;
            for (const Msg &m : *g->msgs()) {
                if (m.sending) ++pending;
                if (m.failed) ++failed;
                if (!m.stored()) continue;
                const qint64 id = m.id.toLongLong();
                times[id] += 1;
                shown << id;
                if (!m.body) ++closed;
                else idOfText.insert(m.text(), m.id);
                if (lastOfSender.value(m.from, -1) > id) ++outOfOrder;
                lastOfSender[m.from] = std::max(lastOfSender.value(m.from, -1), id);
            }
            if (pending) fails << QStringLiteral("%1 still shows %2 messages as sending").arg(name).arg(pending);
            if (failed) fails << QStringLiteral("%1 still shows %2 messages as failed").arg(name).arg(failed);
            if (closed) fails << QStringLiteral("%1 shows %2 messages not opened").arg(name).arg(closed);
            if (outOfOrder)
                fails << QStringLiteral("%1: %2 places where a message stands after a later one of the same sender")
                             .arg(name)
                             .arg(outOfOrder);
            else if (!std::is_sorted(shown.cbegin(), shown.cend()))
                fails << QStringLiteral("%1: the senders' messages are interleaved out of the service's order").arg(name);
            int twice = 0;
            for (auto it = times.cbegin(); it != times.cend(); ++it) twice += it.value() > 1 ? 1 : 0;
            if (twice) fails << QStringLiteral("%1 shows %2 messages more than once").arg(name).arg(twice);
            QList<qint64> missing;
            for (qint64 id : ids)
                if (!times.contains(id)) missing << id;
            if (!missing.isEmpty()) {
                const QJsonObject first = road.svc.messages().message(QString::number(missing.first()));
                QString text;
                const QString cid = first.value(QLatin1String("cid")).toString();
                // The text of the first missing message, from the side that has it.
                const Gadget *other = g == road.a1.get() ? road.b1.get() : road.a1.get();
                for (const Msg &m : *other->msgs())
                    if (m.id == QString::number(missing.first())) text = m.text();
                const qint64 at = texts.value(text).sentAt;
                fails << QStringLiteral("%1 misses %2 of %3 stored messages; the first is %4 (\"%5\", sent at %6 ms); "
                                        "the faults around it:\n%7")
                             .arg(name)
                             .arg(missing.size())
                             .arg(ids.size())
                             .arg(missing.first())
                             .arg(text)
                             .arg(at)
                             .arg(faultsAround(at));
            }
        }
        for (auto it = texts.cbegin(); it != texts.cend(); ++it)
            if (!idOfText.contains(it.key())) {
                fails << QStringLiteral("\"%1\" (sent at %2 ms) is on neither side; the faults around it:\n%3")
                             .arg(it.key())
                             .arg(it->sentAt)
                             .arg(faultsAround(it->sentAt));
                break;
            }
        return fails;
    }

    quint32 seed_;
    std::mt19937 rng_;
    int ashaTexts_;
    int belaTexts_;
    int everyMs_;
    QString messages;
    QElapsedTimer clock;
    QHash<QString, Sent> texts;
    QHash<QString, qint64> tapAt; // failed echo -> when the user taps "send again"
    QList<QPair<qint64, QString>> faults;
    QSet<QString> seenA, seenB;
    QStringList problems;
    Figures delivery;
    int faultCount = 0;
    qint64 sendDone = 0;
    qint64 faultsOff = 0;
    qint64 settledIn = 0;
};

} // namespace

class TestRoadSoak : public QObject {
    Q_OBJECT

private slots:
    void aLongUnluckyDay_data();
    void aLongUnluckyDay();
};

void TestRoadSoak::aLongUnluckyDay_data()
{
    QTest::addColumn<quint32>("seed");
    const QStringList seeds = qEnvironmentVariable("QUEL_SOAK_SEEDS", QStringLiteral("41")).split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (const QString &s : seeds) QTest::addRow("seed %s", qPrintable(s.trimmed())) << quint32(s.trimmed().toUInt());
}

void TestRoadSoak::aLongUnluckyDay()
{
    QFETCH(quint32, seed);
    Soak soak(seed, envInt("QUEL_SOAK_TEXTS", 2500), envInt("QUEL_SOAK_EVERY_MS", 20));
    const QStringList fails = soak.run();
    qInfo().noquote() << soak.figures();
    if (!fails.isEmpty()) QFAIL(qPrintable(QStringLiteral("seed %1:\n").arg(seed) + fails.join(QLatin1Char('\n'))));
}

QTEST_GUILESS_MAIN(TestRoadSoak)
#include "test_road_soak.moc"
