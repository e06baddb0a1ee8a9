// The one-line texts of messages and list rows: previews, system sentences, call
// lines, row times, ticks, badges and names, as tables of cases.
#include "chat/chat_list_model.h"
#include "chat/previews.h"
#include "chat/starred_screen.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

using namespace quel;

namespace {

// Text that is not valid JSON, or not a JSON object, gives an empty object here and no error, so a
// typo in a table row shows up as a wrong line further on.
QJsonObject obj(const char *json) { return QJsonDocument::fromJson(QByteArray(json)).object(); }

Msg msgOf(const char *json) { return Msg::fromJson(obj(json)); }

} // namespace

// Qt Test runs each private slot as a test; a slot with a twin ending in _data runs once per row
// of that twin's table. QFETCH finds a column by name and type, so a renamed or retyped column
// must change in both places.
class TestPreviews : public QObject {
    Q_OBJECT

private slots:
    void lineOf_data() {
        QTest::addColumn<QString>("msg");  // the service's map
        QTest::addColumn<QString>("body"); // the opened body, "" for none
        QTest::addColumn<QString>("line");
        QTest::newRow("text") << R"({"id":"1","kind":"text"})" << R"({"t":"hello"})" << "hello";
        QTest::newRow("text without body text") << R"({"id":"1","kind":"text"})" << R"({"t":5})" << "";
        QTest::newRow("sealed, key missing") << R"({"id":"1","kind":"text","kid":"k1","iv":"a","ct":"b"})" << ""
                                             << "Waiting for this message";
        // The key id with no opened body is enough for the waiting line; iv and ct need not be
        // there. The kind makes no difference, so the photo label does not show yet.
        QTest::newRow("sealed photo waits too") << R"({"id":"1","kind":"photo","kid":"k1"})" << "" << "Waiting for this message";
        // Being deleted is decided before waiting: the same map without "deleted" would read
        // "Waiting for this message".
        QTest::newRow("deleted never waits") << R"({"id":"1","kind":"text","kid":"k1","deleted":true})" << "" << "";
        // A copy of the text still held says nothing once the message was taken back.
        QTest::newRow("deleted text held") << R"({"id":"1","kind":"text","deleted":true})" << R"({"t":"my PIN"})" << "";
        // Taking a photo back drops its caption but keeps the label of its kind, whereas a deleted
        // text leaves nothing at all.
        QTest::newRow("deleted photo held") << R"({"id":"1","kind":"photo","deleted":true})" << R"({"t":"secret"})" << "📷 Photo";
        QTest::newRow("photo with caption") << R"({"id":"1","kind":"photo"})" << R"({"t":"hi"})" << "📷 hi";
        QTest::newRow("photo without caption") << R"({"id":"1","kind":"photo"})" << R"({})" << "📷 Photo";
        QTest::newRow("photo, empty caption") << R"({"id":"1","kind":"photo"})" << R"({"t":""})" << "📷 Photo";
        QTest::newRow("voice") << R"({"id":"1","kind":"voice"})" << R"({})" << "🎤 Voice message";
        QTest::newRow("video") << R"({"id":"1","kind":"video"})" << R"({})" << "🎬 Video";
        QTest::newRow("file with name") << R"({"id":"1","kind":"file"})" << R"({"f":{"n":"bill.pdf"}})" << "📄 bill.pdf";
        QTest::newRow("file without name") << R"({"id":"1","kind":"file"})" << R"({"f":{}})" << "📄 File";
        QTest::newRow("file without f") << R"({"id":"1","kind":"file"})" << R"({})" << "📄 File";
        // No body and no key id means there is nothing to wait for, so the kind's own label is
        // used.
        QTest::newRow("file, no body") << R"({"id":"1","kind":"file"})" << "" << "📄 File";
        // This kind gives the bare word. The detailed call lines in sysLine_data come from a
        // system map whose "t" is "call".
        QTest::newRow("call kind") << R"({"id":"1","kind":"call"})" << "" << "Call";
        QTest::newRow("sys without map") << R"({"id":"1","kind":"sys"})" << "" << "";
        QTest::newRow("sys of unknown type") << R"({"id":"1","kind":"sys","sys":{"t":"dance"}})" << "" << "";
        // A kind without a label of its own falls back to the body's text, so a new kind of
        // message still says something in the list.
        QTest::newRow("other kind, text") << R"({"id":"1","kind":"poll"})" << R"({"t":"vote"})" << "vote";
    }
    void lineOf() {
        QFETCH(QString, msg);
        QFETCH(QString, body);
        QFETCH(QString, line);
        Msg m = msgOf(msg.toUtf8().constData());
        // An empty cell leaves the body as Msg::fromJson made it, while "{}" sets an empty object.
        // The waiting rows depend on this difference.
        if (!body.isEmpty()) m.body = obj(body.toUtf8().constData());
        // The qualifier is needed: inside the class the plain name finds the test slot, which
        // hides the function under test.
        QCOMPARE(quel::lineOf(m, QStringLiteral("me"), {}), line);
    }

