// The Orders box's rules over order maps as the service sends them: state tabs,
// badges, who is waited for, payments due, next steps, mini steps, days, chips,
// the card's facts and the box's sides, counts and order. Runs under two time
// zones (see tests/CMakeLists.txt): dates without a zone are local days there.
#include "sites/order_rules.h"

#include <QJsonDocument>
#include <QTest>

using namespace quel;

namespace {

// Checks the order rules as functions from a JSON map, mostly with the viewer's side as a flag, to
// texts, colours and flags. This helper turns each fixture string into the map that the rules
// take. The tables go from single rules (state, badge, waiting, next step, mini steps, days,
// chips) up to the card and the whole box, which combine them, so a broken small rule tends to
// show in the later slots too. No state is shared between slots; the one outside input is the TZ
// variable, which changes two expected days.
QJsonObject O(const char *json)
{
    QJsonParseError e;
    const QJsonDocument d = QJsonDocument::fromJson(QByteArray(json), &e);
    // Stops the whole run on bad JSON. Otherwise a typing slip would yield an empty map, which the
    // rules accept as an order with nothing set, and a row could pass for the wrong reason.
    if (e.error != QJsonParseError::NoError) qFatal("bad fixture %s: %s", json, qPrintable(e.errorString()));
    return d.object();
}

// Compares the name exactly. Any other value takes the second expectation in the day rows, which
// holds for UTC and for zones less than 3:30 ahead of it, so a test zone further east needs its
// own values.
bool india() { return qgetenv("TZ") == "Asia/Kolkata"; }

} // namespace

// The order columns hold JSON text and not parsed maps, so a row shows exactly which fields are
// there and of which type. Wrong types matter as much as absent fields in these rules.
class TestOrderRules : public QObject {
    Q_OBJECT
private slots:
    // Two statuses close an order as cancelled and one as done. Whatever else comes, known or not,
    // stays under progress, so an order with a new status is still listed.
    void state_data()
    {
        QTest::addColumn<QString>("order");
        QTest::addColumn<QString>("state");
        QTest::newRow("completed") << R"({"status":"completed"})" << "done";
        QTest::newRow("declined") << R"({"status":"declined"})" << "cancel";
        QTest::newRow("no response") << R"({"status":"refunded_no_response"})" << "cancel";
        QTest::newRow("accepted") << R"({"status":"accepted"})" << "progress";
        QTest::newRow("unknown") << R"({"status":"on_hold"})" << "progress";
        QTest::newRow("absent") << R"({})" << "progress";
        // A number where text is expected reads like an absent status and takes the default.
        QTest::newRow("wrong type") << R"({"status":7})" << "progress";
    }
    void state()
    {
        QFETCH(QString, order);
        QFETCH(QString, state);
        QCOMPARE(ordState(O(order.toUtf8())), state);
    }

