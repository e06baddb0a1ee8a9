// The pure rules of the order screens: which orders have a chat, ticks, lengths,
// the header's lines, the composer's limit, the popup's and the document
// window's geometry, document paths, names and kinds.
#include "business/doc_view.h"
#include "business/order_chat.h"
#include "business/popup.h"

#include <QJsonDocument>
#include <QTest>

using namespace quel;

namespace {
// Builds a JSON object from a literal. Text that does not parse, or whose top level is not a map,
// gives an empty object rather than an error, so a typing mistake in a row's JSON shows up only as
// a wrong expectation.
QJsonObject obj(const char *json) { return QJsonDocument::fromJson(QByteArray(json)).object(); }
} // namespace

// Qt Test pairs each slot that has a "_data" twin with it: the twin declares columns and rows,
// then the slot runs once per row. QFETCH finds a column by its name and exact type, so both must
// change together in the two places. The class has no fields, so no result carries over from one
// slot to the next.
class TestOrderHelpers : public QObject {
    Q_OBJECT

private slots:
    // Two rules meet here. The three statuses still under way have a chat whatever their chat map
    // says; with another status the chat map decides, through "open" being true or "count" being
    // above zero.
    void whichOrdersHaveAChat_data()
    {
        QTest::addColumn<QString>("order");
        QTest::addColumn<bool>("chat");
        QTest::newRow("awaiting provider") << R"({"status":"awaiting_provider"})" << true;
        // A closed, empty chat map does not take the chat away while the order is accepted; the
        // same map under "declined" below gives false.
        QTest::newRow("accepted") << R"({"status":"accepted","chat":{"open":false,"count":0}})" << true;
        QTest::newRow("awaiting acknowledgement") << R"({"status":"awaiting_acknowledgement"})" << true;
        QTest::newRow("closed, no chat map") << R"({"status":"completed"})" << false;
        QTest::newRow("closed, empty chat") << R"({"status":"declined","chat":{"open":false,"count":0}})" << false;
        QTest::newRow("closed with messages") << R"({"status":"completed","chat":{"open":false,"count":3}})" << true;
        QTest::newRow("closed but open") << R"({"status":"completed","chat":{"open":true}})" << true;
        // Types are strict: the text "3" is no count and the text "true" is not open, so neither
        // keeps a closed order's chat.
        QTest::newRow("count as text") << R"({"status":"completed","chat":{"count":"3"}})" << false;
        QTest::newRow("open as text") << R"({"status":"refunded_no_response","chat":{"open":"true"}})" << false;
        QTest::newRow("status as number") << R"({"status":7,"chat":[]})" << false;
    }
    void whichOrdersHaveAChat()
    {
        QFETCH(QString, order);
        QFETCH(bool, chat);
        // The bytes made by toUtf8() live until the end of this full expression, long enough for
        // obj() to copy them. Keeping the pointer in a variable of its own would leave it
        // dangling.
        QCOMPARE(orderHasChat(obj(order.toUtf8().constData())), chat);
    }

    void ticks_data()
    {
        // With seen at 7 and got at 9, both edges are inclusive: 7 is still seen, 8 and 9 are got,
        // and 10 is the first that is only sent.
        QTest::addColumn<qint64>("n");
        QTest::addColumn<bool>("pending");
        QTest::addColumn<QString>("tick");
        // seen 7, got 9
        QTest::newRow("seen") << qint64(7) << false << "seen";
        QTest::newRow("below seen") << qint64(1) << false << "seen";
        QTest::newRow("got") << qint64(8) << false << "got";
        QTest::newRow("got, at the edge") << qint64(9) << false << "got";
        QTest::newRow("sent") << qint64(10) << false << "sent";
        // Pending is decided before the number is looked at. By number alone, 0 lies below 7 and
        // would read as seen.
        QTest::newRow("pending") << qint64(0) << true << "clock";
    }
    void ticks()
    {
        QFETCH(qint64, n);
        QFETCH(bool, pending);
        QFETCH(QString, tick);
        // The third argument is the seen mark and the fourth the got mark. Both are plain
        // integers, so swapping them would still compile.
        QCOMPARE(tickOf(n, pending, 7, 9), tick);
    }