    void sysLine_data() {
        QTest::addColumn<QString>("sys");
        // The sender is passed beside the map because call entries carry no "by"; it alone decides
        // between the outgoing and the incoming wording.
        QTest::addColumn<QString>("sender");
        QTest::addColumn<QString>("line");
        // People: "x" named with a small first letter; "y" unknown.
        QTest::newRow("created by me") << R"({"t":"created","by":"me","title":"Crew"})" << "me" << "You made the group “Crew”";
        QTest::newRow("created, no title") << R"({"t":"created","by":"x"})" << "x" << "Xavier made the group “”";
        QTest::newRow("added") << R"({"t":"added","by":"me","who":["x","y"]})" << "me" << "You added Xavier, Somebody";
        // A "who" that is not a list counts as an empty one. The sentence is still built, which is
        // why the expected line ends in a space.
        QTest::newRow("added, who not a list") << R"({"t":"added","by":"me","who":"x"})" << "me" << "You added ";
        QTest::newRow("removed") << R"({"t":"removed","by":"x","who":["me"]})" << "x" << "Xavier removed You";
        QTest::newRow("left") << R"({"t":"left","by":"y"})" << "y" << "Somebody left";
        // A number in "by" is turned into text before the lookup, so 7 finds the person stored
        // under "7".
        QTest::newRow("numeric by") << R"({"t":"left","by":7})" << "7" << "Seven left";
        QTest::newRow("title") << R"({"t":"title","by":"me","title":"New"})" << "me" << "You changed the group name to “New”";
        QTest::newRow("about") << R"({"t":"about","by":"x"})" << "x" << "Xavier changed the group description";
        QTest::newRow("photo") << R"({"t":"photo","by":"x"})" << "x" << "Xavier changed the group photo";
        QTest::newRow("nophoto") << R"({"t":"nophoto","by":"x"})" << "x" << "Xavier removed the group photo";
        QTest::newRow("admin") << R"({"t":"admin","by":"me","who":["x"]})" << "me" << "You made Xavier an admin";
        // In a phone entry "who" and "with" are names ready to show, not ids to look up, and the "
        // · ID 5521" tail is cut off them.
        QTest::newRow("phone, photo, with") << R"({"t":"phone","who":"A · ID 5521","what":"photo","with":"B · ID 17"})" << "x"
                                            << "⚠️ A tried to share a photo with a phone number on it with B";
        // An empty "with" counts as absent, so the group is named instead. Without "what" the
        // sentence speaks of a plain phone number.
        QTest::newRow("phone, group") << R"({"t":"phone","who":"A","with":"","group":"G"})" << "x"
                                      << "⚠️ A tried to share a phone number in the group G";
        // The tail here is set off by a no-break space and an em space, so cutting it must not
        // rely on ordinary spaces. The escapes sit in a raw string and are decoded by the JSON
        // parser.
        QTest::newRow("phone, unsafe, nowhere") << R"({"t":"phone","who":"A\u00a0·\u2003ID\u00a09","what":"unsafe"})" << "x"
                                                << "⚠️ A tried to share a photo that is not allowed";
        QTest::newRow("video call I made, done") << R"({"t":"call","v":"1","s":65,"r":"done"})" << "me"
                                                 << "🎥 Outgoing video call · 1:05";
        // The video mark may be the number 1 or the text "1"; both give the same line.
        QTest::newRow("video call they made, done") << R"({"t":"call","v":1,"s":65,"r":"done"})" << "x"
                                                    << "🎥 Incoming video call · 1:05";
        // The fraction is dropped, then 3725 splits into 1 hour (3600), 2 minutes (120) and 5
        // seconds. Minutes get a leading zero only once there are hours, as 65 seconds give 1:05.
        QTest::newRow("long call") << R"({"t":"call","s":3725.9,"r":"done"})" << "me" << "📞 Outgoing voice call · 1:02:05";
        QTest::newRow("twelve minutes") << R"({"t":"call","s":720,"r":"done"})" << "me" << "📞 Outgoing voice call · 12:00";
        QTest::newRow("no duration") << R"({"t":"call","r":"done"})" << "me" << "📞 Outgoing voice call · 0:00";
        QTest::newRow("declined, mine") << R"({"t":"call","r":"declined"})" << "me" << "📞 Voice call · Declined";
        QTest::newRow("declined, theirs") << R"({"t":"call","r":"declined"})" << "x" << "📞 You declined a voice call";
        QTest::newRow("busy, mine") << R"({"t":"call","r":"busy"})" << "me" << "📞 Voice call · On another call";
        QTest::newRow("busy, theirs") << R"({"t":"call","r":"busy"})" << "x" << "📞 Missed voice call (you were on another call)";
        // With no result in the map the call counts as unanswered: "No answer" for the caller,
        // "Missed" for the one called.
        QTest::newRow("no answer, mine") << R"({"t":"call"})" << "me" << "📞 Voice call · No answer";
        QTest::newRow("missed, theirs") << R"({"t":"call","v":"1"})" << "x" << "🎥 Missed video call";
        // Numbers beyond 64 bits are shown as numbers, never converted to an integer.
        QTest::newRow("huge title") << R"({"t":"title","by":"me","title":1e300})" << "me"
                                    << "You changed the group name to “1e+300”";
        // The name comes from "by" and not from the sender: "x" is known, yet the line says
        // "Somebody" because the huge number matches no one.
        QTest::newRow("huge sender") << R"({"t":"left","by":-1e300})" << "x" << "Somebody left";
        // A video mark this large is not 1, so the call reads as voice, and a duration out of
        // range shows as zero.
        QTest::newRow("huge call") << R"({"t":"call","v":1e300,"s":1e300,"r":"done"})" << "me"
                                   << "📞 Outgoing voice call · 0:00";
        // One more than the largest signed 64-bit integer, so it is written as a floating-point
        // number with six significant digits.
        QTest::newRow("2^63") << R"({"t":"title","by":"me","title":9223372036854775808})" << "me"
                              << "You changed the group name to “9.22337e+18”";
    }
    void sysLine() {
        QFETCH(QString, sys);
        QFETCH(QString, sender);
        QFETCH(QString, line);
        const QJsonObject people{{QStringLiteral("x"), QJsonObject{{QStringLiteral("name"), QStringLiteral("xavier")}}},
                                 {QStringLiteral("7"), QJsonObject{{QStringLiteral("name"), QStringLiteral("seven")}}},
                                 {QStringLiteral("z"), QJsonObject{{QStringLiteral("name"), QString()}}}};
        QCOMPARE(quel::sysLine(obj(sys.toUtf8().constData()), QStringLiteral("me"), people, sender), line);
    }

