// Choosing files through the desktop portal's FileChooser, on a private bus with
// a chooser of the test's own that "the user" answers: several files at once,
// the filter it is given (globs in any case), a cancel, a failed chooser, an
// answer on a path of the portal's own choosing, addresses that are not local
// files, and no portal at all.
#include "dbus/private_bus.h"
#include "facilities/portal_files.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <qcoro/qcorotask.h>

using namespace quel;
using quel::test::PrivateBus;

// The portal's FileChooser: keeps what it was asked and answers, a little later,
// with `code` and the chosen addresses.
class FakeChooser : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.FileChooser")
public:
    struct Call {
        QString title;
        QVariantMap options;
    };
    QList<Call> calls;
    // Response number sent with the answer. The rows below use 0 for a choice, 1 for a cancel and
    // 2 for a chooser that failed.
    uint code = 0;
    QStringList uris;
    // When true, the request path ends in "other1" and so on instead of the caller's handle_token,
    // so only the path returned by OpenFile tells the caller where the answer will come.
    bool ownPaths = false;

    explicit FakeChooser(QDBusConnection bus) : bus_(std::move(bus))
    {
        registered = bus_.registerService(QStringLiteral("org.freedesktop.portal.Desktop"))
                     && bus_.registerObject(QStringLiteral("/org/freedesktop/portal/desktop"), this,
                                            QDBusConnection::ExportAllSlots);
    }
    // Its initialiser runs before the constructor body, so the result assigned there stands.
    bool registered = false;

public slots:
    QDBusObjectPath OpenFile(const QString &parent, const QString &title, const QVariantMap &options)
    {
        Q_UNUSED(parent);
        calls.append(Call{title, options});
        // A unique bus name such as ":1.42" can't stand in an object path, so the colon is cut and
        // the dot replaced, giving "1_42".
        QString sender = message().service().mid(1);
        sender.replace(QLatin1Char('.'), QLatin1Char('_'));
        // The call is already in the list here, so the first path of the chooser's own is
        // "other1".
        const QString token = ownPaths ? QStringLiteral("other%1").arg(calls.size())
                                       : options.value(QStringLiteral("handle_token")).toString();
        const QString path = QStringLiteral("/org/freedesktop/portal/desktop/request/") + sender + QLatin1Char('/') + token;
        // The method returns its path first and the signal follows 30 ms later. The sender is
        // copied now because message() is valid only during the D-Bus call, while `code` and
        // `uris` are read when the timer fires. With `this` as context, the timer dies with the
        // chooser.
        QTimer::singleShot(30, this, [this, path, to = message().service()] {
            QDBusMessage signal = QDBusMessage::createTargetedSignal(to, path, QStringLiteral("org.freedesktop.portal.Request"),
                                                                     QStringLiteral("Response"));
            signal << code << QVariantMap{{QStringLiteral("uris"), uris}};
            bus_.send(signal);
        });
        return QDBusObjectPath(path);
    }

private:
    QDBusConnection bus_;
};

class TestPortalFiles : public QObject {
    Q_OBJECT
    std::unique_ptr<PrivateBus> bus_;
    // Numbers the connections, so that each row gets a fresh pair such as "portal1" and "app1".
    int round_ = 0;

    static PortalPick pick(PortalFiles &files, bool multiple)
    {
        // waitFor runs an event loop until the task ends, which lets the chooser, living in this
        // same thread, take the call and fire its timer.
        return QCoro::waitFor(files.open(QStringLiteral("Choose photos"), QStringLiteral("Pictures"),
                                         QStringList{QStringLiteral("*.jpg"), QStringLiteral("*.png")}, multiple));
    }

private slots:
    void initTestCase()
    {
        bus_ = std::make_unique<PrivateBus>();
        QVERIFY(bus_->ok());
    }

