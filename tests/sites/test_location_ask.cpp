// The catalogue's location ask: its branches on a scripted platform (service off,
// permission, faked places, a page that went away), and the whole road with Qt
// Positioning's NMEA source replaying a recorded fix into the local service, a
// source that never answers (the 20 s limit on the test's clock) and a post that
// fails.
#include "core/road_rig.h"
#include "facilities/qt_geolocation.h"
#include "sites/location_ask.h"

#include <QBuffer>
#include <QFile>
#include <QNmeaPositionInfoSource>
#include <QTest>

using namespace quel;
using namespace quel::road;

namespace {

// The platform as a script: what it answers and what was asked of it.
struct ScriptedGeo final : Geolocation {
    bool on = true;
    Permission first = Permission::granted;
    Permission onRequest = Permission::granted;
    std::optional<GeoPosition> fix = GeoPosition{26.9124, 75.7873, 12.5, false};
    bool answers = true;
    int settingsOpened = 0, requests = 0, asks = 0;
    QCoro::Task<bool> serviceOn() override { co_return on; }
    QCoro::Task<void> openSettings() override
    {
        ++settingsOpened;
        co_return;
    }
    QCoro::Task<Permission> permission() override { co_return first; }
    QCoro::Task<Permission> requestPermission() override
    {
        ++requests;
        co_return onRequest;
    }
    void position(int, std::function<void(std::optional<GeoPosition>)> done) override
    {
        ++asks;
        if (answers) done(fix);
    }
};

// What the page saw.
struct Seen {
    QStringList toasts;
    int dialogs = 0;
    int reloads = 0;
    bool turnOn = false;
    bool shown = true;
    bool leaveOnDialog = false;
    QList<int> limits; // time limits asked of the test clock
    std::function<void()> fireLimit;
};

} // namespace

class TestLocationAsk : public QObject {
    Q_OBJECT
    QTemporaryDir dir;
    std::unique_ptr<service::LocalService> svc;
    std::unique_ptr<Gadget> asha;
    QString ashaId;

    LocationAsk flow(Geolocation *geo, Seen &seen)
    {
        LocationAsk a;
        a.geo = geo;
        a.shown = [&seen] { return seen.shown; };
        a.askTurnOn = [&seen]() -> QCoro::Task<bool> {
            ++seen.dialogs;
            if (seen.leaveOnDialog) seen.shown = false;
            co_return seen.turnOn;
        };
        a.toast = [&seen](const QString &t) { seen.toasts << t; };
        Api *api = asha->api.get();
        a.post = [api](QJsonObject body) -> QCoro::Task<void> {
            co_await api->req(QStringLiteral("POST"), QStringLiteral("/api/accounts/location"), body);
        };
        a.reload = [&seen] { ++seen.reloads; };
        a.after = [&seen](int ms, std::function<void()> fire) {
            seen.limits << ms;
            seen.fireLimit = std::move(fire);
        };
        return a;
    }
    static void run(LocationAsk a)
    {
        bool done = false;
        auto t = [](LocationAsk a, bool *done) -> QCoro::Task<void> {
            co_await askLocation(std::move(a));
            *done = true;
        }(std::move(a), &done);
        QVERIFY(eventually([&] { return done; }, 15000));
    }

private slots:
    void initTestCase()
    {
        svc = std::make_unique<service::LocalService>();
        QVERIFY(svc->listen());
        const QString ca = test::writeCa(dir, svc->caPem());
        ashaId = svc->addUser(QStringLiteral("asha@example.com"), QStringLiteral("Asha"));
        asha = std::make_unique<Gadget>(*svc, ca, ashaId);
    }
    void cleanupTestCase()
    {
        asha.reset();
        svc.reset();
    }
    void init()
    {
        locationAsked() = true;
        svc->clearFaults();
    }

