/*
 * Copies the built quelmo program and its engine library into a temporary folder, runs it there as
 * a child process and judges it by exit code, output and the files it leaves. A test first gets a
 * folder from programFolder(), then decides what lies in data/libapp.so, then calls runIn(), which
 * returns a Run once the child has ended. The child's home and runtime folder lie below the test's
 * own temporary folder, so the user's settings play no part.
 */
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

namespace {

const QString kBin = QStringLiteral(QUEL_BIN_DIR);
const QString kProbe = QStringLiteral(QUEL_BUILD_DIR "/tests/probe/libapp.so");
const QString kNoEntry = QStringLiteral(QUEL_BUILD_DIR "/tests/probe/libnoentry.so");

// QFile::copy() refuses to overwrite, and the rows of a test may use the same folder again, so an
// earlier copy goes first. The result of remove() is ignored because a missing target is the usual
// case.
bool copy(const QString &from, const QString &to) {
    QFile::remove(to);
    return QFile::copy(from, to);
}

struct Run {
    // Stays at -1 for a run that did not end normally, a value none of the expected codes 0, 1 and
    // 7 can match.
    int code = -1;
    QByteArray out;
    QByteArray err;
};

// An X server of its own for one run (Xvfb, where Qt Quick draws through OpenGL),
// on a display number it picks itself.
struct XServer {
    QProcess process;
    QString display;

    bool start() {
        process.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                                               QStringLiteral("0"), QStringLiteral("1280x1024x24"),
                                               QStringLiteral("-nolisten"), QStringLiteral("tcp")});
        if (!process.waitForStarted(30000)) return false;
        QByteArray number;
        // The number can arrive in pieces, so reading goes on until the newline that ends it. A
        // server that exits, or stays silent for 30 seconds, also ends the loop; what was read so
        // far must then parse as a number or start() fails.
        while (!number.contains('\n') && process.state() == QProcess::Running && process.waitForReadyRead(30000))
            number += process.readAllStandardOutput();
        bool ok = false;
        const int n = number.trimmed().toInt(&ok);
        if (!ok) return false;
        display = QStringLiteral(":%1").arg(n);
        return true;
    }
    ~XServer() {
        process.terminate();
        if (!process.waitForFinished(10000)) {
            process.kill();
            process.waitForFinished();
        }
    }
};

// Runs the program in `dir`: offscreen, or on the X server `x` when one is given.
Run runIn(const QString &dir, const QString &home, const XServer *x = nullptr, const QStringList &args = {}) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (x) {
        // A value inherited from the caller could choose the software renderer, and the run would
        // then not draw through OpenGL.
        env.remove(QStringLiteral("QT_QUICK_BACKEND"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("DISPLAY"), x->display);
        // Under the sanitizers: Mesa's driver, unloaded at exit, leaves blocks that no
        // suppression can name. The offscreen run checks the program's own leaks.
        const QString asan = env.value(QStringLiteral("ASAN_OPTIONS"));
        // Options are separated by colons, so those already set are kept: "a=1" becomes
        // "a=1:detect_leaks=0", and an empty value gets no leading colon.
        env.insert(QStringLiteral("ASAN_OPTIONS"), asan + (asan.isEmpty() ? "" : ":") + QStringLiteral("detect_leaks=0"));
    } else {
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    }
    env.insert(QStringLiteral("HOME"), home);
    // Set along with HOME because the XDG variables take precedence over it: inherited ones would
    // lead the program to the user's own data and settings.
    env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
    // A runtime folder of its own, so that no other instance of the user answers.
    const QString run = home + QStringLiteral("/run");
    QDir().mkpath(run);
    // Qt wants the runtime folder to be open to its owner alone and prints a warning otherwise,
    // which would upset the tests that count or forbid lines on the error output.
    QFile::setPermissions(run, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), run);
    // No keyring on a test machine: the store falls back to its key file.
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=/nonexistent"));
    p.setProcessEnvironment(env);
    p.start(dir + QStringLiteral("/quelmo"), args);
    Run r;
    // After two minutes the run counts as hung. A killed process reports CrashExit, so its code
    // becomes -1 below; the second wait lets it end before its status and output are read.
    if (!p.waitForFinished(120000)) {
        p.kill();
        p.waitForFinished();
    }
    r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

} // namespace

