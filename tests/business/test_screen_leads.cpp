// The leads panel and the lead sheet on screen against the local service: the
// cards, opening a lead (marked read, page pictures rendered from a PDF and a
// picture, the zoom), typing answers within their limits, Save and its failure,
// Finish with its confirmation, and the reloads after the sheet and on pull.
// Page pictures carry the sign-in cookie only to the service itself.
#include "business/maker_rig.h"

#include "business/leads.h"
#include "service/orders.h"

#include <QBuffer>
#include <QImage>
#include <QJsonArray>
#include <QPainter>
#include <QTcpServer>
#include <QTcpSocket>

using namespace quel;
using namespace quel::maker;
using namespace quel::screens;

namespace {

// Draws a plain 600 by 420 picture with a white band and returns it as PNG bytes, encoded in
// memory so that no file is written. seedKitchen hands the bytes to the service as the lead's
// second file.
QByteArray picture(QColor colour) {
    QImage img(600, 420, QImage::Format_RGB32);
    img.fill(colour);
    QPainter p(&img);
    p.fillRect(QRect(60, 60, 480, 80), Qt::white);
    // The painter is ended before the image is encoded, so nothing is still painting on it when
    // save reads the pixels.
    p.end();
    QByteArray out;
    // The buffer writes straight into out, so out is declared first and outlives it.
    QBuffer b(&out);
    b.open(QIODevice::WriteOnly);
    img.save(&b, "PNG");
    return out;
}

// Builds one slot to fill in. The file counts from 0 and the page from 1, so slot(0, 2) gives
// {"file": 0, "page": 2}. Page 0 means no page was chosen and the key is left out: slot(1) gives
// {"file": 1}.
QJsonObject slot(int file, int page = 0) {
    QJsonObject o{{QStringLiteral("file"), file}};
    if (page > 0) o.insert(QStringLiteral("page"), page);
    return o;
}

// A listener on another port that records whatever reaches it.
struct Stranger {
    // The connection handler below captures this, so the object has to stay where it was made.
    QTcpServer server;
    QByteArray got;
    Stranger() {
        // No port is passed, so the system picks a free one. cookieStaysHome reads it back with
        // serverPort().
        server.listen(QHostAddress::LocalHost);
        // The loop takes each waiting connection, and whatever its socket receives is appended to
        // got. Bytes from several connections would end up in one array, which is enough for a
        // test that wants none at all.
        QObject::connect(&server, &QTcpServer::newConnection, &server, [this] {
            while (QTcpSocket *s = server.nextPendingConnection())
                QObject::connect(s, &QTcpSocket::readyRead, s, [this, s] { got += s->readAll(); });
        });
    }
};

} // namespace

// Each test slot builds its own MakerRig, so leads, armed failures and request counts do not carry
// over from one to the next. The static helpers look items up by name again on each call, because
// cards are replaced by reloads and the sheet comes and goes. Checks are made on both sides: what
// the screen shows, and what the service has recorded.
class TestScreenLeads : public QObject {
    Q_OBJECT