    // Seconds are cut down, not rounded, and padded to two digits. Minutes are not split into
    // hours: 3725 = 62 x 60 + 5 gives 62:05. A negative length counts as zero.
    void minutesAndSeconds_data()
    {
        QTest::addColumn<double>("secs");
        QTest::addColumn<QString>("text");
        QTest::newRow("65") << 65.0 << "1:05";
        QTest::newRow("7.5") << 7.5 << "0:07";
        QTest::newRow("0") << 0.0 << "0:00";
        QTest::newRow("120") << 120.0 << "2:00";
        QTest::newRow("negative") << -3.0 << "0:00";
        QTest::newRow("an hour and more") << 3725.0 << "62:05";
    }
    void minutesAndSeconds()
    {
        QFETCH(double, secs);
        QFETCH(QString, text);
        QCOMPARE(mmssOf(secs), text);
    }

    void header_data()
    {
        // The title comes from the pull's "other", trimmed and with its first letter raised. The
        // subtitle prefers the pull's job to the order, and the badge follows the title,
        // placeholder included.
        QTest::addColumn<QString>("pulled"); // "" for before the first pull
        QTest::addColumn<QString>("order");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("subtitle");
        QTest::addColumn<QString>("badge");
        QTest::newRow("before the first pull") << "" << R"({"id":5,"serviceName":"tiling","enquiryNo":1042})"
                                               << "Order chat" << "Tiling · #1042" << "O";
        QTest::newRow("from the job") << R"({"other":"  kabir shah ","job":{"serviceName":"wall painting","enquiryNo":77}})"
                                      << R"({"serviceName":"old","enquiryNo":1})" << "Kabir shah" << "Wall painting · #77" << "K";
        // The service name falls back to the order when the job lacks it, while the job's own
        // number 12 still beats the order's 1. A number given as text is shown like a numeric one.
        QTest::newRow("job without a service name") << R"({"other":"Asha","job":{"enquiryNo":"12"}})"
                                                    << R"({"serviceName":"plumbing","enquiryNo":1})" << "Asha" << "Plumbing · #12" << "A";
        // The enquiry number has no such fallback: once the job is a map, the order's 9 is not
        // borrowed and the subtitle is the service name alone.
        QTest::newRow("job without an enquiry") << R"({"other":"","job":{"serviceName":"x"}})"
                                                << R"({"enquiryNo":9})" << "Order chat" << "X" << "O";
        // A job that is not a map counts as no job, so both parts come from the order. Raising the
        // first letter also works beyond ASCII.
        QTest::newRow("job not a map") << R"({"other":"élan","job":[]})" << R"({"serviceName":"tiles","enquiryNo":3})"
                                       << "Élan" << "Tiles · #3" << "É";
        QTest::newRow("nothing") << R"({})" << R"({})" << "Order chat" << "" << "O";
    }
    void header()
    {
        QFETCH(QString, pulled);
        QFETCH(QString, order);
        QFETCH(QString, title);
        QFETCH(QString, subtitle);
        QFETCH(QString, badge);
        // An empty cell stands for no pull at all, which differs from the "nothing" row, where a
        // pull came back as an empty map. Both end in the placeholder title.
        const std::optional<QJsonObject> p = pulled.isEmpty() ? std::nullopt : std::optional(obj(pulled.toUtf8().constData()));
        QCOMPARE(orderChatTitle(p), title);
        QCOMPARE(orderChatSubtitle(p, obj(order.toUtf8().constData())), subtitle);
        QCOMPARE(badgeOf(orderChatTitle(p)), badge);
    }