class TestHostStart : public QObject {
    Q_OBJECT

    QTemporaryDir tmp_;

    // Returns the path of a folder ready to run, or an empty string when a copy fails, which
    // callers check before going on. The data folder is left to the test, since its content is
    // what varies.
    QString programFolder(const QString &name) {
        const QString dir = tmp_.path() + QLatin1Char('/') + name;
        QDir().mkpath(dir);
        if (!copy(kBin + QStringLiteral("/quelmo"), dir + QStringLiteral("/quelmo"))) return {};
        if (!copy(kBin + QStringLiteral("/libquel_engine.so"), dir + QStringLiteral("/libquel_engine.so"))) return {};
        QFile::setPermissions(dir + QStringLiteral("/quelmo"), QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                                   | QFileDevice::ExeOwner);
        return dir;
    }

private slots:
    void withoutAppModuleExitsWithOneLine_data() {
        QTest::addColumn<QString>("module"); // what data/libapp.so is made of
        QTest::addColumn<QByteArray>("says");
        QTest::newRow("no data folder") << QString() << QByteArray("could not be loaded");
        QTest::newRow("not a library") << QStringLiteral("garbage") << QByteArray("could not be loaded");
        QTest::newRow("no entry point") << QStringLiteral("noentry") << QByteArray("has no entry point quel_app_main");
    }
    void withoutAppModuleExitsWithOneLine() {
        QFETCH(QString, module);
        QFETCH(QByteArray, says);
        // The row's name gives it a folder of its own: "no data folder" becomes "no-data-folder".
        // Otherwise a library written for one row would still lie there for the next.
        const QString dir = programFolder(QString::fromLatin1(QTest::currentDataTag()).replace(' ', '-'));
        QVERIFY(!dir.isEmpty());
        if (!module.isEmpty()) {
            QDir().mkpath(dir + QStringLiteral("/data"));
            const QString target = dir + QStringLiteral("/data/libapp.so");
            if (module == QStringLiteral("garbage")) {
                QFile f(target);
                QVERIFY(f.open(QIODevice::WriteOnly));
                f.write("this is not a shared library");
            } else {
                QVERIFY(copy(kNoEntry, target));
            }
        }
        const Run r = runIn(dir, tmp_.path());
        QCOMPARE(r.code, 1);
        QVERIFY2(r.out.isEmpty(), r.out.constData());
        // One newline in all, and that at the end, means exactly one finished line; a stray
        // warning from a library would break this too.
        QCOMPARE(r.err.count('\n'), 1);
        QVERIFY(r.err.endsWith('\n'));
        QVERIFY2(r.err.startsWith("quelmo: "), r.err.constData());
        QVERIFY2(r.err.contains(says), r.err.constData());
        QVERIFY2(r.err.contains("data/libapp.so"), r.err.constData());
    }

