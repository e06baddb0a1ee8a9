// The catalogue's location ask on screen: with the desktop's location service off
// the first catalogue shows "Turn on Location"; "Turn on" opens the desktop's
// location settings; once the service is on, the next catalogue asks again, Qt
// Positioning's NMEA source replays a recorded fix in Jaipur to the local
// service, and the catalogue comes back with distances, nearest first. Real
// clicks; a screenshot of each state.
#include "site_screen_rig.h"

#include "facilities/qt_geolocation.h"
#include "service/dashboard.h"
#include "service/demo_dashboard.h"
#include "service/sites_feed_video.h"

#include <QFile>
#include <QNmeaPositionInfoSource>
#include <QTemporaryDir>

using namespace quel;
using namespace quel::screens;

class TestScreenLocationAsk : public SiteScreenTest {
    Q_OBJECT
    QTemporaryDir bin_;
    bool locationOn_ = false;

    QObject *dialog() const { return rig_.popup(QStringLiteral("confirmDialog")); }
    // What the desktop's settings program was started with ("" while it was not).
    QString settingsOpened() const {
        QFile f(bin_.filePath(QStringLiteral("opened")));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()).trimmed() : QString();
    }
    QStringList wheres() const {
        QStringList out;
        for (QQuickItem *t : all(QStringLiteral("cardWhere")))
            if (!textOf(t).isEmpty()) out << textOf(t);
        return out;
    }

private slots:
    void initTestCase() {
        // The desktop's settings program, as a stand-in that notes how it was started.
        const QString settings = bin_.filePath(QStringLiteral("gnome-control-center"));
        QFile script(settings);
        QVERIFY(script.open(QIODevice::WriteOnly));
        script.write(QStringLiteral("#!/bin/sh\necho \"$@\" > '%1'\n").arg(bin_.filePath(QStringLiteral("opened"))).toUtf8());
        script.close();
        QVERIFY(script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        qputenv("PATH", (bin_.path() + QStringLiteral(":/usr/bin:/bin")).toUtf8());
        // The location service: off until the user turns it on; then Qt
        // Positioning's NMEA source replaying a recorded fix.
        rig_.addFacilities = [this](Engine &engine) {
            bool *on = &locationOn_;
            auto geo = std::make_shared<QtGeolocation>([on](QObject *owner) -> QGeoPositionInfoSource * {
                if (!*on) return nullptr;
                auto *s = new QNmeaPositionInfoSource(QNmeaPositionInfoSource::SimulationMode, owner);
                auto *file = new QFile(QStringLiteral(QUEL_TEST_DATA "/location/jaipur.nmea"), s);
                s->setDevice(file);
                s->setUserEquivalentRangeError(5.0);
                return s;
            });
            engine.facilities().add<Geolocation>(QStringLiteral("geolocation"), [geo] { return geo; });
        };
        QVERIFY(startApp([this] {
            rig_.service->sitesFeedVideo().linkSite(rig_.demo.users.at(0), sites_.box, QStringLiteral("on"));
            const QStringList &u = rig_.demo.users;
            service::seedDemoDashboard(*rig_.service, u.at(0), {u.at(1), u.at(2), u.at(4)});
        }));
    }
    void cleanupTestCase() { rig_.stop(); }

    void turnOnLocationThenDistances() {
        // Tall enough that the cards' place lines show in the pictures.
        rig_.view()->resize(1100, 1000);
        openBoxSite();
        openTile(QStringLiteral("dashboard"));
        QTRY_VERIFY(item(QStringLiteral("catalogueSearch")));
        // Off: the ask shows its dialog once the catalogue is on screen.
        QTRY_VERIFY(dialog());
        QTest::qWait(300);
        QCOMPARE(rig_.root()->findChildren<QObject *>(QStringLiteral("confirmDialog")).size(), 1); // asked once
        QCOMPARE(textOf(item(QStringLiteral("confirmTitle"))), QStringLiteral("Turn on Location"));
        QCOMPARE(textOf(item(QStringLiteral("confirmBody"))),
                 QStringLiteral("Turn on your phone's Location (GPS): the nearest services come first, and each card shows how far it is."));
        QCOMPARE(textOf(item(QStringLiteral("confirmCancel"))), QStringLiteral("Not now"));
        QCOMPARE(textOf(item(QStringLiteral("confirmAction"))), QStringLiteral("Turn on"));
        // Without a place the cards show their places alone, in the service's order.
        QCOMPARE(wheres().value(0), QStringLiteral("📍 Jaipur"));
        settle(rig_.view());
        QVERIFY(screenshot(rig_.view(), QStringLiteral("location_turn_on")));
        click(rig_.view(), item(QStringLiteral("confirmAction")));
        QTRY_VERIFY(!dialog());
        QTRY_COMPARE(settingsOpened(), QStringLiteral("location"));
        QCOMPARE(rig_.service->requestCount(QStringLiteral("/api/accounts/location")), 0);
        QVERIFY(rig_.service->locationOf(me()).isEmpty());

        // The user turned it on and comes back to the catalogue: the ask runs again,
        // the recorded fix reaches the service and the catalogue loads with distances.
        locationOn_ = true;
        const int loads = rig_.service->requestCount(QStringLiteral("/api/web-services/dashboard"));
        openTile(QStringLiteral("orders"));
        openTile(QStringLiteral("dashboard"));
        QTRY_COMPARE(rig_.service->requestCount(QStringLiteral("/api/accounts/location")), 1);
        const QJsonObject at = rig_.service->locationOf(me());
        QVERIFY(qAbs(at.value(QStringLiteral("lat")).toDouble() - 26.9124) < 1e-4);
        QVERIFY(qAbs(at.value(QStringLiteral("lng")).toDouble() - 75.7873) < 1e-4);
        QTRY_VERIFY(rig_.service->requestCount(QStringLiteral("/api/web-services/dashboard")) > loads);
        QTRY_VERIFY(wheres().value(0).contains(QStringLiteral(" km")));
        QVERIFY(!dialog());
        // Nearest first, each with its distance: under a kilometre reads "<1".
        const QStringList w = wheres();
        QCOMPARE(w.value(0), QStringLiteral("📍 Jaipur  ·  <1 km"));
        QList<int> km;
        for (const QString &line : w) {
            const qsizetype dot = line.indexOf(QStringLiteral("  ·  "));
            if (dot < 0) continue;
            const QString n = line.mid(dot + 5).chopped(3);
            km << (n == QLatin1String("<1") ? 0 : n.toInt());
        }
        QVERIFY2(km.size() == 5, qPrintable(w.join(QLatin1Char('|'))));
        QVERIFY2(w.last().startsWith(QStringLiteral("📍 Ajmer  ·  ")), qPrintable(w.last()));
        QVERIFY2(std::is_sorted(km.begin(), km.end()), qPrintable(w.join(QLatin1Char('|'))));
        settle(rig_.view());
        QVERIFY(screenshot(rig_.view(), QStringLiteral("location_distances")));

        // Asked once per run: another catalogue asks nothing more.
        openTile(QStringLiteral("orders"));
        openTile(QStringLiteral("dashboard"));
        QTest::qWait(500);
        QVERIFY(!dialog());
        QCOMPARE(rig_.service->requestCount(QStringLiteral("/api/accounts/location")), 1);
    }
};

QTEST_MAIN(TestScreenLocationAsk)
#include "test_screen_location_ask.moc"