    // The deal is looked at before the order's own status, and the two sides read it differently:
    // the received side reacts to "unpaid", the placed side to a payable deal that is waiting or
    // unpaid.
    void badge_data()
    {
        QTest::addColumn<QString>("order");
        QTest::addColumn<QString>("received");
        QTest::addColumn<QString>("placed");
        QTest::addColumn<QString>("colourReceived");
        QTest::addColumn<QString>("colourPlaced");
        // QtTest checks the type of each streamed value against its column, so the colours are
        // held as QString to match.
        const QString red = kOrdRed, amber = kOrdAmber, green = kOrdGreen;
        // The received side passes over the waiting deal and shows the order's status in amber,
        // while the side that has to pay sees red.
        QTest::newRow("payable waiting") << R"({"status":"awaiting_acknowledgement","deal":{"status":"waiting","payable":true}})"
                                         << "Waiting for client" << "Payment due" << amber << red;
        // A completed order doesn't hide an open payment: both sides stay red in place of a green
        // "Completed".
        QTest::newRow("payable unpaid, completed") << R"({"status":"completed","deal":{"status":"unpaid","payable":true}})"
                                                   << "Unpaid" << "Payment due" << red << red;
        // Without payable the placed side has nothing it can pay, so its badge falls back to the
        // green "Accepted".
        QTest::newRow("unpaid not payable") << R"({"status":"accepted","deal":{"status":"unpaid"}})"
                                            << "Unpaid" << "Accepted" << red << green;
        QTest::newRow("awaiting provider") << R"({"status":"awaiting_provider"})"
                                           << "Needs your decision" << "Waiting for provider" << amber << amber;
        QTest::newRow("awaiting ack") << R"({"status":"awaiting_acknowledgement"})"
                                      << "Waiting for client" << "Confirm this" << amber << amber;
        QTest::newRow("overdue") << R"({"status":"accepted","overdue":true})" << "Overdue" << "Overdue" << red << red;
        // The flag must be a JSON true. The text "true" does not count, so a loose conversion to
        // bool would fail here.
        QTest::newRow("overdue as text is not") << R"({"status":"accepted","overdue":"true"})"
                                                << "Accepted" << "Accepted" << green << green;
        QTest::newRow("completed") << R"({"status":"completed"})" << "Completed" << "Completed" << green << green;
        // A free order took no money, so its label leaves out the refund that the paid one
        // mentions.
        QTest::newRow("declined free") << R"({"status":"declined","free":true})" << "Declined" << "Declined" << red << red;
        QTest::newRow("declined paid") << R"({"status":"declined"})"
                                       << "Declined - refunded" << "Declined - refunded" << red << red;
        QTest::newRow("no response free") << R"({"status":"refunded_no_response","free":true})"
                                          << "Closed - no response" << "Closed - no response" << red << red;
        QTest::newRow("no response paid") << R"({"status":"refunded_no_response"})"
                                          << "Refunded - no response" << "Refunded - no response" << red << red;
        // A status without a label of its own is shown as sent, in amber.
        QTest::newRow("other status") << R"({"status":"on_hold"})" << "on_hold" << "on_hold" << amber << amber;
        // Text in place of the deal map counts as no deal at all, even when the text is "unpaid".
        QTest::newRow("deal not a map") << R"({"status":"accepted","deal":"unpaid"})"
                                        << "Accepted" << "Accepted" << green << green;
    }
    void badge()
    {
        QFETCH(QString, order);
        QFETCH(QString, received);
        QFETCH(QString, placed);
        QFETCH(QString, colourReceived);
        QFETCH(QString, colourPlaced);
        const QJsonObject o = O(order.toUtf8());
        // The aggregate's order is label first, then colour; both are strings, so swapping them
        // would still compile.
        QCOMPARE(ordBadge(o, true), (OrdBadge{received, colourReceived}));
        QCOMPARE(ordBadge(o, false), (OrdBadge{placed, colourPlaced}));
    }

    // needsYou on each side, isDue, payNow on the placed side (never on the received one).
    void waits_data()
    {
        QTest::addColumn<QString>("order");
        QTest::addColumn<bool>("needsReceived");
        QTest::addColumn<bool>("needsPlaced");
        QTest::addColumn<bool>("due");
        QTest::addColumn<bool>("pay");
        QTest::newRow("new request") << R"({"status":"awaiting_provider"})" << true << false << false << false;
        QTest::newRow("overdue") << R"({"status":"accepted","overdue":true})" << true << false << false << false;
        // The payment is claimed, so nothing is due any more although payable is still true. The
        // receiver now has to confirm it.
        QTest::newRow("claimed") << R"({"status":"accepted","deal":{"status":"claimed","payable":true}})"
                                 << true << false << false << false;
        QTest::newRow("to confirm") << R"({"status":"awaiting_acknowledgement"})" << false << true << false << false;
        QTest::newRow("payable waiting") << R"({"status":"accepted","deal":{"status":"waiting","payable":true}})"
                                         << false << true << true << true;
        QTest::newRow("waiting not payable") << R"({"status":"accepted","deal":{"status":"waiting","payable":false}})"
                                             << false << false << false << false;
        // Separates due from payable now: a waiting deal stays due after completion, but payNow no
        // longer offers it. Compare the accepted order with the same deal above, where both are
        // true.
        QTest::newRow("waiting, completed") << R"({"status":"completed","deal":{"status":"waiting","payable":true}})"
                                            << false << true << true << false;
        // An unpaid deal can still be paid after completion, unlike a waiting one. It doesn't set
        // needsYou on the placed side, though it is due.
        QTest::newRow("unpaid payable, completed") << R"({"status":"completed","deal":{"status":"unpaid","payable":true}})"
                                                   << false << false << true << true;
        QTest::newRow("unpaid payable, declined") << R"({"status":"declined","deal":{"status":"unpaid","payable":true}})"
                                                  << false << false << true << true;
        // Unread messages call for both sides, even on a finished order.
        QTest::newRow("unread") << R"({"status":"completed","chat":{"unread":2}})" << true << true << false << false;
        // The count must be a number; "2" as text reads as no unread messages.
        QTest::newRow("unread as text") << R"({"status":"completed","chat":{"unread":"2"}})" << false << false << false << false;
        QTest::newRow("chat not a map") << R"({"status":"completed","chat":3})" << false << false << false << false;
        QTest::newRow("unknown status, unread") << R"({"status":"on_hold","chat":{"unread":1}})" << true << true << false << false;
        QTest::newRow("payable as text") << R"({"status":"accepted","deal":{"status":"waiting","payable":"true"}})"
                                         << false << false << false << false;
    }
    void waits()
    {
        QFETCH(QString, order);
        QFETCH(bool, needsReceived);
        QFETCH(bool, needsPlaced);
        QFETCH(bool, due);
        QFETCH(bool, pay);
        const QJsonObject o = O(order.toUtf8());
        QCOMPARE(needsYou(o, true), needsReceived);
        QCOMPARE(needsYou(o, false), needsPlaced);
        QCOMPARE(isDue(o), due);
        QCOMPARE(payNow(o, false), pay);
        // Checked for each row, since the side that receives the order must not be asked to pay,
        // however the deal stands.
        QVERIFY(!payNow(o, true));
    }

