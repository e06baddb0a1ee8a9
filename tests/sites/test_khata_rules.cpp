// The Rar Uri box's pure rules, as tables: deal and own states, the sides with
// their sums, counts and rows, overdue entries under two time zones, both
// reminder texts (the example order included), the customer's number and the
// WhatsApp address's encoding.
#include "sites/khata_rules.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>
#include <QTimeZone>

using namespace quel;

namespace {

// Malformed JSON gives a null document and so an empty object, not an error. A typo in a row
// therefore reads as an entry with no fields, which matters most for rows that expect an empty
// result.
QJsonObject obj(const QString &json) { return QJsonDocument::fromJson(json.toUtf8()).object(); }

QList<QJsonObject> objs(const QStringList &jsons) {
    QList<QJsonObject> out;
    for (const QString &j : jsons) out << obj(j);
    return out;
}

// Today in a zone, as the box writes it.
QString todayIn(const QByteArray &zone) {
    // The instant is moved to the zone before the date is taken, because the day can differ: 20:00
    // UTC is already 01:30 the next day in Kolkata but still the same day in Los Angeles.
    return QDateTime::currentDateTime().toTimeZone(QTimeZone(zone)).date().toString(QStringLiteral("yyyy-MM-dd"));
}

} // namespace

// Qt Test runs a slot once for each row that its _data partner adds. A QFETCH must use the
// column's exact name and type, so renaming or retyping a column means changing both slots.
class TestKhataRules : public QObject {
    Q_OBJECT

private slots:
    void dealStates_data() {
        QTest::addColumn<QString>("order");
        QTest::addColumn<QString>("state"); // "" for none
        QTest::newRow("waiting") << R"({"deal": {"status": "waiting"}})" << "pending";
        QTest::newRow("unpaid") << R"({"deal": {"status": "unpaid"}})" << "pending";
        QTest::newRow("claimed") << R"({"deal": {"status": "claimed"}})" << "progress";
        QTest::newRow("done") << R"({"deal": {"status": "done"}})" << "done";
        // A status outside the known ones yields no state at all; it does not fall back to
        // pending.
        QTest::newRow("other status") << R"({"deal": {"status": "cancelled"}})" << "";
        QTest::newRow("no status") << R"({"deal": {}})" << "";
        QTest::newRow("deal not a map") << R"({"deal": "done"})" << "";
        QTest::newRow("no deal") << R"({})" << "";
    }
    void dealStates() {
        QFETCH(QString, order);
        QFETCH(QString, state);
        // The missing state is folded into an empty string so one text column can cover both
        // outcomes.
        QCOMPARE(dealState(obj(order)).value_or(QString()), state);
    }

    void ownStates_data() {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("state");
        QTest::newRow("nothing due") << R"({"due": 0, "cleared": 400})" << "done";
        // An overpaid entry counts as settled, so anything at or below zero is done whatever was
        // cleared.
        QTest::newRow("below zero") << R"({"due": -5})" << "done";
        QTest::newRow("part paid") << R"({"due": 500, "cleared": 200})" << "progress";
        QTest::newRow("nothing paid") << R"({"due": "1,500", "cleared": 0})" << "pending";
        // A missing due reads as zero, and that makes the entry done even though no due was ever
        // written.
        QTest::newRow("missing due") << R"({"cleared": 10})" << "done";
    }
    void ownStates() {
        QFETCH(QString, entry);
        QFETCH(QString, state);
        QCOMPARE(ownState(obj(entry)), state);
    }

    void amounts() {
        QCOMPARE(amt(QJsonValue(1500)), 1500.0);
        // Commas are dropped wherever they stand, so Indian grouping works as well as thousands:
        // 12,34,567.50 becomes 1234567.5.
        QCOMPARE(amt(QJsonValue(QStringLiteral("12,34,567.50"))), 1234567.5);
        QCOMPARE(amt(QJsonValue(QStringLiteral("twelve"))), 0.0);
        QCOMPARE(amt(QJsonValue()), 0.0);
    }