    void helpPrintsUsageAndStartsNothing_data() {
        QTest::addColumn<QStringList>("args");
        QTest::newRow("--help") << QStringList{QStringLiteral("--help")};
        QTest::newRow("-h") << QStringList{QStringLiteral("-h")};
        QTest::newRow("after a link") << QStringList{QStringLiteral("corvante:chat/1"), QStringLiteral("--help")};
    }
    void helpPrintsUsageAndStartsNothing() {
        QFETCH(QStringList, args);
        // The stand-in app would say "entry ..." if the program started it.
        QVERIFY2(QFile::exists(kProbe), qPrintable(kProbe));
        const QString dir = programFolder(QStringLiteral("help"));
        QVERIFY(!dir.isEmpty());
        QDir().mkpath(dir + QStringLiteral("/data"));
        // A module that does load is put in place, so a run without its output cannot be put down
        // to a failed load.
        QVERIFY(copy(kProbe, dir + QStringLiteral("/data/libapp.so")));
        // A home for this row alone, since the checks below look for files that must not exist,
        // and another run with the same home could have left them.
        const QString home = tmp_.path() + QStringLiteral("/help-home-") + QString::fromLatin1(QTest::currentDataTag());
        QDir().mkpath(home);

        const Run r = runIn(dir, home, nullptr, args);
        QCOMPARE(r.code, 0);
        QVERIFY2(r.err.isEmpty(), r.err.constData());
        QVERIFY2(r.out.startsWith("Usage: quelmo [corvante:LINK]\n"), r.out.constData());
        for (const char *said : {"-h, --help", "QUELMO_BASE_URL", "QUELMO_SITE_URL", "QUELMO_CA_FILE"})
            QVERIFY2(r.out.contains(said), said);
        QVERIFY2(!r.out.contains("entry visible"), r.out.constData());
        // Nothing of a start: no link scheme written, no instance claimed.
        QVERIFY(!QFileInfo::exists(home + QStringLiteral("/.local/share/applications/quelmo.desktop")));
        // runIn() creates this folder, so it exists and has to be empty. Sockets show up in the
        // list only with QDir::System.
        QCOMPARE(QDir(home + QStringLiteral("/run")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System),
                 QStringList());
    }

    void windowAppearsOnlyWithFirstFrame_data() {
        QTest::addColumn<bool>("xvfb");
        QTest::newRow("offscreen") << false;
        QTest::newRow("X server, OpenGL") << true;
    }
    void windowAppearsOnlyWithFirstFrame() {
        QFETCH(bool, xvfb);
        std::optional<XServer> x;
        if (xvfb) {
            if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty()) QSKIP("Xvfb is not installed");
            x.emplace();
            QVERIFY(x->start());
        }
        QVERIFY2(QFile::exists(kProbe), qPrintable(kProbe));
        const QString dir = programFolder(QStringLiteral("probe"));
        QVERIFY(!dir.isEmpty());
        QDir().mkpath(dir + QStringLiteral("/data"));
        QVERIFY(copy(kProbe, dir + QStringLiteral("/data/libapp.so")));
        QFile qml(dir + QStringLiteral("/data/probe.qml"));
        QVERIFY(qml.open(QIODevice::WriteOnly));
        qml.write("import QtQuick\nRectangle { color: \"white\"; Text { text: \"probe\" } }\n");
        qml.close();

        const Run r = runIn(dir, tmp_.path(), x ? &*x : nullptr);
        QVERIFY2(r.code == 7, r.err.constData());
        const QList<QByteArray> lines = r.out.trimmed().split('\n');
        QVERIFY2(lines.size() >= 7, r.out.constData());
        QCOMPARE(lines.at(0), QByteArray("entry visible=0"));
        QCOMPARE(lines.at(1), QByteArray("geometry=60,40 1100x760"));
        QCOMPARE(lines.at(2), QByteArray("secure_store=1"));
        // Shown transparent, so that its own render loop draws the first frame; opaque
        // right after it, and never opaque before. One scene graph, one context.
        QCOMPARE(lines.mid(3, 4), (QList<QByteArray>{"shown visible=1 opacity=0 first-frame=0",
                                                     "first-frame visible=1 opacity=0 first-frame=1",
                                                     "opacity visible=1 opacity=1 first-frame=1",
                                                     "setups=1"}));
        // Covers the output as a whole, so also lines after the seventh.
        QVERIFY2(!r.out.contains("opacity=1 first-frame=0"), r.out.constData());
    }
};

QTEST_GUILESS_MAIN(TestHostStart)
#include "test_host_start.moc"
