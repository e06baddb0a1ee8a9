// The Linux host as two real processes: one instance per user, the corvante link
// scheme written for the user, links handed to the running instance.
#include "host/linux/link_scheme.h"
#include "host/linux/single_instance.h"

#include <QDataStream>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QLockFile>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

namespace {

// The directories come from the build as string literal macros, which the compiler joins with the
// paths behind them.
const QString kBin = QStringLiteral(QUEL_BIN_DIR);
// The probe app ends by itself with exit code 7. A start that returns 7 has therefore run its app
// as the first instance, while 0 means that it gave way to another one.
const QString kProbe = QStringLiteral(QUEL_BUILD_DIR "/tests/probe/libapp.so");
// This app keeps running and reports on standard output; the tests wait for its texts first-frame,
// state=minimized and state=normal.
const QString kStay = QStringLiteral(QUEL_BUILD_DIR "/tests/probe_stay/libapp.so");

bool copy(const QString &from, const QString &to) {
    // QFile::copy refuses to overwrite, so an earlier copy has to go first. The result of the
    // removal does not matter, as there is usually no such file.
    QFile::remove(to);
    return QFile::copy(from, to);
}

QByteArray readAll(const QString &path) {
    QFile f(path);
    // A file that cannot be opened reads as empty, so a missing file shows up as a failed
    // comparison in the test.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A later start's message as it sends it: the magic, then the count and the texts.
QByteArray messageOf(const QStringList &arguments, quint32 magic = 0x51554c31) {
    QByteArray m;
    QDataStream out(&m, QIODevice::WriteOnly);
    // The stream version fixes how the list is laid out: a 32-bit count, then for each text its
    // length in bytes and its UTF-16 units, all big-endian. An empty list makes a message of 8
    // bytes, magic and count.
    out.setVersion(QDataStream::Qt_6_4);
    out << magic << arguments;
    return m;
}

// The magic and a bare count, with nothing after it.
QByteArray countOnly(quint32 count) {
    QByteArray m;
    QDataStream out(&m, QIODevice::WriteOnly);
    // Written as bare integers, which have the same form in each stream version. These are the
    // same 8 bytes that begin a message of messageOf with that many texts.
    out << quint32(0x51554c31) << count;
    return m;
}

// The length in front, as on the socket.
QByteArray framed(const QByteArray &message) {
    QByteArray f;
    // The temporary stream writes its four big-endian bytes into f and is gone at the end of the
    // statement, before the message is appended. The length does not count these four bytes.
    QDataStream(&f, QIODevice::WriteOnly) << quint32(message.size());
    return f + message;
}

QStringList many(int n) {
    QStringList out;
    for (int i = 0; i < n; ++i) out << QStringLiteral("a%1").arg(i);
    return out;
}

} // namespace

// Each test works as its own user, whose home, data, config and runtime folders lie below home_.
// The program folders lie directly below tmp_ instead, so a test that needs two of them gives them
// different names. Everything goes away with tmp_.
class TestHostInstance : public QObject {
    Q_OBJECT

    QTemporaryDir tmp_;
    QString home_;
    // Counted up by init() before use, so the first home is h1. Qt Test calls init() before each
    // data row as well, so rows do not share a home either.
    int homes_ = 0;

    QString runtimeDir() const { return home_ + QStringLiteral("/run"); }
    QString dataHome() const { return home_ + QStringLiteral("/.local/share"); }
    QString configHome() const { return home_ + QStringLiteral("/.config"); }
    QString desktopFile() const { return dataHome() + QStringLiteral("/applications/quelmo.desktop"); }
    QString mimeapps() const { return configHome() + QStringLiteral("/mimeapps.list"); }