    // The rows follow the order of the decisions: closed states first, then an unpaid deal, then
    // the steps of each side. Many rows carry fields of a later rule as well, to show which one
    // wins.
    void next_data()
    {
        QTest::addColumn<QString>("order");
        QTest::addColumn<bool>("received");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("kind");
        QTest::newRow("completed") << R"({"status":"completed","completedAt":"2026-03-05"})" << true << "✅ Done 5 Mar" << "ok";
        QTest::newRow("completed, auto") << R"({"status":"completed","completedAt":"2026-03-05","autoAcknowledged":true})"
                                         << false << "✅ Done 5 Mar · closed (no reply)" << "ok";
        // Without a date the day is empty and the blank before it stays, so the expected text ends
        // in a blank.
        QTest::newRow("completed without a day") << R"({"status":"completed"})" << true << "✅ Done " << "ok";
        // Completion beats the unpaid deal here, the reverse of the badge, which still says that
        // payment is due for such an order.
        QTest::newRow("completed with an unpaid deal")
            << R"({"status":"completed","completedAt":"2026-03-05","deal":{"status":"unpaid","payable":true}})" << false
            << "✅ Done 5 Mar" << "ok";
        QTest::newRow("declined free") << R"({"status":"declined","free":true,"decidedAt":"2026-03-05"})" << true
                                       << "✖ Declined 5 Mar" << "off";
        QTest::newRow("declined paid") << R"({"status":"declined","decidedAt":"2026-03-05"})" << false
                                       << "✖ Declined 5 Mar · refunded" << "off";
        QTest::newRow("no reply") << R"({"status":"refunded_no_response","decidedAt":"2026-03-05"})" << true
                                  << "✖ Closed · no reply 5 Mar · refunded" << "off";
        // The free flag drops the refund ending; the row before, without the flag, keeps it.
        QTest::newRow("no reply free") << R"({"status":"refunded_no_response","free":true,"decidedAt":"2026-03-05"})" << true
                                       << "✖ Closed · no reply 5 Mar" << "off";
        QTest::newRow("unpaid received") << R"({"status":"awaiting_provider","deal":{"status":"unpaid"}})" << true
                                         << "❗ Not paid · stays due on client" << "bad";
        // The order is overdue too, but the unpaid deal is reported first.
        QTest::newRow("unpaid placed") << R"({"status":"accepted","overdue":true,"deal":{"status":"unpaid"}})" << false
                                       << "❗ Payment due · pay in Chat" << "bad";
        // The received side.
        QTest::newRow("r: new") << R"({"status":"awaiting_provider"})" << true << "👉 Accept or decline" << "do";
        // A claimed payment goes before the passed date, so the receiver checks the money first.
        QTest::newRow("r: claimed") << R"({"status":"accepted","overdue":true,"deal":{"status":"claimed"}})" << true
                                    << "👉 Payment came · check & confirm" << "do";
        // There is no deal either, which alone would give "Fix the price"; the passed date comes
        // first.
        QTest::newRow("r: overdue") << R"({"status":"accepted","overdue":true,"autoRefundDueAt":"2026-04-09"})" << true
                                    << "⚠️ Date passed · finish or new date by 9 Apr" << "bad";
        // An accepted order without a deal has no price yet, and both sides get this same step.
        QTest::newRow("r: no price") << R"({"status":"accepted"})" << true << "👉 Fix the price" << "do";
        QTest::newRow("r: work") << R"({"status":"accepted","deal":{"status":"waiting"}})" << true
                                 << "🔨 Do the work · then mark done" << "";
        // The payable waiting deal changes "confirm" to "pay"; the closing day comes from
        // acknowledgeDueAt in both cases.
        QTest::newRow("r: client to pay") << R"({"status":"awaiting_acknowledgement","acknowledgeDueAt":"2026-03-07","deal":{"status":"waiting","payable":true}})"
                                          << true << "⏳ Client to pay · auto-closes 7 Mar" << "";
        QTest::newRow("r: client to confirm") << R"({"status":"awaiting_acknowledgement","acknowledgeDueAt":"2026-03-07"})"
                                              << true << "⏳ Client to confirm · auto-closes 7 Mar" << "";
        // The pause of the customer's account is left out on the received side; the placed side
        // shows it for the same order.
        QTest::newRow("r: other") << R"({"status":"on_hold","customerDeactivatedUntil":"2026-04-09"})" << true << "" << "";
        // The placed side.
        QTest::newRow("p: waiting") << R"({"status":"awaiting_provider"})" << false << "⏳ Waiting for provider" << "";
        QTest::newRow("p: claimed") << R"({"status":"accepted","deal":{"status":"claimed"}})" << false
                                    << "⏳ Paid · provider to confirm" << "";
        QTest::newRow("p: late, refund") << R"({"status":"accepted","overdue":true,"autoRefundDueAt":"2026-04-09"})" << false
                                         << "⚠️ Late · refund 9 Apr if no reply" << "bad";
        // With free set there is nothing to refund, so the text says that the order closes, on the
        // same date field.
        QTest::newRow("p: late, closes") << R"({"status":"accepted","overdue":true,"free":true,"autoRefundDueAt":"2026-04-09"})"
                                         << false << "⚠️ Late · closes 9 Apr if no reply" << "bad";
        QTest::newRow("p: no price") << R"({"status":"accepted"})" << false << "👉 Fix the price" << "do";
        QTest::newRow("p: working") << R"({"status":"accepted","deal":{"status":"waiting"}})" << false
                                    << "🔨 Provider working · pay after proof" << "";
        // The amount comes as text and is still read as a number. A fraction is written with two
        // decimals, so 1500.5 becomes 1500.50, while 1500 in the card test stays without any.
        QTest::newRow("p: pay") << R"({"status":"awaiting_acknowledgement","acknowledgeDueAt":"2026-03-07","deal":{"status":"waiting","payable":true,"amount":"1500.5"}})"
                                << false << "👉 Pay ₹1500.50 by 7 Mar" << "do";
        QTest::newRow("p: check proof") << R"({"status":"awaiting_acknowledgement","acknowledgeDueAt":"2026-03-07"})" << false
                                        << "👉 Check proof & confirm by 7 Mar" << "do";
        // With no step of its own the pause stands alone, without the separator in front.
        QTest::newRow("p: paused alone") << R"({"status":"on_hold","customerDeactivatedUntil":"2026-04-09"})" << false
                                         << "⛔ Account paused till 9 Apr" << "";
        // The pause is added after the step with a middle dot, and the step keeps its kind: "off"
        // comes from the decline.
        QTest::newRow("p: paused after a step") << R"({"status":"declined","free":true,"decidedAt":"2026-03-05","customerDeactivatedUntil":"2026-04-09"})"
                                                << false << "✖ Declined 5 Mar · ⛔ Account paused till 9 Apr" << "off";
        QTest::newRow("p: other") << R"({"status":"on_hold"})" << false << "" << "";
    }
    void next()
    {
        QFETCH(QString, order);
        QFETCH(bool, received);
        QFETCH(QString, text);
        QFETCH(QString, kind);
        QCOMPARE(nextOf(O(order.toUtf8()), received), (NextStep{text, kind}));
    }

