// The dashboard's pure rules, as tables: the money form (grouped numerals
// included), dates, the box a note belongs in, the live lists as applied, the
// counts of the boxes, the grid's arithmetic, the short titles and second lines
// of box notes, the service cards and the responses table.
#include "sites/dashboard_rules.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

using namespace quel;

namespace {

// Builds an item from the fields these rules read, title first because most rows turn on it. The
// id matters where new items are looked up, and the kind where the user's own messages ("out") are
// left out of the counts.
SiteItem note(const QString &title, const QString &body = {}, const QString &url = {}, const QString &id = {},
              const QString &kind = QStringLiteral("note")) {
    SiteItem i;
    i.id = id;
    i.kind = kind;
    i.title = title;
    i.body = body;
    i.url = url;
    return i;
}

// Wraps the text in a list before parsing, because QJsonDocument takes just an object or a list at
// the top level and the tables also hold bare numbers, texts and null. Text that does not parse
// leaves an empty list, whose element 0 reads as Undefined.
QJsonValue parsed(const char *json) {
    const QByteArray wrapped = QByteArray("[") + json + "]";
    return QJsonDocument::fromJson(wrapped).array().at(0);
}

// Text that is not a JSON object gives an empty object without stopping the test, so a mistyped
// fixture behaves like {}.
QJsonObject obj(const char *json) { return QJsonDocument::fromJson(json).object(); }

// The three helpers make the outcomes applyLive tells apart: an answer with its value, a failure
// with the service's message, and a failure without one, for which a stock text is shown.
LiveOutcome ok(const char *json) { return LiveOutcome{false, parsed(json), std::nullopt}; }
LiveOutcome apiFail(const QString &message) { return LiveOutcome{true, QJsonValue(), message}; }
LiveOutcome otherFail() { return LiveOutcome{true, QJsonValue(), std::nullopt}; }

} // namespace

// The slots share no members, so each builds its own held state and can run alone. Table slots get
// their rows from the _data slot of the same name; JSON is kept as text in the columns and parsed
// inside the test.
class TestDashboardRules : public QObject {
    Q_OBJECT

private slots:
    void money_data() {
        QTest::addColumn<QString>("json"); // the value as JSON ("" for none)
        QTest::addColumn<QString>("shown");
        QTest::newRow("none") << "" << "";
        // Null and an absent value show nothing, whereas a value that is present but unreadable,
        // such as words, empty text or a bool, shows ₹0.
        QTest::newRow("null") << "null" << "";
        QTest::newRow("whole number") << "1500" << "₹1500";
        QTest::newRow("no grouping") << "1234567" << "₹1234567";
        // Two decimals appear when there is a fraction to show; 12.0 below drops them.
        QTest::newRow("fraction") << "99.5" << "₹99.50";
        QTest::newRow("whole double") << "12.0" << "₹12";
        QTest::newRow("rounded to hundredths") << "10.005" << "₹10.01";
        QTest::newRow("numeric text") << "\"499\"" << "₹499";
        QTest::newRow("text with blanks") << "\" 75.25 \"" << "₹75.25";
        QTest::newRow("grouped thousands") << "\"12,000\"" << "₹12000";
        // Commas are accepted in groups of two ahead of a last group of three as well as in
        // threes, and the result is written without them.
        QTest::newRow("indian grouping") << "\"12,34,567.50\"" << "₹1234567.50";
        QTest::newRow("western grouping") << "\"1,234,567\"" << "₹1234567";
        // The last group has one digit, so this is no grouped number. Merely stripping commas
        // would turn it into 12.
        QTest::newRow("badly grouped") << "\"1,2\"" << "₹0";
        QTest::newRow("words") << "\"about 500\"" << "₹0";
        QTest::newRow("empty text") << "\"\"" << "₹0";
        QTest::newRow("bool") << "true" << "₹0";
        QTest::newRow("negative") << "-40" << "₹-40";
    }
    void money() {
        QFETCH(QString, json);
        QFETCH(QString, shown);
        // JSON text cannot express Undefined, so the empty column stands for it.
        const QJsonValue v = json.isEmpty() ? QJsonValue(QJsonValue::Undefined) : parsed(json.toUtf8().constData());
        QCOMPARE(rs(v), shown);
    }