    void sidesSumsAndRows() {
        // Orders 4 and 5 have no state, so they must add nothing; if order 4 leaked in, its 9999
        // would show up in a sum.
        const QList<QJsonObject> received = objs({
            R"({"id": 1, "deal": {"status": "waiting", "amount": 1500, "setAt": "2025-06-01T10:00:00"}})",
            R"({"id": 2, "deal": {"status": "claimed", "amount": "2,000", "setAt": "2025-06-02T10:00:00"}})",
            R"({"id": 3, "deal": {"status": "unpaid", "amount": 100, "setAt": "2025-06-03T10:00:00"}})",
            R"({"id": 4, "deal": {"status": "gone", "amount": 9999}})",
            R"({"id": 5})",
        });
        // Only "d" belongs to the pay side. Entry "b" has no kind and still lands on the receive
        // side, while "c" has nothing added or due.
        const QList<QJsonObject> own = objs({
            R"({"id": "a", "kind": "customer", "added": 800, "due": 500, "cleared": 300, "last": 1748700000000})",
            R"({"id": "b", "added": 400, "due": 400, "cleared": 0, "last": 1749000000000})",
            R"({"id": "c", "added": 0, "due": 0})",
            R"({"id": "d", "kind": "supplier", "added": 250, "due": 0, "cleared": 250})",
        });
        KhataView v = khataView(received, std::nullopt, own, false, QStringLiteral("received"), QStringLiteral("pending"));
        QVERIFY(v.receiveHas);
        // No placed orders are passed, so the supplier entry alone is enough to give the pay side
        // content.
        QVERIFY(v.payHas);
        QCOMPARE(v.side, QStringLiteral("received"));
        // Orders 1 and 3 bring 1500 and 100, and own entry "b" brings its due of 400: 2000 over
        // three rows.
        QCOMPARE(v.sums.value("pending"), 1500.0 + 100 + 400);
        QCOMPARE(v.counts.value("pending"), 3);
        // Order 2 brings 2000 and own entry "a" its due of 500. What counts is the part still
        // owed, not the 300 cleared or the 800 added.
        QCOMPARE(v.sums.value("progress"), 2000.0 + 500);
        QCOMPARE(v.counts.value("progress"), 2);
        // Entry "c" would be done by its zero due, yet an entry with no amount behind it is not
        // counted.
        QCOMPARE(v.counts.value("done"), 0);
        // Newest first: own "b" (June 4), then order 3 (June 3), then order 1.
        QStringList ids;
        // The prefix keeps own entries and orders apart, and going through QVariant lets numeric
        // and text ids both come out as text.
        for (const KhataRow &r : v.rows) ids << (r.own ? QStringLiteral("own:") : QStringLiteral("order:")) + r.data.value("id").toVariant().toString();
        QCOMPARE(ids, (QStringList{"own:b", "order:3", "order:1"}));

        // The pay side: the supplier, done, with its cleared amount.
        v = khataView(received, std::nullopt, own, false, QStringLiteral("placed"), QStringLiteral("done"));
        // A done entry has no due left, so its sum takes the cleared amount, here 250, instead of
        // the due.
        QCOMPARE(v.sums.value("done"), 250.0);
        QCOMPARE(v.rows.size(), 1);

        // Business orders off: only own entries.
        v = khataView(received, std::nullopt, own, true, QStringLiteral("received"), QStringLiteral("pending"));
        // The orders are still passed in, but the flag leaves them out: the count falls from 3 to
        // 1, with only the 400 of "b" left.
        QCOMPARE(v.counts.value("pending"), 1);
        QCOMPARE(v.sums.value("pending"), 400.0);
    }

