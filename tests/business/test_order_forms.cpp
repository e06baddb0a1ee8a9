// The order forms' rules without a screen: which files are taken, how they
// travel, the India-time calendar, the time picker's start, each form's check
// and body, and the deal and payment forms' texts.
#include "business/order_forms.h"

#include <QJsonDocument>
#include <QTest>
#include <QTimeZone>

using namespace quel;

// Each slot with a _data partner runs once for each row of that table, and QFETCH reads the row's
// columns by name and exact type. This is why sizes are wrapped in qint64: a plain int would not
// match the column.
class TestOrderForms : public QObject {
    Q_OBJECT
private slots:
    // An empty problem means the file is taken. The proof column picks the allowed kinds, the size
    // limit and the too-big text together, so one table covers both sorts of file.
    void picks_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<qint64>("size");
        QTest::addColumn<bool>("proof");
        QTest::addColumn<QString>("problem");
        // The ending is matched without regard to case, so PDF counts as pdf; the WebP row shows
        // the same for payments.
        QTest::newRow("upper-case pdf") << "report.PDF" << qint64(1000) << true << QString();
        QTest::newRow("jpeg") << "slip.jpeg" << qint64(1000) << true << QString();
        // The same file name is refused as proof and taken in the next row as a payment picture:
        // the two lists of kinds differ.
        QTest::newRow("png for proof") << "scan.png" << qint64(1000) << true << kWrongKind;
        QTest::newRow("png for payment") << "scan.png" << qint64(1000) << false << QString();
        QTest::newRow("webp for payment") << "upi.WebP" << qint64(1000) << false << QString();
        QTest::newRow("no extension") << "README" << qint64(10) << false << kWrongKind;
        QTest::newRow("unknown kind") << "notes.txt" << qint64(10) << false << kWrongKind;
        QTest::newRow("dot at the end") << "report." << qint64(10) << true << kWrongKind;
        // Both limits are inclusive: a file of exactly the largest size passes and one more byte
        // is refused, each with its own text.
        QTest::newRow("proof at the limit") << "a.pdf" << kProofLargest << true << QString();
        QTest::newRow("proof one byte over") << "a.pdf" << kProofLargest + 1 << true << kProofTooBig;
        QTest::newRow("payment at the limit") << "a.png" << kPayLargest << false << QString();
        QTest::newRow("payment one byte over") << "a.png" << kPayLargest + 1 << false << kPayTooBig;
        // The kind is refused before the size is looked at.
        QTest::newRow("wrong kind and too big") << "a.png" << kProofLargest + 1 << true << kWrongKind;
    }
    void picks() {
        QFETCH(QString, name);
        QFETCH(qint64, size);
        QFETCH(bool, proof);
        QFETCH(QString, problem);
        // pickProblem returns no value when the file is fine, which is turned into an empty string
        // below to match the table.
        const auto p = pickProblem(name, size, proof ? kProofKinds : kPayKinds, proof ? kProofLargest : kPayLargest,
                                   proof ? kProofTooBig : kPayTooBig);
        QCOMPARE(p.value_or(QString()), problem);
    }

    // The type is worked out from the name alone; no file content is given. An ending that is not
    // known, or none at all, yields an empty type and not a general one.
    void mimeTypes_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("mime");
        QTest::newRow("pdf") << "report.PDF" << "application/pdf";
        // Two dots in the name: only the part after the last one counts.
        QTest::newRow("jpg") << "a.b.jpg" << "image/jpeg";
        QTest::newRow("jpeg") << "x.JPEG" << "image/jpeg";
        QTest::newRow("png") << "x.png" << "image/png";
        QTest::newRow("webp") << "x.webp" << "image/webp";
        QTest::newRow("gif") << "x.gif" << "";
        QTest::newRow("none") << "x" << "";
    }
    void mimeTypes() {
        QFETCH(QString, name);
        QFETCH(QString, mime);
        QCOMPARE(mimeOfName(name), mime);
    }

    void fileTravels() {
        // The length is given because these are raw bytes, not text. Nine bytes make three full
        // groups of three, so the result is twelve base64 characters without padding. The last
        // group, 1a 0a ff, becomes "Ggr/", which pins the standard alphabet with its slash and not
        // the URL-safe one.
        const Pick p{QStringLiteral("slip.png"), QStringLiteral("image/png"), QByteArray("\x89PNG\r\n\x1a\n\xff", 9)};
        QCOMPARE(dataUrl(p), QStringLiteral("data:image/png;base64,iVBORw0KGgr/"));
        const QJsonObject o = proofObject(p);
        QCOMPARE(o.value(QLatin1String("fileName")).toString(), QStringLiteral("slip.png"));
        QCOMPARE(o.value(QLatin1String("mimeType")).toString(), QStringLiteral("image/png"));
        // The member holds the whole data URL, prefix included, and not just the base64 part its
        // name suggests.
        QCOMPARE(o.value(QLatin1String("base64Data")).toString(), dataUrl(p));
        // Exactly three members, so adding one to the body fails here.
        QCOMPARE(o.size(), 3);
        // Padding, no line breaks in a long one.
        const Pick big{QStringLiteral("a.pdf"), QStringLiteral("application/pdf"), QByteArray(1000, 'x')};
        QVERIFY(!dataUrl(big).contains(QLatin1Char('\n')));
        // Two bytes fill only part of a group, so one equals sign must be kept at the end.
        QVERIFY(dataUrl(Pick{QStringLiteral("a.pdf"), QStringLiteral("application/pdf"), QByteArray("ab")}).endsWith(QLatin1String("YWI=")));
    }

    // Sizes are shown in units of 1024 bytes, rounded up. 1500 / 1024 is about 1.46 and shows as 2
    // KB; 1024 is exactly 1 KB, and a single byte more already shows 2 KB.
    void pickLines_data() {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<QString>("line");
        QTest::newRow("1500 bytes") << qint64(1500) << QStringLiteral("📎 report.pdf · 2 KB");
        QTest::newRow("1024 bytes") << qint64(1024) << QStringLiteral("📎 report.pdf · 1 KB");
        QTest::newRow("1025 bytes") << qint64(1025) << QStringLiteral("📎 report.pdf · 2 KB");
        QTest::newRow("2 MiB") << kProofLargest << QStringLiteral("📎 report.pdf · 2048 KB");
    }
    void pickLines() {
        QFETCH(qint64, size);
        QFETCH(QString, line);
        QCOMPARE(pickLine(QStringLiteral("report.pdf"), size), line);
    }

    // India's day, whatever zone the instant is written in and the machine runs in.
    void indiaToday_data() {
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<QString>("today");
        QTest::addColumn<QString>("last");
        // India is five and a half hours ahead of UTC, so 18:29:59 UTC is 23:59:59 there, still 4
        // March. The next row adds one second and the day becomes 5 March.
        const QDateTime before = QDateTime(QDate(2025, 3, 4), QTime(18, 29, 59), Qt::UTC);
        QTest::newRow("a second before midnight in India") << before << "2025-03-04" << "2027-03-04";
        QTest::newRow("midnight in India") << before.addSecs(1) << "2025-03-05" << "2027-03-05";
        // fromMSecsSinceEpoch gives the instant in the machine's local zone, so the row holds on a
        // machine set to any zone.
        QTest::newRow("same instant, machine's zone") << QDateTime::fromMSecsSinceEpoch(before.addSecs(1).toMSecsSinceEpoch())
                                                      << "2025-03-05" << "2027-03-05";
        QTest::newRow("same instant, Kiritimati") << before.addSecs(1).toTimeZone(QTimeZone("Pacific/Kiritimati"))
                                                  << "2025-03-05" << "2027-03-05";
        // Samoa is eleven hours behind UTC: 23:00 on 4 March there is 10:00 UTC on 5 March and
        // 15:30 in India. Taking the date as written would give the 4th.
        QTest::newRow("evening in Samoa") << QDateTime(QDate(2025, 3, 4), QTime(23, 0), QTimeZone("Pacific/Pago_Pago"))
                                          << "2025-03-05" << "2027-03-05";
        // The last day is 730 days after the first, not two calendar years. 2024 has 366 days, so
        // the span ends on 31 December 2025 and not on 1 January 2026. The rows above cross no 29
        // February, so there both ways of counting agree.
        QTest::newRow("leap year span") << QDateTime(QDate(2024, 1, 1), QTime(0, 0), Qt::UTC) << "2024-01-01" << "2025-12-31";
    }
    void indiaToday() {
        QFETCH(QDateTime, now);
        QFETCH(QString, today);
        QFETCH(QString, last);
        QCOMPARE(todayIst(now), today);
        // The calendar's first day and todayIst must agree, or the calendar could offer a day that
        // is already over in India.
        QCOMPARE(firstPickDay(now).toString(Qt::ISODate), today);
        QCOMPARE(lastPickDay(now).toString(Qt::ISODate), last);
    }
    // The first allowed day is fixed at 2025-03-05 in the slot below. A value on or after it is
    // kept; an empty, earlier or unreadable one falls back to that first day.
    void calendarStart_data() {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("start");
        QTest::newRow("empty") << "" << "2025-03-05";
        QTest::newRow("later day") << "2025-04-01" << "2025-04-01";
        QTest::newRow("first day") << "2025-03-05" << "2025-03-05";
        QTest::newRow("past day") << "2025-03-04" << "2025-03-05";
        QTest::newRow("not a date") << "soon" << "2025-03-05";
    }
    void calendarStart() {
        QFETCH(QString, value);
        QFETCH(QString, start);
        QCOMPARE(pickDayStart(value, QDate(2025, 3, 5)).toString(Qt::ISODate), start);
    }

    // The text must split at the colon into exactly two parts, otherwise the picker starts at
    // 10:00. With two parts, each one falls back on its own: a bad hour becomes 10 and a bad
    // minute becomes 00, while the good part stays. So "x:30" gives 10:30 and "7:y" gives 07:00.
    void timeStarts_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("start");
        QTest::newRow("short parts") << "9:5" << "09:05";
        QTest::newRow("full") << "18:45" << "18:45";
        QTest::newRow("no colon") << "1030" << "10:00";
        QTest::newRow("empty") << "" << "10:00";
        QTest::newRow("three parts") << "1:2:3" << "10:00";
        QTest::newRow("hour not a number") << "x:30" << "10:30";
        QTest::newRow("minute not a number") << "7:y" << "07:00";
    }
    void timeStarts() {
        QFETCH(QString, text);
        QFETCH(QString, start);
        // timeText pads both parts to two digits, which turns "9:5" into 09:05.
        QCOMPARE(timeText(timeStart(text)), start);
    }

    void dateChecks_data() {
        QTest::addColumn<QString>("date");
        QTest::addColumn<bool>("meeting");
        QTest::addColumn<QString>("mDate");
        QTest::addColumn<QString>("mTime");
        QTest::addColumn<QString>("problem");
        const QString noDate = QStringLiteral("Choose the date the work will be completed.");
        const QString half = QStringLiteral("A meeting needs both a date and a time.");
        QTest::newRow("nothing") << "" << false << "" << "" << noDate;
        QTest::newRow("date") << "2025-03-10" << false << "" << "" << QString();
        // With the box unticked the meeting fields are not looked at, so a leftover date without a
        // time does not block the form.
        QTest::newRow("unticked meeting half filled") << "2025-03-10" << false << "2025-03-07" << "" << QString();
        QTest::newRow("meeting without time") << "2025-03-10" << true << "2025-03-07" << "" << half;
        QTest::newRow("meeting without date") << "2025-03-10" << true << "" << "10:30" << half;
        QTest::newRow("meeting") << "2025-03-10" << true << "2025-03-07" << "10:30" << QString();
        // Both problems apply here, and the missing completion date is the one reported.
        QTest::newRow("no date comes first") << "" << true << "" << "" << noDate;
    }
    void dateChecks() {
        QFETCH(QString, date);
        QFETCH(bool, meeting);
        QFETCH(QString, mDate);
        QFETCH(QString, mTime);
        QFETCH(QString, problem);
        QCOMPARE(dateCheck(date, meeting, mDate, mTime).value_or(QString()), problem);
    }

    void dateBodies() {
        // The place is typed with spaces and a line break around it and must come out trimmed; the
        // comma and the inner spaces stay.
        const QJsonObject ticked = dateBody(QStringLiteral("2025-03-10"), true, QStringLiteral("2025-03-07"),
                                            QStringLiteral("09:05"), QStringLiteral("  Shop 4, MG Road \n"));
        QCOMPARE(ticked.value(QLatin1String("completionDate")).toString(), QStringLiteral("2025-03-10"));
        const QJsonObject m = ticked.value(QLatin1String("meeting")).toObject();
        QCOMPARE(m.value(QLatin1String("date")).toString(), QStringLiteral("2025-03-07"));
        QCOMPARE(m.value(QLatin1String("time")).toString(), QStringLiteral("09:05"));
        QCOMPARE(m.value(QLatin1String("where")).toString(), QStringLiteral("Shop 4, MG Road"));
        // Unticked: the member is there, null, whatever the fields still hold.
        const QJsonObject unticked = dateBody(QStringLiteral("2025-03-10"), false, QStringLiteral("2025-03-07"),
                                              QStringLiteral("09:05"), QStringLiteral("x"));
        // A member that was left out would read as undefined, which is not the same as null in
        // Qt's JSON.
        QVERIFY(unticked.contains(QLatin1String("meeting")));
        QVERIFY(unticked.value(QLatin1String("meeting")).isNull());
    }

    void dealIntros_data() {
        QTest::addColumn<QJsonObject>("job");
        QTest::addColumn<QString>("intro");
        const QString tail = QStringLiteral("Enter the amount you agreed in the chat. The client gets a QR code for exactly this amount after you mark the work completed.");
        // The amount is a plain number in the job and is written with a thousands comma, so 2000
        // reads ₹2,000.
        QTest::newRow("paid") << QJsonObject{{QStringLiteral("amount"), 2000}}
                              << QStringLiteral("The advance of ₹2,000 was paid online and reaches you from Brovenhal after the work is done. ") + tail;
        // The free mark wins over the amount: 2000 is still in the job, yet the sentence about the
        // advance is dropped.
        QTest::newRow("free") << QJsonObject{{QStringLiteral("amount"), 2000}, {QStringLiteral("free"), true}} << tail;
    }
    void dealIntros() {
        QFETCH(QJsonObject, job);
        QFETCH(QString, intro);
        QCOMPARE(dealIntro(job), intro);
    }

    // The mode decides two things: which help text stands under the UPI field and whether the
    // typed UPI ID is sent. The admin and broken modes send it blank whatever was typed; the other
    // modes here send it trimmed.
    void dealModes_data() {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QJsonObject>("setting");
        QTest::addColumn<QString>("help");
        QTest::addColumn<QString>("upiSent");
        const QString base = QStringLiteral("The money goes straight to this UPI ID. Check it carefully.");
        const QJsonObject team{{QStringLiteral("mode"), QStringLiteral("member")}, {QStringLiteral("name"), QStringLiteral("Asha")}};
        QTest::newRow("none") << "" << QJsonObject() << base << "me@okaxis";
        QTest::newRow("other") << "self" << QJsonObject() << base << "me@okaxis";
        QTest::newRow("member") << "member" << team
                                << base + QStringLiteral(" Once confirmed, it is written in Asha's Rar Uri as your due (CRM team).") << "me@okaxis";
        // Without a name in the setting the sentence still has to read well, so "your team's"
        // takes the place of "Asha's".
        QTest::newRow("member, no name") << "member" << QJsonObject()
                                         << base + QStringLiteral(" Once confirmed, it is written in your team's Rar Uri as your due (CRM team).")
                                         << "me@okaxis";
        QTest::newRow("admin") << "admin" << QJsonObject() << base << "";
        QTest::newRow("broken") << "broken" << QJsonObject() << base << "";
    }
    void dealModes() {
        QFETCH(QString, mode);
        QFETCH(QJsonObject, setting);
        QFETCH(QString, help);
        QFETCH(QString, upiSent);
        // The help column of the admin and broken rows is only a filler, since upiNote is not
        // called for those modes.
        if (mode != QLatin1String("admin") && mode != QLatin1String("broken")) QCOMPARE(upiNote(mode, setting), help);
        // The inputs carry stray spaces and a line break to show that amount, UPI ID and note are
        // all trimmed.
        const QJsonObject body = dealBody(QStringLiteral(" 1500 "), QStringLiteral(" me@okaxis "), QStringLiteral(" Tiles \n"), mode);
        // Comparing QJsonValues checks the type too: the amount must travel as the text "1500",
        // and a number 1500 would fail.
        QCOMPARE(body.value(QLatin1String("amount")), QJsonValue(QStringLiteral("1500")));
        QCOMPARE(body.value(QLatin1String("upi")), QJsonValue(upiSent));
        QCOMPARE(body.value(QLatin1String("note")), QJsonValue(QStringLiteral("Tiles")));
    }

    void adminBox() {
        QCOMPARE(adminText(QJsonObject{{QStringLiteral("payee"), QStringLiteral("Shah Builders")},
                                       {QStringLiteral("upi"), QStringLiteral("shah@okhdfc")},
                                       {QStringLiteral("name"), QStringLiteral("Asha")}}),
                 QStringLiteral("Paid to your CRM team: Shah Builders · shah@okhdfc\nSet by your CRM admin Asha: the client pays to this UPI ID."));
        // With nothing in the setting, the fixed words and separators stay and the gaps are simply
        // blank; no substitute name is put in.
        QCOMPARE(adminText(QJsonObject()),
                 QStringLiteral("Paid to your CRM team:  · \nSet by your CRM admin : the client pays to this UPI ID."));
    }

    void dealTexts() {
        // The four-letter text "null" is treated like a real JSON null and read as empty, so the
        // word does not turn up in the form as a UPI ID.
        QCOMPARE(dealText(QJsonObject{{QStringLiteral("upi"), QStringLiteral("null")}}, "upi"), QString());
        QCOMPARE(dealText(QJsonObject{{QStringLiteral("upi"), QJsonValue(QJsonValue::Null)}}, "upi"), QString());
        QCOMPARE(dealText(QJsonObject{{QStringLiteral("upi"), QStringLiteral("a@b")}}, "upi"), QStringLiteral("a@b"));
    }

    // The line is built from what is there: a missing payee becomes "The provider", and the part
    // after the dot appears only when the job gives it.
    void payTo_data() {
        QTest::addColumn<QJsonObject>("deal");
        QTest::addColumn<QJsonObject>("job");
        QTest::addColumn<QString>("line");
        QTest::newRow("no payee") << QJsonObject() << QJsonObject() << "To The provider";
        // Only the first letter is raised. The service name below is treated the same way:
        // "bathroom tiling" becomes "Bathroom tiling", with the second word left alone.
        QTest::newRow("payee") << QJsonObject{{QStringLiteral("payee"), QStringLiteral("kabir Shah")}} << QJsonObject() << "To Kabir Shah";
        QTest::newRow("with enquiry") << QJsonObject{{QStringLiteral("payee"), QStringLiteral("Kabir Shah")}}
                                      << QJsonObject{{QStringLiteral("serviceName"), QStringLiteral("bathroom tiling")},
                                                     {QStringLiteral("enquiryNo"), 1043}}
                                      << "To Kabir Shah · Bathroom tiling #1043";
    }
    void payTo() {
        QFETCH(QJsonObject, deal);
        QFETCH(QJsonObject, job);
        QFETCH(QString, line);
        QCOMPARE(payToLine(deal, job), line);
    }

    void qrPictures_data() {
        QTest::addColumn<QJsonValue>("qr");
        QTest::addColumn<QByteArray>("bytes");
        // The length is given because the expected bytes are binary: the eight that the base64
        // text after the comma decodes to.
        QTest::newRow("data URL") << QJsonValue(QStringLiteral("data:image/png;base64,iVBORw0KGgo=")) << QByteArray("\x89PNG\r\n\x1a\n", 8);
        QTest::newRow("not a data URL") << QJsonValue(QStringLiteral("https://x/qr.png")) << QByteArray();
        // The at sign is not in the base64 alphabet. The picture is refused as a whole; decoding
        // does not skip the bad characters and go on.
        QTest::newRow("bad base64") << QJsonValue(QStringLiteral("data:image/png;base64,@@@")) << QByteArray();
        QTest::newRow("no comma") << QJsonValue(QStringLiteral("data:image/png")) << QByteArray();
        // The value comes straight from JSON and may be of another type, so a number must give no
        // picture.
        QTest::newRow("not text") << QJsonValue(5) << QByteArray();
    }
    void qrPictures() {
        QFETCH(QJsonValue, qr);
        QFETCH(QByteArray, bytes);
        // No value is compared as an empty array, which is what the refused rows expect.
        QCOMPARE(qrBytes(qr).value_or(QByteArray()), bytes);
    }
};

// Starts only a core application without a GUI, so these tests need no display; code that needs
// widgets or a window cannot run under it.
QTEST_GUILESS_MAIN(TestOrderForms)
#include "test_order_forms.moc"
