// The order panel as pure state: money and date formats, the stepper and the
// rows and buttons for each status, role and deal, and the state texts.
#include "business/deal_flow.h"

#include <QJsonArray>
#include <QTest>

using namespace quel;

namespace {

// The one instant that the stamp, status and overdue tests share. It ends in Z, so the hour shown
// depends on the zone: 16:00 in Kolkata, 05:30 in New York. Expected texts that hold it are
// therefore built with fmtStamp in the status and overdue tests, not written out.
const QString kDue = QStringLiteral("2025-03-05T10:30:00Z");

// One line per row: what the panel shows, in order.
QStringList rowsOf(const DealStrip &s) {
    // The panel is flattened to strings so that one list comparison checks the kind, wording,
    // order and buttons of its rows together, and a failure points at the first row that differs.
    QStringList out;
    // Writes each button as " [label/kind]", and leaves out the slash when the kind is empty: a
    // primary "Mark completed" gives " [Mark completed/primary]", a plain one " [Mark completed]".
    // The space comes before each button, so a row without buttons has no trailing space to match.
    const auto buttons = [](const QList<StripButton> &list) {
        QString t;
        for (const StripButton &b : list) t += QStringLiteral(" [") + b.label + (b.kind.isEmpty() ? QString() : QLatin1Char('/') + b.kind) + QLatin1Char(']');
        return t;
    };
    // The row kind decides which fields are printed, since the kinds use label, value and text
    // differently. A row of a kind without a branch here adds no line, so a new kind needs its own
    // branch before the expectations can see it.
    for (const StripRow &r : s.rows) {
        // The warn flag shows only in the prefix, so a note that turns into a warning with the
        // same words still fails the comparison.
        if (r.kind == QLatin1String("note"))
            out << (r.warn ? QStringLiteral("warn: ") : QStringLiteral("note: ")) + r.text;
        else if (r.kind == QLatin1String("line"))
            out << QStringLiteral("line: ") + r.label + QLatin1Char('|') + r.value + (r.bold ? QStringLiteral("|bold") : QString()) +
                       buttons(r.buttons);
        else if (r.kind == QLatin1String("link"))
            out << QStringLiteral("link: ") + r.label + QStringLiteral(" -> ") + r.path + QStringLiteral(" as ") + r.name;
        else if (r.kind == QLatin1String("buttons"))
            out << QStringLiteral("buttons:") + buttons(r.buttons);
        else if (r.kind == QLatin1String("dates"))
            out << QStringLiteral("dates: ") + r.label + r.value + QStringLiteral(" / ") + r.text + buttons(r.buttons);
        else if (r.kind == QLatin1String("done"))
            out << QStringLiteral("done: ") + r.text + QLatin1Char('|') + r.value;
    }
    return out;
}

// Builds the answer of a chat pull with just the members these tests vary. The deal is a
// QJsonValue and not an object, so that a test can also pass null or plain text and check that
// neither is taken for a deal.
QJsonObject pulledOf(const QString &role, const QJsonObject &job, const QJsonValue &deal, bool canDeal) {
    return {{QStringLiteral("role"), role},
            {QStringLiteral("job"), job},
            {QStringLiteral("deal"), deal},
            {QStringLiteral("canDeal"), canDeal}};
}

QJsonObject dealOf(const QString &status, bool payable, const QString &note = {}) {
    // The amount is fixed at 18500, which is why the expected rows and questions below say
    // ₹18,500. Changing it here means changing those texts too.
    QJsonObject d{{QStringLiteral("status"), status}, {QStringLiteral("amount"), 18500}, {QStringLiteral("payable"), payable}};
    // The test is for null, not for blank: the default argument leaves the key out, while a note
    // of two spaces is put in. The "waiting, customer" case needs that difference to check that a
    // blank note gives no row.
    if (!note.isNull()) d.insert(QStringLiteral("note"), note);
    return d;
}

QString stepsOf(const DealStrip &s) {
    QStringList out;
    for (const StripStep &st : s.steps) out << st.state;
    return out.join(QLatin1Char(' '));
}

// Matches only a job whose completionDate is 2025-03-10 and which has neither a meeting nor
// reschedules. The jobs built in the tests below carry that date for this reason.
const QString kDates = QStringLiteral("dates: 10 Mar 2025 / No meeting scheduled");
// The dates row as the provider of an accepted order gets it. The customer, and the provider in
// the later statuses tested here, get kDates without the button.
const QString kDatesChange = kDates + QStringLiteral(" [Change date]");
// Ends after the bold mark because rowsOf appends buttons there, so a case can add " [Change
// amount]" to it.
const QString kAmount = QStringLiteral("line: Deal amount:|₹18,500|bold");
// Holds the order id 77 in its path, so a test that expects this row must pass "77" to dealStrip.
const QString kProofLink = QStringLiteral("link: View payment proof -> /api/jobs/77/deal/proof as payment-proof");

} // namespace