    void onlyToPayOpensThePaySide() {
        // The received side is asked for while only a placed order exists, so the view has to
        // switch sides itself.
        const KhataView v = khataView(QList<QJsonObject>{}, objs({R"({"deal": {"status": "waiting", "amount": 50}})"}),
                                      std::nullopt, false, QStringLiteral("received"), QStringLiteral("pending"));
        QVERIFY(!v.receiveHas);
        QVERIFY(v.payHas);
        QCOMPARE(v.side, QStringLiteral("placed"));
        QCOMPARE(v.rows.size(), 1);
        const KhataView none = khataView(std::nullopt, std::nullopt, std::nullopt, false, QStringLiteral("received"),
                                         QStringLiteral("pending"));
        QVERIFY(none.sideEmpty);
    }

    void overdueInTwoZones_data() {
        QTest::addColumn<QByteArray>("zone");
        QTest::newRow("India") << QByteArray("Asia/Kolkata");
        QTest::newRow("Los Angeles") << QByteArray("America/Los_Angeles");
    }
    void overdueInTwoZones() {
        QFETCH(QByteArray, zone);
        // Today is read once and yesterday derived from it, so both dates come from the same
        // reading even if midnight passes during the test.
        const QString today = todayIn(zone);
        const QDate d = QDate::fromString(today, QStringLiteral("yyyy-MM-dd"));
        const QString yesterday = d.addDays(-1).toString(QStringLiteral("yyyy-MM-dd"));
        QVERIFY(overdue(obj(QStringLiteral(R"({"clearBy": "%1", "due": 10})").arg(yesterday)), today));
        QVERIFY(!overdue(obj(QStringLiteral(R"({"clearBy": "%1", "due": 0})").arg(yesterday)), today));
        // The clear-by day itself is still in time; an entry becomes overdue the day after.
        QVERIFY(!overdue(obj(QStringLiteral(R"({"clearBy": "%1", "due": 10})").arg(today)), today));
        // A blank date counts as no date. In a plain text comparison a space would sort before any
        // digit and look long past.
        QVERIFY(!overdue(obj(R"({"clearBy": " ", "due": 10})"), today));
    }

    void dueTexts_data() {
        QTest::addColumn<QString>("order");
        QTest::addColumn<QString>("text");
        QTest::newRow("the example") << R"({"customerName": "tovin", "serviceName": "home tutoring", "enquiryNo": 17, "deal": {"amount": 1500}})"
                                     << "Namaste Tovin,\nHome tutoring (Enquiry #17) ka ₹1500 baaki hai.\n"
                                        "Payment karke screenshot Brovenhal par Orders me bhej dijiye. Dhanyavaad.";
        // Each missing part has its own fallback: no name after the greeting, "Your order" for the
        // service, no enquiry bracket. The amount loses its comma and the UPI id its outer spaces.
        QTest::newRow("no name, no service, upi") << R"({"deal": {"amount": "12,000", "upi": " kabir@okaxis "}})"
                                                  << "Namaste,\nYour order ka ₹12000 baaki hai.\nUPI: kabir@okaxis\n"
                                                     "Payment karke screenshot Brovenhal par Orders me bhej dijiye. Dhanyavaad.";
        // The literal word "null" counts as no UPI id, so that line is left out. Whole amounts
        // show no decimals, others show two: 99.5 becomes 99.50.
        QTest::newRow("upi null text") << R"({"customerName": "  ravi ", "serviceName": "x", "deal": {"amount": 99.5, "upi": "null"}})"
                                       << "Namaste Ravi,\nX ka ₹99.50 baaki hai.\n"
                                          "Payment karke screenshot Brovenhal par Orders me bhej dijiye. Dhanyavaad.";
    }
    void dueTexts() {
        QFETCH(QString, order);
        QFETCH(QString, text);
        QCOMPARE(dueText(obj(order)), text);
    }

