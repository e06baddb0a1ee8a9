// The document window on screen against the local service: a PDF proof shown as
// the pages the service renders, a photo sized to fit, files it cannot show,
// failures of the download and of the rendering, saving, closing, and the link
// that opens it.
#include "business/order_rig.h"
#include "business/screen_rig.h"

#include "business/doc_view.h"
#include "business/popup.h"
#include "media/files.h"
#include "ui/file_dialog_driver.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImageWriter>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>

using namespace quel;
using namespace quel::orders;
using namespace quel::screens;
using quel::service::textPdf;

namespace {

// Encodes a test photo in memory. The ellipse covers the middle half each way: for 100 by 50 it is
// 50 by 25, starting at 25, 12.5.
QByteArray picture(int w, int h, const char *format = "jpeg")
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(QColor(0x00A884));
    QPainter p(&img);
    p.setBrush(QColor(0xFB923C));
    p.drawEllipse(QRectF(w * 0.25, h * 0.25, w * 0.5, h * 0.5));
    // The painter must let go of the image before it is encoded.
    p.end();
    QByteArray out;
    QBuffer buf(&out);
    buf.open(QIODevice::WriteOnly);
    QImageWriter(&buf, format).write(img);
    return out;
}

// One text for each page, numbered from 1: pagesOf(3) gives Room 1 to Room 3. The page totals
// checked below rely on textPdf making one page of each entry.
QStringList pagesOf(int n)
{
    QStringList out;
    for (int i = 0; i < n; ++i) out << QStringLiteral("Room %1\n\nWalls primed and painted.\nTwo coats.").arg(i + 1);
    return out;
}

} // namespace

// Each test puts a file into its own local service under a path, opens the window on that path and
// reads the result through Shown. Only the temporary home folder is shared between tests, so a
// test that writes there has to clean up after itself.
class TestScreenDocWindow : public QObject {
    Q_OBJECT
    QTemporaryDir dir_;
    QString downloads_;

    // Finds the document window by object name at every call instead of keeping a pointer, so
    // doc() turns null once the window is gone. Declare it after the OrderRig: it is then
    // destroyed first, while the store its window uses still exists.
    struct Shown {
        Window window;
        // Set when the task from showDocument finishes, and only for windows opened through
        // open().
        bool closed = false;
        QQuickItem *doc() const { return window.item(QStringLiteral("docWindow")); }
        // Null without a window, so call it only after open() has succeeded or doc() has been
        // waited for.
        DocWindowState *state() const
        {
            QQuickItem *d = doc();
            return d ? qobject_cast<DocWindowState *>(d->property("docState").value<QObject *>()) : nullptr;
        }
        QQuickItem *item(const QString &name) const { return shown(doc(), name); }
        QString message() const { return textOf(item(QStringLiteral("docMessage"))); }
        // Without a card this is the invalid size of -1 by -1, which matches no expected size, so
        // the comparison fails cleanly instead of following a null pointer.
        QSizeF card() const
        {
            QQuickItem *c = item(QStringLiteral("docCard"));
            return c ? QSizeF(c->width(), c->height()) : QSizeF();
        }
    };

    // Returns true once the window has fully faded in, which says nothing about the download: the
    // caller waits for the state it needs. With no name given, the title comes from the path. The
    // default height of 800 goes into the card sizes expected below.
    bool open(Shown &s, OrderRig &rig, const QString &path, const QString &name = {}, QSize size = {1280, 800})
    {
        if (!s.window.show(size)) return false;
        // The window root is the context of the callback, so the callback, which holds a reference
        // to s, is not run after the root is gone.
        QCoro::connect(showDocument(s.window.root, rig.c1->store.get(), path, name), s.window.root, [&s] { s.closed = true; });
        return QTest::qWaitFor([&] { return s.doc() && s.doc()->opacity() >= 1.0; }, 5000);
    }

private slots:
    void initTestCase()
    {
        // Toasts stay up for a minute, so one that should not have appeared is still there when a
        // test looks for it after a fixed wait.
        toastMs = 60000;
        // The save dialog starts in the user's Downloads: ours.
        qputenv("HOME", dir_.path().toUtf8());
        // Qt reads the user's folder settings from here. Pointing it into the empty temporary
        // folder keeps a setting on the machine from sending Downloads somewhere else.
        qputenv("XDG_CONFIG_HOME", dir_.filePath(QStringLiteral(".config")).toUtf8());
        downloads_ = dir_.filePath(QStringLiteral("Downloads"));
        QVERIFY(QDir().mkpath(downloads_));
    }