    // Spells out the code points, since an emoji with U+FE0F and one without can look alike in the
    // tables above.
    void emojiAreExact()
    {
        const NextStep late = nextOf(O(R"({"status":"accepted","overdue":true})"), false);
        // Here the selector must be present, followed by the blank. In the checks below the blank
        // comes straight after the sign, which rules a selector out.
        QVERIFY(late.text.startsWith(QString::fromUcs4(U"\u26A0\uFE0F Late \u00B7 ")));
        QVERIFY(nextOf(O(R"({"status":"declined"})"), true).text.startsWith(QString::fromUcs4(U"\u2716 ")));
        QVERIFY(nextOf(O(R"({"status":"accepted","deal":{"status":"unpaid"}})"), true).text.startsWith(QString::fromUcs4(U"\u2757 ")));
        QVERIFY(nextOf(O(R"({"status":"awaiting_provider"})"), false).text.startsWith(QString::fromUcs4(U"\u23F3 ")));
        // No status is given, so no step applies and the text starts with the pause sign.
        QVERIFY(nextOf(O(R"({"customerDeactivatedUntil":"2026-04-09"})"), false).text.startsWith(QString::fromUcs4(U"\u26D4 ")));
        const QList<OrdTag> tags = tagsOf(O(R"({"status":"accepted","completionDate":"2026-03-05","reschedules":2})"));
        // The due chip is the last one, as this order has no meeting and no proof. The sign before
        // the count is U+00D7 and not the letter x.
        QCOMPARE(tags.last().text, QString::fromUcs4(U"\U0001F5D3 Due 5 Mar \u00B7 moved 2\u00D7"));
    }