    // The environment for every child process. All per-user paths point into home_, so neither the
    // program nor the xdg tools read or change the settings of the person running the tests.
    QProcessEnvironment env() const {
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        // Lets the program open its windows on a machine without a display.
        e.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        e.insert(QStringLiteral("HOME"), home_);
        e.insert(QStringLiteral("XDG_DATA_HOME"), dataHome());
        e.insert(QStringLiteral("XDG_CONFIG_HOME"), configHome());
        e.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeDir());
        // An address nobody listens on keeps the children away from the real session bus.
        e.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=/nonexistent"));
        // xdg-mime answers from the files alone, as on a desktop it does not know.
        for (const char *v : {"XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION", "GNOME_DESKTOP_SESSION_ID",
                              "XDG_CONFIG_DIRS", "XDG_DATA_DIRS"})
            e.remove(QString::fromLatin1(v));
        // Leaving these two unset would bring back the standard system folders, such as /usr/share
        // and /etc/xdg, and a default handler installed there could change the answer of xdg-mime.
        // The folder named here is not created.
        e.insert(QStringLiteral("XDG_DATA_DIRS"), home_ + QStringLiteral("/none"));
        e.insert(QStringLiteral("XDG_CONFIG_DIRS"), home_ + QStringLiteral("/none"));
        return e;
    }