    void branches_data()
    {
        using P = Geolocation::Permission;
        QTest::addColumn<bool>("on");
        QTest::addColumn<bool>("turnOn");
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("onRequest");
        QTest::addColumn<bool>("mocked");
        QTest::addColumn<bool>("leaves"); // the page goes while the dialog is up
        QTest::addColumn<QString>("toast");
        QTest::addColumn<bool>("posted");
        QTest::addColumn<int>("settings");
        QTest::addColumn<bool>("askedAfter");
        const int granted = int(P::granted), denied = int(P::denied), never = int(P::deniedForever);
        QTest::newRow("off, not now") << false << false << granted << granted << false << false << "" << false << 0 << true;
        QTest::newRow("off, turn on") << false << true << granted << granted << false << false << "" << false << 1 << false;
        QTest::newRow("off, page gone") << false << true << granted << granted << false << true << "" << false << 1 << false;
        QTest::newRow("granted") << true << false << granted << granted << false << false << "" << true << 0 << true;
        QTest::newRow("denied, then granted") << true << false << denied << granted << false << false << "" << true << 0 << true;
        QTest::newRow("denied, again") << true << false << denied << denied << false << false << kLocationRefused << false << 0
                                       << true;
        QTest::newRow("denied for ever") << true << false << never << granted << false << false << kLocationRefused << false
                                         << 0 << true;
        QTest::newRow("faked place") << true << false << granted << granted << true << false << kLocationFake << false << 0
                                     << true;
    }
    void branches()
    {
        QFETCH(bool, on);
        QFETCH(bool, turnOn);
        QFETCH(int, first);
        QFETCH(int, onRequest);
        QFETCH(bool, mocked);
        QFETCH(bool, leaves);
        QFETCH(QString, toast);
        QFETCH(bool, posted);
        QFETCH(int, settings);
        QFETCH(bool, askedAfter);
        ScriptedGeo geo;
        geo.on = on;
        geo.first = Geolocation::Permission(first);
        geo.onRequest = Geolocation::Permission(onRequest);
        geo.fix->mocked = mocked;
        Seen seen;
        seen.turnOn = turnOn;
        seen.leaveOnDialog = leaves;
        const int before = svc->requestCount(QStringLiteral("/api/accounts/location"));
        run(flow(&geo, seen));
        QCOMPARE(seen.dialogs, on ? 0 : 1);
        QCOMPARE(seen.toasts, toast.isEmpty() ? QStringList{} : QStringList{toast});
        QCOMPARE(geo.settingsOpened, settings);
        QCOMPARE(geo.requests, first == int(Geolocation::Permission::denied) ? 1 : 0);
        QCOMPARE(svc->requestCount(QStringLiteral("/api/accounts/location")) - before, posted ? 1 : 0);
        QCOMPARE(seen.reloads, posted ? 1 : 0);
        QCOMPARE(locationAsked(), askedAfter);
        if (posted) {
            QCOMPARE(svc->locationOf(ashaId).value("lat").toDouble(), 26.9124);
            QCOMPARE(svc->locationOf(ashaId).value("accuracy").toDouble(), 12.5);
        }
    }

    // A refusal while the page is gone shows nothing.
    void goneBeforeTheNotice()
    {
        ScriptedGeo geo;
        geo.first = geo.onRequest = Geolocation::Permission::deniedForever;
        Seen seen;
        seen.shown = false;
        run(flow(&geo, seen));
        QVERIFY(seen.toasts.isEmpty());
        geo.first = Geolocation::Permission::granted;
        const int before = svc->requestCount(QStringLiteral("/api/accounts/location"));
        run(flow(&geo, seen));
        QCOMPARE(svc->requestCount(QStringLiteral("/api/accounts/location")) - before, 1);
        QCOMPARE(seen.reloads, 0); // posted, but no page to reload
    }

    // Qt Positioning's NMEA source replaying a recorded fix in Jaipur.
    static QGeoPositionInfoSource *jaipur(QObject *owner)
    {
        auto *s = new QNmeaPositionInfoSource(QNmeaPositionInfoSource::SimulationMode, owner);
        auto *file = new QFile(QStringLiteral(QUEL_TEST_DATA "/location/jaipur.nmea"), s);
        s->setDevice(file);
        s->setUserEquivalentRangeError(5.0);
        return s;
    }

