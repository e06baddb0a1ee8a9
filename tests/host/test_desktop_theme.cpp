// The window's colour scheme follows the desktop's through the appearance portal,
// here a portal of the test's own on a private bus.
#include "host/linux/desktop_theme.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QGuiApplication>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using quel::DesktopTheme;

// The class info fixes the interface name under which the slot and the signal are exported.
// Without it Qt would derive a name from the class, and calls to the portal's interface would find
// nothing here.
class FakePortal : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")
public:
    // The number Read answers with. Each row sets it before the object is put on the bus.
    uint value = 0;
    // Counts calls of Read before the key is checked, so a request for a wrong key counts too.
    int reads = 0;

public slots:
    QDBusVariant Read(const QString &group, const QString &key) {
        ++reads;
        if (group != QLatin1String("org.freedesktop.appearance") || key != QLatin1String("color-scheme")) return {};
        // The portal's Read wraps the value in one more variant.
        return QDBusVariant(QVariant::fromValue(QDBusVariant(value)));
    }

signals:
    // Emitted by the test itself; the export of all signals carries it onto the bus. The value is
    // wrapped once here, not twice as in Read.
    void SettingChanged(const QString &group, const QString &key, const QDBusVariant &value);
};

namespace {
// A round trip through the bus daemon: whatever was sent to `bus` before has arrived
// once this returns and the events are processed.
void roundTrip(QDBusConnection &bus) {
    // The daemon answers GetId itself, and messages to one connection keep their order, so the
    // reply comes behind everything already routed to `bus`.
    bus.call(QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetId")),
             QDBus::Block, 30000);
    // The blocking call leaves other messages queued. The first pass delivers them, the second
    // handles events posted meanwhile.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}
} // namespace

class TestDesktopTheme : public QObject {
    Q_OBJECT