    void theChooserAnswers_data()
    {
        QTest::addColumn<uint>("code");
        QTest::addColumn<QStringList>("uris");
        QTest::addColumn<bool>("multiple");
        QTest::addColumn<bool>("ownPaths");
        QTest::addColumn<QStringList>("paths");
        QTest::addColumn<bool>("failed");
        // The first address checks that "%20" becomes a space, the second that an upper-case
        // ending is left as it is.
        const QStringList two{QStringLiteral("file:///home/asha/Pictures/a%20b.jpg"), QStringLiteral("file:///tmp/c.PNG")};
        QTest::newRow("several at once") << 0u << two << true << false
                                         << QStringList{QStringLiteral("/home/asha/Pictures/a b.jpg"), QStringLiteral("/tmp/c.PNG")}
                                         << false;
        // The chooser sends both addresses although one was asked for, and just the first may come
        // back.
        QTest::newRow("one asked for, one kept") << 0u << two << false << false
                                                 << QStringList{QStringLiteral("/home/asha/Pictures/a b.jpg")} << false;
        QTest::newRow("an answer on the portal's own path") << 0u << two.mid(1) << true << true
                                                            << QStringList{QStringLiteral("/tmp/c.PNG")} << false;
        QTest::newRow("addresses that are no local files are left out")
            << 0u << QStringList{QStringLiteral("https://example.com/x.jpg"), QStringLiteral("file:///tmp/d.jpg")} << true
            << false << QStringList{QStringLiteral("/tmp/d.jpg")} << false;
        // A cancel and a failure both give no paths; `failed` alone tells them apart.
        QTest::newRow("cancelled") << 1u << QStringList() << true << false << QStringList() << false;
        QTest::newRow("the chooser failed") << 2u << QStringList() << true << false << QStringList() << true;
    }
    void theChooserAnswers()
    {
        QFETCH(uint, code);
        QFETCH(QStringList, uris);
        QFETCH(bool, multiple);
        QFETCH(bool, ownPaths);
        // Raised here and reused for the app's connection below, so both carry the same number.
        QDBusConnection portalSide = bus_->connect(QStringLiteral("portal%1").arg(++round_));
        FakeChooser chooser(portalSide);
        QVERIFY(chooser.registered);
        chooser.code = code;
        chooser.uris = uris;
        chooser.ownPaths = ownPaths;
        PortalFiles files(bus_->connect(QStringLiteral("app%1").arg(round_)));
        const PortalPick got = pick(files, multiple);
        QTEST(got.paths, "paths");
        QTEST(got.failed, "failed");
        // What the chooser was asked for.
        QCOMPARE(chooser.calls.size(), 1);
        const FakeChooser::Call &call = chooser.calls.first();
        QCOMPARE(call.title, QStringLiteral("Choose photos"));
        QCOMPARE(call.options.value(QStringLiteral("multiple")).toBool(), multiple);
        // A nested D-Bus structure inside a variant map arrives still packed as a QDBusArgument
        // and has to be streamed out into its C++ type.
        const QDBusArgument arg = call.options.value(QStringLiteral("filters")).value<QDBusArgument>();
        QList<PortalFilter> filters;
        arg >> filters;
        QCOMPARE(filters.size(), 1);
        QCOMPARE(filters.first().name, QStringLiteral("Pictures"));
        QCOMPARE(filters.first().rules.size(), 2);
        QCOMPARE(filters.first().rules.at(0).kind, 0u);
        // Each letter of "*.jpg" becomes a pair of both cases, so a file named "c.JPG" matches
        // too.
        QCOMPARE(filters.first().rules.at(0).pattern, QStringLiteral("*.[jJ][pP][gG]"));
        QCOMPARE(filters.first().rules.at(1).pattern, QStringLiteral("*.[pP][nN][gG]"));
        // Frees the name for the next row's chooser, which registers it from another connection,
        // and leaves it without an owner for noPortalFails.
        portalSide.unregisterService(QStringLiteral("org.freedesktop.portal.Desktop"));
    }

    void noPortalFails()
    {
        // This bus works, but nobody on it owns the portal's name.
        PortalFiles files(bus_->connect(QStringLiteral("lonely")));
        const PortalPick got = pick(files, true);
        QVERIFY(got.failed);
        QVERIFY(got.paths.isEmpty());
        // A name that was never connected gives a disconnected QDBusConnection; open() must still
        // finish and report failure.
        PortalFiles nowhere(QDBusConnection(QStringLiteral("never-connected")));
        QVERIFY(pick(nowhere, true).failed);
    }
};

QTEST_GUILESS_MAIN(TestPortalFiles)
#include "test_portal_files.moc"