    static LeadsPanelState *panelState(MakerRig &rig) {
        // Gives null while the panel is not on screen or its property holds another type, so code
        // that waits for the panel tests the pointer before it asks loaded().
        QQuickItem *p = rig.item(QStringLiteral("leadsPanel"));
        return p ? qobject_cast<LeadsPanelState *>(p->property("panelState").value<QObject *>()) : nullptr;
    }
    // Gives null when no sheet is open. The tests therefore also use it as the question "is the
    // sheet open?", for example after the zoom closes or a Finish fails.
    static LeadSheetState *sheetState(MakerRig &rig) {
        QQuickItem *s = rig.item(QStringLiteral("leadSheet"));
        return s ? qobject_cast<LeadSheetState *>(s->property("sheetState").value<QObject *>()) : nullptr;
    }
    // Keeps the order in which the titles are found, so comparing the result with a list checks
    // the sorting as well as which leads are there.
    static QStringList cardTitles(MakerRig &rig) {
        QStringList out;
        for (QQuickItem *t : rig.all(QStringLiteral("leadTitle"))) out << textOf(t);
        return out;
    }
    // Returns the first card with exactly this title, or null. Leads within one test need
    // different titles for this to pick the right one.
    static QQuickItem *cardWithTitle(MakerRig &rig, const QString &title) {
        for (QQuickItem *c : rig.all(QStringLiteral("leadCard")))
            if (textOf(shown(c, QStringLiteral("leadTitle"))) == title) return c;
        return nullptr;
    }
    // The box of slot i (0 name, 1 description, 2 thinking).
    static QQuickItem *box(MakerRig &rig, int slot, int which) {
        // The parameter which is used as an index without a check, so it must be 0, 1 or 2.
        const QString names[3] = {QStringLiteral("leadBoxName"), QStringLiteral("leadBoxDescription"),
                                  QStringLiteral("leadBoxThinking")};
        const QList<QQuickItem *> slotList = rig.all(QStringLiteral("leadSlot"));
        // Slots are matched by their index property and not by their place in the list, so the
        // order in which they are found does not matter. A slot that is not there gives null.
        for (QQuickItem *s : slotList)
            if (s->property("index").toInt() == slot) return shown(s, names[which]);
        return nullptr;
    }
    // Clicks the field to give it the focus, then types. The click needs the field inside the
    // visible part of the sheet, hence the scrolling first.
    static void typeIn(MakerRig &rig, QQuickItem *field, const QString &text) {
        QQuickItem *list = rig.item(QStringLiteral("leadSheetBody"));
        // Scrolled into view first, as a user would.
        if (list && field) {
            // The field's top left corner in the list's coordinates: a negative y lies above the
            // visible part, and a bottom edge beyond the list's height lies below it.
            const QPointF at = field->mapToItem(list, QPointF(0, 0));
            // Scrolls so that the field's top ends 40 pixels below the top of the list. With
            // contentY 100 and the field at y 700, contentY becomes 100 + 700 - 40 = 760.
            if (at.y() < 0 || at.y() + field->height() > list->height())
                list->setProperty("contentY", list->property("contentY").toReal() + at.y() - 40);
            // The click must hit the field where it is after the scroll, so the window settles
            // first.
            settle(rig.window.win());
        }
        click(rig.window.win(), field);
        typeText(rig.window.win(), text);
    }
    // Opens the lead with this title through its card. It returns false when no card has the
    // title, or when the sheet is not there and at rest within 8 seconds. Close an earlier sheet
    // first: its state would already satisfy the first half of the wait.
    static bool openSheet(MakerRig &rig, const QString &title) {
        QQuickItem *card = cardWithTitle(rig, title);
        if (!card) return false;
        click(rig.window.win(), shown(card, QStringLiteral("leadOpen")));
        return QTest::qWaitFor([&] { return sheetState(rig) != nullptr && rig.popupSettled(); }, 8000);
    }

    // Adds the lead that all three tests use and returns its id, which also forms part of the
    // request paths. File 0 is a PDF of two pages and file 1 a picture. The three slots ask about
    // PDF page 1, PDF page 2 and the picture. The time sent is in milliseconds since the epoch.
    static QString seedKitchen(MakerRig &rig, qint64 sent) {
        service::Maker &m = rig.maker();
        const QByteArray pdf = service::textPdf({QStringLiteral("Brief page one"), QStringLiteral("Brief page two")},
                                                QStringLiteral("Brief"));
        // Only the PDF comes with a note and the picture's is empty, so the sheet is expected to
        // show a single leadFileMessage.
        const QString id = m.addLead(
            rig.user, QStringLiteral("Kitchen for a 2BHK"), QStringLiteral("Leads team"),
            QStringLiteral("Read the brief and the plan."), sent,
            {m.pdfFile(QStringLiteral("Brief.pdf"), QStringLiteral("From the first call."), pdf),
             service::Maker::pictureFile(QStringLiteral("Plan.png"), QString(), picture(QColor(0x80cbc4)))},
            QJsonArray{slot(0, 1), slot(0, 2), slot(1)});
        // Earlier answers for slot 0 only, with a name and a thinking text but no description. The
        // sheet joins the two that exist into "The Kulkarnis — L-shape".
        m.setEarlier(id, 0, QJsonArray{QJsonObject{{QStringLiteral("name"), QStringLiteral("The Kulkarnis")},
                                                   {QStringLiteral("thinking"), QStringLiteral("L-shape")}}});
        return id;
    }

private slots:
    // This value is shared by all the tests here, so it is set once, before the first of them
    // runs.
    void initTestCase() { toastMs = 400; }