    void listShowsSomebodyForEveryoneElse() {
        // The chat list passes no names.
        QCOMPARE(quel::sysLine(obj(R"({"t":"added","by":"x","who":["me","y"]})"), QStringLiteral("me"), {}, QStringLiteral("x")),
                 QStringLiteral("Somebody added You, Somebody"));
        // A message without a system map gives an empty line.
        QCOMPARE(quel::sysLine(std::nullopt, QStringLiteral("me"), {}, QString()), QString());
    }

    void clockAndRowTime_data() {
        QTest::addColumn<QString>("at");  // local time in Asia/Kolkata
        QTest::addColumn<QString>("clock");
        QTest::addColumn<QString>("row");
        // Hour 0 is written as 12 am and hour 12 as 12 pm.
        QTest::newRow("just after midnight") << "2026-12-17T00:05:00" << "12:05 am" << "12:05 am";
        QTest::newRow("half past noon") << "2026-12-17T12:30:00" << "12:30 pm" << "12:30 pm";
        // Only 18 hours and a minute before the fixed "now" of 18:00, yet it reads "Yesterday":
        // the row time goes by calendar day in the zone, not by hours passed.
        QTest::newRow("late evening") << "2026-12-16T23:59:00" << "11:59 pm" << "Yesterday";
        QTest::newRow("morning, two days ago") << "2026-12-15T09:05:00" << "9:05 am" << "15/12/2026";
        // A time ahead of now gets its date, even when it is less than a day away.
        QTest::newRow("tomorrow") << "2026-12-18T08:00:00" << "8:00 am" << "18/12/2026";
    }
    void clockAndRowTime() {
        QFETCH(QString, at);
        QFETCH(QString, clock);
        QFETCH(QString, row);
        const QTimeZone zone("Asia/Kolkata");
        // A fixed "now" and an explicit zone keep the results independent of the clock and zone of
        // the machine running the test.
        const qint64 now = QDateTime(QDate(2026, 12, 17), QTime(18, 0), zone).toMSecsSinceEpoch();
        // Parsing a text without an offset yields the machine's local time, so only its date and
        // time of day are kept and placed in the test's zone.
        const qint64 local = QDateTime(QDateTime::fromString(at, Qt::ISODate).date(), QDateTime::fromString(at, Qt::ISODate).time(), zone)
                                 .toMSecsSinceEpoch();
        QCOMPARE(clockText(local, zone), clock);
        QCOMPARE(rowTime(local, now, zone), row);
    }
    // Zero and negative times mean that there is no time, and must not turn into a date around
    // 1970.
    void rowTimeOfNoTime() {
        const QTimeZone zone("Asia/Kolkata");
        QCOMPARE(rowTime(0, 1000, zone), QString());
        QCOMPARE(rowTime(-5, 1000, zone), QString());
    }