    // A copy of the program with `module` as its app.
    QString programFolder(const QString &name, const QString &module) {
        const QString dir = tmp_.path() + QLatin1Char('/') + name;
        QDir().mkpath(dir + QStringLiteral("/data"));
        if (!copy(kBin + QStringLiteral("/quelmo"), dir + QStringLiteral("/quelmo"))) return {};
        if (!copy(kBin + QStringLiteral("/libquel_engine.so"), dir + QStringLiteral("/libquel_engine.so"))) return {};
        if (!copy(module, dir + QStringLiteral("/data/libapp.so"))) return {};
        // The owner needs the execute right, or QProcess could not start the copy.
        QFile::setPermissions(dir + QStringLiteral("/quelmo"),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QFile qml(dir + QStringLiteral("/data/probe.qml"));
        if (!qml.open(QIODevice::WriteOnly)) return {};
        qml.write("import QtQuick\nRectangle { color: \"white\" }\n");
        return dir;
    }

    // Runs to the end; the exit code, or -1 when it crashed or hung.
    int runToEnd(const QString &dir, const QStringList &args = {}, QByteArray *err = nullptr) {
        QProcess p;
        p.setProcessEnvironment(env());
        p.start(dir + QStringLiteral("/quelmo"), args);
        if (!p.waitForFinished(120000)) {
            p.kill();
            // Waits for the killed process to be gone, so that it is not still running when the
            // test goes on.
            p.waitForFinished();
            return -1;
        }
        if (err) *err = p.readAllStandardError();
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    }

    // Asks the desktop's own tool which entry handles the scheme, so the files are judged by a
    // reader other than the code that wrote them. The text for a timeout cannot equal the name of
    // a desktop entry.
    QString xdgMimeDefault() {
        QProcess p;
        p.setProcessEnvironment(env());
        p.start(QStringLiteral("xdg-mime"), {QStringLiteral("query"), QStringLiteral("default"),
                                             QString::fromLatin1(quel::kSchemeMimeType)});
        if (!p.waitForFinished(60000)) return QStringLiteral("<xdg-mime hung>");
        return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    }

    // Starts a first instance that stays; its output collects in `out`.
    bool startStaying(QProcess &p, const QString &dir, QByteArray &out) {
        p.setProcessEnvironment(env());
        // Error output goes straight to the test's own, so out holds nothing but standard output.
        p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // Connected before the start, so the first lines cannot be missed.
        connect(&p, &QProcess::readyReadStandardOutput, &p, [&p, &out] { out += p.readAllStandardOutput(); });
        p.start(dir + QStringLiteral("/quelmo"), {});
        return p.waitForStarted(30000);
    }

    // The staying app does not end by itself, so it is killed. A process that has already ended is
    // left as it is.
    void stop(QProcess &p) {
        if (p.state() == QProcess::NotRunning) return;
        p.kill();
        p.waitForFinished(30000);
    }

private slots:
    // When a check fails here, Qt Test runs none of the tests. The message then shows the path of
    // the missing module.
    void initTestCase() {
        QVERIFY(tmp_.isValid());
        QVERIFY2(QFile::exists(kStay), qPrintable(kStay));
        QVERIFY(!QStandardPaths::findExecutable(QStringLiteral("xdg-mime")).isEmpty());
    }

    void init() {
        // A fresh user for every test; short, since a socket's path is limited to 107 bytes.
        home_ = tmp_.path() + QStringLiteral("/h") + QString::number(++homes_);
        // Removing a folder that does not exist is no failure.
        QDir(home_).removeRecursively();
        QVERIFY(QDir().mkpath(runtimeDir()));
        // The XDG rules ask for a runtime folder open to its owner alone. Qt prints a warning
        // about one with wider rights, and two tests expect the error output of a start to be
        // empty.
        QFile::setPermissions(runtimeDir(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }

    void firstStartRegistersTheSchemeAsDefault() {
        // Starts with a list in which another program handles the scheme, and checks both files
        // after the first start and after a move.
        const QString dir = programFolder(QStringLiteral("scheme"), kProbe);
        QVERIFY(!dir.isEmpty());
        // The user's own choices stay as they were.
        QDir().mkpath(configHome());
        QFile list(mimeapps());
        QVERIFY(list.open(QIODevice::WriteOnly));
        list.write("[Added Associations]\ntext/plain=editor.desktop;\n\n[Default Applications]\n"
                   "text/html=browser.desktop\nx-scheme-handler/corvante=other.desktop\n");
        list.close();

        QCOMPARE(runToEnd(dir), 7);
        QCOMPARE(xdgMimeDefault(), QStringLiteral("quelmo.desktop"));
        const QByteArray entry = readAll(desktopFile());
        // The path is compared in its unquoted form, so this needs a temporary folder without
        // blanks or other characters that desktopEntryQuotesThePath shows as quoted or doubled.
        // The canonical path is used because the temporary folder may be reached through a
        // symbolic link.
        QVERIFY2(entry.contains("\nExec=" + QFileInfo(dir + "/quelmo").canonicalFilePath().toUtf8() + " %u\n"),
                 entry.constData());
        QVERIFY(entry.contains("\nMimeType=x-scheme-handler/corvante;\n"));
        // The whole file is compared: only the handler of the scheme changes, from other.desktop
        // to quelmo.desktop, while the other group, the html line, the order and the blank line
        // stay.
        QCOMPARE(readAll(mimeapps()), QByteArray("[Added Associations]\ntext/plain=editor.desktop;\n\n"
                                                 "[Default Applications]\ntext/html=browser.desktop\n"
                                                 "x-scheme-handler/corvante=quelmo.desktop\n"));

        // Every start writes it again: the entry follows the program to its new folder.
        const QString moved = programFolder(QStringLiteral("moved"), kProbe);
        QCOMPARE(runToEnd(moved), 7);
        QVERIFY(readAll(desktopFile()).contains("\nExec=" + QFileInfo(moved + "/quelmo").canonicalFilePath().toUtf8()
                                                + " %u\n"));
        QCOMPARE(xdgMimeDefault(), QStringLiteral("quelmo.desktop"));
    }

    // The key stands in the second of two groups with the same name. The first run must replace it
    // there, and the second run must leave the file identical to the byte; a new line on each
    // start would make the list grow without end.
    void aListWithTheGroupTwiceDoesNotGrow() {
        const QString dir = programFolder(QStringLiteral("twice"), kProbe);
        QVERIFY(!dir.isEmpty());
        QDir().mkpath(configHome());
        QFile list(mimeapps());
        QVERIFY(list.open(QIODevice::WriteOnly));
        list.write("[Default Applications]\ntext/html=browser.desktop\n\n[Added Associations]\n"
                   "text/plain=editor.desktop;\n\n[Default Applications]\nx-scheme-handler/corvante=other.desktop\n");
        list.close();

        QCOMPARE(runToEnd(dir), 7);
        const QByteArray first = readAll(mimeapps());
        QVERIFY2(!first.contains("other.desktop"), first.constData());
        QCOMPARE(xdgMimeDefault(), QStringLiteral("quelmo.desktop"));
        QCOMPARE(runToEnd(dir), 7);
        QCOMPARE(readAll(mimeapps()), first);
    }

    void secondStartRestoresTheFirstWindowAndTouchesNothing() {
        const QString dir = programFolder(QStringLiteral("stay"), kStay);
        QVERIFY(!dir.isEmpty());
        QProcess first;
        QByteArray out;
        QVERIFY(startStaying(first, dir, out));
        // The second start may come only once the window is minimized, as the test is about
        // bringing it back from there.
        QTRY_VERIFY_WITH_TIMEOUT(out.contains("state=minimized"), 60000);
        QVERIFY(QFile::exists(desktopFile()));
        // Gone before the second start: it must not write them again.
        QVERIFY(QFile::remove(desktopFile()));
        // The home was fresh, so a successful removal also shows that the first start had written
        // the list.
        QVERIFY(QFile::remove(mimeapps()));

        QByteArray err;
        // Both starts use the staying app. Had the second become an instance of its own it would
        // run until the timeout and give -1, so 0 shows that it handed over and left.
        QCOMPARE(runToEnd(dir, {QStringLiteral("corvante://chat/42")}, &err), 0);
        QVERIFY2(err.isEmpty(), err.constData());
        // The report comes from the first process, whose window is restored while the second is
        // already gone.
        QTRY_VERIFY_WITH_TIMEOUT(out.contains("state=normal"), 30000);
        QVERIFY(!QFile::exists(desktopFile()));
        QVERIFY(!QFile::exists(mimeapps()));
        // Taking the message must not end the first instance.
        QCOMPARE(first.state(), QProcess::Running);
        stop(first);
    }

    void secondStartBeforeTheFirstListensRaisesNothing() {
        // The lock is held, as by a first instance still loading: nobody answers.
        QLockFile held(runtimeDir() + QStringLiteral("/quelmo.lock"));
        // Zero means no waiting: in a fresh home the lock has to be free at once. It is held by
        // this living process and released when held goes out of scope.
        QVERIFY(held.tryLock(0));
        const QString dir = programFolder(QStringLiteral("early"), kProbe);
        QByteArray err;
        // The probe app would have ended with 7, so 0 shows that it was not run. The start gives
        // up quietly although nobody took its message, and it writes neither of the two files.
        QCOMPARE(runToEnd(dir, {}, &err), 0);
        QVERIFY2(err.isEmpty(), err.constData());
        QVERIFY(!QFile::exists(desktopFile()));
        QVERIFY(!QFile::exists(mimeapps()));
    }

    void lockOfAnInstanceThatDiedIsTakenOver() {
        const QString stayDir = programFolder(QStringLiteral("dies"), kStay);
        QProcess first;
        QByteArray out;
        QVERIFY(startStaying(first, stayDir, out));
        // By the first frame the instance is up and has taken its lock.
        QTRY_VERIFY_WITH_TIMEOUT(out.contains("first-frame"), 60000);
        ::kill(pid_t(first.processId()), SIGKILL);
        // Waiting also collects the dead child. Until then its process number would still exist,
        // and the owner of the lock could look alive.
        QVERIFY(first.waitForFinished(30000));
        // SIGKILL leaves no time for tidying up, so the lock file stays behind. The file alone
        // must not keep the next start out.
        QVERIFY(QFile::exists(runtimeDir() + QStringLiteral("/quelmo.lock")));
        // The next start is the first instance again and runs its app (which ends with 7).
        QCOMPARE(runToEnd(programFolder(QStringLiteral("after"), kProbe)), 7);
    }

    void linkIsHandedToTheRunningInstance() {
        // This test process is the running instance.
        qputenv("XDG_RUNTIME_DIR", runtimeDir().toLocal8Bit());
        auto instance = quel::SingleInstance::claim();
        QVERIFY(instance);
        // Claiming and listening are separate steps. Between them a second start finds the
        // instance taken but nobody to answer, the case
        // secondStartBeforeTheFirstListensRaisesNothing covers.
        QVERIFY(instance->listen());
        QVERIFY(!quel::SingleInstance::claim()); // a later claim finds it taken
        QSignalSpy activated(instance.get(), &quel::SingleInstance::activated);

        const QString dir = programFolder(QStringLiteral("link"), kProbe);
        // The ü lies outside ASCII and shows that the link survives both the command line and the
        // message.
        const QString link = QStringLiteral("corvante://chat/42?from=\u00fc");
        // This thread runs no event loop while it waits for the child, so the second start has to
        // finish without the test's loop turning. The signal is then awaited by the QTRY macro,
        // which processes events.
        QCOMPARE(runToEnd(dir, {link}), 0);
        QTRY_COMPARE_WITH_TIMEOUT(activated.size(), 1, 30000);
        QCOMPARE(activated.at(0).at(0).toStringList(), QStringList{link});

        // A start without arguments still activates the running instance, with an empty list.
        QCOMPARE(runToEnd(dir, {}), 0);
        QTRY_COMPARE_WITH_TIMEOUT(activated.size(), 2, 30000);
        QCOMPARE(activated.at(1).at(0).toStringList(), QStringList());

        // Bytes that are not a message are dropped, and the instance keeps answering.
        QLocalSocket junk;
        junk.connectToServer(quel::SingleInstance::socketPath());
        QVERIFY(junk.waitForConnected(10000));
        // A correct length of 5 with five bytes that do not begin with the magic. The size 9 is
        // given because the text begins with zero bytes, at which a plain C string would end.
        junk.write(QByteArray("\x00\x00\x00\x05hello", 9));
        QVERIFY(junk.waitForBytesWritten(10000));
        junk.disconnectFromServer();
        QCOMPARE(runToEnd(dir, {QStringLiteral("corvante://x")}), 0);
        // Three and not four: the dropped bytes caused no activation of their own.
        QTRY_COMPARE_WITH_TIMEOUT(activated.size(), 3, 30000);
        QCOMPARE(activated.at(2).at(0).toStringList(), QStringList{QStringLiteral("corvante://x")});
        // Gives up the claim before the variable is unset, so that it does not outlast the test.
        instance.reset();
        qunsetenv("XDG_RUNTIME_DIR");
    }

    // Outside a desktop, xdg-open reads the entry itself and runs its Exec line.
    void xdgOpenHandsALinkToTheRunningInstance() {
        // xdg-open is needed by this test alone, so its absence skips the test, whereas a missing
        // xdg-mime fails the whole run in initTestCase.
        if (QStandardPaths::findExecutable(QStringLiteral("xdg-open")).isEmpty()) QSKIP("xdg-open is not installed");
        const QString dir = programFolder(QStringLiteral("opener"), kProbe);
        QVERIFY(!dir.isEmpty());
        // Has to come before claim(): once this process is the instance, a start would only hand
        // over and exit with 0, and no entry would be written for xdg-open to find.
        QCOMPARE(runToEnd(dir), 7); // registers the scheme
        qputenv("XDG_RUNTIME_DIR", runtimeDir().toLocal8Bit());
        auto instance = quel::SingleInstance::claim();
        QVERIFY(instance);
        QVERIFY(instance->listen());
        QSignalSpy activated(instance.get(), &quel::SingleInstance::activated);
        const QString link = QStringLiteral("corvante://chat/7");
        QProcess open;
        QProcessEnvironment e = env();
        e.insert(QStringLiteral("DISPLAY"), QStringLiteral(":0")); // a display without a desktop; the program stays offscreen
        open.setProcessEnvironment(e);
        open.start(QStringLiteral("xdg-open"), {link});
        QVERIFY(open.waitForFinished(60000));
        const QByteArray said = open.readAllStandardError();
        QVERIFY2(open.exitStatus() == QProcess::NormalExit && open.exitCode() == 0, said.constData());
        QTRY_COMPARE_WITH_TIMEOUT(activated.size(), 1, 30000);
        // The link takes the place of %u in the Exec line and arrives as the only argument.
        QCOMPARE(activated.at(0).at(0).toStringList(), QStringList{link});
        instance.reset();
        qunsetenv("XDG_RUNTIME_DIR");
    }

    // taken tells whether argumentsOf accepts the message, count how many texts it then holds. For
    // refused messages count is 0 and is not compared.
    void messagesOfALaterStart_data() {
        QTest::addColumn<QByteArray>("message");
        QTest::addColumn<bool>("taken");
        QTest::addColumn<int>("count");
        QTest::newRow("a link") << messageOf({QStringLiteral("corvante://chat/42")}) << true << 1;
        QTest::newRow("nothing") << messageOf({}) << true << 0;
        // The highest accepted number of arguments is 64; the next row has one more and is refused
        // as a whole, not shortened.
        QTest::newRow("64 arguments") << messageOf(many(64)) << true << 64;
        QTest::newRow("65 arguments") << messageOf(many(65)) << false << 0;
        // The count is a claim of the sender. This one is above the limit, the one in the next row
        // is within it, but no texts follow either.
        QTest::newRow("count 0xFFFFFFFF") << countOnly(0xFFFFFFFF) << false << 0;
        QTest::newRow("count 64, nothing after") << countOnly(64) << false << 0;
        QTest::newRow("other magic") << messageOf({QStringLiteral("x")}, 0x51554c32) << false << 0;
        // The first four bytes are the magic, so the count is missing.
        QTest::newRow("magic only") << messageOf({}).left(4) << false << 0;
        QTest::newRow("empty") << QByteArray() << false << 0;
        // A message has to end with its last text: one byte left over is refused, just like three
        // bytes too few in the next row.
        QTest::newRow("a byte more") << messageOf({QStringLiteral("x")}) + '\0' << false << 0;
        QTest::newRow("cut in a text") << messageOf({QStringLiteral("corvante://x")}).chopped(3) << false << 0;
        // The text claims 3 bytes and brings 3, but a UTF-16 unit takes two, so the length cannot
        // be right.
        QByteArray odd = countOnly(1);
        QDataStream(&odd, QIODevice::Append) << quint32(3) << quint8('a') << quint8(0) << quint8('b');
        QTest::newRow("odd length of a text") << odd << false << 0;
        // 32752 units are 65504 bytes; with magic, count and text length, four bytes each, the
        // message has 65516 and stays below 65536. The 16 units added in the last row are 32 bytes
        // more, which makes 65548.
        const QString big(32 * 1024 - 16, QLatin1Char('x')); // 2 bytes a unit
        QTest::newRow("just within 64 KB") << messageOf({big}) << true << 1;
        QTest::newRow("over 64 KB") << messageOf({big + QStringLiteral("xxxxxxxxxxxxxxxx")}) << false << 0;
    }
    void messagesOfALaterStart() {
        QFETCH(QByteArray, message);
        QFETCH(bool, taken);
        QFETCH(int, count);
        const std::optional<QStringList> got = quel::SingleInstance::argumentsOf(message);
        QCOMPARE(got.has_value(), taken);
        if (got) QCOMPARE(got->size(), count);
    }

    // These rows go through a real socket with their length in front, unlike
    // messagesOfALaterStart, which calls the parser directly.
    void hostileMessagesAreDropped_data() {
        QTest::addColumn<QByteArray>("bytes");
        // 4 bytes of length, 4 of magic and 4 of count.
        QTest::newRow("12 bytes asking for 0xFFFFFFFF texts") << framed(countOnly(0xFFFFFFFF));
        QTest::newRow("65 arguments") << framed(messageOf(many(65)));
        // 51200 units are 102400 bytes of text, well above the 64 KB limit.
        QTest::newRow("100 KB") << framed(messageOf({QString(50 * 1024, QLatin1Char('x'))}));
    }
    void hostileMessagesAreDropped() {
        QFETCH(QByteArray, bytes);
        qputenv("XDG_RUNTIME_DIR", runtimeDir().toLocal8Bit());
        auto instance = quel::SingleInstance::claim();
        QVERIFY(instance);
        QVERIFY(instance->listen());
        QSignalSpy activated(instance.get(), &quel::SingleInstance::activated);

        QLocalSocket hostile;
        hostile.connectToServer(quel::SingleInstance::socketPath());
        QVERIFY(hostile.waitForConnected(10000));
        // This side never disconnects, so the unconnected state awaited below can only come from
        // the instance closing the connection.
        hostile.write(bytes);
        QVERIFY(hostile.waitForBytesWritten(10000));
        // The instance drops the connection and goes on answering.
        QTRY_COMPARE_WITH_TIMEOUT(hostile.state(), QLocalSocket::UnconnectedState, 10000);
        QLocalSocket later;
        later.connectToServer(quel::SingleInstance::socketPath());
        QVERIFY(later.waitForConnected(10000));
        later.write(framed(messageOf({QStringLiteral("corvante://chat/7")})));
        QVERIFY(later.waitForBytesWritten(10000));
        // Exactly one activation, and it carries the link of the later connection, so the dropped
        // message raised nothing.
        QTRY_COMPARE_WITH_TIMEOUT(activated.size(), 1, 10000);
        QCOMPARE(activated.at(0).at(0).toStringList(), QStringList{QStringLiteral("corvante://chat/7")});
        instance.reset();
        qunsetenv("XDG_RUNTIME_DIR");
    }

    void desktopEntryQuotesThePath_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("exec"); // the Exec line; empty when no entry is made
        QTest::newRow("plain") << QStringLiteral("/opt/quelmo/quelmo") << QByteArray("Exec=/opt/quelmo/quelmo %u");
        QTest::newRow("blank") << QStringLiteral("/opt/my apps/quelmo") << QByteArray("Exec=\"/opt/my apps/quelmo\" %u");
        // Two layers of escaping meet here. Inside quotes the Exec rules put a backslash before a
        // double quote, a backtick and a dollar sign; the rules for values in the file then double
        // each backslash. A double quote thus ends up behind two backslashes.
        QTest::newRow("reserved") << QStringLiteral("/o/a\"b`c$d/q") << QByteArray("Exec=\"/o/a\\\\\"b\\\\`c\\\\$d/q\" %u");
        // One backslash becomes two by the quoting and four by the escaping of the value.
        QTest::newRow("backslash") << QStringLiteral("/o/a\\b/q") << QByteArray("Exec=\"/o/a\\\\\\\\b/q\" %u");
        // An apostrophe calls for quotes around the path but needs no backslash.
        QTest::newRow("apostrophe") << QStringLiteral("/o/it's/q") << QByteArray("Exec=\"/o/it's/q\" %u");
        // A percent sign begins a field code such as %u, so one that belongs to the path is
        // doubled. By itself it does not call for quotes.
        QTest::newRow("percent") << QStringLiteral("/o/100%u/q") << QByteArray("Exec=/o/100%%u/q %u");
        QTest::newRow("percent, quoted") << QStringLiteral("/o/1 0%/q") << QByteArray("Exec=\"/o/1 0%%/q\" %u");
        QTest::newRow("non-ascii") << QStringLiteral("/o/\u00fc/q") << QByteArray("Exec=/o/\xc3\xbc/q %u");
        // A line break in the path would begin a new line in the entry, here one with a key of its
        // own, so no entry is made at all.
        QTest::newRow("newline") << QStringLiteral("/o/a\nX-Evil=1/q") << QByteArray();
        QTest::newRow("empty") << QString() << QByteArray();
    }
    void desktopEntryQuotesThePath() {
        QFETCH(QString, path);
        QFETCH(QByteArray, exec);
        const auto text = quel::desktopEntryText(path);
        QCOMPARE(text.has_value(), !exec.isEmpty());
        if (!text) return;
        // The text is split into lines so that the Exec line has to match as a whole, with nothing
        // before or after it.
        QVERIFY2(text->split('\n').contains(exec), text->constData());
        QVERIFY(text->startsWith("[Desktop Entry]\n"));
    }

    void defaultHandlerKeepsTheRestOfTheList_data() {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QByteArray>("after");
        const QByteArray mine = "x-scheme-handler/corvante=quelmo.desktop";
        // A list that does not exist is passed as empty bytes and becomes one with just the group
        // and the key.
        QTest::newRow("no file") << QByteArray() << "[Default Applications]\n" + mine + "\n";
        // A missing group goes to the end, set off by a blank line from what stands before it.
        QTest::newRow("no group") << QByteArray("[Added Associations]\na/b=x.desktop;\n")
                                  << "[Added Associations]\na/b=x.desktop;\n\n[Default Applications]\n" + mine + "\n";
        // The key goes behind the last entry of the group, before the blank line that separates it
        // from the next one.
        QTest::newRow("group without key")
            << QByteArray("[Default Applications]\na/b=x.desktop\n\n[Added Associations]\nc/d=y.desktop;\n")
            << "[Default Applications]\na/b=x.desktop\n" + mine + "\n\n[Added Associations]\nc/d=y.desktop;\n";
        QTest::newRow("other handler") << QByteArray("[Default Applications]\nx-scheme-handler/corvante=z.desktop\n")
                                       << "[Default Applications]\n" + mine + "\n";
        QTest::newRow("already") << "[Default Applications]\n" + mine + "\n" << "[Default Applications]\n" + mine + "\n";
        // Only Default Applications counts. The same key under Added Associations has another
        // meaning and stays untouched, and the group is added.
        QTest::newRow("key in another group only")
            << QByteArray("[Added Associations]\nx-scheme-handler/corvante=z.desktop;\n")
            << "[Added Associations]\nx-scheme-handler/corvante=z.desktop;\n\n[Default Applications]\n" + mine + "\n";
        // The last line first gets its missing newline; otherwise the key would be glued to
        // a/b=x.desktop.
        QTest::newRow("no final newline") << QByteArray("[Default Applications]\na/b=x.desktop")
                                          << "[Default Applications]\na/b=x.desktop\n" + mine + "\n";
        // The group twice: the key is replaced wherever it stands, else added to the first.
        const QByteArray other = "x-scheme-handler/corvante=z.desktop";
        // The key is not also added to the first group, although that one lacks it.
        QTest::newRow("two groups, key in the second")
            << "[Default Applications]\na/b=x.desktop\n\n[Added Associations]\nc/d=y.desktop;\n\n"
               "[Default Applications]\n" + other + "\n"
            << "[Default Applications]\na/b=x.desktop\n\n[Added Associations]\nc/d=y.desktop;\n\n"
               "[Default Applications]\n" + mine + "\n";
        QTest::newRow("two groups, key in neither")
            << QByteArray("[Default Applications]\na/b=x.desktop\n\n[Default Applications]\nc/d=y.desktop\n")
            << "[Default Applications]\na/b=x.desktop\n" + mine + "\n\n[Default Applications]\nc/d=y.desktop\n";
        QTest::newRow("two groups, key in both")
            << "[Default Applications]\n" + other + "\n[Default Applications]\n" + other + "\n"
            << "[Default Applications]\n" + mine + "\n[Default Applications]\n" + mine + "\n";
        // Our handler is already present in the second group, so the bytes come back unchanged.
        QTest::newRow("two groups, ours in the second")
            << "[Default Applications]\na/b=x.desktop\n[Default Applications]\n" + mine + "\n"
            << "[Default Applications]\na/b=x.desktop\n[Default Applications]\n" + mine + "\n";
    }
    void defaultHandlerKeepsTheRestOfTheList() {
        QFETCH(QByteArray, before);
        QFETCH(QByteArray, after);
        QCOMPARE(quel::withDefaultHandler(before), after);
        // Every start writes it again: the second writing changes nothing.
        QCOMPARE(quel::withDefaultHandler(after), after);
    }
};

// Provides a QCoreApplication without a GUI: sockets, processes and the QTRY macros need its event
// loop, while windows are opened only by the child processes.
QTEST_GUILESS_MAIN(TestHostInstance)
#include "test_host_instance.moc"
