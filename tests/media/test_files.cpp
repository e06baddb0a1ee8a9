/*
 * Checks the rules for files in messages: size texts, endings and signs, names taken from peers,
 * what may be sent, and saving to disk. Most tests are tables, where a _data function supplies
 * rows of input and expected result and the function of the same name runs for each row. The
 * private media folder is process-wide state, set before the first test to a path in a temporary
 * folder; the video paths depend on it.
 */
#include "media/files.h"
#include "core/private_dir.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

using namespace quel;

namespace {
// Wraps the file map under the key "f" of the body, where fileNameOf() and fileSizeOf() find the
// name "n" and the size "s".
Msg fileMsg(const QString &kind, const QJsonObject &f) {
    Msg m;
    m.kind = kind;
    m.body = QJsonObject{{QStringLiteral("f"), f}};
    return m;
}
} // namespace

class TestFiles : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;

private slots:
    void initTestCase() { setPrivateMediaDir(dir_.filePath(QStringLiteral("private"))); }

    void sizeTexts_data() {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("0") << qint64(0) << "0 B";
        QTest::newRow("1023") << qint64(1023) << "1023 B";
        QTest::newRow("1024") << qint64(1024) << "1 KB";
        QTest::newRow("1536 rounds up") << qint64(1536) << "2 KB";
        // The unit is picked before rounding: 1048575 is still below 1 MiB, and 1023.999 KB then
        // rounds to 1024 KB instead of turning into 1.0 MB.
        QTest::newRow("just under a MiB") << qint64(1048575) << "1024 KB";
        QTest::newRow("1 MiB") << qint64(1048576) << "1.0 MB";
        // 16462643 / 1048576 = 15.70; megabytes carry one decimal while kilobytes carry none.
        QTest::newRow("15.7 MB") << qint64(16462643) << "15.7 MB";
    }
    void sizeTexts() {
        QFETCH(qint64, bytes);
        QFETCH(QString, text);
        QCOMPARE(sizeText(bytes), text);
    }

    void endingsAndLooks_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("ending");
        QTest::addColumn<QString>("sign");
        QTest::addColumn<QRgb>("color");
        QTest::newRow("capital PDF") << "Report.PDF" << "pdf" << "pdf" << QRgb(0xFFDC2626);
        QTest::newRow("docx") << "cv.docx" << "docx" << "doc" << QRgb(0xFF2563EB);
        QTest::newRow("txt") << "notes.txt" << "txt" << "doc" << QRgb(0xFF2563EB);
        QTest::newRow("csv") << "sales.csv" << "csv" << "table" << QRgb(0xFF16A34A);
        QTest::newRow("pptx") << "deck.pptx" << "pptx" << "slides" << QRgb(0xFFEA580C);
        QTest::newRow("7z") << "all.7z" << "7z" << "zip" << QRgb(0xFF7C3AED);
        QTest::newRow("apk") << "app.apk" << "apk" << "android" << QRgb(0xFF059669);
        QTest::newRow("mp4") << "clip.mp4" << "mp4" << "film" << QRgb(0xFF0F172A);
        // Just the part after the last point counts, and six letters (next row) are already too
        // many for an ending. A name without a usable ending gets the plain file sign.
        QTest::newRow("tar.gz is gz") << "archive.tar.gz" << "gz" << "file" << QRgb(0xFF475569);
        QTest::newRow("six letters is no ending") << "file.abcdef" << "" << "file" << QRgb(0xFF475569);
        QTest::newRow("no ending") << "README" << "" << "file" << QRgb(0xFF475569);
        QTest::newRow("non-ASCII ending") << "file.pdé" << "" << "file" << QRgb(0xFF475569);
        QTest::newRow("trailing point") << "file." << "" << "file" << QRgb(0xFF475569);
    }
    void endingsAndLooks() {
        QFETCH(QString, name);
        QFETCH(QString, ending);
        QFETCH(QString, sign);
        QFETCH(QRgb, color);
        QCOMPARE(endingOf(name), ending);
        QCOMPARE(fileLook(name).sign, sign);
        QCOMPARE(fileLook(name).color.rgba(), color);
    }

    void namesAndSizesOfMessages_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QJsonObject>("f");
        QTest::addColumn<QString>("name");
        QTest::addColumn<qint64>("size");
        QTest::newRow("named file") << "file" << QJsonObject{{"n", " plan.pdf "}, {"s", 2048}} << "plan.pdf" << qint64(2048);
        // The fraction is cut, not rounded: 10.7 becomes 10.
        QTest::newRow("file without a name") << "file" << QJsonObject{{"s", 10.7}} << "file" << qint64(10);
        QTest::newRow("video without a name") << "video" << QJsonObject{} << "video.mp4" << qint64(0);
        // Blanks are trimmed first, so a name of blanks counts as missing and the kind supplies
        // the default.
        QTest::newRow("photo without a name") << "photo" << QJsonObject{{"n", "   "}} << "photo.jpg" << qint64(0);
        // JSON text is not converted, even when it holds a number.
        QTest::newRow("size as text is none") << "file" << QJsonObject{{"n", "a.zip"}, {"s", "2048"}} << "a.zip" << qint64(0);
        QTest::newRow("negative size is none") << "file" << QJsonObject{{"n", "a"}, {"s", -5}} << "a" << qint64(0);
    }
    void namesAndSizesOfMessages() {
        QFETCH(QString, kind);
        QFETCH(QJsonObject, f);
        QFETCH(QString, name);
        QFETCH(qint64, size);
        const Msg m = fileMsg(kind, f);
        QCOMPARE(fileNameOf(m), name);
        QCOMPARE(fileSizeOf(m), size);
    }

    void aMessageWithoutBodyHasAnEmptyFileMap() {
        Msg m;
        m.kind = QStringLiteral("file");
        QCOMPARE(fileNameOf(m), QStringLiteral("file"));
        QCOMPARE(fileSizeOf(m), 0);
    }

    void namesFromPeersAreMadeSafe_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("safe");
        QTest::newRow("ordinary") << "Report 2026.pdf" << "Report 2026.pdf";
        // Slashes become underscores, giving ".._.._.bashrc", and the points in front are dropped:
        // "_.._.bashrc".
        QTest::newRow("path up and out") << "../../.bashrc" << "_.._.bashrc";
        QTest::newRow("absolute path") << "/etc/passwd" << "_etc_passwd";
        QTest::newRow("windows path") << "C:\\Windows\\win.ini" << "C__Windows_win.ini";
        QTest::newRow("hidden file") << ".profile" << "profile";
        QTest::newRow("control characters") << QString::fromUtf8("a\nb\tc\x01.txt") << "abc.txt";
        // Windows reserves such device names even with an ending, so an underscore goes in front.
        QTest::newRow("device name") << "CON.txt" << "_CON.txt";
        QTest::newRow("device name alone") << "nul" << "_nul";
        // Dropping the points in front leaves nothing, and the fallback name steps in.
        QTest::newRow("nothing left") << "..." << "file";
        QTest::newRow("empty") << "" << "file";
        QTest::newRow("hindi kept") << "बिल.pdf" << "बिल.pdf";
        // Names are cut once at 200 UTF-8 bytes, between code points, keeping the ending.
        QTest::newRow("long, ending kept") << QString(300, QLatin1Char('a')) + ".pdf"
                                           << QString(196, QLatin1Char('a')) + ".pdf";
        // 196 letters and 4 bytes of ending are exactly 200, so nothing is cut; the row above
        // keeps the same 196 out of 300.
        QTest::newRow("200 bytes kept whole") << QString(196, QLatin1Char('c')) + ".txt"
                                              << QString(196, QLatin1Char('c')) + ".txt";
        // An emoji takes 4 bytes and ".Docx" takes 5, so 195 remain: 48 emoji fill 192, and a 49th
        // would not fit.
        QTest::newRow("emoji not split") << QStringLiteral("\U0001F600").repeated(60) + ".Docx"
                                         << QStringLiteral("\U0001F600").repeated(48) + ".Docx";
        // Each letter takes 3 bytes: 66 make 198, 67 would make 201.
        QTest::newRow("hindi cut on a letter") << QStringLiteral("ब").repeated(100) << QStringLiteral("ब").repeated(66);
        QTest::newRow("no ending") << QString(250, QLatin1Char('b')) << QString(200, QLatin1Char('b'));
        // An ending this long is not recognised as one, so nothing is reserved for it and the cut
        // falls at 200.
        QTest::newRow("too long for an ending") << QString(300, QLatin1Char('a')) + ".markdown"
                                                << QString(200, QLatin1Char('a'));
        // The cut after 200 bytes would leave a blank at the end, which is trimmed: 199 remain.
        QTest::newRow("cut before a blank") << QString(199, QLatin1Char('a')) + " bbbb" << QString(199, QLatin1Char('a'));
        QTest::newRow("lone surrogate counts 3 bytes") << QString(QChar(0xD800)).repeated(70)
                                                       << QString(QChar(0xD800)).repeated(66);
        // With 600,000 points, work that grows with the square of the length would make this row
        // noticeably slow.
        QTest::newRow("many leading points") << QString(600000, QLatin1Char('.')) + "x.pdf" << "x.pdf";
    }
    void namesFromPeersAreMadeSafe() {
        QFETCH(QString, name);
        QFETCH(QString, safe);
        QCOMPARE(safeFileName(name), safe);
    }

    void documentsThatMayBeSent_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<qint64>("size");
        QTest::addColumn<QString>("problem");
        QTest::addColumn<QString>("mime");
        QTest::newRow("txt in capitals") << "notes.TXT" << qint64(10) << "" << "text/plain";
        // The limit itself is allowed: 16 * 1024 * 1024 = 16777216.
        QTest::newRow("exactly 16 MiB") << "big.pdf" << qint64(16777216) << "" << "application/pdf";
        QTest::newRow("one byte more") << "big.pdf" << qint64(16777217) << kDocumentTooLarge << "application/pdf";
        QTest::newRow("no ending") << "README" << qint64(10) << kDocumentKindRefused << "";
        QTest::newRow("program") << "setup.exe" << qint64(10) << kDocumentKindRefused << "";
        QTest::newRow("apk") << "app.apk" << qint64(10) << "" << "application/vnd.android.package-archive";
        QTest::newRow("7z") << "a.7z" << qint64(10) << "" << "application/x-7z-compressed";
    }
    void documentsThatMayBeSent() {
        QFETCH(QString, name);
        QFETCH(qint64, size);
        QFETCH(QString, problem);
        QFETCH(QString, mime);
        // No problem comes back as an empty optional, which value_or() turns into the empty text
        // of the rows.
        QCOMPARE(documentProblem(name, size).value_or(QString()), problem);
        QCOMPARE(documentMime(endingOf(name)), mime);
    }

    void videosThatMayBeSent_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<qint64>("size");
        QTest::addColumn<QString>("problem");
        QTest::addColumn<QString>("sentAs");
        QTest::newRow("capital MP4") << "/home/a/Clip.MP4" << qint64(100) << "" << "Clip.mp4";
        // Without its ending the name is empty, so "video" takes its place.
        QTest::newRow("only the ending") << "/home/a/.mp4" << qint64(100) << "" << "video.mp4";
        // The name to send is worked out even for a refused file; it does not depend on
        // videoProblem().
        QTest::newRow("MOV refused") << "/home/a/clip.mov" << qint64(100) << kVideoNotMp4 << "clip.mp4";
        QTest::newRow("too large") << "/home/a/long.mp4" << qint64(16777217) << kVideoTooLarge << "long.mp4";
    }
    void videosThatMayBeSent() {
        QFETCH(QString, path);
        QFETCH(qint64, size);
        QFETCH(QString, problem);
        QFETCH(QString, sentAs);
        QCOMPARE(videoProblem(path, size).value_or(QString()), problem);
        QCOMPARE(videoSendName(QFileInfo(path).fileName()), sentAs);
    }

    void videoFilesAreNamedByAHashInThePrivateFolder() {
        const QString a = videoTempPath(QStringLiteral("4711"));
        // An id with path steps in it must not lead out of the folder.
        const QString b = videoTempPath(QStringLiteral("../../4711"));
        QVERIFY(a.startsWith(privateMediaDir() + QLatin1Char('/')));
        QVERIFY(b.startsWith(privateMediaDir() + QLatin1Char('/')));
        QVERIFY(a.endsWith(QStringLiteral(".mp4")));
        QVERIFY(!a.contains(QStringLiteral("4711")));
        QVERIFY(a != b);
        // startsWith() alone would accept "<folder>/../../4711.mp4"; comparing the parent path
        // shows that the file lies directly in the folder.
        QCOMPARE(QFileInfo(b).path(), privateMediaDir());
    }

    void writingIsWholeOrNothing() {
        const QString path = dir_.filePath(QStringLiteral("saved.bin"));
        QVERIFY(writeWhole(path, QByteArray("first")));
        // The same length, other bytes: written all the same.
        QVERIFY(writeWhole(path, QByteArray("other")));
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("other"));
        f.close();
        // A place that cannot be written leaves nothing half-done.
        QVERIFY(!writeWhole(dir_.filePath(QStringLiteral("missing/folder/x.bin")), QByteArray("x")));
        QVERIFY(!writeWhole(QString(), QByteArray("x")));
    }
};

// QColor values and files need no GUI application.
QTEST_GUILESS_MAIN(TestFiles)
#include "test_files.moc"