    QTemporaryDir tmp_;
    // One private bus serves all tests of the class; each data row opens its own connections to
    // it.
    QProcess daemon_;
    QString address_;

private slots:
    void initTestCase() {
        QVERIFY(tmp_.isValid());
        QFile conf(tmp_.path() + QStringLiteral("/bus.conf"));
        QVERIFY(conf.open(QIODevice::WriteOnly));
        // Any client may own any name on this bus, which lets the test claim the portal's
        // well-known name.
        conf.write("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                   " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                   "<busconfig><type>session</type><listen>unix:path="
                   + tmp_.path().toUtf8()
                   + "/bus</listen><auth>EXTERNAL</auth>"
                     "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                     "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n");
        // Closing flushes the text, so the daemon started next reads a complete file.
        conf.close();
        // With --nofork the daemon stays the direct child, so that kill() reaches it. The address
        // goes to standard output, where it is read below.
        daemon_.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--config-file=") + conf.fileName(),
                                                      QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
        QVERIFY(daemon_.waitForStarted(30000));
        // Waits for a whole line, since readLine() could otherwise return part of the address.
        QTRY_VERIFY_WITH_TIMEOUT(daemon_.canReadLine(), 30000);
        address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
        QVERIFY(!address_.isEmpty());
    }

    void cleanupTestCase() {
        daemon_.kill();
        daemon_.waitForFinished(30000);
    }

    // 1 is dark and 2 is light; 0 and a number outside the known ones, here 7, both give Unknown.
    void followsThePortal_data() {
        QTest::addColumn<uint>("value");
        QTest::addColumn<int>("scheme");
        QTest::newRow("dark") << 1u << int(DesktopTheme::Scheme::Dark);
        QTest::newRow("light") << 2u << int(DesktopTheme::Scheme::Light);
        QTest::newRow("no preference") << 0u << int(DesktopTheme::Scheme::Unknown);
        QTest::newRow("unknown value") << 7u << int(DesktopTheme::Scheme::Unknown);
    }
    void followsThePortal() {
        QFETCH(uint, value);
        QFETCH(int, scheme);
        // The tag makes the connection names unique per row, as connectToBus hands back the
        // existing connection for a name already in use.
        const QString tag = QString::fromLatin1(QTest::currentDataTag()).replace(' ', '_');
        QDBusConnection portalBus = QDBusConnection::connectToBus(address_, QStringLiteral("portal-") + tag);
        QVERIFY(portalBus.isConnected());
        FakePortal portal;
        portal.value = value;
        // The object is registered before the service name is claimed, so whoever sees the name
        // also finds the object.
        QVERIFY(portalBus.registerObject(QStringLiteral("/org/freedesktop/portal/desktop"), &portal,
                                         QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals));
        QVERIFY(portalBus.registerService(QStringLiteral("org.freedesktop.portal.Desktop")));

        // A second connection makes calls and signals pass through the daemon, as between two
        // programs.
        QDBusConnection appBus = QDBusConnection::connectToBus(address_, QStringLiteral("app-") + tag);
        DesktopTheme theme(appBus);
        QSignalSpy changed(&theme, &DesktopTheme::changed);
        theme.start();
        // The portal lives in this same thread, so its slot runs only while the event loop turns,
        // which the QTRY macros see to.
        QTRY_COMPARE_WITH_TIMEOUT(portal.reads, 1, 30000);
        // A scheme that stays Unknown gives no signal to wait for; those rows rely on the round
        // trip below.
        if (scheme != int(DesktopTheme::Scheme::Unknown)) QTRY_COMPARE_WITH_TIMEOUT(changed.size(), 1, 30000);
        roundTrip(appBus);
        QCOMPARE(int(theme.scheme()), scheme);

        // The desktop switches: the window follows at once.
        const uint other = value == 1 ? 2 : 1;
        // For value 1 the other is 2; for 0, 2 and 7 it is 1. The scheme therefore has to change
        // in every row.
        emit portal.SettingChanged(QStringLiteral("org.freedesktop.appearance"), QStringLiteral("color-scheme"),
                                   QDBusVariant(other));
        QTRY_COMPARE_WITH_TIMEOUT(int(theme.scheme()), int(DesktopTheme::fromPortal(other)), 30000);
        // Other settings are not the colour scheme.
        const int before = changed.size();
        // Right group, wrong key. The number is the opposite of `other` (row "dark": other is 2,
        // this is 1), so taking it for the scheme would show.
        emit portal.SettingChanged(QStringLiteral("org.freedesktop.appearance"), QStringLiteral("accent-color"),
                                   QDBusVariant(uint(value == 1 ? 1 : 2)));
        // Right key, wrong group.
        emit portal.SettingChanged(QStringLiteral("org.gnome.desktop.interface"), QStringLiteral("color-scheme"),
                                   QDBusVariant(uint(value == 1 ? 1 : 2)));
        // The order matters: the first trip makes sure the daemon has the signals, the second that
        // the app's connection has received what was passed on.
        roundTrip(portalBus);
        roundTrip(appBus);
        QCOMPARE(changed.size(), before);
        QCOMPARE(int(theme.scheme()), int(DesktopTheme::fromPortal(other)));

        // The local copies keep the connections open until the end of the scope, so the name is
        // given up explicitly for the next row.
        portalBus.unregisterService(QStringLiteral("org.freedesktop.portal.Desktop"));
        QDBusConnection::disconnectFromBus(QStringLiteral("portal-") + tag);
        QDBusConnection::disconnectFromBus(QStringLiteral("app-") + tag);
    }

    void withoutPortalNothingChanges() {
        QDBusConnection appBus = QDBusConnection::connectToBus(address_, QStringLiteral("app-noportal"));
        QVERIFY(appBus.isConnected());
        DesktopTheme theme(appBus);
        QSignalSpy changed(&theme, &DesktopTheme::changed);
        theme.start();
        // The bus answers the call at once (no such name); nothing is set.
        roundTrip(appBus);
        QCOMPARE(changed.size(), 0);
        QCOMPARE(theme.scheme(), DesktopTheme::Scheme::Unknown);

        // No connection was opened under the name "none", so this one is not connected; start()
        // must cope with that.
        DesktopTheme noBus(QDBusConnection(QStringLiteral("none")));
        noBus.start();
        QCOMPARE(noBus.scheme(), DesktopTheme::Scheme::Unknown);
        QDBusConnection::disconnectFromBus(QStringLiteral("app-noportal"));
    }
};

// No window is needed, so a core application without a display is enough.
QTEST_GUILESS_MAIN(TestDesktopTheme)
#include "test_desktop_theme.moc"