// Qt Test pairs each slot with the _data slot of the same name and runs it once per row; the
// QFETCH names and types must match the columns added there. The first tests check the formatters
// alone. The later ones build a pulled object, pass it through dealStrip and compare the flattened
// result, so a change in a formatter can fail both groups.
class TestDealFlow : public QObject {
    Q_OBJECT
private slots:
    // Grouping is Indian: the last three digits stand together and the rest go in pairs, so
    // 10000000 becomes 1,00,00,000. Paise are shown with two digits, or not at all when the amount
    // is whole.
    void rupees_data() {
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<QString>("shown");
        QTest::newRow("999") << QJsonValue(999) << QStringLiteral("₹999");
        QTest::newRow("1000") << QJsonValue(1000) << QStringLiteral("₹1,000");
        QTest::newRow("lakh") << QJsonValue(100000) << QStringLiteral("₹1,00,000");
        QTest::newRow("crore") << QJsonValue(10000000) << QStringLiteral("₹1,00,00,000");
        QTest::newRow("half") << QJsonValue(1234567.5) << QStringLiteral("₹12,34,567.50");
        QTest::newRow("quarter") << QJsonValue(1500.25) << QStringLiteral("₹1,500.25");
        // Whether an amount is whole is judged after rounding to paise: 1500.0004 becomes 1500.00
        // and loses its decimals, while 1500.25 keeps them.
        QTest::newRow("tiny fraction") << QJsonValue(1500.0004) << QStringLiteral("₹1,500");
        // The carry has to reach the rupees. 1500.999 rounds to 1501.00 and is shown as ₹1,501;
        // rounding the fraction on its own would give 100 paise beside 1,500.
        QTest::newRow("rounds up to whole") << QJsonValue(1500.999) << QStringLiteral("₹1,501");
        QTest::newRow("rounds up near") << QJsonValue(1500.996) << QStringLiteral("₹1,501");
        // The other side of the boundary: 150099.4 paise round down to 150099, so the decimals
        // stay, where 1500.996 above gives 150100 and drops them.
        QTest::newRow("rounds down") << QJsonValue(1500.994) << QStringLiteral("₹1,500.99");
        // The minus sign follows the rupee sign and takes no part in the grouping: 15,000 is
        // grouped first.
        QTest::newRow("negative") << QJsonValue(-15000) << QStringLiteral("₹-15,000");
        QTest::newRow("negative fraction") << QJsonValue(-0.5) << QStringLiteral("₹-0.50");
        // Text that reads as a number is formatted like one, and other text is put after the rupee
        // sign unchanged. An absent value leaves the sign alone, which keeps it apart from a real
        // 0.
        QTest::newRow("numeric text") << QJsonValue(QStringLiteral("2500")) << QStringLiteral("₹2,500");
        QTest::newRow("text") << QJsonValue(QStringLiteral("abc")) << QStringLiteral("₹abc");
        QTest::newRow("absent") << QJsonValue(QJsonValue::Undefined) << QStringLiteral("₹");
        QTest::newRow("zero") << QJsonValue(0) << QStringLiteral("₹0");
    }
    void rupees() {
        QFETCH(QJsonValue, value);
        QFETCH(QString, shown);
        QCOMPARE(orderRs(value), shown);
    }

    void days_data() {
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<QString>("shown");
        QTest::newRow("date") << QJsonValue(QStringLiteral("2025-03-05")) << QStringLiteral("5 Mar 2025");
        QTest::newRow("year end") << QJsonValue(QStringLiteral("2025-12-31")) << QStringLiteral("31 Dec 2025");
        // A day is read from the date part and never moved to a zone. 23:30 UTC is already 6 March
        // in India, but a promised date must read the same for both sides.
        QTest::newRow("late stamp, no shift") << QJsonValue(QStringLiteral("2025-03-05T23:30:00Z")) << QStringLiteral("5 Mar 2025");
        // Text of the right shape that is no calendar day comes back as it was, the same as free
        // words; it must not roll over to 2 March.
        QTest::newRow("no such day") << QJsonValue(QStringLiteral("2025-02-30")) << QStringLiteral("2025-02-30");
        QTest::newRow("words") << QJsonValue(QStringLiteral("next week")) << QStringLiteral("next week");
        QTest::newRow("absent") << QJsonValue(QJsonValue::Null) << QString();
    }
    void days() {
        QFETCH(QJsonValue, value);
        QFETCH(QString, shown);
        QCOMPARE(fmtDay(value), shown);
    }