    // A recorded fix through Qt Positioning's NMEA source reaches the service.
    void recordedFix()
    {
        QtGeolocation geo(&TestLocationAsk::jaipur);
        Seen seen;
        run(flow(&geo, seen));
        QCOMPARE(seen.limits, QList<int>{kLocationLimitMs});
        QCOMPARE(seen.reloads, 1);
        QVERIFY(seen.toasts.isEmpty());
        const QJsonObject at = svc->locationOf(ashaId);
        QVERIFY2(qAbs(at.value("lat").toDouble() - 26.9124) < 1e-4, qPrintable(QString::number(at.value("lat").toDouble())));
        QVERIFY(qAbs(at.value("lng").toDouble() - 75.7873) < 1e-4);
        // Qt Positioning gives 2 × HDOP × the range error: 2 × 0.9 × 5 m.
        QVERIFY2(qAbs(at.value("accuracy").toDouble() - 9.0) < 1e-6, qPrintable(QString::number(at.value("accuracy").toDouble())));
    }

    // A source that never answers: at the limit the ask ends with nothing sent or shown.
    void noFixWithinTheLimit()
    {
        QBuffer *silent = nullptr;
        QtGeolocation geo([&silent](QObject *owner) {
            auto *s = new QNmeaPositionInfoSource(QNmeaPositionInfoSource::RealTimeMode, owner);
            silent = new QBuffer(s);
            silent->open(QIODevice::ReadOnly);
            s->setDevice(silent);
            return s;
        });
        Seen seen;
        const int before = svc->requestCount(QStringLiteral("/api/accounts/location"));
        bool done = false;
        auto t = [](LocationAsk a, bool *done) -> QCoro::Task<void> {
            co_await askLocation(std::move(a));
            *done = true;
        }(flow(&geo, seen), &done);
        QVERIFY(eventually([&] { return bool(seen.fireLimit); }));
        QTest::qWait(50);
        QVERIFY(!done); // still waiting for a fix
        seen.fireLimit();
        QVERIFY(eventually([&] { return done; }));
        QCOMPARE(svc->requestCount(QStringLiteral("/api/accounts/location")), before);
        QCOMPARE(seen.reloads, 0);
        QVERIFY(seen.toasts.isEmpty());
    }

    // No position source at all: the location service reads as off.
    void noSourceIsOff()
    {
        QtGeolocation geo([](QObject *) { return nullptr; });
        Seen seen;
        run(flow(&geo, seen));
        QCOMPARE(seen.dialogs, 1);
        QCOMPARE(seen.reloads, 0);
    }

    // The location service turned on later in the same run: the next ask finds it,
    // and the source, once there, is kept.
    void aSourceThatAppearsLater()
    {
        bool on = false;
        int made = 0;
        QtGeolocation geo([&on, &made](QObject *owner) -> QGeoPositionInfoSource * {
            ++made;
            return on ? jaipur(owner) : nullptr;
        });
        Seen seen;
        const int before = svc->requestCount(QStringLiteral("/api/accounts/location"));
        run(flow(&geo, seen));
        run(flow(&geo, seen));
        QCOMPARE(seen.dialogs, 2); // off both times
        on = true;
        run(flow(&geo, seen));
        QCOMPARE(seen.dialogs, 2);
        QCOMPARE(svc->requestCount(QStringLiteral("/api/accounts/location")) - before, 1);
        QCOMPARE(seen.reloads, 1);
        QVERIFY(qAbs(svc->locationOf(ashaId).value("lat").toDouble() - 26.9124) < 1e-4);
        const int madeOnce = made;
        QVERIFY(QCoro::waitFor(geo.serviceOn()));
        QCOMPARE(made, madeOnce);
    }

    // The service refuses the post: no reload, no message.
    void failedPost()
    {
        ScriptedGeo geo;
        svc->failWith(QStringLiteral("/api/accounts/location"), 500, R"({"error":"Down."})");
        Seen seen;
        run(flow(&geo, seen));
        QCOMPARE(seen.reloads, 0);
        QVERIFY(seen.toasts.isEmpty());
        // A place the service cannot take is refused there too.
        geo.fix = GeoPosition{123, 0, 1, false};
        run(flow(&geo, seen));
        QCOMPARE(seen.reloads, 0);
    }
};

QTEST_GUILESS_MAIN(TestLocationAsk)
#include "test_location_ask.moc"