    void ownDueTexts_data() {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("me");
        QTest::addColumn<QString>("text");
        QTest::newRow("shop, date, upi") << R"({"name": "vikram", "due": 1200, "clearBy": "2025-07-01"})"
                                         << R"({"shop": "Asha Tiles", "upi": "asha@okicici"})"
                                         << "Namaste Vikram ji,\nAsha Tiles ke ₹1200 baaki hain (Clear due date: 2025-07-01).\n"
                                            "UPI: asha@okicici\nPayment karke bata dijiye. Dhanyavaad.";
        // A shop name of only spaces counts as missing and gives "Hamare"; without a date the
        // whole bracket goes.
        QTest::newRow("no shop, no date") << R"({"name": "neha", "due": "1,499.5"})" << R"({"shop": " "})"
                                          << "Namaste Neha ji,\nHamare ke ₹1499.50 baaki hain.\nPayment karke bata dijiye. Dhanyavaad.";
    }
    void ownDueTexts() {
        QFETCH(QString, entry);
        QFETCH(QString, me);
        QFETCH(QString, text);
        QCOMPARE(ownDueText(obj(entry), obj(me)), text);
    }

    void numbers_data() {
        QTest::addColumn<QString>("answers");
        QTest::addColumn<QString>("number");
        QTest::newRow("grouped with country code") << R"([{"label": "Contact number", "value": "+91 98765 43210"}])" << "9876543210";
        // The first value has ten digits but starts with 0, so it is refused, and the search goes
        // on to the next phone-like answer instead of stopping.
        QTest::newRow("bad first, then good") << R"([{"label": "Phone", "value": "0123456789"}, {"label": "WhatsApp", "value": "7000000001"}])"
                                              << "7000000001";
        QTest::newRow("too short") << R"([{"label": "Mobile", "value": "98765"}])" << "";
        QTest::newRow("not a phone label") << R"([{"label": "Name", "value": "9876543210"}])" << "";
        // Items that are not maps are skipped and the label matches in any case. The numeric value
        // is beyond 32 bits, so reading it as an int would lose it.
        QTest::newRow("items not maps") << R"([5, "x", {"label": "MOBILE no", "value": 8123456789}])" << "8123456789";
        QTest::newRow("not a list") << R"("9876543210")" << "";
    }
    void numbers() {
        QFETCH(QString, answers);
        QFETCH(QString, number);
        const QJsonObject order = obj(QStringLiteral(R"({"answers": %1})").arg(answers));
        QCOMPARE(phoneOf(order), number);
    }

    void ownNumbers() {
        QCOMPARE(ownNumber(obj(R"({"phone": "98765"})")), QString());
        // Ten digits are enough here, even with a leading 0, which the number taken from an
        // order's answers may not have.
        QCOMPARE(ownNumber(obj(R"({"phone": "+91-0123456789"})")), QStringLiteral("0123456789"));
        QCOMPARE(ownNumber(obj(R"({})")), QString());
    }

    void whatsApp_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("address");
        // These marks must stay as they are; QUrl's default percent-encoding would escape !*'(). A
        // ten-digit number gets 91 in front.
        QTest::newRow("kept characters") << "A-z_0.9!~*'()" << "9876543210" << "https://wa.me/919876543210?text=A-z_0.9!~*'()";
        // Without a number the path stays empty. A space must become %20 and a real plus %2B,
        // since a bare plus can be read as a space in a query.
        QTest::newRow("blank, line, symbols") << "a b\n#&=?/+" << "" << "https://wa.me/?text=a%20b%0A%23%26%3D%3F%2F%2B";
        QTest::newRow("rupee and devanagari") << "₹5 नमस्ते" << "" << "https://wa.me/?text=%E2%82%B95%20%E0%A4%A8%E0%A4%AE%E0%A4%B8%E0%A5%8D%E0%A4%A4%E0%A5%87";
        // The emoji is two UTF-16 units in a QString but one character, so it must come out as one
        // four-byte UTF-8 sequence, not as two encoded halves.
        QTest::newRow("emoji") << "🙏" << "" << "https://wa.me/?text=%F0%9F%99%8F";
    }
    void whatsApp() {
        QFETCH(QString, text);
        QFETCH(QString, number);
        QFETCH(QString, address);
        QCOMPARE(whatsAppAddress(text, number), address);
    }
};

QTEST_GUILESS_MAIN(TestKhataRules)
#include "test_khata_rules.moc"