    // The zone is a column, so the expected hours hold on whatever machine runs the test. The
    // names are IANA ids, which the zone database in use has to know.
    void stamps_data() {
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<QString>("shown");
        QTest::newRow("India") << QJsonValue(kDue) << QByteArray("Asia/Kolkata") << QStringLiteral("5 Mar 2025, 16:00");
        QTest::newRow("UTC") << QJsonValue(kDue) << QByteArray("UTC") << QStringLiteral("5 Mar 2025, 10:30");
        // New York is five hours behind UTC on this date, because daylight saving starts there
        // later in March: 10:30 becomes 05:30.
        QTest::newRow("New York") << QJsonValue(kDue) << QByteArray("America/New_York") << QStringLiteral("5 Mar 2025, 05:30");
        // Covers two things at once: a stamp with milliseconds is accepted, and 23:45 plus 5:30
        // passes midnight, so the day has to move along with the hour.
        QTest::newRow("next day") << QJsonValue(QStringLiteral("2025-03-05T23:45:00.123Z")) << QByteArray("Asia/Kolkata")
                                  << QStringLiteral("6 Mar 2025, 05:15");
        // Unlike fmtDay, which hands unreadable text back, fmtStamp gives an empty string for it.
        QTest::newRow("not a stamp") << QJsonValue(QStringLiteral("soon")) << QByteArray("UTC") << QString();
        QTest::newRow("absent") << QJsonValue(QJsonValue::Undefined) << QByteArray("UTC") << QString();
    }
    void stamps() {
        QFETCH(QJsonValue, value);
        QFETCH(QByteArray, zone);
        QFETCH(QString, shown);
        QCOMPARE(fmtStamp(value, QTimeZone(zone)), shown);
    }
    void stampsInTheMachinesZone() {
        // Compares two calls instead of a fixed text, so it passes in whichever zone the machine
        // is set to, and fails if the default zone stops being the system's.
        QCOMPARE(fmtStamp(QJsonValue(kDue)), fmtStamp(QJsonValue(kDue), QTimeZone::systemTimeZone()));
    }