    void ticks_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<qint64>("delivered");
        QTest::addColumn<qint64>("seen");
        QTest::addColumn<qint64>("number");
        QTest::addColumn<int>("tick");
        QTest::newRow("sent") << "direct" << qint64(4) << qint64(3) << qint64(5) << int(Tick::single);
        // Delivered and seen hold the highest message number reached, and the limit is inclusive:
        // delivered 5 covers message 5, while seen 3 does not.
        QTest::newRow("delivered") << "direct" << qint64(5) << qint64(3) << qint64(5) << int(Tick::delivered);
        QTest::newRow("seen") << "direct" << qint64(9) << qint64(5) << qint64(5) << int(Tick::seen);
        // Both numbers are past message 5, but a group ignores them.
        QTest::newRow("group always single") << "group" << qint64(9) << qint64(9) << qint64(5) << int(Tick::single);
    }
    void ticks() {
        QFETCH(QString, kind);
        QFETCH(qint64, delivered);
        QFETCH(qint64, seen);
        QFETCH(qint64, number);
        QFETCH(int, tick);
        Chat c;
        c.kind = kind;
        c.delivered = delivered;
        c.seen = seen;
        QCOMPARE(int(tickOf(number, &c)), tick);
        QCOMPARE(tickOf(number, nullptr), Tick::single); // not in the list
    }

    void badges_data() {
        QTest::addColumn<qint64>("count");
        QTest::addColumn<QString>("text");
        QTest::newRow("none") << qint64(0) << "";
        QTest::newRow("negative") << qint64(-2) << "";
        QTest::newRow("one") << qint64(1) << "1";
        QTest::newRow("99") << qint64(99) << "99";
        // The first count that is capped; 99 is still shown in full.
        QTest::newRow("100") << qint64(100) << "99+";
        QTest::newRow("250") << qint64(250) << "99+";
    }
    void badges() {
        QFETCH(qint64, count);
        QFETCH(QString, text);
        QCOMPARE(badgeText(count), text);
    }

    void names_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("name");
        // The capital is made for letters outside ASCII too.
        QTest::newRow("titled") << "direct" << "élan" << "Élan";
        QTest::newRow("untitled group") << "group" << "" << "Group";
        // Without a title the kind decides: a group gets a general name, while a direct chat
        // counts as one whose account is gone.
        QTest::newRow("removed account") << "direct" << "" << "Account removed";
    }
    void names() {
        QFETCH(QString, kind);
        QFETCH(QString, title);
        QFETCH(QString, name);
        Chat c;
        c.kind = kind;
        c.title = title;
        QCOMPARE(chatName(c), name);
    }

    void starredRowsKeepPeersTextsInPlace() {
        // A starred message's chat, sender and text are a peer's one-line texts too.
        const QJsonObject entry{{"title", QStringLiteral("\u202Eravi")},
                                {"who", QStringLiteral("\u2067asha\u2069")},
                                {"t", QStringLiteral("\u202Dhi") + QStringLiteral("\u0301").repeated(30)},
                                {"at", 0}};
        const QVariantMap row = starRow(entry);
        // The invisible direction override has to go before the first letter is raised; otherwise
        // it would be the first character and the "r" would stay small.
        QCOMPARE(row.value("title").toString(), QStringLiteral("Ravi"));
        // The sender's name is capitalised but the text is not, and of the 30 accents stacked on
        // one letter only the permitted number remains. That limit must stay below 30 for this
        // case to test the cut.
        QCOMPARE(row.value("line").toString(), QStringLiteral("Asha: hi") + QStringLiteral("\u0301").repeated(kMaxStackedMarks));
    }
};

// This main creates no GUI application, so the functions tested here must work without one. The
// moc include after it is needed because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestPreviews)
#include "test_previews.moc"