    // The emoji takes two UTF-16 units, so a badge cut after one QChar would hold half a surrogate
    // pair. An empty title still gets a visible sign.
    void badges_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("badge");
        QTest::newRow("empty") << "" << "?";
        QTest::newRow("lower") << "ravi" << "R";
        QTest::newRow("emoji") << "😀 shop" << "😀";
    }
    void badges()
    {
        QFETCH(QString, title);
        QFETCH(QString, badge);
        QCOMPARE(badgeOf(title), badge);
    }

    // The limit of 500 counts characters as a reader sees them, while the expected size is in
    // UTF-16 units, which is what QString::size() returns.
    void composerKeeps500Characters_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("units");
        QTest::newRow("short") << QString(10, QLatin1Char('a')) << 10;
        QTest::newRow("501 letters") << QString(501, QLatin1Char('a')) << 500;
        QString emoji;
        for (int i = 0; i < 600; ++i) emoji += QStringLiteral("😀");
        // 500 emoji are kept at 2 units each, which makes 1000. A limit on units would stop at 250
        // emoji.
        QTest::newRow("600 emoji") << emoji << 1000;
        QString accents;
        for (int i = 0; i < 501; ++i) accents += QStringLiteral("e\u0301");
        // Each "e" with its combining accent is one visible character of two code points. 500 of
        // them are kept, 1000 units; counting code points would keep only 250.
        QTest::newRow("combining marks") << accents << 1000;
    }
    void composerKeeps500Characters()
    {
        QFETCH(QString, typed);
        QFETCH(int, units);
        QCOMPARE(clampDraft(typed, 500).size(), units);
    }

    // ---- the centred popup

    void popupGeometry_data()
    {
        // The panel takes maxWidth at most and is centred across the window: (1100 - 580) / 2 =
        // 260 on the left. Vertically it is centred between margins of 12.
        QTest::addColumn<QSizeF>("window");
        QTest::addColumn<double>("keyboard");
        QTest::addColumn<double>("maxWidth");
        QTest::addColumn<bool>("fit");
        QTest::addColumn<double>("content");
        QTest::addColumn<QRectF>("panel");
        // 1100 x 760: (760 - 24) x 0.92 = 677.12 high, centred in 12 .. 748.
        QTest::newRow("desk window") << QSizeF(1100, 760) << 0.0 << 580.0 << false << 0.0
                                     << QRectF(260, 12 + (736 - 677.12) / 2, 580, 677.12);
        // The width is short here: 10 stay free on each side, so 500 - 20 = 480 is used instead of
        // 580.
        QTest::newRow("narrow window") << QSizeF(500, 760) << 0.0 << 580.0 << false << 0.0
                                       << QRectF(10, 12 + (736 - 677.12) / 2, 480, 677.12);
        // With the keyboard: no 0.92, the inset taken off, centred above it.
        QTest::newRow("keyboard shown") << QSizeF(1100, 760) << 300.0 << 460.0 << false << 0.0
                                        << QRectF(320, 12, 460, 436);
        // 0.92 of 1576 would be 1449.92, so the cap of 880 applies. The top is then 12 + 348 =
        // 360.
        QTest::newRow("tall window is capped") << QSizeF(1400, 1600) << 0.0 << 680.0 << false << 0.0
                                               << QRectF(360, 12 + (1576 - 880) / 2.0, 680, 880);
        // With fit on, the content's height of 300 replaces the share of the window; the next row
        // shows that share, 677.12, remaining the upper limit.
        QTest::newRow("fit: content height") << QSizeF(1100, 760) << 0.0 << 460.0 << true << 300.0
                                             << QRectF(320, 12 + (736 - 300) / 2.0, 460, 300);
        QTest::newRow("fit: never above the limit") << QSizeF(1100, 760) << 0.0 << 460.0 << true << 2000.0
                                                    << QRectF(320, 12 + (736 - 677.12) / 2, 460, 677.12);
        // The margins exceed the window, 10 - 20 across and 20 - 24 down, so both extents stop at
        // zero instead of going negative. The corner still lands at half the width and the top
        // margin.
        QTest::newRow("tiny window") << QSizeF(10, 20) << 0.0 << 580.0 << false << 0.0 << QRectF(5, 12, 0, 0);
    }
    void popupGeometry()
    {
        QFETCH(QSizeF, window);
        QFETCH(double, keyboard);
        QFETCH(double, maxWidth);
        QFETCH(bool, fit);
        QFETCH(double, content);
        QFETCH(QRectF, panel);
        // The two zeros are the system padding at the top and at the bottom, which
        // popupKeepsTheSystemPadding covers.
        const QRectF r = popupPanel(window.width(), window.height(), keyboard, 0, 0, maxWidth, fit, content);
        // A fixed tolerance is used because 0.92 has no exact binary form. The message prints the
        // panel that came back, since a bare failed condition would show no numbers.
        QVERIFY2(qAbs(r.x() - panel.x()) < 0.01 && qAbs(r.y() - panel.y()) < 0.01 && qAbs(r.width() - panel.width()) < 0.01 &&
                     qAbs(r.height() - panel.height()) < 0.01,
                 qPrintable(QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height())));
    }

    void popupKeepsTheSystemPadding()
    {
        // 40 at the top and 20 at the bottom: a = (800 - 60 - 24) x 0.92, centred in 52 .. 768.
        const QRectF r = popupPanel(1000, 800, 0, 40, 20, 580, false);
        // 716 x 0.92 = 658.72, so the top is 52 + 28.64 = 80.64. Centring in the whole window
        // would give 70.64 and ignore the unequal paddings.
        QCOMPARE(r.height(), (800 - 60 - 24) * 0.92);
        QCOMPARE(r.y(), 52 + (716 - r.height()) / 2);
    }

    // ---- the document window

    void documentPaths_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("path"); // "-" for none
        // The key has 18 lower-case hex digits; the rows with 17, 19 and upper-case digits pin
        // that down. The name comes back still encoded, %20 included, as decoding is docNameOf's
        // work.
        const QString file = QStringLiteral("/api/web-services/12/response-file/0123456789abcdef01/My%20Plan.pdf");
        QTest::newRow("deal proof with blanks") << "  /api/jobs/12/deal/proof \n" << "/api/jobs/12/deal/proof";
        QTest::newRow("proof") << "/api/jobs/12/proof" << "/api/jobs/12/proof";
        QTest::newRow("site with www") << "https://www.brovenhal.example/api/jobs/12/proof" << "/api/jobs/12/proof";
        QTest::newRow("site without www") << "https://brovenhal.example/api/jobs/12/proof" << "/api/jobs/12/proof";
        QTest::newRow("response file") << file << file;
        // A query or a fragment makes the whole text unacceptable; it is not cut off to rescue the
        // path before it.
        QTest::newRow("query") << "/api/jobs/12/proof?x=1" << "-";
        QTest::newRow("fragment") << "/api/jobs/12/proof#p" << "-";
        QTest::newRow("letters in the id") << "/api/jobs/a1/proof" << "-";
        QTest::newRow("upper-case key") << "/api/web-services/12/response-file/0123456789ABCDEF01/a.pdf" << "-";
        QTest::newRow("17-digit key") << "/api/web-services/12/response-file/0123456789abcdef0/a.pdf" << "-";
        QTest::newRow("19-digit key") << "/api/web-services/12/response-file/0123456789abcdef012/a.pdf" << "-";
        QTest::newRow("name with a blank") << "/api/web-services/12/response-file/0123456789abcdef01/a b.pdf" << "-";
        // The blank test covers Unicode spaces as well as the ASCII one, so a no-break space in a
        // name is refused like a plain blank.
        QTest::newRow("name with a no-break space") << QStringLiteral("/api/web-services/12/response-file/0123456789abcdef01/a\u00A0b.pdf") << "-";
        QTest::newRow("folder in the name") << "/api/web-services/12/response-file/0123456789abcdef01/a/b.pdf" << "-";
        QTest::newRow("no name") << "/api/web-services/12/response-file/0123456789abcdef01/" << "-";
        QTest::newRow("other host") << "https://elsewhere.example/api/jobs/12/proof" << "-";
        QTest::newRow("unsecured scheme") << "http://brovenhal.example/api/jobs/12/proof" << "-";
        QTest::newRow("site upper case") << "https://Brovenhal.example/api/jobs/12/proof" << "-";
        QTest::newRow("another path") << "/api/jobs/12/chat" << "-";
        // Only ASCII digits form an id. A digit test that follows Unicode would let these
        // Arabic-Indic digits through.
        QTest::newRow("unicode digits") << QStringLiteral("/api/jobs/١٢/proof") << "-";
        QTest::newRow("empty") << "" << "-";
    }
    void documentPaths()
    {
        QFETCH(QString, text);
        QFETCH(QString, path);
        const auto got = docPathOf(text, QStringLiteral("https://brovenhal.example"));
        // value_or supplies a text for the message even when nothing came back; on failure it
        // shows the path that was wrongly accepted.
        if (path == QLatin1String("-"))
            QVERIFY2(!got, qPrintable(got.value_or(QString())));
        else
            QCOMPARE(got, std::optional<QString>(path));
    }

    void documentPathsOfAWwwSite()
    {
        QCOMPARE(docPathOf(QStringLiteral("https://brovenhal.example/api/jobs/3/proof"), QStringLiteral("https://www.brovenhal.example")),
                 std::optional<QString>(QStringLiteral("/api/jobs/3/proof")));
    }

    void documentNames_data()
    {
        // The name is what follows the last slash, percent-decoded as UTF-8. If decoding fails at
        // any point the raw name is kept whole, so "a%zz.pdf" stays as it is. A plus sign is not a
        // blank here.
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("name");
        QTest::newRow("decoded") << "/api/web-services/1/response-file/0123456789abcdef01/My%20Plan.pdf" << "My Plan.pdf";
        QTest::newRow("plus stays") << "/x/a+b.pdf" << "a+b.pdf";
        QTest::newRow("not valid encoding") << "/x/100%" << "100%";
        QTest::newRow("bad hex") << "/x/a%zz.pdf" << "a%zz.pdf";
        // %FF is well-formed hex, but the byte FF never occurs in UTF-8. The name stays encoded
        // instead of gaining a replacement character.
        QTest::newRow("not UTF-8") << "/x/a%FF.pdf" << "a%FF.pdf";
        QTest::newRow("UTF-8") << "/x/%E0%A4%B9%E0%A4%BF.pdf" << QStringLiteral("हि.pdf");
        QTest::newRow("proof") << "/api/jobs/12/proof" << "proof";
        QTest::newRow("ends with a slash") << "/x/" << "";
    }
    void documentNames()
    {
        QFETCH(QString, path);
        QFETCH(QString, name);
        QCOMPARE(docNameOf(path), name);
    }

    void documentKinds_data()
    {
        // The kind is read from the leading bytes, not from a name. The short rows show that a
        // signature with nothing after it is not enough: a JPEG needs 4 bytes, a PNG 9, a WebP 13
        // and a GIF 7.
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("kind");
        QTest::newRow("pdf") << QByteArray("%PDF-1.4") << "pdf";
        QTest::newRow("pdf signature alone") << QByteArray("%PDF") << "other";
        QTest::newRow("jpeg of 4 bytes") << QByteArray("\xFF\xD8\xFF\xE0", 4) << "image";
        QTest::newRow("jpeg of 3 bytes") << QByteArray("\xFF\xD8\xFF", 3) << "other";
        // The length is spelled out because the data holds a zero byte; without it QByteArray
        // would stop there and the row would test the 8-byte case.
        QTest::newRow("png") << QByteArray("\x89PNG\r\n\x1A\n\0", 9) << "image";
        QTest::newRow("png of 8 bytes") << QByteArray("\x89PNG\r\n\x1A\n", 8) << "other";
        QTest::newRow("webp") << QByteArray("RIFF\0\0\0\0WEBPVP8", 15) << "image";
        QTest::newRow("webp of 12 bytes") << QByteArray("RIFF\0\0\0\0WEBP", 12) << "other";
        // RIFF is a container shared by several formats, so the four letters after its size field
        // decide. WAVE there is no picture.
        QTest::newRow("riff not webp") << QByteArray("RIFF\0\0\0\0WAVEfmt ", 16) << "other";
        QTest::newRow("gif") << QByteArray("GIF89a\0", 7) << "image";
        QTest::newRow("gif of 6 bytes") << QByteArray("GIF89a") << "other";
        QTest::newRow("text") << QByteArray("hello world") << "other";
        QTest::newRow("empty") << QByteArray() << "other";
    }
    void documentKinds()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, kind);
        QCOMPARE(docKindOf(bytes), kind);
    }

    void documentWindowSize_data()
    {
        // Without a usable picture the window is 640 wide, or the screen less 24 if that is
        // smaller, and 0.84 of the screen high: 800 x 0.84 = 672. A known picture sizes the window
        // itself, plus 55 for the header.
        QTest::addColumn<QSizeF>("screen");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QSizeF>("picture"); // empty: not known
        QTest::addColumn<QSizeF>("size");
        QTest::newRow("pdf on a wide screen") << QSizeF(1280, 800) << "pdf" << QSizeF() << QSizeF(640, 672);
        QTest::newRow("pdf on a narrow screen") << QSizeF(600, 800) << "pdf" << QSizeF() << QSizeF(576, 672);
        QTest::newRow("picture not known yet") << QSizeF(1280, 800) << "image" << QSizeF() << QSizeF(640, 672);
        // A small picture is not enlarged to fill the limits, but the window is at least 280 wide.
        // The height follows that width: 50 x 2.8 + 55 = 195.
        QTest::newRow("small picture") << QSizeF(1280, 800) << "image" << QSizeF(100, 50) << QSizeF(280, 195);
        // 2000 x 1000: width limit 920 -> 0.46; height (720 - 55) / 1000 = 0.665.
        QTest::newRow("wide picture") << QSizeF(1280, 800) << "image" << QSizeF(2000, 1000) << QSizeF(920, 515);
        // 1000 x 3000: (720 - 55) / 3000 = 0.221666; width 221.67 -> 280; height 3000 x 0.2217 x 1.263 + 55 -> 720 cap.
        QTest::newRow("tall picture") << QSizeF(1280, 800) << "image" << QSizeF(1000, 3000) << QSizeF(280, 720);
        // The width limit is 400 - 24 = 376, so the scale is 0.47 and the height 600 x 0.47 + 55 =
        // 337.
        QTest::newRow("narrow screen picture") << QSizeF(400, 800) << "image" << QSizeF(800, 600) << QSizeF(376, 337);
        // The header's 55 does not fit into 50, which leaves no room for a picture, so the general
        // size applies: 300 - 24 wide and 50 x 0.84 = 42 high.
        QTest::newRow("screen smaller than the header") << QSizeF(300, 50) << "image" << QSizeF(100, 100) << QSizeF(276, 42);
        QTest::newRow("other kind") << QSizeF(1280, 800) << "other" << QSizeF(100, 50) << QSizeF(640, 672);
    }
    void documentWindowSize()
    {
        QFETCH(QSizeF, screen);
        QFETCH(QString, kind);
        QFETCH(QSizeF, picture);
        QFETCH(QSizeF, size);
        // A default QSizeF is -1 x -1 and counts as empty, which lets one column express both a
        // known size and none.
        const QSizeF got = docWindowSize(screen, kind, picture.isEmpty() ? std::nullopt : std::optional<QSizeF>(picture));
        QVERIFY2(qAbs(got.width() - size.width()) < 0.01 && qAbs(got.height() - size.height()) < 0.01,
                 qPrintable(QStringLiteral("%1 x %2").arg(got.width()).arg(got.height())));
    }
};

// Supplies main(), which runs the slots. The moc output is included below because the Q_OBJECT
// class is declared in this source file and not in a header.
QTEST_MAIN(TestOrderHelpers)
#include "test_order_helpers.moc"
