// Sharing files with other apps through the desktop portal, on a private bus
// with a portal of the test's own: each file goes to OpenURI.OpenFile with "ask"
// as an open file handle, one after another, each answered before the next; a
// chooser closed by the user still counts as answered; no portal, no files, a
// file that cannot be opened or a failed answer fail the share.
#include "dbus/private_bus.h"
#include "facilities/portal_share.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusUnixFileDescriptor>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include <unistd.h>

using namespace quel;
using quel::test::PrivateBus;

// The portal's OpenURI with what it was handed; it answers each request with
// `code` a little later, as a chooser would.
class FakePortal : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.OpenURI")
public:
    struct Call {
        QString parent;
        QByteArray content; // what the handle read
        QVariantMap options;
        QString sender;
    };
    QList<Call> calls;
    uint code = 0;
    bool ownPaths = false; // answers on a request path of its own choosing
    bool silent = false;   // never answers

    explicit FakePortal(QDBusConnection bus) : bus_(std::move(bus))
    {
        registered = bus_.registerService(QStringLiteral("org.freedesktop.portal.Desktop"))
                     && bus_.registerObject(QStringLiteral("/org/freedesktop/portal/desktop"), this,
                                            QDBusConnection::ExportAllSlots);
    }
    ~FakePortal() override
    {
        // The next round's portal takes the name over.
        bus_.unregisterObject(QStringLiteral("/org/freedesktop/portal/desktop"));
        bus_.unregisterService(QStringLiteral("org.freedesktop.portal.Desktop"));
    }
    bool registered = false;

public slots:
    QDBusObjectPath OpenFile(const QString &parent, const QDBusUnixFileDescriptor &fd, const QVariantMap &options)
    {
        Call c{parent, {}, options, message().service()};
        QFile f;
        if (f.open(::dup(fd.fileDescriptor()), QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) c.content = f.readAll();
        calls.append(c);
        QString sender = c.sender.mid(1);
        sender.replace(QLatin1Char('.'), QLatin1Char('_'));
        const QString token = ownPaths ? QStringLiteral("other%1").arg(calls.size())
                                       : options.value(QStringLiteral("handle_token")).toString();
        const QString path = QStringLiteral("/org/freedesktop/portal/desktop/request/") + sender + QLatin1Char('/') + token;
        if (silent) return QDBusObjectPath(path);
        QTimer::singleShot(30, this, [this, path, to = c.sender] {
            QDBusMessage signal = QDBusMessage::createTargetedSignal(to, path, QStringLiteral("org.freedesktop.portal.Request"),
                                                                     QStringLiteral("Response"));
            signal << code << QVariantMap();
            bus_.send(signal);
        });
        return QDBusObjectPath(path);
    }

private:
    QDBusConnection bus_;
};

class TestPortalShare : public QObject {
    Q_OBJECT
    std::unique_ptr<PrivateBus> bus_;
    QTemporaryDir dir_;
    int round_ = 0;

    QString file(const QString &name, const QByteArray &bytes)
    {
        const QString path = dir_.filePath(name);
        QFile f(path);
        if (f.open(QIODevice::WriteOnly)) f.write(bytes);
        return path;
    }

private slots:
    void initTestCase()
    {
        bus_ = std::make_unique<PrivateBus>();
        QVERIFY(bus_->ok());
    }
    void cleanupTestCase() { bus_.reset(); }

    void eachFileGoesToTheChooserInTurn_data()
    {
        QTest::addColumn<uint>("code");
        QTest::addColumn<bool>("ownPaths");
        QTest::addColumn<bool>("shared");
        QTest::newRow("an app chosen") << 0u << false << true;
        QTest::newRow("chooser closed") << 1u << false << true;
        QTest::newRow("chooser failed") << 2u << false << false;
        QTest::newRow("an older portal's own request path") << 0u << true << true;
    }
    void eachFileGoesToTheChooserInTurn()
    {
        QFETCH(uint, code);
        QFETCH(bool, ownPaths);
        QFETCH(bool, shared);
        ++round_;
        FakePortal portal(bus_->connect(QStringLiteral("portal%1").arg(round_)));
        QVERIFY(portal.registered);
        portal.code = code;
        portal.ownPaths = ownPaths;
        PortalShare share(bus_->connect(QStringLiteral("app%1").arg(round_)));
        const QList<PortalFile> files{{file(QStringLiteral("a.jpg"), "first photo"), QStringLiteral("image/jpeg")},
                                      {file(QStringLiteral("b.mp4"), "the video"), QStringLiteral("video/mp4")}};
        QCOMPARE(QCoro::waitFor(share.share(files)), shared);
        // A failed answer stops at the first file.
        QCOMPARE(portal.calls.size(), shared ? 2 : 1);
        QCOMPARE(portal.calls.at(0).content, QByteArray("first photo"));
        QCOMPARE(portal.calls.at(0).options.value(QStringLiteral("ask")).toBool(), true);
        if (shared) QCOMPARE(portal.calls.at(1).content, QByteArray("the video"));
        QVERIFY(portal.calls.at(0).options.value(QStringLiteral("handle_token")).toString()
                != (shared ? portal.calls.at(1).options.value(QStringLiteral("handle_token")).toString() : QString()));
    }

    void failsWithoutAPortalOrFiles()
    {
        ++round_;
        PortalShare share(bus_->connect(QStringLiteral("alone%1").arg(round_)));
        QVERIFY(!QCoro::waitFor(share.share({{file(QStringLiteral("c.jpg"), "x"), QStringLiteral("image/jpeg")}})));
        FakePortal portal(bus_->connect(QStringLiteral("portalB%1").arg(round_)));
        QVERIFY(portal.registered);
        QVERIFY(!QCoro::waitFor(share.share({})));
        QVERIFY(!QCoro::waitFor(share.share({{dir_.filePath(QStringLiteral("missing.jpg")), QStringLiteral("image/jpeg")}})));
        QCOMPARE(portal.calls.size(), 0);
    }

    void aChooserThatNeverAnswersEndsTheShare()
    {
        ++round_;
        FakePortal portal(bus_->connect(QStringLiteral("portalC%1").arg(round_)));
        portal.silent = true;
        PortalShare share(bus_->connect(QStringLiteral("appC%1").arg(round_)));
        share.answerWait = std::chrono::milliseconds(200);
        QVERIFY(!QCoro::waitFor(share.share({{file(QStringLiteral("d.jpg"), "x"), QStringLiteral("image/jpeg")}})));
        QCOMPARE(portal.calls.size(), 1);
    }
};

QTEST_GUILESS_MAIN(TestPortalShare)
#include "test_portal_share.moc"
