/*
 * Checks three pieces of the shell that need no window: the text scale factor, the font setup and
 * the gate's page keys. Scale and keys are table-driven, each _data slot feeding rows to the slot
 * of the same name. The font test changes application-wide font settings, which outlast it.
 */
#include "shell/gate.h"
#include "shell/main.h"
#include "shell/quel_app.h"

#include <QFont>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <QTest>

using namespace quel;

class TestQuelApp : public QObject {
    Q_OBJECT
private slots:
    void textScale_data() {
        QTest::addColumn<double>("system14");
        QTest::addColumn<double>("user");
        QTest::addColumn<double>("factor");
        QTest::newRow("both plain") << 14.0 << 1.0 << 1.0;
        QTest::newRow("system only") << 17.5 << 1.0 << 1.25;
        // The system's size for 14 units of text is divided by 14, then multiplied by the user's
        // factor: 17.5 / 14 = 1.25, and 1.25 * 1.3 = 1.625.
        QTest::newRow("user and system") << 17.5 << 1.3 << 1.625;
        QTest::newRow("user smaller") << 14.0 << 0.85 << 0.85;
        // Zero means no system size, so the user's factor stands alone instead of being multiplied
        // to zero.
        QTest::newRow("system states none") << 0.0 << 1.2 << 1.2;
    }
    void textScale() {
        QFETCH(double, system14);
        QFETCH(double, user);
        QFETCH(double, factor);
        QVERIFY(qFuzzyCompare(textScaleFactor(system14, user), factor));
    }

    void fontsFallBackForHindiAndEmoji() {
        QTemporaryDir none;
        // The folder is empty, so the substitutes and default family must be set even when no font
        // file loads.
        loadFonts(none.path());
        for (const QString &family : {QStringLiteral("Inter"), QStringLiteral("Poppins")}) {
            const QStringList subs = QFont::substitutes(family);
            QVERIFY2(subs.contains(QStringLiteral("Noto Sans Devanagari"), Qt::CaseInsensitive), qPrintable(subs.join(",")));
            QVERIFY2(subs.contains(QStringLiteral("Noto Color Emoji"), Qt::CaseInsensitive), qPrintable(subs.join(",")));
        }
        QCOMPARE(QGuiApplication::font().family(), QStringLiteral("Inter"));
    }

    void pageKeys_data() {
        QTest::addColumn<int>("phase");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("key");
        QTest::newRow("ready") << int(Phase::ready) << QString() << "home";
        QTest::newRow("signed out") << int(Phase::signedOut) << QString() << "login";
        QTest::newRow("phone") << int(Phase::needPhone) << QString() << "phone";
        // The control character keeps "no error" distinct from an empty error, whose key is plain
        // "start-".
        QTest::newRow("starting") << int(Phase::starting) << QString() << QStringLiteral("start-\u0001");
        QTest::newRow("start error") << int(Phase::starting) << "No internet connection."
                                     << "start-No internet connection.";
        QTest::newRow("empty error") << int(Phase::starting) << "" << "start-";
    }
    void pageKeys() {
        QFETCH(int, phase);
        QFETCH(QString, error);
        QFETCH(QString, key);
        std::optional<QString> e;
        // Null stands for no error; "" is empty but not null, so it is passed on as an error.
        if (!error.isNull()) e = error;
        QCOMPARE(GateState::pageKeyFor(Phase(phase), e), key);
    }
};

QTEST_MAIN(TestQuelApp)
#include "test_quel_app.moc"