    // Four marks per order. The first follows the decision, the second whether a deal exists, the
    // third the work and the fourth the payment; "now" marks the one in hand.
    void steps_data()
    {
        QTest::addColumn<QString>("order");
        QTest::addColumn<QString>("steps");
        QTest::newRow("declined") << R"({"status":"declined","deal":{"status":"done"}})" << "no todo todo done";
        QTest::newRow("declined, no deal") << R"({"status":"declined"})" << "no todo todo todo";
        QTest::newRow("no response") << R"({"status":"refunded_no_response"})" << "no todo todo todo";
        QTest::newRow("new") << R"({"status":"awaiting_provider"})" << "now todo todo todo";
        QTest::newRow("accepted, no deal") << R"({"status":"accepted"})" << "done now todo todo";
        // The deal settles the second step, so "now" moves on to the third; the row above, without
        // a deal, stops at the second.
        QTest::newRow("accepted, deal") << R"({"status":"accepted","deal":{"status":"waiting"}})" << "done done now todo";
        QTest::newRow("to confirm, deal") << R"({"status":"awaiting_acknowledgement","deal":{"status":"waiting"}})"
                                          << "done done done now";
        // Without a deal there was no price and no payment to go through, so a completed order
        // skips both and does not call them done.
        QTest::newRow("completed, no deal") << R"({"status":"completed"})" << "done skip done skip";
        QTest::newRow("completed, paid") << R"({"status":"completed","deal":{"status":"done"}})" << "done done done done";
        // An unknown status counts as accepted for the first mark, but no step is marked as the
        // current one.
        QTest::newRow("other") << R"({"status":"on_hold"})" << "done todo todo todo";
    }
    void steps()
    {
        QFETCH(QString, order);
        QFETCH(QString, steps);
        QCOMPARE(miniSteps(O(order.toUtf8())).join(QLatin1Char(' ')), steps);
    }