    // One continuous walk over a single rig, where each part starts from what the part before it
    // left behind. The second Save needs the failed one, Finish needs the saved answers, and the
    // last part needs the kitchen sheet closed. The parts cannot be reordered or run alone.
    void panelOpenSaveFinish() {
        MakerRig rig;
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        const QString kitchen = seedKitchen(rig, now);
        // The sender is only spaces, and the card is expected to fall back to "From: Brovenhal".
        // It was sent 86400000 ms, one day, before the others, which puts it last in the list.
        const QString ready = rig.maker().addLead(rig.user, QStringLiteral("Repaint a 1BHK"), QStringLiteral("   "),
                                                  QStringLiteral("Walls only."), now - 86400000, {},
                                                  QJsonArray{slot(0)});
        // Read and answered directly at the service. With its only slot written, the card can show
        // "Ready to finish" without the sheet having been opened.
        rig.maker().setRead(ready, now);
        rig.maker().setResponses(ready, QJsonArray{QJsonObject{{QStringLiteral("name"), QStringLiteral("Rohan")}}});
        // A lead with no message, no files and no slots, for the cards and sheets that have
        // nothing to fill in.
        const QString plain = rig.maker().addLead(rig.user, QStringLiteral("A note to read"), QStringLiteral("Ravi"),
                                                  QString(), now, {}, QJsonArray{});
        // Marked read here, so opening it later should send no mark. This call does not count in
        // readMarks, which is still expected to be 0 then.
        rig.maker().setRead(plain, now);

        QVERIFY(rig.show(QStringLiteral("LeadsPanel { anchors.fill: parent; anchors.margins: 24; store: host.store }")));
        // The wait may begin before the panel exists, so the pointer is tested ahead of loaded().
        QTRY_VERIFY_WITH_TIMEOUT(panelState(rig) && panelState(rig)->loaded(), 8000);
        settle(rig.window.win());
        // Newest first. The first two leads were sent at the same moment, and the one added later
        // is expected on top.
        QCOMPARE(cardTitles(rig), (QStringList{"A note to read", "Kitchen for a 2BHK", "Repaint a 1BHK"}));
        QQuickItem *kitchenCard = cardWithTitle(rig, QStringLiteral("Kitchen for a 2BHK"));
        QCOMPARE(shown(kitchenCard, QStringLiteral("leadStatePill"))->property("text").toString(), QStringLiteral("New"));
        QVERIFY(shown(kitchenCard, QStringLiteral("leadNewDot")));
        // The lead has three slots and none is written yet, and the earlier answers given for slot
        // 0 do not count as a response.
        QCOMPARE(textOf(shown(kitchenCard, QStringLiteral("leadProgressText"))), QStringLiteral("Responses: 0 of 3"));
        QQuickItem *readyCard = cardWithTitle(rig, QStringLiteral("Repaint a 1BHK"));
        QCOMPARE(shown(readyCard, QStringLiteral("leadStatePill"))->property("text").toString(),
                 QStringLiteral("Ready to finish"));
        QVERIFY(!shown(readyCard, QStringLiteral("leadNewDot")));
        // Only the start of the line is compared, and what follows the separator is left open.
        QVERIFY(textOf(shown(readyCard, QStringLiteral("leadFrom"))).startsWith(QStringLiteral("From: Brovenhal  ·  ")));
        QQuickItem *plainCard = cardWithTitle(rig, QStringLiteral("A note to read"));
        // Without slots there is a text in place of the progress and no bar. Without a message,
        // that item is missing too.
        QCOMPARE(textOf(shown(plainCard, QStringLiteral("leadProgressText"))), QStringLiteral("Nothing to fill in"));
        QVERIFY(!shown(plainCard, QStringLiteral("leadProgressBar")));
        QVERIFY(!shown(plainCard, QStringLiteral("leadMessage")));
        QVERIFY(screenshot(rig.window.win(), QStringLiteral("leads_panel")));

        // ---- the sheet: marked read once, pages fetched, earlier answers
        QVERIFY(openSheet(rig, QStringLiteral("Kitchen for a 2BHK")));
        // The mark reaches the service in a request of its own, so it is waited for and not
        // expected the moment the sheet is open.
        QTRY_COMPARE_WITH_TIMEOUT(rig.maker().readMarks(kitchen), 1, 5000);
        // This pointer is good only while this sheet is open. It is used up to the Save checks,
        // and after Finish the state is looked up again with sheetState.
        LeadSheetState *st = sheetState(rig);
        QCOMPARE(textOf(rig.item(QStringLiteral("leadSheetTitle"))), QStringLiteral("Kitchen for a 2BHK"));
        QCOMPARE(textOf(rig.item(QStringLiteral("leadCountLine"))), QStringLiteral("0 of 3 written"));
        QCOMPARE(textOf(rig.item(QStringLiteral("leadStatus"))), QStringLiteral("3 still to fill"));
        // Two of the three slots' pages are enough to go on, and further down only the first two
        // headings are compared as well.
        QTRY_VERIFY_WITH_TIMEOUT(rig.all(QStringLiteral("leadPage")).size() >= 2, 5000);
        // The macro evaluates this expression again on each try, so the lambda has to be called in
        // place and fetch the pages anew. An empty list counts as not ready, otherwise the wait
        // could end before a page exists.
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                const QList<QQuickItem *> pages = rig.all(QStringLiteral("leadPage"));
                for (QQuickItem *p : pages)
                    if (p->property("status").toString() != QLatin1String("ready")) return false;
                return !pages.isEmpty();
            }(),
            10000);
        QStringList heads;
        for (QQuickItem *h : rig.all(QStringLiteral("leadSlotHead"))) heads << textOf(h);
        // The page number comes from the slot and the total from the PDF, so slot(0, 2) reads
        // "page 2 of 2".
        QCOMPARE(heads.mid(0, 2), (QStringList{"Brief.pdf  ·  page 1 of 2", "Brief.pdf  ·  page 2 of 2"}));
        QCOMPARE(rig.all(QStringLiteral("leadFileMessage")).size(), 1);
        QCOMPARE(textOf(rig.item(QStringLiteral("leadEarlierLine"))), QStringLiteral("The Kulkarnis — L-shape"));
        // The page fetch carried the sign-in cookie to the service.
        const QString page1 = QStringLiteral("/api/leads/%1/files/0/pages/1").arg(kitchen);
        // value(0) gives an empty array when the request or the header is missing, so the check
        // fails cleanly and does not read past the end of a list.
        QVERIFY(rig.svc.lastRequestHeaders(page1, "cookie").value(0).contains("qsid="));
        // Nothing has been typed, so there is nothing to save, and with three open slots the lead
        // cannot be finished.
        QVERIFY(!rig.item(QStringLiteral("leadSave"))->isEnabled());
        QVERIFY(!rig.item(QStringLiteral("leadFinish"))->isEnabled());
        QVERIFY(screenshot(rig.window.win(), QStringLiteral("lead_sheet_opened")));

        // ---- the zoom
        click(rig.window.win(), rig.all(QStringLiteral("leadPage")).value(0));
        // The picture item appears first and becomes ready later. Both lookups are repeated on
        // each try, and the first one guards the second against null.
        QTRY_VERIFY_WITH_TIMEOUT(rig.item(QStringLiteral("leadZoomPicture")) &&
                                     rig.item(QStringLiteral("leadZoomPicture"))->property("status") == "ready",
                                 8000);
        QTest::qWait(250);
        QVERIFY(screenshot(rig.window.win(), QStringLiteral("lead_page_zoom")));
        click(rig.window.win(), rig.item(QStringLiteral("leadZoomClose")));
        QTRY_VERIFY_WITH_TIMEOUT(!rig.item(QStringLiteral("leadZoom")), 5000);
        // Closing the zoom must leave the sheet beneath it open.
        QVERIFY(sheetState(rig));

        // ---- typing: blanks do not count, the limits hold
        typeIn(rig, box(rig, 0, 0), QStringLiteral("The Kulkarni family"));
        // Three spaces go into the description of slot 1. That slot still counts as unwritten, so
        // the line stays at 1 of 3.
        typeIn(rig, box(rig, 1, 1), QStringLiteral("   "));
        QCOMPARE(st->countLine(), QStringLiteral("1 of 3 written"));
        // Of 610 typed characters the box keeps 600. This text also makes slot 1 count although
        // its description is blank: one box with real text is enough, which gives 2 of 3.
        typeIn(rig, box(rig, 1, 2), QString(610, QLatin1Char('w')));
        QCOMPARE(textOf(box(rig, 1, 2)).size(), 600);
        QCOMPARE(textOf(rig.item(QStringLiteral("leadCountLine"))), QStringLiteral("2 of 3 written"));
        // Unsaved text switches Save on, while slot 2 is still empty and keeps Finish off. The
        // status line with the number still to fill is gone while there are unsaved changes.
        QVERIFY(rig.item(QStringLiteral("leadSave"))->isEnabled());
        QVERIFY(!rig.item(QStringLiteral("leadFinish"))->isEnabled());
        QVERIFY(!rig.item(QStringLiteral("leadStatus")));

        // ---- Save fails, then works
        const QString responses = QStringLiteral("/api/leads/%1/responses").arg(kitchen);
        // An armed failure is used up by one request. The first Save gets the 503, and the second
        // one below goes through without anything being reset. The error text in the body is
        // expected on screen word for word.
        rig.svc.failWith(responses, 503, R"({"error":"The leads desk is closed for a minute."})");
        click(rig.window.win(), rig.item(QStringLiteral("leadSave")));
        QTRY_COMPARE_WITH_TIMEOUT(textOf(rig.item(QStringLiteral("leadStatus"))),
                                  QStringLiteral("The leads desk is closed for a minute."), 5000);
        QVERIFY(st->noteIsError());
        // After a failure Save stays enabled, so the same text can be sent again without typing.
        QVERIFY(rig.item(QStringLiteral("leadSave"))->isEnabled());
        QVERIFY(screenshot(rig.window.win(), QStringLiteral("lead_sheet_save_failed")));
        click(rig.window.win(), rig.item(QStringLiteral("leadSave")));
        QTRY_COMPARE_WITH_TIMEOUT(textOf(rig.item(QStringLiteral("leadStatus"))), QStringLiteral("Saved."), 5000);
        QVERIFY(!st->noteIsError());
        QVERIFY(!rig.item(QStringLiteral("leadSave"))->isEnabled());
        // Slots 0 and 1 are written and slot 2 is not, so one is left.
        QCOMPARE(st->left(), 1);
        const QJsonArray kept = rig.maker().responsesOf(kitchen);
        // The service holds an entry for each slot, including the unwritten one, so the position
        // in the array is the slot's index. The three spaces in slot 1 arrive as an empty
        // description.
        QCOMPARE(kept.size(), 3);
        QCOMPARE(kept.at(0)[QStringLiteral("name")].toString(), QStringLiteral("The Kulkarni family"));
        QCOMPARE(kept.at(1)[QStringLiteral("description")].toString(), QString());
        QCOMPARE(kept.at(1)[QStringLiteral("thinking")].toString().size(), 600);
        QVERIFY(screenshot(rig.window.win(), QStringLiteral("lead_sheet_saved")));

        // ---- Finish: "Not yet" changes nothing, then it goes
        typeIn(rig, box(rig, 2, 2), QStringLiteral("An island will not fit"));
        // Text in the last open slot is enough to enable Finish, without a Save in between.
        QTRY_VERIFY(rig.item(QStringLiteral("leadFinish"))->isEnabled());
        click(rig.window.win(), rig.item(QStringLiteral("leadFinish")));
        QVERIFY(rig.answer(false, QStringLiteral("Finish this lead?")));
        QVERIFY(!rig.maker().isDone(kitchen));
        QVERIFY(sheetState(rig));
        click(rig.window.win(), rig.item(QStringLiteral("leadFinish")));
        QVERIFY(rig.answer(true, QStringLiteral("Finish this lead?")));
        // Finishing passes through several steps that take time: the service records it, the sheet
        // closes, then the panel loads again. Each one is waited for in that order.
        QTRY_VERIFY_WITH_TIMEOUT(rig.maker().isDone(kitchen), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(!rig.item(QStringLiteral("leadSheet")), 5000);
        // The panel loaded again: the finished lead left the list.
        QTRY_COMPARE_WITH_TIMEOUT(cardTitles(rig), (QStringList{"A note to read", "Repaint a 1BHK"}), 5000);
        // This text was never saved by hand, so finding it at the service shows that Finish sent
        // the unsaved answers along.
        QCOMPARE(rig.maker().responsesOf(kitchen).at(2)[QStringLiteral("thinking")].toString(),
                 QStringLiteral("An island will not fit"));
        QVERIFY(screenshot(rig.window.win(), QStringLiteral("leads_after_finish")));

        // ---- a lead with nothing to fill in: Finish at once, sends no responses
        QVERIFY(openSheet(rig, QStringLiteral("A note to read")));
        // With no slots the sheet shows a text in their place and has no Save button at all, while
        // Finish can be clicked straight away.
        QVERIFY(rig.item(QStringLiteral("leadNoSlots")));
        QVERIFY(!rig.item(QStringLiteral("leadSave")));
        QCOMPARE(textOf(rig.item(QStringLiteral("leadCountLine"))), QStringLiteral("Nothing to fill in"));
        QCOMPARE(rig.maker().readMarks(plain), 0); // already read: no mark sent
        QVERIFY(screenshot(rig.window.win(), QStringLiteral("lead_sheet_no_slots")));
        const QString complete = QStringLiteral("/api/leads/%1/complete").arg(plain);
        // The body is not JSON and holds no error text to show, so the sheet is expected to fall
        // back to its general sentence with the status, 500.
        rig.svc.failWith(complete, 500, "oops");
        click(rig.window.win(), rig.item(QStringLiteral("leadFinish")));
        QVERIFY(rig.answer(true));
        QTRY_COMPARE_WITH_TIMEOUT(textOf(rig.item(QStringLiteral("leadStatus"))), QStringLiteral("Something went wrong (500)."), 5000);
        // A failed Finish leaves the sheet open with the reason. It is then closed by hand, and
        // the lead must still be unfinished at the service.
        QVERIFY(sheetState(rig));
        click(rig.window.win(), rig.item(QStringLiteral("leadSheetClose")));
        QTRY_VERIFY_WITH_TIMEOUT(!rig.item(QStringLiteral("leadSheet")), 5000);
        QVERIFY(!rig.maker().isDone(plain));
    }

    // Starts with a service that has no leads and reloads the panel in two ways, by pulling the
    // list down and by bringing the app back to the foreground. A failure is armed before the load
    // it should hit, because it applies to the next request on that path.
    void reloadsAndFailures() {
        MakerRig rig;
        rig.svc.failWith(QStringLiteral("/api/leads"), 500, R"({"error":"Leads are resting."})");
        QVERIFY(rig.show(QStringLiteral("LeadsPanel { anchors.fill: parent; anchors.margins: 24; store: host.store }")));
        QTRY_COMPARE_WITH_TIMEOUT(textOf(rig.item(QStringLiteral("leadsError"))), QStringLiteral("Leads are resting."), 8000);
        // A first load that fails does not count as loaded. The panel surely exists here, since
        // its error text has just been read.
        QVERIFY(!panelState(rig)->loaded());
        QVERIFY(screenshot(rig.window.win(), QStringLiteral("leads_failed")));

        // Pulled down: it loads again, with the empty text now.
        const int before = rig.svc.requestCount(QStringLiteral("/api/leads"));
        QQuickItem *list = rig.item(QStringLiteral("leadsList"));
        // The press starts 150 pixels above the centre of the list. Twenty steps of 12 pixels then
        // move it 240 down, to 90 below the centre.
        QPoint at = centreOf(list) - QPoint(0, 150);
        QTest::mousePress(rig.window.win(), Qt::LeftButton, Qt::NoModifier, at);
        // Many small moves, 16 ms apart, make this a drag and not a click.
        for (int i = 0; i < 20; ++i) {
            at += QPoint(0, 12);
            QTest::mouseMove(rig.window.win(), at, 16);
        }
        QTest::mouseRelease(rig.window.win(), Qt::LeftButton, Qt::NoModifier, at, 16);
        // The count has to rise above the figure taken before the press, which proves that the
        // pull itself sent a new request.
        QTRY_VERIFY_WITH_TIMEOUT(rig.svc.requestCount(QStringLiteral("/api/leads")) > before, 5000);
        QTRY_VERIFY_WITH_TIMEOUT(rig.item(QStringLiteral("leadsEmpty")), 5000);
        QVERIFY(!rig.item(QStringLiteral("leadsError")));
        QVERIFY(screenshot(rig.window.win(), QStringLiteral("leads_empty")));

        // A lead arrives; a failed reload keeps it and shows the error above it.
        seedKitchen(rig, QDateTime::currentMSecsSinceEpoch());
        // The body is valid JSON but has no error text, so the general sentence with the status is
        // expected here too.
        rig.svc.failWith(QStringLiteral("/api/leads"), 500, "{}");
        // Back to the foreground: it loads (and fails); once more: the lead shows.
        emit qGuiApp->applicationStateChanged(Qt::ApplicationInactive);
        // The signals are emitted by hand because the test never really leaves the foreground.
        // Each pair of Inactive and Active stands for one return to the app, and so for one load.
        emit qGuiApp->applicationStateChanged(Qt::ApplicationActive);
        QTRY_COMPARE_WITH_TIMEOUT(textOf(rig.item(QStringLiteral("leadsError"))),
                                  QStringLiteral("Something went wrong (500)."), 5000);
        emit qGuiApp->applicationStateChanged(Qt::ApplicationInactive);
        emit qGuiApp->applicationStateChanged(Qt::ApplicationActive);
        QTRY_COMPARE_WITH_TIMEOUT(cardTitles(rig), QStringList{"Kitchen for a 2BHK"}, 5000);
        QVERIFY(!rig.item(QStringLiteral("leadsError")));

        // Two loads overlap: the older answer, arriving last, does not replace the newer one.
        rig.svc.slowBody(QStringLiteral("/api/leads"), 1500);
        // This return starts the slow load, whose answer is held back for 1500 ms.
        emit qGuiApp->applicationStateChanged(Qt::ApplicationInactive);
        emit qGuiApp->applicationStateChanged(Qt::ApplicationActive);
        // The slow answer (one lead) is on its way; a lead arrives and the app comes back again.
        QTest::qWait(200);
        // Added only after the slow request has had 200 ms to be taken up, so its answer lists one
        // lead and the next answer lists two. Added earlier, both answers would be the same and
        // the test would prove nothing.
        rig.maker().addLead(rig.user, QStringLiteral("A newer lead"), QString(), QString(),
                            QDateTime::currentMSecsSinceEpoch(), {}, QJsonArray{});
        emit qGuiApp->applicationStateChanged(Qt::ApplicationInactive);
        emit qGuiApp->applicationStateChanged(Qt::ApplicationActive);
        QTRY_COMPARE_WITH_TIMEOUT(cardTitles(rig), (QStringList{"A newer lead", "Kitchen for a 2BHK"}), 5000);
        // With the 200 ms before, at least 2000 ms have passed since the slow load began, more
        // than its 1500. The titles are compared again only then, since the first comparison can
        // pass before the old answer arrives.
        QTest::qWait(1800);
        QCOMPARE(cardTitles(rig), (QStringList{"A newer lead", "Kitchen for a 2BHK"}));
    }

    // A page path that names another place is never fetched with the cookie.
    void cookieStaysHome() {
        MakerRig rig;
        Stranger stranger;
        const QString id = seedKitchen(rig, QDateTime::currentMSecsSinceEpoch());
        const QString port = QString::number(stranger.server.serverPort());
        // The picture of the seeded lead, file 1 page 1. The service still serves it after the
        // lead's list of files is replaced below.
        const QString own = QStringLiteral("/api/leads/%1/files/1/pages/1").arg(id);
        // Replaces the files with a single one of three pages: a full address on the stranger's
        // port, the same without a scheme but with a double slash, and a path on the service
        // itself. Resolved as an ordinary link, the double slash would name another host. The only
        // slot gives no page, so the sheet shows all three.
        rig.maker().setLeadFields(
            id, QJsonObject{{QStringLiteral("files"),
                             QJsonArray{QJsonObject{{QStringLiteral("name"), QStringLiteral("Mixed.pdf")},
                                                    {QStringLiteral("pages"), 3},
                                                    {QStringLiteral("pageUrls"),
                                                     QJsonArray{QStringLiteral("https://127.0.0.1:") + port + "/a.png",
                                                                QStringLiteral("//127.0.0.1:") + port + "/b.png", own}}}}},
                            {QStringLiteral("slots"), QJsonArray{slot(0)}}});
        QVERIFY(rig.show(QStringLiteral("LeadsPanel { anchors.fill: parent; store: host.store }")));
        QTRY_VERIFY_WITH_TIMEOUT(panelState(rig) && panelState(rig)->loaded(), 8000);
        QVERIFY(openSheet(rig, QStringLiteral("Kitchen for a 2BHK")));
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                const QList<QQuickItem *> pages = rig.all(QStringLiteral("leadPage"));
                int done = 0;
                // Adds 1 for each page that is no longer loading, whether it worked or failed. The
                // size is tested too, because fewer pages could all be done before the rest exist.
                for (QQuickItem *p : pages) done += p->property("status").toString() != QLatin1String("loading");
                return pages.size() == 3 && done == 3;
            }(),
            10000);
        QStringList states;
        for (QQuickItem *p : rig.all(QStringLiteral("leadPage"))) states << p->property("status").toString();
        // The pages stand in the order of pageUrls, so the two foreign ones fail and the service's
        // own is ready.
        QCOMPARE(states, (QStringList{"failed", "failed", "ready"}));
        QVERIFY(rig.item(QStringLiteral("leadPageFailed")));
        // Gives a connection that is still on its way time to reach the stranger before its record
        // is found empty.
        QTest::qWait(300);
        QVERIFY2(!stranger.got.contains("qsid"), stranger.got.constData());
        // Stricter than the line before: not a single byte may arrive. An https attempt would send
        // its encrypted greeting, in which no cookie could be read, and this catches it.
        QVERIFY(stranger.got.isEmpty());
        // The double slash stayed a path on the service (which has no such page).
        const QStringList paths = rig.svc.requestPaths();
        QVERIFY2(std::any_of(paths.begin(), paths.end(),
                             [&](const QString &p) { return p.endsWith(QStringLiteral("127.0.0.1:") + port + "/b.png"); }),
                 qPrintable(paths.join(" ")));
        // The service's own page did get the cookie, so its absence elsewhere is not due to the
        // sign-in missing altogether.
        QVERIFY(rig.svc.lastRequestHeaders(own, "cookie").value(0).contains("qsid="));
        QVERIFY(screenshot(rig.window.win(), QStringLiteral("lead_sheet_foreign_page")));
    }
};

// Supplies main, which creates the application and runs the private slots in the order they are
// declared. The include below is needed because a class with Q_OBJECT is defined in this source
// file.
QTEST_MAIN(TestScreenLeads)
#include "test_screen_leads.moc"