    // With six pages the service renders four and the window says so. With three it renders them
    // all, and the empty text also tells the test to check that no such line appears.
    void aPdfShowsTheRenderedPages_data()
    {
        QTest::addColumn<int>("pages");
        QTest::addColumn<int>("shownPages");
        QTest::addColumn<QString>("more");
        QTest::newRow("more pages than rendered") << 6 << 4 << "Showing 4 of 6 pages. Save the file to see all of it.";
        QTest::newRow("every page rendered") << 3 << 3 << "";
    }
    // Follows one PDF through its stages: downloading, rendered, then scrolled to the end of the
    // list.
    void aPdfShowsTheRenderedPages()
    {
        QFETCH(int, pages);
        QFETCH(int, shownPages);
        QFETCH(QString, more);
        OrderRig rig;
        QVERIFY(rig.c1->start());
        rig.svc.orders().setProof(rig.order, textPdf(pagesOf(pages), QStringLiteral("Painting completion report")),
                                  QStringLiteral("report.pdf"));
        const QString path = QStringLiteral("/api/jobs/%1/proof").arg(rig.order);
        // Holds the answer back for 1.2 seconds, so the window is still downloading when open()
        // returns. Without the delay the checks of the spinner and the absent Save would race with
        // the download.
        rig.svc.delayHead(path, 1200);
        Shown s;
        QVERIFY(open(s, rig, path, QStringLiteral("Painting report.pdf")));
        // Downloading: a spinner, the name, no Save yet.
        QVERIFY(s.item(QStringLiteral("docSpinner")));
        QVERIFY(!s.item(QStringLiteral("docSave")));
        QCOMPARE(textOf(s.item(QStringLiteral("docName"))), QStringLiteral("Painting report.pdf"));
        QCOMPARE(textOf(s.item(QStringLiteral("docSign"))), QStringLiteral("📎"));
        if (pages == 6) QVERIFY(screenshot(s.window.win(), QStringLiteral("doc_window_loading")));
        QTRY_VERIFY_WITH_TIMEOUT(s.state()->hasPages(), 15000);
        QCOMPARE(s.state()->kind(), QStringLiteral("pdf"));
        // The paper clip has given way to the PDF sign: the kind is settled only when the file is
        // there, even though the name already ended in .pdf.
        QCOMPARE(textOf(s.item(QStringLiteral("docSign"))), QStringLiteral("📄"));
        QVERIFY(s.item(QStringLiteral("docSave")));
        QCOMPARE(s.state()->pageCount(), shownPages);
        QCOMPARE(s.state()->pageTotal(), pages);
        QCOMPARE(s.state()->moreLine(), more);
        // 0.84 of the window height of 800 is 672, so the card is 640 by 672.
        QCOMPARE(s.card(), QSizeF(640, 0.84 * 800));
        QTRY_VERIFY(s.item(QStringLiteral("docPage_0")));
        QCOMPARE(textOf(shown(s.item(QStringLiteral("docPages")), QStringLiteral("docPageCaption"))), QStringLiteral("Page 1"));
        QVERIFY(!s.state()->pageImage(0).isNull());
        // One request to the renderer has to serve all the pages shown.
        QCOMPARE(rig.svc.orders().pageRenders(), 1);
        QVERIFY(screenshot(s.window.win(), pages == 6 ? QStringLiteral("doc_window_pdf") : QStringLiteral("doc_window_pdf_whole")));
        QQuickItem *list = s.item(QStringLiteral("docPages"));
        // The line about further pages comes after the last page, so the list has to be scrolled
        // down before it can be looked for.
        QMetaObject::invokeMethod(list, "positionViewAtEnd");
        if (!more.isEmpty()) {
            QTRY_COMPARE(textOf(shown(list, QStringLiteral("docMoreLine"))), more);
            QVERIFY(screenshot(s.window.win(), QStringLiteral("doc_window_pdf_more")));
        } else {
            // An absence cannot be polled for, as the check would pass at once. The short wait
            // gives the list time to settle at its end first.
            QTest::qWait(100);
            QVERIFY(!shown(list, QStringLiteral("docMoreLine")));
        }
    }

