// Deployment settings: data/settings.json, overridden by the environment.
#include "core/settings.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace quel;

// Each row of load() writes an optional settings.json into a fresh directory, sets variables,
// loads once and compares the three fields. The environment belongs to the whole process, so it
// has to be reset around every row or one row would leak into the next.
class SettingsTest : public QObject {
    Q_OBJECT

    static void clearEnv()
    {
        // The variables are removed, not emptied, because a variable that is set but empty still
        // overrides the file.
        qunsetenv("QUELMO_BASE_URL");
        qunsetenv("QUELMO_SITE_URL");
        qunsetenv("QUELMO_CA_FILE");
    }

private slots:
    // Also drops values exported by the shell that started the test.
    void init() { clearEnv(); }
    // Qt Test runs this even after a failed check has left the row early.
    void cleanup() { clearEnv(); }

    void load_data()
    {
        QTest::addColumn<QByteArray>("file"); // empty: no file at all
        QTest::addColumn<QStringList>("env"); // NAME=value
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("site");
        QTest::addColumn<QString>("ca");

        const QByteArray full = "{\"baseUrl\": \"https://svc.example.com\", \"siteUrl\": \"https://maker.example.com\", \"caFile\": \"/etc/extra.pem\"}";
        QTest::newRow("file only") << full << QStringList{} << "https://svc.example.com"
                                   << "https://maker.example.com" << "/etc/extra.pem";
        // The override works field by field: siteUrl has no variable in this row, so the file's
        // value stays.
        QTest::newRow("environment wins") << full
                                          << QStringList{"QUELMO_BASE_URL=http://127.0.0.1:9000", "QUELMO_CA_FILE=/tmp/ca.pem"}
                                          << "http://127.0.0.1:9000" << "https://maker.example.com" << "/tmp/ca.pem";
        QTest::newRow("site from environment") << full << QStringList{"QUELMO_SITE_URL=https://other.example"}
                                               << "https://svc.example.com" << "https://other.example" << "/etc/extra.pem";
        QTest::newRow("set but empty clears") << full << QStringList{"QUELMO_CA_FILE="}
                                              << "https://svc.example.com" << "https://maker.example.com" << "";
        QTest::newRow("trailing slash trimmed") << QByteArray("{\"baseUrl\": \"https://svc.example.com/\"}") << QStringList{}
                                                << "https://svc.example.com" << "" << "";
        // Only slashes at the end go: "/api//" becomes "/api", and the path itself is kept. The
        // value comes from the environment, so trimming is not limited to the file.
        QTest::newRow("several slashes trimmed") << QByteArray() << QStringList{"QUELMO_BASE_URL=https://svc.example.com/api//"}
                                                 << "https://svc.example.com/api" << "" << "";
        QTest::newRow("no file") << QByteArray() << QStringList{} << "" << "" << "";
        // A file that does not parse counts as one without values, and the environment is still
        // applied on top.
        QTest::newRow("not JSON") << QByteArray("{baseUrl: nope") << QStringList{"QUELMO_SITE_URL=https://s.example"}
                                  << "" << "https://s.example" << "";
        QTest::newRow("wrong types ignored") << QByteArray("{\"baseUrl\": 5, \"siteUrl\": [\"x\"], \"caFile\": null}") << QStringList{}
                                             << "" << "" << "";
        // Blanks have to go before the slash, since the slash is the last character only once they
        // are gone.
        QTest::newRow("blanks trimmed") << QByteArray("{\"baseUrl\": \"  https://svc.example.com/  \"}") << QStringList{}
                                        << "https://svc.example.com" << "" << "";
    }
    void load()
    {
        QFETCH(QByteArray, file);
        QFETCH(QStringList, env);
        QFETCH(QString, base);
        QFETCH(QString, site);
        QFETCH(QString, ca);
        QTemporaryDir dir;
        // Empty bytes mean that no file is written, so a row cannot ask for an empty
        // settings.json.
        if (!file.isEmpty()) {
            QFile f(dir.filePath(QStringLiteral("settings.json")));
            QVERIFY(f.open(QIODevice::WriteOnly));
            // The file object goes out of scope with this block, which closes and flushes it
            // before load() reads the file.
            f.write(file);
        }
        for (const QString &e : env) {
            // Splits at the first equals sign, so a value may hold more of them. For
            // "QUELMO_CA_FILE=" eq is 14 and the value from position 15 is empty.
            const qsizetype eq = e.indexOf(QLatin1Char('='));
            qputenv(e.left(eq).toLatin1().constData(), e.mid(eq + 1).toUtf8());
        }
        const Settings s = Settings::load(dir.path());
        QCOMPARE(s.baseUrl, base);
        QCOMPARE(s.siteUrl, site);
        QCOMPARE(s.caFile, ca);
    }

    void shippedSettingsLoad()
    {
        // The settings file that ships beside the program is valid.
        const Settings s = Settings::load(QDir::cleanPath(QStringLiteral(QUEL_TEST_DATA "/../../data")));
        // load() returns plain settings with no error, and a missing file gives empty strings.
        // These checks on the values are therefore what shows that the file was found and read.
        // They depend on init() having cleared the variables.
        QVERIFY(s.baseUrl.startsWith(QLatin1String("https://")));
        QVERIFY(!s.baseUrl.endsWith(QLatin1Char('/')));
        QVERIFY(!s.siteUrl.isEmpty());
    }
};

QTEST_GUILESS_MAIN(SettingsTest)
#include "test_api_settings.moc"