    // The text is cut at its first colon. The label keeps the colon and the value loses the space
    // after it, so "A: b: c" gives "A:" and "b: c".
    void lines_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("value");
        QTest::newRow("amount") << QStringLiteral("Deal amount: ₹1,500") << QStringLiteral("Deal amount:") << QStringLiteral("₹1,500");
        QTest::newRow("first colon") << QStringLiteral("A: b: c") << QStringLiteral("A:") << QStringLiteral("b: c");
        // A colon at the very start would leave a label with no words, so the whole text, colon
        // included, stays in the value.
        QTest::newRow("leading colon") << QStringLiteral(": x") << QString() << QStringLiteral(": x");
        QTest::newRow("none") << QStringLiteral("Deal done · ₹1,500") << QString() << QStringLiteral("Deal done · ₹1,500");
    }
    void lines() {
        QFETCH(QString, text);
        QFETCH(QString, label);
        QFETCH(QString, value);
        const LineParts p = lineParts(text);
        QCOMPARE(p.label, label);
        QCOMPARE(p.value, value);
    }

    // The four words are the states of the steps from left to right, from "Accept" to "Payment". A
    // plain literal can fill a QString column because Qt Test's << turns it into a QString.
    void stepper_data() {
        QTest::addColumn<QString>("status");
        QTest::addColumn<QJsonValue>("deal");
        QTest::addColumn<QString>("steps");
        const QJsonValue none(QJsonValue::Null);
        QTest::newRow("request") << "awaiting_provider" << none << "now todo todo todo";
        QTest::newRow("accepted, no deal") << "accepted" << none << "done now todo todo";
        // The second step is done as soon as a deal exists, even one still waiting, and "now"
        // moves on to the third.
        QTest::newRow("accepted, deal") << "accepted" << QJsonValue(dealOf("waiting", false)) << "done done now todo";
        QTest::newRow("ack, no deal") << "awaiting_acknowledgement" << none << "done skip done skip";
        // Once the work is marked completed, only the payment is left open, and it turns to "done"
        // when the deal does.
        QTest::newRow("ack, deal waiting") << "awaiting_acknowledgement" << QJsonValue(dealOf("waiting", true)) << "done done done now";
        QTest::newRow("ack, deal done") << "awaiting_acknowledgement" << QJsonValue(dealOf("done", false)) << "done done done done";
        QTest::newRow("completed, no deal") << "completed" << none << "done skip done skip";
        QTest::newRow("completed, deal done") << "completed" << QJsonValue(dealOf("done", false)) << "done done done done";
        QTest::newRow("declined") << "declined" << none << "no todo todo todo";
        // A refused or refunded order puts "no" on the first step and resets the rest, whatever
        // deal it still carries.
        QTest::newRow("refunded") << "refunded_no_response" << QJsonValue(dealOf("waiting", false)) << "no todo todo todo";
        // A status the stepper does not know counts as accepted but marks no step as current.
        QTest::newRow("other status") << "on_hold" << none << "done todo todo todo";
        // Text in place of a deal object counts as no deal, so the steps equal those of "accepted,
        // no deal".
        QTest::newRow("deal not a map") << "accepted" << QJsonValue(QStringLiteral("x")) << "done now todo todo";
    }
    void stepper() {
        QFETCH(QString, status);
        QFETCH(QJsonValue, deal);
        QFETCH(QString, steps);
        // Each data row runs four times, for both roles and both fold states, because the stepper
        // must depend on neither.
        for (const char *role : {"provider", "customer"}) {
            for (bool open : {true, false}) {
                const DealStrip s = dealStrip(pulledOf(QLatin1String(role), {{QStringLiteral("status"), status}}, deal, true),
                                              QStringLiteral("77"), open);
                QCOMPARE(stepsOf(s), steps);
                // The comparison before this ends the test unless there are exactly four states,
                // so reading steps 0 and 3 here stays in range.
                QCOMPARE(s.steps.at(0).label, QStringLiteral("Accept"));
                QCOMPARE(s.steps.at(3).label, QStringLiteral("Payment"));
                // Folded: the stepper alone.
                if (!open) QVERIFY(s.rows.isEmpty());
            }
        }
    }

    // The deal rows of an accepted order, for each deal state and role.
    void dealRows_data() {
        QTest::addColumn<QString>("role");
        QTest::addColumn<QJsonValue>("deal");
        QTest::addColumn<bool>("canDeal");
        QTest::addColumn<QStringList>("rows");
        const QJsonValue none(QJsonValue::Null);
        // With a deal in place, marking the work completed is the provider's main step and the
        // button is primary. Without one it is plain, so that it does not compete with "Set deal
        // amount".
        const QString mark = QStringLiteral("buttons: [Mark completed/primary]");
        const QString markPlain = QStringLiteral("buttons: [Mark completed]");
        const QString paysAfter = QStringLiteral("note: The client pays after you mark the work completed.");
        // "Deal done · ₹18,500" holds no colon, so the row has an empty label and prints as "line:
        // |". The provider still gets the button to mark the work, since a paid deal does not
        // complete the order.
        QTest::newRow("done, provider") << "provider" << QJsonValue(dealOf("done", false)) << true
                                        << QStringList{kDatesChange, QStringLiteral("line: |Deal done · ₹18,500|bold"),
                                                       kProofLink, mark, paysAfter};
        // The deal's note "Tiles" is given but not expected: a finished deal shows its closing
        // line and the proof only.
        QTest::newRow("done, customer") << "customer" << QJsonValue(dealOf("done", false, QStringLiteral("Tiles"))) << true
                                        << QStringList{kDates, QStringLiteral("line: |Deal done · ₹18,500|bold"), kProofLink};
        QTest::newRow("claimed, provider")
            << "provider" << QJsonValue(dealOf("claimed", true)) << true
            << QStringList{kDatesChange, kAmount, kProofLink,
                           QStringLiteral("buttons: [Payment received/primary] [Not received/danger]"), mark, paysAfter};
        // The deal is payable here, yet no pay button is expected: once proof has been sent the
        // customer waits for the provider's answer, which keeps them from paying twice.
        QTest::newRow("claimed, customer")
            << "customer" << QJsonValue(dealOf("claimed", true)) << true
            << QStringList{kDates, kAmount, kProofLink, QStringLiteral("note: Payment proof sent — waiting for the provider.")};
        QTest::newRow("unpaid, provider")
            << "provider" << QJsonValue(dealOf("unpaid", false)) << true
            << QStringList{kDatesChange, kAmount,
                           QStringLiteral("warn: Not paid. It stays due on the client's account until it is paid."), mark,
                           paysAfter};
        // The reverse of the claimed case: payable is false, but a deal marked unpaid must still
        // offer the QR code, or the customer could not clear the amount due.
        QTest::newRow("unpaid, customer")
            << "customer" << QJsonValue(dealOf("unpaid", false)) << true
            << QStringList{kDates, kAmount, QStringLiteral("buttons: [Pay by QR code/primary]"),
                           QStringLiteral("warn: This amount is due. You cannot request another service until it is paid.")};
        QTest::newRow("waiting, provider") << "provider" << QJsonValue(dealOf("waiting", false, QStringLiteral("Tiles and labour"))) << true
                                           << QStringList{kDatesChange, kAmount + QStringLiteral(" [Change amount]"),
                                                          QStringLiteral("note: Tiles and labour"), mark, paysAfter};
        // canDeal controls the change of the amount, not its display: the amount row stays and
        // only its button goes.
        QTest::newRow("waiting, provider, no canDeal")
            << "provider" << QJsonValue(dealOf("waiting", false)) << false << QStringList{kDatesChange, kAmount, mark, paysAfter};
        // The deal's blank note gives no row, so the dates and amount are followed directly by the
        // note on when payment is due.
        QTest::newRow("waiting, customer")
            << "customer" << QJsonValue(dealOf("waiting", false, QStringLiteral("  "))) << true
            << QStringList{kDates, kAmount, QStringLiteral("note: You pay after the provider sends proof of the completed work.")};
        QTest::newRow("payable, provider")
            << "provider" << QJsonValue(dealOf("waiting", true)) << true
            << QStringList{kDatesChange, kAmount + QStringLiteral(" [Change amount]"),
                           QStringLiteral("note: Waiting for the client to pay."), mark, paysAfter};
        // A status unknown to the panel, together with payable, still brings the pay button, so
        // payable decides here and not the word "waiting".
        QTest::newRow("payable, customer") << "customer" << QJsonValue(dealOf("something", true)) << true
                                           << QStringList{kDates, kAmount, QStringLiteral("buttons: [Pay by QR code/primary]")};
        QTest::newRow("no deal, provider")
            << "provider" << none << true
            << QStringList{kDatesChange, QStringLiteral("line: Deal amount:|not set yet. [Set deal amount/primary]"), markPlain};
        QTest::newRow("no deal, customer")
            << "customer" << none << true
            << QStringList{kDates, QStringLiteral("line: Deal amount:|not set yet."),
                           QStringLiteral("note: The provider sets the deal amount once you have agreed it here.")};
        // With neither a deal nor the right to set one, the amount row and its hint disappear for
        // both roles instead of reading "not set yet".
        QTest::newRow("no deal, no canDeal, provider") << "provider" << none << false << QStringList{kDatesChange, markPlain};
        QTest::newRow("no deal, no canDeal, customer") << "customer" << none << false << QStringList{kDates};
    }
    void dealRows() {
        QFETCH(QString, role);
        QFETCH(QJsonValue, deal);
        QFETCH(bool, canDeal);
        QFETCH(QStringList, rows);
        // The job has neither "free" nor "overdue", so no overdue warning slips in between the
        // dates and the deal rows.
        const QJsonObject job{{QStringLiteral("status"), QStringLiteral("accepted")},
                              {QStringLiteral("completionDate"), QStringLiteral("2025-03-10")}};
        QCOMPARE(rowsOf(dealStrip(pulledOf(role, job, deal, canDeal), QStringLiteral("77"), true)), rows);
    }

    // Every status other than "accepted".
    void statusRows_data() {
        QTest::addColumn<QString>("role");
        QTest::addColumn<QJsonObject>("job");
        QTest::addColumn<QJsonValue>("deal");
        QTest::addColumn<QStringList>("rows");
        const QJsonValue none(QJsonValue::Null);
        const QJsonObject request{{QStringLiteral("status"), QStringLiteral("awaiting_provider")}};
        // The copy is separate once changed, so the paid case below still uses a request without
        // "free". A missing "free" counts as paid.
        QJsonObject freeRequest = request;
        freeRequest.insert(QStringLiteral("free"), true);
        const QString acceptNote = QStringLiteral("note: Accept this request and say when the work will be done, or decline it.");
        QTest::newRow("request, provider, paid") << "provider" << request << none
                                                 << QStringList{acceptNote, QStringLiteral("buttons: [Accept job/primary] [Decline & refund/danger]")};
        QTest::newRow("request, provider, free") << "provider" << freeRequest << none
                                                 << QStringList{acceptNote, QStringLiteral("buttons: [Accept job/primary] [Decline job/danger]")};
        QTest::newRow("request, customer") << "customer" << request << none
                                           << QStringList{QStringLiteral("note: Waiting for the provider to accept.")};
        // Has no completion date and expects no dates row: a refused order shows just the note on
        // how it ended.
        const QJsonObject declined{{QStringLiteral("status"), QStringLiteral("declined")}, {QStringLiteral("decidedAt"), kDue},
                                   {QStringLiteral("free"), true}};
        // Formatted in the machine's own zone, as the panel does it, so the expected sentences
        // match wherever the test runs.
        const QString at = fmtStamp(QJsonValue(kDue));
        QTest::newRow("declined, free") << "customer" << declined << none << QStringList{QStringLiteral("note: Declined on ") + at};
        // One object is changed step by step from here on. Each data row keeps the value it had
        // when it was streamed in, so moving an insert above or below a newRow changes what that
        // case tests.
        QJsonObject refunded = declined;
        refunded.insert(QStringLiteral("free"), false);
        // The deal passed in is payable, but a declined order must show no amount, proof or pay
        // button.
        QTest::newRow("declined, paid") << "provider" << refunded << QJsonValue(dealOf("waiting", true))
                                        << QStringList{QStringLiteral("note: Declined and refunded on ") + at};
        refunded.insert(QStringLiteral("status"), QStringLiteral("refunded_no_response"));
        QTest::newRow("no response, paid") << "customer" << refunded << none
                                           << QStringList{QStringLiteral("note: Refunded on ") + at +
                                                          QStringLiteral(" - the provider did not respond in time")};
        refunded.insert(QStringLiteral("free"), true);
        QTest::newRow("no response, free") << "customer" << refunded << none
                                           << QStringList{QStringLiteral("note: Closed on ") + at +
                                                          QStringLiteral(" - the provider did not respond in time")};

        QJsonObject ack{{QStringLiteral("status"), QStringLiteral("awaiting_acknowledgement")},
                        {QStringLiteral("completionDate"), QStringLiteral("2025-03-10")},
                        {QStringLiteral("acknowledgeDueAt"), kDue},
                        {QStringLiteral("proof"), QJsonObject{{QStringLiteral("originalName"), QStringLiteral("report.pdf")}}}};
        const QString proof = QStringLiteral("link: Proof of completion: report.pdf -> /api/jobs/77/proof as report.pdf");
        QTest::newRow("ack, customer, no deal")
            << "customer" << ack << none
            << QStringList{kDates, proof, QStringLiteral("buttons: [Confirm the work is done/primary]"),
                           QStringLiteral("warn: The provider says this is done. Open the proof above and confirm it. If you "
                                          "have opened the proof and still have not confirmed by ") +
                               at + QStringLiteral(", the job closes on its own and your account is deactivated for 30 days.")};
        // While money is owed, the pay button takes the place of "Confirm the work is done", and
        // the warning speaks of paying. The deal rows come before the proof of the work.
        QTest::newRow("ack, customer, owing")
            << "customer" << ack << QJsonValue(dealOf("waiting", true))
            << QStringList{kDates, kAmount, QStringLiteral("buttons: [Pay by QR code/primary]"), proof,
                           QStringLiteral("warn: The provider says this is done. Check the proof above and pay the deal "
                                          "amount. If you have opened the proof and still have not paid by ") +
                               at + QStringLiteral(", the job closes on its own and your account is deactivated for 30 days.")};
        QTest::newRow("ack, provider, no deal")
            << "provider" << ack << none
            << QStringList{kDates, proof,
                           QStringLiteral("note: Waiting for the client to confirm. If they have opened the proof and not "
                                          "confirmed by ") +
                               at + QStringLiteral(", this closes in your favour automatically.")};
        // An empty proof object stands for a file without a name. The row then reads "Open the
        // file" and the download is saved as "proof", with the path unchanged.
        QJsonObject ackNoName = ack;
        ackNoName.insert(QStringLiteral("proof"), QJsonObject());
        // A claimed payment still counts as owed until the provider accepts it: they get the two
        // answer buttons, and the closing note talks of paying, not confirming.
        QTest::newRow("ack, provider, owing, unnamed proof")
            << "provider" << ackNoName << QJsonValue(dealOf("claimed", true))
            << QStringList{kDates, kAmount, kProofLink,
                           QStringLiteral("buttons: [Payment received/primary] [Not received/danger]"),
                           QStringLiteral("link: Proof of completion: Open the file -> /api/jobs/77/proof as proof"),
                           QStringLiteral("note: Waiting for the client to pay. If they have opened the proof and not paid by ") +
                               at + QStringLiteral(", this closes in your favour automatically.")};
        // Once the deal is done nothing is owed, so the customer's text and button return to those
        // of an order without a deal.
        QTest::newRow("ack, customer, deal done")
            << "customer" << ack << QJsonValue(dealOf("done", false))
            << QStringList{kDates, QStringLiteral("line: |Deal done · ₹18,500|bold"), kProofLink, proof,
                           QStringLiteral("buttons: [Confirm the work is done/primary]"),
                           QStringLiteral("warn: The provider says this is done. Open the proof above and confirm it. If you "
                                          "have opened the proof and still have not confirmed by ") +
                               at + QStringLiteral(", the job closes on its own and your account is deactivated for 30 days.")};

        QJsonObject done{{QStringLiteral("status"), QStringLiteral("completed")},
                         {QStringLiteral("completionDate"), QStringLiteral("2025-03-10")},
                         {QStringLiteral("completedAt"), kDue}};
        QTest::newRow("completed") << "customer" << done << none
                                   << QStringList{kDates, QStringLiteral("done: ✅ Work done|Completed and confirmed on ") + at};
        // With this flag the closing line says that the client did not confirm in time, in place
        // of "Completed and confirmed", and uses the same completedAt.
        done.insert(QStringLiteral("autoAcknowledged"), true);
        QTest::newRow("completed by itself")
            << "provider" << done << none
            << QStringList{kDates, QStringLiteral("done: ✅ Work done|Closed on ") + at +
                                       QStringLiteral(" - the client did not confirm in time")};
        // An unknown status falls through to the closing row, with no sentence after the bar
        // because no known ending applies.
        QTest::newRow("unknown status") << "provider"
                                        << QJsonObject{{QStringLiteral("status"), QStringLiteral("paused")},
                                                       {QStringLiteral("completionDate"), QStringLiteral("2025-03-10")}}
                                        << none << QStringList{kDates, QStringLiteral("done: ✅ Work done|")};
        // The double space after "dates:" is the empty date between its two separators. A job
        // without members must still give a complete panel.
        QTest::newRow("empty job") << "customer" << QJsonObject() << none
                                       << QStringList{QStringLiteral("dates:  / No meeting scheduled"), QStringLiteral("done: ✅ Work done|")};
    }
    void statusRows() {
        QFETCH(QString, role);
        QFETCH(QJsonObject, job);
        QFETCH(QJsonValue, deal);
        QFETCH(QStringList, rows);
        QCOMPARE(rowsOf(dealStrip(pulledOf(role, job, deal, false), QStringLiteral("77"), true)), rows);
    }

    void datesRow_data() {
        QTest::addColumn<QJsonObject>("job");
        QTest::addColumn<QString>("row");
        const QJsonObject meeting{{QStringLiteral("date"), QStringLiteral("2025-03-07")},
                                  {QStringLiteral("time"), QStringLiteral("10:30")},
                                  {QStringLiteral("where"), QStringLiteral("Indiranagar flat")}};
        // The same job is built up through the cases, so each one keeps what the previous ones set
        // unless it replaces it. Completed is used because the dates row then has no button to
        // allow for.
        QJsonObject j{{QStringLiteral("status"), QStringLiteral("completed")}, {QStringLiteral("completionDate"), QStringLiteral("2025-03-10")}};
        QTest::newRow("plain") << j << kDates;
        j.insert(QStringLiteral("reschedules"), 1);
        QTest::newRow("once") << j << QStringLiteral("dates: 10 Mar 2025 (rescheduled 1 time) / No meeting scheduled");
        j.insert(QStringLiteral("reschedules"), 2);
        j.insert(QStringLiteral("meeting"), meeting);
        QTest::newRow("twice, meeting") << j << QStringLiteral("dates: 10 Mar 2025 (rescheduled 2 times) / 7 Mar 2025 at 10:30 · Indiranagar flat");
        QJsonObject bare = meeting;
        // An empty place has to take its " · " with it, so the row ends after the time.
        bare.insert(QStringLiteral("where"), QString());
        j.insert(QStringLiteral("meeting"), bare);
        // Zero reschedules must read like a missing count, without "(rescheduled 0 times)".
        j.insert(QStringLiteral("reschedules"), 0);
        QTest::newRow("meeting without place") << j << QStringLiteral("dates: 10 Mar 2025 / 7 Mar 2025 at 10:30");
        // Text in place of the meeting object counts as no meeting, which brings the row back to
        // kDates.
        j.insert(QStringLiteral("meeting"), QStringLiteral("soon"));
        QTest::newRow("meeting not a map") << j << kDates;
    }
    void datesRow() {
        QFETCH(QJsonObject, job);
        QFETCH(QString, row);
        // Only the first row is compared, so this test does not depend on the closing row's
        // wording, but it does need the dates to stay on top.
        QCOMPARE(rowsOf(dealStrip(pulledOf(QStringLiteral("customer"), job, QJsonValue(), false), QStringLiteral("77"), true)).first(), row);
    }

    // The four cases cross role with payment: the role sets who is addressed, and "free" sets
    // whether the ending speaks of a refund or of the job being closed.
    void overdue_data() {
        QTest::addColumn<bool>("provider");
        QTest::addColumn<bool>("free");
        QTest::addColumn<QString>("text");
        const QString at = fmtStamp(QJsonValue(kDue));
        QTest::newRow("provider, free") << true << true
                                        << QStringLiteral("Your completion date has passed. Mark this completed, or give a new date. If neither happens by ") +
                                               at + QStringLiteral(", this job is closed against you automatically.");
        QTest::newRow("provider, paid") << true << false
                                        << QStringLiteral("Your completion date has passed. Mark this completed, or give a new date. If neither happens by ") +
                                               at + QStringLiteral(", the customer is refunded automatically and you lose the payment.");
        QTest::newRow("customer, free") << false << true
                                        << QStringLiteral("This is past the promised date. If the provider does not respond by ") + at +
                                               QStringLiteral(", this job is closed automatically and you will know they did not do it.");
        QTest::newRow("customer, paid") << false << false
                                        << QStringLiteral("This is past the promised date. If the provider does not respond by ") + at +
                                               QStringLiteral(", your payment is refunded automatically.");
    }
    void overdue() {
        QFETCH(bool, provider);
        QFETCH(bool, free);
        QFETCH(QString, text);
        QJsonObject job{{QStringLiteral("status"), QStringLiteral("accepted")}, {QStringLiteral("overdue"), true},
                        {QStringLiteral("free"), free}, {QStringLiteral("autoRefundDueAt"), kDue}};
        QCOMPARE(overdueText(job, provider), text);
        // The warning comes right after the dates.
        const QStringList rows = rowsOf(dealStrip(pulledOf(provider ? QStringLiteral("provider") : QStringLiteral("customer"), job,
                                                           QJsonValue(), false),
                                                  QStringLiteral("77"), true));
        QCOMPARE(rows.at(1), QStringLiteral("warn: ") + text);
        // Only for an accepted order that is overdue.
        job.insert(QStringLiteral("overdue"), QStringLiteral("true"));
        // The flag was just set to the text "true", which must not count: only a JSON boolean
        // raises the warning.
        QCOMPARE(overdueText(job, provider), QString());
        // The real flag goes back in before the status changes, so that the status alone can
        // account for the empty text that follows.
        job.insert(QStringLiteral("overdue"), true);
        job.insert(QStringLiteral("status"), QStringLiteral("awaiting_acknowledgement"));
        QCOMPARE(overdueText(job, provider), QString());
    }

    // What the buttons that ask first carry, as the panel was built.
    void confirmations_data() {
        // The pulled object is a column of its own, because the role, status, deal and "free"
        // together decide which button appears and what it asks. The label then picks out that
        // button.
        QTest::addColumn<QJsonObject>("pulled");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("confirm");
        QTest::addColumn<QString>("action");
        QTest::addColumn<bool>("danger");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("done");
        const QJsonObject request{{QStringLiteral("status"), QStringLiteral("awaiting_provider")}, {QStringLiteral("free"), true}};
        QTest::newRow("decline, free") << pulledOf("provider", request, QJsonValue(), false) << "Decline job"
                                       << "Decline this job? Nothing is added to your responses, and the customer is told you could not take it."
                                       << "Decline" << true << "/api/jobs/a%2Fb/decline" << "Declined — the customer has been told";
        QTest::newRow("decline, paid") << pulledOf("provider", {{QStringLiteral("status"), QStringLiteral("awaiting_provider")}}, QJsonValue(), false)
                                       << "Decline & refund"
                                       << "Decline this job? The customer is refunded in full, and nothing is added to your responses."
                                       << "Decline" << true << "/api/jobs/a%2Fb/decline" << "Declined — the customer has been refunded";
        const QJsonObject ack{{QStringLiteral("status"), QStringLiteral("awaiting_acknowledgement")}};
        // The question repeats the formatted amount, so the provider knows which sum to look for.
        // It is not marked as danger, although it cannot be undone; "Not received" is.
        QTest::newRow("received") << pulledOf("provider", ack, dealOf("claimed", true), true) << "Payment received"
                                  << "Has ₹18,500 reached your account? Confirm only after you have seen it in your bank or UPI app. "
                                     "This cannot be undone, and it closes the chat."
                                  << "Received" << false << "/api/jobs/a%2Fb/deal/received" << "Deal done";
        QTest::newRow("not received") << pulledOf("provider", ack, dealOf("claimed", true), true) << "Not received"
                                      << "Tell the client the payment has not reached you? They will be asked to check and pay again."
                                      << "Tell them" << true << "/api/jobs/a%2Fb/deal/not-received" << "The client has been told";
        QTest::newRow("confirm, paid") << pulledOf("customer", ack, QJsonValue(), false) << "Confirm the work is done"
                                       << "Confirm this work is done? The payment is settled to the provider and the job closes."
                                       << "Confirm" << false << "/api/jobs/a%2Fb/acknowledge" << "Confirmed — thank you";
        QJsonObject freeAck = ack;
        freeAck.insert(QStringLiteral("free"), true);
        QTest::newRow("confirm, free") << pulledOf("customer", freeAck, QJsonValue(), false) << "Confirm the work is done"
                                       << "Confirm this work is done? The job closes and the provider is credited with finishing it."
                                       << "Confirm" << false << "/api/jobs/a%2Fb/acknowledge" << "Confirmed — thank you";
    }
    void confirmations() {
        QFETCH(QJsonObject, pulled);
        QFETCH(QString, label);
        QFETCH(QString, confirm);
        QFETCH(QString, action);
        QFETCH(bool, danger);
        QFETCH(QString, path);
        QFETCH(QString, done);
        // An id that is not a plain number stays one path segment.
        const DealStrip s = dealStrip(pulled, QStringLiteral("a/b"), true);
        // Searches all rows, as the button's position is not what this test is about. If a label
        // came up twice, the last one would be checked.
        std::optional<StripButton> found;
        for (const StripRow &r : s.rows)
            for (const StripButton &b : r.buttons)
                if (b.label == label) found = b;
        // Ends the test when the label is missing, so the lines below never read an empty
        // optional.
        QVERIFY(found);
        QCOMPARE(found->confirm, confirm);
        QCOMPARE(found->confirmAction, action);
        QCOMPARE(found->danger, danger);
        QCOMPARE(found->path, path);
        QCOMPARE(found->done, done);
        // The map QML gets carries the same.
        const QVariantMap m = stripMap(s);
        // Label and question must match within one button; finding them on two different buttons
        // is not enough. A missing or misnamed key gives an empty list or value, so the flag stays
        // false and the check fails.
        bool inMap = false;
        for (const QVariant &row : m.value(QStringLiteral("rows")).toList())
            for (const QVariant &b : row.toMap().value(QStringLiteral("buttons")).toList())
                inMap = inMap || (b.toMap().value(QStringLiteral("label")) == label &&
                                  b.toMap().value(QStringLiteral("confirm")) == confirm);
        QVERIFY(inMap);
    }

    // The forms' buttons ask nothing first.
    void formButtons() {
        // An accepted order with canDeal and no deal has exactly three buttons for the provider:
        // one on the dates row, one on the amount row, and the one that completes the work.
        const QJsonObject job{{QStringLiteral("status"), QStringLiteral("accepted")}};
        const DealStrip s = dealStrip(pulledOf("provider", job, QJsonValue(), true), QStringLiteral("7"), true);
        QStringList actions;
        for (const StripRow &r : s.rows)
            for (const StripButton &b : r.buttons) {
                // An empty confirm text means that nothing is asked first. These buttons open a
                // form, which gives the user a chance to stop.
                QVERIFY(b.confirm.isEmpty());
                actions << b.action;
            }
        // Compares the actions in row order. The parentheses around the list are needed because
        // the macro would otherwise split it at its commas.
        QCOMPARE(actions, (QStringList{QStringLiteral("changeDate"), QStringLiteral("deal"), QStringLiteral("complete")}));
    }
};

// Starts a core application only, so the test runs without a display. The moc include after it is
// required because the Q_OBJECT class is defined in a source file, not in a header.
QTEST_GUILESS_MAIN(TestDealFlow)
#include "test_deal_flow.moc"