    void days_data()
    {
        // The column holds a QJsonValue so that null and a number can be passed in as they would
        // come from a map.
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<QString>("day");
        // Taken as the local day. Read as midnight UTC, it would turn into 4 Mar in a zone west of
        // Greenwich.
        QTest::newRow("bare date") << QJsonValue("2026-03-05") << "5 Mar";
        QTest::newRow("local midnight") << QJsonValue("2026-03-05T00:00:00") << "5 Mar";
        QTest::newRow("late local") << QJsonValue("2026-12-31T23:59:59") << "31 Dec";
        // 20:00 UTC is 01:30 the next morning at +05:30, so the day differs between the zones.
        QTest::newRow("an instant") << QJsonValue("2026-03-04T20:00:00Z") << (india() ? "5 Mar" : "4 Mar");
        // 02:00 at +05:30 is 20:30 UTC on the day before, so outside India even the year changes.
        QTest::newRow("an offset") << QJsonValue("2026-01-01T02:00:00+05:30") << (india() ? "1 Jan" : "31 Dec");
        QTest::newRow("fraction of a second") << QJsonValue("2026-07-09T10:00:00.250") << "9 Jul";
        QTest::newRow("not a date") << QJsonValue("soon") << "";
        QTest::newRow("no month 13") << QJsonValue("2026-13-01") << "";
        QTest::newRow("empty") << QJsonValue("") << "";
        QTest::newRow("absent") << QJsonValue() << "";
        // A number is not read as a date, though its digits look like one.
        QTest::newRow("number") << QJsonValue(20260305) << "";
    }
    void days()
    {
        QFETCH(QJsonValue, value);
        QFETCH(QString, day);
        QCOMPARE(dayShort(value), day);
    }