    void dates_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("ms"); // -1: local midnight of 2025-06-12
        QTest::newRow("utc") << "2025-06-12T10:00:00Z" << qint64(1749722400000);
        QTest::newRow("utc with ms") << "2025-06-12T10:00:00.250Z" << qint64(1749722400250);
        // 15:30 at five and a half hours ahead of UTC is 10:00 UTC, hence the same milliseconds as
        // the first row.
        QTest::newRow("offset") << "2025-06-12T15:30:00+05:30" << qint64(1749722400000);
        // Local midnight depends on the machine's time zone, so no fixed number can be written;
        // the marker -1 is replaced in the test.
        QTest::newRow("date only is local") << "2025-06-12" << qint64(-1);
        QTest::newRow("not a date") << "next tuesday" << qint64(0);
        QTest::newRow("empty") << "" << qint64(0);
    }
    void dates() {
        QFETCH(QString, text);
        QFETCH(qint64, ms);
        // startOfDay gives the first valid moment of the date, which also holds in zones where a
        // clock change skips midnight.
        if (ms == -1) ms = QDate(2025, 6, 12).startOfDay().toMSecsSinceEpoch();
        QCOMPARE(msOf(QJsonValue(text)), ms);
        QCOMPARE(msOf(QJsonValue(QJsonValue::Null)), qint64(0));
    }

    // A date with a time but no zone is read as local time, with either T or a blank between the
    // two parts. Both sides are computed in the machine's zone, so the test holds anywhere.
    void localTimeWithoutZone() {
        const QDateTime local(QDate(2025, 1, 5), QTime(9, 30));
        QCOMPARE(msOf(QJsonValue(QStringLiteral("2025-01-05T09:30:00"))), local.toMSecsSinceEpoch());
        QCOMPARE(msOf(QJsonValue(QStringLiteral("2025-01-05 09:30:00"))), local.toMSecsSinceEpoch());
    }

    void capAndBadge() {
        // Empty text has no first letter to raise and must come back as it is.
        QCOMPARE(cap(QString()), QString());
        QCOMPARE(cap(QStringLiteral("tile fitting")), QStringLiteral("Tile fitting"));
        QCOMPARE(cap(QStringLiteral("éclair")), QStringLiteral("Éclair"));
        // Only the first letter is touched; lowering the rest would spoil abbreviations.
        QCOMPARE(cap(QStringLiteral("UPI")), QStringLiteral("UPI"));
        const QColor fill = badgeFill(QColor(0x10B981));
        // rgb() leaves the alpha out, so this compares the hue alone and the alpha is checked
        // next, with a tolerance because QColor stores it as an integer.
        QCOMPARE(fill.rgb(), QColor(0x10B981).rgb());
        QVERIFY(qAbs(fill.alphaF() - 0.12) < 0.01);
    }

    // The address is tried first, then the words of title and body. Several rows carry a title
    // that points to another box, which shows which of the two wins.
    void boxOfNote_data() {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("box");
        QTest::newRow("orders address") << "https://x.example/dashboard.html#orders" << "Hello" << "" << "orders";
        QTest::newRow("job path") << "/api/jobs/4/proof" << "Team update" << "" << "orders";
        // The match ignores case in the address, as it does in the words further down.
        QTest::newRow("khata address") << "/dashboard.html#KHATA" << "" << "" << "khata";
        // This address fits the crm rule too, so the dleads rule has to be tried first or leads
        // would land in the CRM box.
        QTest::newRow("dleads before crm") << "/api/crm/dleads/7" << "" << "" << "leads";
        QTest::newRow("services address") << "/api/web-services/12" << "New lead" << "" << "services";
        QTest::newRow("crm address") << "/crm/team" << "" << "" << "crm";
        // The title's word would mean orders, but a settings address decides for the dashboard.
        // The settings box gets no notes this way, which is why its count is 0 in the counts test.
        QTest::newRow("settings address") << "/dashboard.html#settings" << "order" << "" << "dashboard";
        QTest::newRow("drive address") << "/api/drive/x" << "" << "" << "dashboard";
        QTest::newRow("team update is crm") << "" << "team update" << "" << "crm";
        // The words of both orders and services occur here, and orders has to be tried first.
        QTest::newRow("new service order is orders") << "" << "new service order" << "" << "orders";
        QTest::newRow("voice message") << "" << "Voice message from Kabir" << "" << "orders";
        QTest::newRow("enquiry in body") << "" << "Hi" << "A new ENQUIRY came" << "orders";
        QTest::newRow("rar uri") << "" << "Rar Uri" << "Vikram's balance" << "khata";
        QTest::newRow("clear due") << "" << "Reminder" << "Clear due by Friday" << "khata";
        QTest::newRow("lead") << "" << "New lead" << "Neha" << "leads";
        QTest::newRow("service") << "" << "Service published" << "live" << "services";
        QTest::newRow("nothing") << "" << "Welcome" << "Your account is linked" << "dashboard";
        // An address that fits no rule does not settle the matter; the words are still read.
        QTest::newRow("address without a rule falls to words") << "/inbox" << "Message from Priya" << "" << "orders";
    }
    void boxOfNote() {
        QFETCH(QString, url);
        QFETCH(QString, title);
        QFETCH(QString, body);
        QFETCH(QString, box);
        QCOMPARE(secOfNote(note(title, body, url)), box);
    }

    // Pins the table's order as well as its content, since the grid keys expected further down
    // follow the same order. Key and label can differ: khata is shown as Rar Uri.
    void boxTable() {
        QStringList keys, labels;
        for (const Sec &s : kSecs) {
            keys << QLatin1String(s.key);
            labels << QLatin1String(s.label);
        }
        QCOMPARE(keys, (QStringList{"dashboard", "services", "orders", "khata", "leads", "crm", "settings"}));
        QCOMPARE(labels, (QStringList{"Dashboard", "My services", "Orders", "Rar Uri", "Leads", "CRM", "Settings"}));
        QCOMPARE(QLatin1String(secRow(QStringLiteral("khata")).path), QLatin1String("/dashboard.html#khata"));
        QCOMPARE(QColor(secRow(QStringLiteral("orders")).colour), QColor(0xF59E0B));
        // An unknown key falls back to the dashboard row, so a caller gets a usable row for it.
        QCOMPARE(QLatin1String(secRow(QStringLiteral("nothing")).key), QLatin1String("dashboard"));
    }

    void applyingLive_data() {
        // The value is a position in the outcomes array: 0 received, 1 placed, 2 mine, 3
        // catalogue.
        QTest::addColumn<int>("failing");   // which of the four lists fails: -1 none
        QTest::addColumn<bool>("apiError"); // with the service's message, else any other failure
        QTest::addColumn<QString>("error");
        QTest::newRow("all good") << -1 << true << "";
        QTest::newRow("received fails") << 0 << true << "received down";
        QTest::newRow("mine fails otherwise") << 2 << false << "Could not load. Pull down to try again.";
        QTest::newRow("catalogue fails") << 3 << true << "catalogue down";
    }
    void applyingLive() {
        QFETCH(int, failing);
        QFETCH(bool, apiError);
        QFETCH(QString, error);
        const QStringList names{"received", "placed", "mine", "catalogue"};
        LiveHeld held;
        // One record is held beforehand so that a failed load, which leaves 1, can be told from a
        // good one, which gives 2.
        held.mine = QList<QJsonObject>{obj(R"({"id": 1})")};
        // The position decides what an outcome means: the four lists first, then the business
        // switch. The received list mixes one record with a number and a text, and just the record
        // is kept.
        std::array<LiveOutcome, 5> out{ok(R"([{"id": 9}, 3, "x"])"), ok("[]"), ok(R"([{"id": 2}, {"id": 3}])"),
                                       ok(R"([{"id": "a"}])"), ok(R"({"on": true})")};
        if (failing >= 0) out[failing] = apiError ? apiFail(names[failing] + QStringLiteral(" down")) : otherFail();
        applyLive(held, out);
        QCOMPARE(held.liveError.value_or(QString()), error);
        // A failed list keeps what it held; the rest take their records only.
        QCOMPARE(held.received.has_value(), failing != 0);
        if (failing != 0) QCOMPARE(held.received->size(), 1);
        QCOMPARE(held.mine->size(), failing == 2 ? 1 : 2);
        // The switch is applied even when one of the lists fails.
        QCOMPARE(held.b2bOff, std::optional<bool>(false));
    }

    void allFailKeepsEverythingAndReportsTheFirst() {
        LiveHeld held;
        held.received = QList<QJsonObject>{obj(R"({"id": 1})")};
        held.b2bOff = true;
        // With several failures the message of the first in array order is reported, not the last
        // one handled.
        applyLive(held, {apiFail("one"), apiFail("two"), apiFail("three"), apiFail("four"), otherFail()});
        QCOMPARE(held.liveError, std::optional<QString>(QStringLiteral("one")));
        QCOMPARE(held.received->size(), 1);
        // Lists that were never loaded stay without a value; an empty list here would read as
        // loaded and set their counts to 0.
        QVERIFY(!held.placed && !held.mine && !held.catalogue);
        QCOMPARE(held.b2bOff, std::optional<bool>(true)); // a failed switch is silent
    }

    void notAListIsAnError() {
        LiveHeld held;
        held.mine = QList<QJsonObject>{obj(R"({"id": 1})")};
        // An object where a list belongs is treated as a failure, although the request itself
        // succeeded: the stock message appears and the old records stay.
        applyLive(held, {ok("[]"), ok("[]"), ok(R"({"services": []})"), ok("[]"), ok(R"({"on": true})")});
        QCOMPARE(held.liveError, std::optional<QString>(QString::fromUtf8(kLiveFailed)));
        QCOMPARE(held.mine->size(), 1);
    }

    void businessSwitch_data() {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("section");
        QTest::addColumn<bool>("off");
        QTest::addColumn<QString>("sectionAfter");
        QTest::addColumn<QString>("side");
        // Business is on just for the JSON value true. The text "true", the number 1 and a missing
        // member all turn it off.
        QTest::newRow("on") << R"({"on": true})" << "services" << false << "services" << "received";
        QTest::newRow("on as text") << R"({"on": "true"})" << "services" << true << "" << "placed";
        // Turning business off closes an open services section but leaves orders open, in line
        // with the grid, which drops services and keeps orders.
        QTest::newRow("missing") << R"({})" << "orders" << true << "orders" << "placed";
        QTest::newRow("number") << R"({"on": 1})" << "services" << true << "" << "placed";
        // An answer that is not a record changes nothing, so the earlier "off" stays in force.
        QTest::newRow("not a record keeps off") << R"([1])" << "services" << true << "" << "placed";
    }
    void businessSwitch() {
        QFETCH(QString, answer);
        QFETCH(QString, section);
        QFETCH(bool, off);
        QFETCH(QString, sectionAfter);
        QFETCH(QString, side);
        LiveHeld held;
        held.b2bOff = true; // an earlier answer said off
        held.section = section;
        // Something is received both before and in the answer, so the side would be "received" by
        // the orders alone; "placed" in the rows therefore comes from the switch.
        held.received = QList<QJsonObject>{obj("{}")};
        applyLive(held, {ok(R"([{}])"), ok("[]"), ok("[]"), ok("[]"), ok(answer.toUtf8().constData())});
        QCOMPARE(held.b2bOff.value_or(false), off);
        // The empty text in the column stands for no open section.
        QCOMPARE(held.section.value_or(QString()), sectionAfter);
        QCOMPARE(held.side, side);
    }

    void sideFollowsTheOrders() {
        // Nothing received and something placed: the placed side, unless the user chose.
        LiveHeld held;
        applyLive(held, {ok("[]"), ok(R"([{"id": 1}])"), ok("[]"), ok("[]"), ok(R"({"on": true})")});
        QCOMPARE(held.side, QStringLiteral("placed"));
        LiveHeld picked;
        // The orders are the same as above, but the user's choice is marked, so the side keeps its
        // starting value.
        picked.sidePicked = true;
        applyLive(picked, {ok("[]"), ok(R"([{"id": 1}])"), ok("[]"), ok("[]"), ok(R"({"on": true})")});
        QCOMPARE(picked.side, QStringLiteral("received"));
    }

    void counts_data() {
        QTest::addColumn<bool>("off");
        QTest::addColumn<int>("orders");
        QTest::addColumn<int>("khata");
        QTest::addColumn<QStringList>("grid");
        // Open orders are two received (accepted, awaiting_provider) and one placed (accepted),
        // which makes 3; completed, declined and refunded ones are not counted. The khata count is
        // the deals waiting and unpaid, 2. With business off, just the placed order is left,
        // giving 1 and 0.
        QTest::newRow("business on") << false << 3 << 2 << QStringList{"dashboard", "services", "orders", "khata", "leads", "crm", "settings"};
        // Received orders leave both counts; no Leads note leaves the Leads box out.
        QTest::newRow("business off") << true << 1 << 0 << QStringList{"dashboard", "orders", "khata", "crm", "settings"};
    }
    void counts() {
        QFETCH(bool, off);
        QFETCH(int, orders);
        QFETCH(int, khata);
        QFETCH(QStringList, grid);
        LiveHeld live;
        live.b2bOff = off;
        // In the last record deal is a text, not an object, so its "waiting" adds nothing to the
        // khata count.
        live.received = QList<QJsonObject>{
            obj(R"({"status": "accepted", "deal": {"status": "waiting"}})"),
            obj(R"({"status": "completed", "deal": {"status": "unpaid"}})"),
            obj(R"({"status": "awaiting_provider", "deal": {"status": "done"}})"),
            obj(R"({"status": "declined", "deal": "waiting"})"),
        };
        live.placed = QList<QJsonObject>{obj(R"({"status": "accepted"})"), obj(R"({"status": "refunded_no_response"})")};
        // Pending and changes_requested are counted for services, giving 2; an approved service
        // and one without a status are not.
        live.mine = QList<QJsonObject>{obj(R"({"status": "pending"})"), obj(R"({})"), obj(R"({"status": "approved"})"),
                                       obj(R"({"status": "changes_requested"})")};
        live.catalogue = QList<QJsonObject>{obj("{}"), obj("{}"), obj("{}")};
        // By their words or address, notes 1, 2, 4 and 5 belong to crm, 6 to orders, and 3 and 7
        // to the dashboard. Note 5 is the user's own message and drops out, leaving 3 for crm.
        const QList<SiteItem> items{
            note("Team update", {}, {}, "1"), note("Team update", {}, {}, "2"), note("Welcome", {}, {}, "3"),
            note("Crm team", {}, {}, "4"), note("Crm team", {}, {}, "5", QStringLiteral("out")),
            note("new order", {}, {}, "6"), note("Settings", {}, "/dashboard.html#settings", "7"),
        };
        // The second argument holds the ids of new items. Of 2, 5 and 6, the first is new in crm
        // and the last in orders, while 5 is an own message.
        const BoxCounts c = boxCounts(items, {"2", "5", "6"}, live);
        QCOMPARE(c.count.value("orders"), orders);
        QCOMPARE(c.fresh.value("orders"), 1); // new counts are never replaced
        QCOMPARE(c.count.value("khata"), khata);
        QCOMPARE(c.count.value("services"), 2);
        // This is the size of the catalogue; the notes alone would give 2.
        QCOMPARE(c.count.value("dashboard"), 3);
        QCOMPARE(c.count.value("crm"), 3);
        QCOMPARE(c.fresh.value("crm"), 1); // the own message is not counted
        QCOMPARE(c.count.value("settings"), 0);
        // With business on, Leads is in the grid even though no note belongs to it.
        QCOMPARE(gridKeys(c, off), grid);
    }

    void noteCountsUntilLoaded() {
        const QList<SiteItem> items{note("new order", {}, {}, "1"), note("Rar Uri", {}, {}, "2"), note("Service", {}, {}, "3")};
        // The live lists have no value yet, so the counts of the notes stand. Once a list is
        // loaded its own count takes their place, even if that is 0.
        const BoxCounts c = boxCounts(items, {}, LiveHeld());
        QCOMPARE(c.count.value("orders"), 1);
        QCOMPARE(c.count.value("khata"), 1);
        QCOMPARE(c.count.value("services"), 1);
        LiveHeld off;
        off.b2bOff = true;
        // One note is enough to keep the Leads box in the grid when business is off.
        BoxCounts leads = boxCounts({note("New lead", {}, {}, "1")}, {}, off);
        QVERIFY(gridKeys(leads, true).contains("leads"));
    }

    void grid_data() {
        QTest::addColumn<double>("width");
        QTest::addColumn<int>("columns");
        QTest::addColumn<double>("tile");
        // The width loses 28 at the sides and 10 between columns: 300 - 28 - 2 * 10 = 252, and 252
        // / 3 = 84.
        QTest::newRow("300: three of 84") << 300.0 << 3 << 84.0;
        // Three is the least number of columns, so in a narrow window the tiles shrink instead:
        // 152 / 3 is about 50.7.
        QTest::newRow("under three columns' worth still three") << 200.0 << 3 << (172.0 - 20) / 3;
        QTest::newRow("600") << 600.0 << 4 << (572.0 - 30) / 4;
        QTest::newRow("1200 holds at 8") << 1200.0 << 8 << (1172.0 - 70) / 8;
        // The share would be (10 - 28 - 20) / 3, below zero; a tile is held at 1 or more so that
        // its size and the block height stay positive.
        QTest::newRow("tiny never negative") << 10.0 << 3 << 1.0;
        QTest::newRow("zero") << 0.0 << 3 << 1.0;
    }
    void grid() {
        QFETCH(double, width);
        QFETCH(int, columns);
        QFETCH(double, tile);
        const GridShape g = gridShape(width);
        QCOMPARE(g.columns, columns);
        QCOMPARE(g.tile, tile);
        QVERIFY(g.block > 0);
    }

    // The rules are tried in order and the first that fits gives the short title, so rows whose
    // words fit several rules hold that order. Where none fits, the title is shortened.
    void shortTitles_data() {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("shortTitle");
        // The title decides here; the word order in the body must not turn the note into an order.
        QTest::newRow("message from") << "Message from Shop 12" << "₹ 1,200 for order #4521" << "New message";
        QTest::newRow("new message") << "  New message" << "" << "New message";
        QTest::newRow("voice") << "Voice message from Kabir" << "" << "Voice message";
        QTest::newRow("deal done") << "Deal done" << "" << "Deal done";
        QTest::newRow("deal amount") << "Deal amount set" << "" << "Deal price";
        QTest::newRow("work completed") << "Work completed" << "" << "Work done";
        QTest::newRow("payment proof") << "Payment proof" << "" << "Payment proof";
        // A title beginning with Paid needs the request to confirm in the body as well; without
        // it, as in the next row, the title is kept.
        QTest::newRow("paid and confirm") << "Paid: ₹500" << "Please confirm" << "Payment proof";
        QTest::newRow("paid alone") << "Paid: ₹500" << "" << "Paid: ₹500";
        QTest::newRow("payment received") << "Payment received" << "" << "Payment received";
        QTest::newRow("not received") << "Payment not received" << "" << "Not received";
        // The words of the plain pay request are contained in this title, so the declined case
        // must be tried before it.
        QTest::newRow("request declined") << "Payment request declined" << "" << "Request declined";
        QTest::newRow("pay request") << "Payment request" << "" << "Pay request";
        QTest::newRow("new request") << "Hello" << "A new request came" << "New order";
        QTest::newRow("new order") << "New order" << "" << "New order";
        QTest::newRow("accepted") << "Anita accepted your order" << "" << "Order accepted";
        QTest::newRow("declined") << "x" << "Ravi declined your request" << "Order declined";
        QTest::newRow("invited") << "Dev invited you" << "" << "Team invite";
        QTest::newRow("joined") << "Dev joined your CRM" << "" << "Member joined";
        // This resembles the declined order above, and the invite has to be told apart from it.
        QTest::newRow("invite declined") << "Dev declined your CRM invite" << "" << "Invite declined";
        QTest::newRow("leave") << "Dev asks to leave" << "" << "Leave request";
        QTest::newRow("kept") << "x" << "Asha kept you in the team" << "Kept in team";
        QTest::newRow("removed") << "x" << "You are no longer in a CRM team" << "Removed from team";
        QTest::newRow("permissions") << "Your permissions were changed" << "" << "Permissions changed";
        QTest::newRow("lead given") << "A lead was given to you" << "" << "New lead";
        QTest::newRow("new lead") << "New lead" << "Neha" << "New lead";
        QTest::newRow("scan") << "Kabir sent a scan" << "" << "New scan";
        QTest::newRow("file") << "Kabir sent a file" << "" << "New file";
        QTest::newRow("upi") << "Your UPI ID changed" << "" << "UPI changed";
        QTest::newRow("clear due") << "Reminder" << "Clear due by Friday" << "Due date";
        QTest::newRow("money taken") << "x" << "Vikram took ₹200 with his own UPI" << "Money taken";
        QTest::newRow("money received") << "Rar Uri" << "received ₹300" << "Money received";
        // Money received is recognised together with the words Rar Uri; the same body under
        // another title falls back to that title.
        QTest::newRow("received without rar uri") << "Shop" << "received ₹300" << "Shop";
        QTest::newRow("crm on") << "Your CRM is on" << "" << "CRM on";
        QTest::newRow("crm off") << "CRM turned off" << "" << "CRM off";
        QTest::newRow("approved") << "Service approved" << "" << "Service approved";
        QTest::newRow("changes needed") << "Changes needed" << "" << "Changes needed";
        QTest::newRow("rejected") << "Your service was rejected" << "" << "Changes needed";
        // The fallback keeps the first three words, so the colon after the fourth never shows. The
        // next row has two words and loses the colon and dashes at its end.
        QTest::newRow("first three words, trailing colon off") << "Weekly sheet export ready: download" << "" << "Weekly sheet export";
        QTest::newRow("dashes off") << "Sheet saved:–—" << "" << "Sheet saved";
        QTest::newRow("empty title takes the body") << "" << "Done" << "Done";
        QTest::newRow("nothing") << "" << "" << "Notification";
        // A no-break space counts as blank too, so the title is empty, and with no body to take
        // over the fixed word is used.
        QTest::newRow("only blanks") << " \u00a0 " << "" << "Notification";
    }
    void shortTitles() {
        QFETCH(QString, title);
        QFETCH(QString, body);
        QFETCH(QString, shortTitle);
        QCOMPARE(shortOf(note(title, body)), shortTitle);
    }

    void secondLines_data() {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("who");
        // The line holds at most two parts, in the order name, amount, number, so the order number
        // gives way here. The blank after the rupee sign is removed.
        QTest::newRow("name and amount, number dropped") << "Message from Shop 12" << "₹ 1,200 for order #4521" << "Shop 12 · ₹1,200";
        QTest::newRow("from without case") << "MESSAGE FROM Priya" << "" << "Priya";
        QTest::newRow("name stops at a colon") << "Order from Ravi: tiles" << "" << "Ravi";
        // The name ends at the line break, so the second line of the body stays out of it.
        QTest::newRow("customer line") << "Deal" << "Customer: Meera Nair\nfor tiles" << "Meera Nair";
        QTest::newRow("customer is case-sensitive") << "Deal" << "customer: Meera" << "";
        // No name is found, which leaves room for both the amount and the number.
        QTest::newRow("amount and number") << "Payment received" << "₹799.50 for #88" << "₹799.50 · #88";
        QTest::newRow("number alone") << "Order" << "Order #1234567 done" << "#1234567";
        // A single letter is not accepted as a name.
        QTest::newRow("too short a name") << "from A" << "" << "";
        QTest::newRow("nothing") << "Hello" << "World" << "";
    }
    void secondLines() {
        QFETCH(QString, title);
        QFETCH(QString, body);
        QFETCH(QString, who);
        QCOMPARE(whoOf(note(title, body)), who);
    }

    void serviceBadges_data() {
        QTest::addColumn<QString>("service");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QColor>("colour");
        QTest::addColumn<QString>("state");
        QTest::newRow("pending") << R"({"status": "pending"})" << "Waiting for approval" << QColor(0xD97706) << "pending";
        // The badge has the same colour as a pending one, but the state differs, so this service
        // is sorted under progress.
        QTest::newRow("changes") << R"({"status": "changes_requested"})" << "Changes needed" << QColor(0xD97706) << "progress";
        QTest::newRow("approved") << R"({"status": "approved", "audience": "own"})" << "Live" << QColor(0x16A34A) << "done";
        // A rejected service counts as done just like an approved one: the state says that the
        // decision has been made, not how it went.
        QTest::newRow("rejected") << R"({"status": "rejected"})" << "Not approved" << QColor(0xDC2626) << "done";
        // An unknown status shows its own text and is treated as pending; without any status the
        // label is empty.
        QTest::newRow("other text") << R"({"status": "paused"})" << "paused" << QColor(0xD97706) << "pending";
        QTest::newRow("missing") << R"({})" << "" << QColor(0xD97706) << "pending";
    }
    void serviceBadges() {
        QFETCH(QString, service);
        QFETCH(QString, label);
        QFETCH(QColor, colour);
        QFETCH(QString, state);
        const QJsonObject s = obj(service.toUtf8().constData());
        QCOMPARE(svcBadge(s).label, label);
        QCOMPARE(svcBadge(s).colour, colour);
        QCOMPARE(svcState(s), state);
    }

    void deleteTexts_data() {
        QTest::addColumn<QString>("service");
        QTest::addColumn<QString>("text");
        QTest::newRow("named") << R"({"name": "tile fitting", "status": "pending"})"
                               << "\"Tile fitting\" will be removed from your services. This cannot be undone.";
        // An approved service is visible to others, so its text adds that it will stop being live.
        QTest::newRow("live") << R"({"name": "tile fitting", "status": "approved"})"
                              << "\"Tile fitting\" will be removed from your services and will no longer be live. This cannot be undone.";
        QTest::newRow("no name") << R"({"status": "rejected"})"
                                 << "\"This service\" will be removed from your services. This cannot be undone.";
    }
    void deleteTexts() {
        QFETCH(QString, service);
        QFETCH(QString, text);
        QCOMPARE(deleteServiceText(obj(service.toUtf8().constData())), text);
    }

    void servicesNewestFirst() {
        // Services without a readable date count as time 0 and go last. 1 and 3 tie there and keep
        // the order in which they came, which takes a stable sort.
        const QList<QJsonObject> sorted = servicesSorted({obj(R"({"id": 1})"), obj(R"({"id": 2, "submittedAt": "2025-01-01T00:00:00Z"})"),
                                                          obj(R"({"id": 3, "submittedAt": "not a date"})"),
                                                          obj(R"({"id": 4, "submittedAt": "2025-03-01T00:00:00Z"})")});
        QStringList ids;
        for (const QJsonObject &s : sorted) ids << jsonText(s.value("id"));
        QCOMPARE(ids, (QStringList{"4", "2", "1", "3"}));
    }

    void responsesParsed() {
        const Responses r = parseResponses(parsed(R"({"headers": ["Timestamp", "Submitted by", "area", 5],
            "rows": [["t1", "  ravi ", null, 42], "not a row", ["t3"], ["t4", "meera", 1.5, true]],
            "status": ["pending", null, 7]})"));
        QCOMPARE(r.headers, (QStringList{"Timestamp", "Submitted by", "area", "5"}));
        // The text among the rows becomes an empty row and is not dropped, because statuses are
        // matched to rows by position; dropping it would shift each later status by one.
        QCOMPARE(r.rows.size(), 4);
        QCOMPARE(r.rows[0], (QStringList{"t1", "  ravi ", "", "42"}));
        QCOMPARE(r.rows[1], QStringList());
        QCOMPARE(r.rows[3], (QStringList{"t4", "meera", "1.5", "true"}));
        // Three statuses came for four rows, and the list is filled up so that each row has an
        // entry.
        QCOMPARE(r.status.size(), 4);
        QCOMPARE(responseKey(r, 0), QStringLiteral("pending"));
        // A null status and the missing one for row 3 both read as "none".
        QCOMPARE(responseKey(r, 1), QStringLiteral("none"));
        QCOMPARE(responseKey(r, 2), QStringLiteral("7"));
        QCOMPARE(responseKey(r, 3), QStringLiteral("none"));
        // This row has one cell, so the column lies beyond its end; the result is empty, as it is
        // for an unknown header in the next check.
        QCOMPARE(responseCol(r, r.rows[2], "Submitted by"), QString());
        QCOMPARE(responseCol(r, r.rows[0], "Nope"), QString());
        const QHash<QString, int> c = responseCounts(r);
        QCOMPARE(c.value("none"), 2);
        QCOMPARE(c.value("7"), 1);
        QCOMPARE(firstTab(c), QStringLiteral("pending"));
        // Pending, progress and done are offered whether used or not, and none follows because
        // rows 1 and 3 fall there. The status "7" is counted but gets no tab.
        QCOMPARE(responseTabs(c), (QStringList{"pending", "progress", "done", "none"}));
        // Not an object: empty.
        QCOMPARE(parseResponses(parsed("[1, 2]")).rows.size(), 0);
    }

    void tabs_data() {
        QTest::addColumn<QStringList>("states");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QStringList>("tabs");
        QTest::newRow("no status") << QStringList{"", ""} << "none" << QStringList{"pending", "progress", "done", "none"};
        // The first tab follows the order of the tabs, not of the rows: closed comes first in the
        // data, yet done is chosen.
        QTest::newRow("done and closed") << QStringList{"closed", "done"} << "done" << QStringList{"pending", "progress", "done", "closed"};
        QTest::newRow("nothing") << QStringList{} << "pending" << QStringList{"pending", "progress", "done"};
        // Cancelled has no tab, so the choice falls back to pending even though no row is there.
        QTest::newRow("only other") << QStringList{"cancelled"} << "pending" << QStringList{"pending", "progress", "done"};
        QTest::newRow("progress first") << QStringList{"done", "progress"} << "progress" << QStringList{"pending", "progress", "done"};
    }
    void tabs() {
        QFETCH(QStringList, states);
        QFETCH(QString, first);
        QFETCH(QStringList, tabs);
        Responses r;
        for (const QString &s : states) {
            // Rows and statuses grow together, as the counts pair them by position.
            r.rows << QStringList{};
            r.status << (s.isEmpty() ? std::nullopt : std::optional<QString>(s));
        }
        QCOMPARE(firstTab(responseCounts(r)), first);
        QCOMPARE(responseTabs(responseCounts(r)), tabs);
    }

    void cells_data() {
        QTest::addColumn<QString>("cell");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("path");
        const QString site = QStringLiteral("https://brovenhal.example");
        QTest::newRow("response file path") << "/api/web-services/12/response-file/0123456789abcdef01/plan.pdf" << "doc"
                                            << "/api/web-services/12/response-file/0123456789abcdef01/plan.pdf";
        // The maker's own address is cut off, leaving a path of the same form as in the row above.
        QTest::newRow("on the maker's site") << site + "/api/jobs/44/proof" << "doc" << "/api/jobs/44/proof";
        // An address elsewhere is still recognised as a file but yields no path. The same goes for
        // the service path in capitals and the data address below.
        QTest::newRow("another address") << "https://drive.example.com/x.jpg" << "file" << "";
        QTest::newRow("service path") << "/API/web-services/12" << "file" << "";
        QTest::newRow("data address") << "data:image/png;base64,AAAA" << "file" << "";
        QTest::newRow("bad response file") << "see response-file 12" << "file" << "";
        QTest::newRow("text") << "  Ground floor  " << "text" << "";
    }
    void cells() {
        QFETCH(QString, cell);
        QFETCH(QString, kind);
        QFETCH(QString, path);
        // cellKind writes the path through the pointer for a doc; for the other kinds the text is
        // expected to stay empty.
        QString got;
        QCOMPARE(cellKind(cell, QStringLiteral("https://brovenhal.example"), &got), kind);
        QCOMPARE(got, path);
    }

    void rowIdentity() {
        Responses r;
        r.headers = {"Timestamp", "Submitted by"};
        r.rows = {{"t1", "ravi"}, {"t1", "ravi"}, {"t2", "ravi"}};
        // Two people can send the same answers, so equal rows still need different ids or a list
        // keyed by them would confuse the two.
        QVERIFY(responseRowId(r, 0) != responseRowId(r, 1));
        QVERIFY(responseRowId(r, 1) != responseRowId(r, 2));
        Responses later = r;
        // A new row in front moves the last one from position 2 to 3. Its id must stay the same,
        // so it cannot be built from the position.
        later.rows.prepend({"t0", "meera"});
        QCOMPARE(responseRowId(later, 3), responseRowId(r, 2));
    }
};

// The guiless main creates a QCoreApplication, so the test runs without a display; QColor is a
// plain value type and works there. The moc include after it is needed because the Q_OBJECT class
// is defined in a source file.
QTEST_GUILESS_MAIN(TestDashboardRules)
#include "test_dashboard_rules.moc"