    // Both photos are twice as wide as high, and both cards are half their width plus 55 high: 280
    // / 2 + 55 = 195 and 920 / 2 + 55 = 515. The small photo gets a card wider than itself, the
    // large one is scaled down.
    void aPhotoIsSizedToFit_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QSizeF>("card");
        QTest::newRow("small photo") << QSize(100, 50) << QSizeF(280, 195);
        QTest::newRow("wide photo") << QSize(2000, 1000) << QSizeF(920, 515);
    }
    void aPhotoIsSizedToFit()
    {
        QFETCH(QSize, size);
        QFETCH(QSizeF, card);
        OrderRig rig;
        QVERIFY(rig.c1->start());
        rig.svc.orders().setDealProof(rig.order, picture(size.width(), size.height()), QStringLiteral("payment.jpg"));
        Shown s;
        QVERIFY(open(s, rig, QStringLiteral("/api/jobs/%1/deal/proof").arg(rig.order)));
        // The size of the card depends on the photo's own size, so nothing about it can be checked
        // before that is known.
        QTRY_VERIFY(s.state()->pictureKnown());
        QCOMPARE(s.state()->kind(), QStringLiteral("image"));
        QCOMPARE(textOf(s.item(QStringLiteral("docSign"))), QStringLiteral("\U0001F5BC\uFE0F"));
        // The name is the path's last part.
        QCOMPARE(textOf(s.item(QStringLiteral("docName"))), QStringLiteral("proof"));
        QTRY_COMPARE(s.card(), card); // grown over 160 ms
        QVERIFY(s.item(QStringLiteral("docPicture")));
        QVERIFY(screenshot(s.window.win(), QStringLiteral("doc_window_photo_%1x%2").arg(size.width()).arg(size.height())));
    }

    void filesItCannotShow_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("shot");
        // The bytes begin as a JPEG does but hold only text after that. They are served under a
        // name ending in .txt, yet the photo message is expected: the content decides the kind,
        // not the name.
        QTest::newRow("not a picture after all") << QByteArray("\xFF\xD8\xFF\xE0 this is no picture at all", 30)
                                                 << "This photo cannot be shown here. You can save it." << "doc_window_bad_photo";
        QTest::newRow("another kind") << QByteArray("Just some notes about the work.")
                                      << "This kind of file cannot be shown here. You can save it." << "doc_window_other";
    }
    void filesItCannotShow()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, message);
        QFETCH(QString, shot);
        OrderRig rig;
        QVERIFY(rig.c1->start());
        rig.svc.orders().setDocument(QStringLiteral("/api/web-services/7/response-file/0123456789abcdef01/Notes.txt"), bytes);
        Shown s;
        QVERIFY(open(s, rig, QStringLiteral("/api/web-services/7/response-file/0123456789abcdef01/Notes.txt")));
        // On failure this prints the window's error and the paths the service was asked for, which
        // tells a wrong address from a failed download.
        QTRY_VERIFY2(s.state()->hasBytes(), qPrintable(s.state()->error() + rig.svc.requestPaths().join(QLatin1Char(' '))));
        QString shownText;
        // The message may stand in either of two places: in the picture's stead when decoding
        // fails, or as the window's general message. The assignment inside the condition reads the
        // first place again at each try.
        QTRY_VERIFY((shownText = textOf(s.item(QStringLiteral("docPictureUnshown")))) == message || s.message() == message);
        QVERIFY(s.item(QStringLiteral("docSave")));
        QCOMPARE(s.card(), QSizeF(640, 0.84 * 800)); // the default size
        QVERIFY(screenshot(s.window.win(), shot));
    }

    // The last column follows from where the fault strikes. In the first three rows the file never
    // arrives whole, so there is nothing to save. In the others only the rendering fails and the
    // downloaded file can still be saved.
    void failures_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("save");
        QTest::newRow("gone") << "gone" << "That file is not there any more." << false;
        QTest::newRow("broken while arriving") << "drop" << "This file could not be opened." << false;
        QTest::newRow("cut before the answer") << "refuse" << "The connection was lost. Please try again." << false;
        QTest::newRow("rendering refused with a text") << "render-error" << "Too large to show." << true;
        QTest::newRow("rendering refused") << "render-500" << "This PDF could not be shown here. You can save it." << true;
        QTest::newRow("rendering answer without pages") << "render-nopages" << "Try another file." << true;
        QTest::newRow("a page that is not base64") << "render-bad-page" << "This file could not be opened." << true;
        QTest::newRow("a total that is no number") << "render-bad-total" << "This file could not be opened." << true;
    }
    // Each row sets up exactly one fault, either on the download path or on the rendering request,
    // before the window opens.
    void failures()
    {
        QFETCH(QString, fault);
        QFETCH(QString, message);
        QFETCH(bool, save);
        OrderRig rig;
        QVERIFY(rig.c1->start());
        rig.svc.orders().setProof(rig.order, textPdf(pagesOf(2)), QStringLiteral("r.pdf"));
        const QString path = QStringLiteral("/api/jobs/%1/proof").arg(rig.order);
        const QString pages = QStringLiteral("/api/cv/doc-pages");
        // The service's own text, "Not here.", is not what the user sees: for a missing file the
        // window has its own words.
        if (fault == QLatin1String("gone")) rig.svc.failWith(path, 404, R"({"error":"Not here."})");
        if (fault == QLatin1String("drop")) rig.svc.dropMidBody(path);
        if (fault == QLatin1String("refuse")) rig.svc.refuse(path, 5); // the network layer tries once more by itself
        // Here the service's text is shown as it came. The next fault answers with "oops", which
        // carries no error text, so the window falls back to a general message.
        if (fault == QLatin1String("render-error")) rig.svc.failWith(pages, 413, R"({"error":"Too large to show."})");
        if (fault == QLatin1String("render-500")) rig.svc.failWith(pages, 500, "oops");
        // A status of 200 is not enough: an answer with an error and no pages counts as a failure
        // and shows that error.
        if (fault == QLatin1String("render-nopages")) rig.svc.failWith(pages, 200, R"({"error":"Try another file."})");
        // The asterisk is not in the base64 alphabet, so the page cannot be decoded. In the next
        // fault the total is the string "3" instead of a number, which is refused in the same way.
        if (fault == QLatin1String("render-bad-page")) rig.svc.failWith(pages, 200, R"({"pages":["not*base64"],"total":1})");
        if (fault == QLatin1String("render-bad-total")) rig.svc.failWith(pages, 200, R"({"pages":[],"total":"3"})");
        Shown s;
        QVERIFY(open(s, rig, path));
        QTRY_COMPARE_WITH_TIMEOUT(s.message(), message, 10000);
        // Save is offered twice, by docSave and under the message, and the two must agree. These
        // checks need no wait because the message has already appeared.
        QCOMPARE(bool(s.item(QStringLiteral("docSave"))), save);
        QCOMPARE(bool(s.item(QStringLiteral("docBodySave"))), save);
        QVERIFY(!s.item(QStringLiteral("docSpinner")));
        QVERIFY(screenshot(s.window.win(), QStringLiteral("doc_window_fail_") + fault));
    }

    // Closes the window while the answer is held back, then stays until the answer would have
    // come.
    void closingWhileDownloadingLeavesNothingBehind()
    {
        OrderRig rig;
        QVERIFY(rig.c1->start());
        rig.svc.orders().setProof(rig.order, textPdf(pagesOf(1)), QStringLiteral("r.pdf"));
        const QString path = QStringLiteral("/api/jobs/%1/proof").arg(rig.order);
        rig.svc.delayHead(path, 1000);
        Shown s;
        QVERIFY(open(s, rig, path));
        click(s.window.win(), s.item(QStringLiteral("docClose")));
        QTRY_VERIFY(s.closed);
        QTRY_VERIFY(!s.doc());
        // Longer than the delay of one second, so a late answer has had its chance to raise a
        // toast or start a rendering before both are ruled out.
        QTest::qWait(1500);
        QCOMPARE(s.window.toastText(), QString());
        QCOMPARE(rig.svc.orders().pageRenders(), 0);
    }

    void aTapOnTheBackdropCloses()
    {
        OrderRig rig;
        QVERIFY(rig.c1->start());
        rig.svc.orders().setProof(rig.order, picture(300, 300), QStringLiteral("p.jpg"));
        Shown s;
        QVERIFY(open(s, rig, QStringLiteral("/api/jobs/%1/proof").arg(rig.order)));
        QTRY_VERIFY(s.state()->pictureKnown());
        // A point near the window's corner, clear of the card in the middle.
        clickAt(s.window.win(), QPoint(20, 20));
        QTRY_VERIFY(s.closed);
    }

    void saving_data()
    {
        QTest::addColumn<QString>("answer"); // "ok", "cancel", "unwritable"
        QTest::addColumn<QString>("notice");
        QTest::newRow("saved") << "ok" << "Saved.";
        QTest::newRow("cancelled") << "cancel" << "";
        QTest::newRow("cannot be written") << "unwritable" << "It could not be saved.";
    }
    // Runs the save dialog to its three ends and checks both the toast and what is on the disk
    // afterwards.
    void saving()
    {
        QFETCH(QString, answer);
        QFETCH(QString, notice);
        OrderRig rig;
        QVERIFY(rig.c1->start());
        const QByteArray bytes("A plain file\nwith two lines");
        // The encoded parts stand for a slash, a backslash and the control character 1. Being
        // encoded, the slash does not split the path, so the whole last part becomes the file
        // name.
        const QString path = QStringLiteral("/api/web-services/7/response-file/0123456789abcdef01/..%2Fplan%5C%01.txt");
        rig.svc.orders().setDocument(path, bytes);
        Shown s;
        QVERIFY(open(s, rig, path));
        QTRY_VERIFY(s.item(QStringLiteral("docBodySave")));
        // The name from the path is shown as it is, and made safe to suggest.
        QCOMPARE(textOf(s.item(QStringLiteral("docName"))), QStringLiteral("../plan\\\x01.txt"));
        const QString suggested = safeFileName(QStringLiteral("../plan\\\x01.txt"));
        // Checks the rules and not one exact name: no separators that could lead out of the
        // folder, no leading dot and no control character.
        QVERIFY(!suggested.contains(QLatin1Char('/')) && !suggested.contains(QLatin1Char('\\')) &&
                !suggested.startsWith(QLatin1Char('.')) && !suggested.contains(QChar(1)));
        click(s.window.win(), s.item(QStringLiteral("docSave")));
        QVERIFY(waitFileDialog(s.window.win()));
        QCOMPARE(fileDialogTitle(s.window.win()), QStringLiteral("Save ") + suggested);
        QCOMPARE(textOf(fileDialogNameField(s.window.win())), suggested);
        QVERIFY(screenshot(s.window.win(), QStringLiteral("doc_window_save_dialog_") + answer));
        if (answer == QLatin1String("ok")) QVERIFY(saveInFileDialog(s.window.win()));
        if (answer == QLatin1String("cancel")) QVERIFY(escapeFileDialog(s.window.win()));
        // A name longer than any file system takes.
        if (answer == QLatin1String("unwritable"))
            QVERIFY(saveInFileDialog(s.window.win(), QString(300, QLatin1Char('n')) + QStringLiteral(".txt")));
        if (notice.isEmpty()) {
            // Cancelling must stay silent. There is nothing to wait for, so a toast is given 200
            // ms to appear.
            QTest::qWait(200);
            QCOMPARE(s.window.toastText(), QString());
        } else {
            QTRY_COMPARE(s.window.toastText(), notice);
        }
        QFile f(QDir(downloads_).filePath(suggested));
        QCOMPARE(f.exists(), answer == QLatin1String("ok"));
        if (answer == QLatin1String("ok")) {
            QVERIFY(f.open(QIODevice::ReadOnly));
            QCOMPARE(f.readAll(), bytes);
            f.close();
            // The rows share the Downloads folder and suggest the same name. Left behind, this
            // file would make the cancelled row, which runs next, find a file it did not save.
            f.remove();
        }
    }

    // Opens the window by a click on the link and not through open(), so the test waits for doc()
    // itself. The %20 of the path must show as a space, both in the link and in the title.
    void theLinkOpensTheWindow()
    {
        OrderRig rig;
        QVERIFY(rig.c1->start());
        rig.svc.orders().setDocument(QStringLiteral("/api/web-services/7/response-file/0123456789abcdef01/My%20Plan.pdf"),
                                     textPdf(pagesOf(1)));
        Shown s;
        QVERIFY(s.window.show({1280, 800}));
        QQuickItem *link = docLink(s.window.root, rig.c1->store.get(),
                                   QStringLiteral("/api/web-services/7/response-file/0123456789abcdef01/My%20Plan.pdf"));
        QVERIFY(link);
        link->setPosition(QPointF(40, 20));
        QCOMPARE(textOf(shown(link, QStringLiteral("docLinkText"))), QStringLiteral("📎 My Plan.pdf"));
        QVERIFY(screenshot(s.window.win(), QStringLiteral("doc_link")));
        click(s.window.win(), link);
        QTRY_VERIFY(s.doc());
        QCOMPARE(textOf(s.item(QStringLiteral("docName"))), QStringLiteral("My Plan.pdf"));
        QTRY_VERIFY_WITH_TIMEOUT(s.state()->hasPages(), 15000);
    }

    // The document is shown on the popup's frame and not on the window root, so the frame has to
    // be the backdrop it blurs.
    void overTheOrderChatItBlursThePopup()
    {
        OrderRig rig;
        QVERIFY(rig.c1->start());
        rig.svc.orders().setProof(rig.order, picture(600, 400), QStringLiteral("p.jpg"));
        Shown s;
        QVERIFY(s.window.show({1100, 760}));
        showPopup(s.window.root, QUrl(QStringLiteral("qrc:/quel/qml/OrderChatScreen.qml")),
                  {{QStringLiteral("store"), QVariant::fromValue<QObject *>(rig.c1->store.get())},
                   {QStringLiteral("order"), QVariantMap{{QStringLiteral("id"), rig.order}}}},
                  580);
        QQuickItem *frame = nullptr;
        // The frame is looked up again at each try and must have faded in fully before the
        // document is put over it.
        QTRY_VERIFY((frame = s.window.item(QStringLiteral("popupFrame"))) && frame->opacity() >= 1.0);
        // The returned task is dropped, so s.closed stays false here and the closing is seen by
        // doc() turning null.
        showDocument(frame, rig.c1->store.get(), QStringLiteral("/api/jobs/%1/proof").arg(rig.order), {});
        QTRY_VERIFY(s.doc() && s.doc()->opacity() >= 1.0);
        QCOMPARE(s.doc()->property("backdrop").value<QQuickItem *>(), frame);
        QTRY_VERIFY(s.state()->pictureKnown());
        QVERIFY(screenshot(s.window.win(), QStringLiteral("doc_window_over_chat")));
        // Escape may close only the document on top; the order chat under it has to remain.
        QTest::keyClick(s.window.win(), Qt::Key_Escape);
        QTRY_VERIFY(!s.doc());
        QVERIFY(s.window.item(QStringLiteral("popupFrame")));
    }
};

QTEST_MAIN(TestScreenDocWindow)
#include "test_screen_doc_window.moc"