    // Texts and kinds are parallel lists, one entry per chip in the order shown.
    void tags_data()
    {
        QTest::addColumn<QString>("order");
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<QStringList>("kinds");
        // Fixes the order of the chips with all fields present. The advance and the deal's amount
        // both appear, the passed date makes the due chip "bad", and 1.7 reschedules are cut down
        // to 1. The number shown is enquiryNo, not id.
        QTest::newRow("everything")
            << R"({"id":7,"enquiryNo":1042,"createdAt":"2026-03-01","amount":500,"status":"accepted","overdue":true,
                  "deal":{"amount":1200,"status":"unpaid"},"completionDate":"2026-03-09","reschedules":1.7,
                  "meeting":{"date":"2026-03-08","time":"10:30","where":"Shop 4"},"proof":{"originalName":"done.pdf"}})"
            << QStringList{"#1042", "📅 Sent 1 Mar", "💳 Advance ₹500", "💰 ₹1200 not paid", "🗓 Due 9 Mar · moved 1×",
                           "🤝 8 Mar 10:30 · Shop 4", "📎 Proof"}
            << QStringList{"", "", "", "bad", "bad", "", "link"};
        // Without enquiryNo there is no number chip, and this free, completed order shows neither
        // advance nor due date though both fields are set. The meeting lacks a time and a place,
        // so its text ends in the blank after the day.
        QTest::newRow("little")
            << R"({"createdAt":"2026-03-01","free":true,"amount":500,"status":"completed","completionDate":"2026-03-09",
                  "deal":{"amount":"99.5","status":"done"},"meeting":{"date":"2026-03-08"}})"
            << QStringList{"📅 Sent 1 Mar", "💰 ₹99.50 paid", "🤝 8 Mar "} << QStringList{"", "ok", ""};
        // The sent chip appears even without a date. A waiting deal shows its bare amount, and
        // reschedules alone, without a completion date, make no chip.
        QTest::newRow("nothing") << R"({"deal":{"status":"waiting","amount":10},"reschedules":"3"})"
                                 << QStringList{"📅 Sent ", "💰 ₹10"} << QStringList{"", ""};
    }
    void tags()
    {
        QFETCH(QString, order);
        QFETCH(QStringList, texts);
        QFETCH(QStringList, kinds);
        // Collects all chips before comparing, so a missing or extra chip shows up as a difference
        // between whole lists.
        QStringList gotTexts, gotKinds;
        for (const OrdTag &t : tagsOf(O(order.toUtf8()))) {
            gotTexts << t.text;
            gotKinds << t.kind;
        }
        QCOMPARE(gotTexts, texts);
        QCOMPARE(gotKinds, kinds);
    }

    void card()
    {
        // A deal shows its amount and no badge; the chat button is amber for "do".
        OrdCard c = orderCard(O(R"({"id":12,"status":"accepted","serviceName":"tailoring","customerName":"  kabir  ",
                                   "providerName":"meera","enquiryNo":1042,"createdAt":"2026-03-01T09:00:00",
                                   "deal":{"amount":1500,"status":"waiting"},"chat":{"unread":3},
                                   "answers":[{"label":"size","value":" M "},{"label":"  ","value":"x"},"no",{"label":"Fabric"}]})"),
                              true);
        // The key is the letter "o" followed by the order's id.
        QCOMPARE(c.key, QStringLiteral("o12"));
        QCOMPARE(c.service, QStringLiteral("Tailoring"));
        QCOMPARE(c.enquiry, QStringLiteral("1042"));
        // The received side sees the customer as the counterpart, with the blanks trimmed and the
        // first letter raised.
        QCOMPARE(c.counterpart, QStringLiteral("Kabir"));
        QCOMPARE(c.amount, QStringLiteral("₹1500"));
        QCOMPARE(c.amountLabel, QStringLiteral("Price"));
        QCOMPARE(c.unread, 3);
        // The deal is waiting but not payable, so the next step is doing the work, which has an
        // empty kind.
        QVERIFY(!c.urgent);
        // True because of the three unread messages; the status and the deal ask nothing of the
        // receiver here.
        QVERIFY(c.needs);
        // Two of the four entries remain: the one with a blank label and the bare text "no" are
        // dropped.
        QCOMPARE(c.answers.size(), 2);
        QCOMPARE(c.answers[0].label, QStringLiteral("Size"));
        QCOMPARE(c.answers[0].value, QStringLiteral("M"));
        // An answer without a value is kept, with an empty text. QString compares null and empty
        // as equal, so this does not tell them apart.
        QCOMPARE(c.answers[1].value, QString());
        // Only the sign is checked, since the date has no zone and its milliseconds depend on the
        // zone of the run.
        QVERIFY(c.createdMs > 0);

        // Without a deal: the advance, else the badge's place.
        c = orderCard(O(R"({"status":"accepted","amount":"250"})"), true);
        QCOMPARE(c.amount, QStringLiteral("₹250"));
        QCOMPARE(c.amountLabel, QStringLiteral("Advance"));
        QVERIFY(c.urgent); // "Fix the price"
        // Without a service name the card uses a general word.
        QCOMPARE(c.service, QStringLiteral("Order"));
        c = orderCard(O(R"({"status":"completed","free":true,"amount":250})"), true);
        // The free flag hides the amount of 250, and the empty amount leaves its place to the
        // badge.
        QCOMPARE(c.amount, QString());
        QCOMPARE(c.amountLabel, QString());
        QCOMPARE(c.badge.label, QStringLiteral("Completed"));
        c = orderCard(O(R"({"status":"completed","deal":{"amount":900,"status":"done"}})"), false);
        QCOMPARE(c.amountLabel, QStringLiteral("Paid"));
        // A payment to make now makes the chat button amber even with an empty kind.
        c = orderCard(O(R"({"status":"accepted","deal":{"amount":900,"status":"waiting","payable":true}})"), false);
        // The order is accepted, so the placed side's step is still "Provider working" with its
        // empty kind; the payable deal alone makes the button urgent.
        QCOMPARE(c.next.kind, QString());
        QVERIFY(c.urgent);
        c = orderCard(O(R"({"status":"accepted","chat":{"unread":"4"}})"), false);
        QCOMPARE(c.unread, 0);
    }

    void box()
    {
        // One order per case: 1 needs a decision and 3 has an unread message, which gives the
        // count of two below. Order 4 has no date.
        const QList<QJsonObject> received = {
            O(R"({"id":1,"status":"awaiting_provider","createdAt":"2026-03-01"})"),
            O(R"({"id":2,"status":"accepted","createdAt":"2026-03-03"})"),
            O(R"({"id":3,"status":"completed","createdAt":"2026-03-02","chat":{"unread":1}})"),
            O(R"({"id":4,"status":"declined"})"),
        };
        // Order 5 is due but doesn't count as needing the user, 6 waits for a confirmation, and 7
        // has a date that can't be read.
        const QList<QJsonObject> placed = {
            O(R"({"id":5,"status":"completed","createdAt":"2026-02-01","providerName":"meera","serviceName":"blouse",
                  "deal":{"status":"unpaid","payable":true,"amount":700}})"),
            O(R"({"id":6,"status":"awaiting_acknowledgement","createdAt":"2026-02-05"})"),
            O(R"({"id":7,"status":"accepted","createdAt":"garbage"})"),
        };
        // Reduces a list to its ids, so that one comparison checks both which orders are there and
        // their order.
        auto ids = [](const QList<QJsonObject> &list) {
            QStringList out;
            for (const QJsonObject &o : list) out << QString::number(o.value("id").toInt());
            return out;
        };
        // Received: newest first, counts add up, needs from each side's own list.
        OrdersBox b = ordersBox(received, placed, false, "received", "pending");
        QCOMPARE(b.shownSide, QStringLiteral("received"));
        // "pending" is no tab key, and the box falls back to progress.
        QCOMPARE(b.tab, QStringLiteral("progress"));
        QCOMPARE(ids(b.cards), (QStringList{"2", "1"}));
        // Two in progress, one done and one cancelled make the four orders; the counts cover the
        // shown side, not the chosen tab.
        QCOMPARE(b.progress + b.done + b.cancel, received.size());
        QCOMPARE(b.needsReceived, 2);
        // Counted although the received side is shown, so the other side's button can carry its
        // own number.
        QCOMPARE(b.needsPlaced, 1);
        // Order 5 on the placed side is due, but the received side lists no payments.
        QVERIFY(b.dues.isEmpty());
        // Placed: the unpaid deal of a completed order is due while Pending shows;
        // its card sits under Completed.
        b = ordersBox(received, placed, false, "placed", "progress");
        QCOMPARE(ids(b.dues), QStringList{"5"});
        // Order 7, whose date is unreadable, sorts after the dated one and is not dropped.
        QCOMPARE(ids(b.cards), (QStringList{"6", "7"}));
        // The line joins amount, provider and service, with the first letters raised as on the
        // card.
        QCOMPARE(dueLine(b.dues[0]), QStringLiteral("₹700 · Meera · Blouse"));
        b = ordersBox(received, placed, false, "placed", "done");
        QCOMPARE(ids(b.cards), QStringList{"5"});
        b = ordersBox(received, placed, false, "placed", "cancel");
        QVERIFY(b.cards.isEmpty());
        // The side has orders, just none in this tab, so the text speaks of the tab.
        QCOMPARE(b.emptyText, QStringLiteral("Nothing cancelled."));
        // B2B off: only the placed side, whatever the chosen side.
        b = ordersBox(received, placed, true, "received", "progress");
        // The third argument overrides the chosen side, and the button for the received side goes
        // too.
        QCOMPARE(b.shownSide, QStringLiteral("placed"));
        QVERIFY(!b.receivedButton);
        // Empty texts name the tab, or the side when it has no orders at all.
        b = ordersBox(QList<QJsonObject>{received[1]}, placed, false, "received", "done");
        QCOMPARE(b.emptyText, QStringLiteral("Nothing completed yet."));
        // Only the declined order is passed, so the side is not empty but its progress tab is.
        b = ordersBox(QList<QJsonObject>{received[3]}, placed, false, "received", "progress");
        QCOMPARE(b.emptyText, QStringLiteral("Nothing pending."));
        // With no orders on the side, its own text wins over the one for the done tab.
        b = ordersBox(QList<QJsonObject>{}, QList<QJsonObject>{}, false, "placed", "done");
        QCOMPARE(b.emptyText, QStringLiteral("You have not applied for a service yet."));
        // The placed list can be missing altogether, not just empty; its count is then zero.
        b = ordersBox(QList<QJsonObject>{}, std::nullopt, false, "received", "cancel");
        QCOMPARE(b.emptyText, QStringLiteral("No one has applied for one of your services yet."));
        QCOMPARE(b.needsPlaced, 0);
    }
};

// The zone is read from the environment while the tests run, so TZ has to be set before the
// program starts.
QTEST_GUILESS_MAIN(TestOrderRules)
#include "test_order_rules.moc"
