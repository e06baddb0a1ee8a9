// The pure rules of the leads, the maker-account settings and the CRM plan card:
// number reading, the lead cards' states and progress, the slots, Finish, the
// page addresses, the login rows and the CRM facts with their days left.
#include "business/crm_card.h"
#include "business/leads.h"
#include "business/maker_account.h"
#include "core/json_read.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QTest>

using namespace quel;

namespace {

// Malformed text, or a list at the top level, gives an empty object without any error. Tests with
// long JSON rows therefore check for emptiness first.
QJsonObject obj(const QString &json) { return QJsonDocument::fromJson(json.toUtf8()).object(); }
QJsonValue val(const QString &json) {
    // The value is wrapped in a list because a document is read with an object or a list at its
    // top: 4 becomes [4], and at(0) hands the bare number back.
    return QJsonDocument::fromJson(QByteArray("[") + json.toUtf8() + "]").array().at(0);
}
// A fixed zone keeps the expected dates the same on every machine, whatever its local time is.
const QTimeZone kUtc = QTimeZone::utc();
constexpr qint64 kDay = 86400000;
// 2025-03-05 10:00 UTC
constexpr qint64 kNow = 1741168800000;

QString factValue(const CrmView &v, const QString &label) {
    for (const CrmFact &f : v.facts)
        if (f.label == label) return f.value;
    return QStringLiteral("<none>");
}
QStringList labels(const CrmView &v) {
    QStringList out;
    for (const CrmFact &f : v.facts) out << f.label;
    return out;
}

} // namespace

// Qt Test runs a slot once for every row that its partner ending in _data adds. The names and
// types in addColumn must match those in QFETCH, so a renamed column has to be changed in both
// slots.
class TestMakerRules : public QObject {
    Q_OBJECT

private slots:
    // One value goes through both readers, with an expected result for each. They agree on all
    // rows except two kinds of text: with blanks around the digits or with a plus sign, leadNumber
    // still reads the number while crmNumber gives 0.
    void numberReading_data() {
        QTest::addColumn<QString>("value");
        QTest::addColumn<qint64>("lead");
        QTest::addColumn<qint64>("crm");
        QTest::newRow("number") << "4" << qint64(4) << qint64(4);
        QTest::newRow("fraction cut") << "3.9" << qint64(3) << qint64(3);
        QTest::newRow("negative fraction cut toward zero") << "-2.7" << qint64(-2) << qint64(-2);
        QTest::newRow("text") << R"("4")" << qint64(4) << qint64(4);
        QTest::newRow("text with blanks") << R"("  12 ")" << qint64(12) << qint64(0);
        QTest::newRow("signed text") << R"("-3")" << qint64(-3) << qint64(-3);
        QTest::newRow("plus sign") << R"("+5")" << qint64(5) << qint64(0);
        QTest::newRow("words") << R"("four")" << qint64(0) << qint64(0);
        // A real number loses its fraction, as 3.9 becomes 3, but a text with a decimal point is
        // no whole number for either reader and gives 0. The CRM row with days as "30.0" builds on
        // this.
        QTest::newRow("decimal text") << R"("30.0")" << qint64(0) << qint64(0);
        QTest::newRow("null") << "null" << qint64(0) << qint64(0);
        QTest::newRow("bool") << "true" << qint64(0) << qint64(0);
        QTest::newRow("list") << "[1]" << qint64(0) << qint64(0);
        // A double beyond the range of qint64 must be held at the limit before it is converted,
        // because the plain cast is undefined in C++.
        QTest::newRow("huge") << "1e30" << std::numeric_limits<qint64>::max() << std::numeric_limits<qint64>::max();
    }
    void numberReading() {
        QFETCH(QString, value);
        QFETCH(qint64, lead);
        QFETCH(qint64, crm);
        QCOMPARE(leadNumber(val(value)), lead);
        QCOMPARE(crmNumber(val(value)), crm);
        // Undefined is what a lookup of an absent key returns, so a lead without the field counts
        // as 0.
        QCOMPARE(leadNumber(QJsonValue(QJsonValue::Undefined)), qint64(0));
    }

    void cards_data() {
        QTest::addColumn<QString>("lead");
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("progressText");
        QTest::addColumn<double>("progress");
        QTest::addColumn<QString>("fromLine");
        // No readAt makes the lead new, and that goes before its counts: with 0 responses needed a
        // read lead would be "Ready to finish", as in the row "ready".
        QTest::newRow("new whatever its counts")
            << R"({"responseCount":3,"responsesNeeded":0,"from":"Neha","sentAt":"2025-03-05T10:00:00Z"})" << "New"
            << "Responses: 3 of 3" << 1.0 << "From: Neha  ·  5 Mar 2025";
        // A progress of -1 stands for having nothing to measure; it is not a share of the work. A
        // lead with a count of 0 stays "In progress" and does not become ready.
        QTest::newRow("count 0") << R"({"readAt":"x","responseCount":0})" << "In progress" << "Nothing to fill in"
                                 << -1.0 << "From: Brovenhal";
        // The done part is the count less what is still needed: 3 - 1 = 2, shown as "2 of 3" with
        // a progress of 2/3.
        QTest::newRow("two of three") << R"({"readAt":1,"responseCount":3,"responsesNeeded":1})" << "In progress"
                                      << "Responses: 2 of 3" << 2.0 / 3 << "From: Brovenhal";
        QTest::newRow("ready") << R"({"readAt":1,"responseCount":3,"responsesNeeded":0})" << "Ready to finish"
                               << "Responses: 3 of 3" << 1.0 << "From: Brovenhal";
        // Counts given as text are read too: 4 - 4 = 0 done, which is a progress of 0.0 and not
        // the -1 used when there is no count.
        QTest::newRow("count as text") << R"({"readAt":1,"responseCount":"4","responsesNeeded":"4"})" << "In progress"
                                       << "Responses: 0 of 4" << 0.0 << "From: Brovenhal";
        QTest::newRow("count as words") << R"({"readAt":1,"responseCount":"four"})" << "In progress"
                                        << "Nothing to fill in" << -1.0 << "From: Brovenhal";
        // A sender of blanks only falls back to Brovenhal, and a date that cannot be read drops
        // the date part together with its dot.
        QTest::newRow("blank sender, bad date") << R"({"readAt":1,"from":"   ","sentAt":"yesterday"})"
                                                << "In progress" << "Nothing to fill in" << -1.0 << "From: Brovenhal";
        // The date is shown in the zone passed in, not in the one it was written in: 23:30 at
        // -05:00 is 04:30 UTC on the next day, and so in the next year.
        QTest::newRow("date in another zone") << R"({"readAt":1,"from":"Ravi","sentAt":"2025-12-31T23:30:00-05:00"})"
                                              << "In progress" << "Nothing to fill in" << -1.0
                                              << "From: Ravi  ·  1 Jan 2026";
        // A negative count reaches the text unchanged, -2 - 0 = -2, yet progress stays at -1.
        // Dividing -2 by -2 would give 1, a full bar.
        QTest::newRow("negative count") << R"({"readAt":1,"responseCount":-2})" << "In progress"
                                        << "Responses: -2 of -2" << -1.0 << "From: Brovenhal";
    }
    void cards() {
        QFETCH(QString, lead);
        QFETCH(QString, state);
        QFETCH(QString, progressText);
        QFETCH(double, progress);
        QFETCH(QString, fromLine);
        const LeadCard c = leadCard(obj(lead), kUtc);
        QCOMPARE(c.state, state);
        QCOMPARE(c.progressText, progressText);
        // An absolute margin is used since 2/3 has no exact double and the relative comparison in
        // QCOMPARE is of little use around 0.0, which one row expects.
        QVERIFY2(qAbs(c.progress - progress) < 1e-9, qPrintable(QString::number(c.progress)));
        QCOMPARE(leadFromLine(c), fromLine);
        // The last branch stands for "Ready to finish". A new state would land there as well and
        // needs a branch of its own.
        QCOMPARE(c.color, state == QLatin1String("New")           ? kLeadNew
                          : state == QLatin1String("In progress") ? kLeadProgress
                                                                  : kLeadReady);
    }

    void titlesAndMessages() {
        // A title that is absent or null falls back to "Lead", while a number is turned into text
        // instead of being replaced.
        QCOMPARE(leadCard(obj(R"({})"), kUtc).title, QStringLiteral("Lead"));
        QCOMPARE(leadCard(obj(R"({"title":null})"), kUtc).title, QStringLiteral("Lead"));
        QCOMPARE(leadCard(obj(R"({"title":42})"), kUtc).title, QStringLiteral("42"));
        QCOMPARE(leadCard(obj(R"({"message":"  hi \n"})"), kUtc).message, QStringLiteral("hi"));
        // A readAt of null counts as unread, the same as no readAt. The card rows show that other
        // values, even "x", mark the lead as read.
        QVERIFY(leadCard(obj(R"({"readAt":null})"), kUtc).isNew);
    }

    void slotViews_data() {
        QTest::addColumn<QString>("lead");
        QTest::addColumn<int>("slot");
        QTest::addColumn<QString>("head");
        QTest::addColumn<QString>("fileMessage");
        QTest::addColumn<QStringList>("pages");
        // The second file has no name and a text where the list of paths belongs, so rows that
        // point at it test the fallbacks. "pages" is the number shown in the head and is separate
        // from the length of pageUrls.
        const QString files =
            R"("files":[{"name":"Brief.pdf","message":" Read me ","pageUrls":["/p1","/p2","/p3"],"pages":3}, {"pageUrls":"none","message":"second"}])";
        QTest::newRow("whole file, first of its file")
            << "{" + files + R"(,"slots":[{"file":0},{"file":0,"page":2}]})" << 0 << "Brief.pdf  ·  whole file"
            << "Read me" << QStringList{"/p1", "/p2", "/p3"};
        // Slots and files count from 0 but pages from 1, so page 2 picks the path at index 1,
        // "/p2". The file's message is empty here because slot 0 already showed it for the same
        // file.
        QTest::newRow("page 2, same file as before")
            << "{" + files + R"(,"slots":[{"file":0},{"file":0,"page":2}]})" << 1 << "Brief.pdf  ·  page 2 of 3" << ""
            << QStringList{"/p2"};
        // The head repeats the page as given, "5 of 3", without holding it to the range. The
        // lookup of the path does check the range and gives no pages.
        QTest::newRow("page past the paths") << "{" + files + R"(,"slots":[{"file":0,"page":5}]})" << 0
                                             << "Brief.pdf  ·  page 5 of 3" << "Read me" << QStringList{};
        // An index past the files acts like a file without name, message or paths; it must not
        // read beyond the list.
        QTest::newRow("file 7 of 2") << "{" + files + R"(,"slots":[{"file":7}]})" << 0 << "File  ·  whole file" << ""
                                     << QStringList{};
        // The index is given as the text "1" and still finds the second file, as its message
        // shows.
        QTest::newRow("no name, paths not a list") << "{" + files + R"(,"slots":[{"file":0},{"file":"1"}]})" << 1
                                                   << "File  ·  whole file" << "second" << QStringList{};
        QTest::newRow("page 0 is the whole file") << "{" + files + R"(,"slots":[{"file":0,"page":0}]})" << 0
                                                  << "Brief.pdf  ·  whole file" << "Read me"
                                                  << QStringList{"/p1", "/p2", "/p3"};
    }
    void slotViews() {
        QFETCH(QString, lead);
        QFETCH(int, slot);
        QFETCH(QString, head);
        QFETCH(QString, fileMessage);
        QFETCH(QStringList, pages);
        const QJsonObject l = obj(lead);
        // Catches a typing mistake in a row's JSON, which would otherwise look like a lead without
        // files.
        QVERIFY(!l.isEmpty());
        const LeadSlotView v = leadSlotView(l, json::objectsOf(l.value("files").toArray()),
                                            json::objectsOf(l.value("slots").toArray()), slot);
        QCOMPARE(v.head, head);
        QCOMPARE(v.fileMessage, fileMessage);
        QCOMPARE(v.pages, pages);
    }

    void earlierAnswers() {
        // The outer list runs parallel to the slots. For slot 0 the 5 and the entry of blanks are
        // skipped, and the filled parts of an entry are trimmed and joined with a dash. "d" is
        // missing from the result because three answers are already there; skipped entries do not
        // use up a place.
        const QJsonObject l = obj(R"({"slots":[{"file":0},{"file":0}],"earlier":[ [{"name":" Asha ","description":"","thinking":"tiles"}, 5, {"name":"  "}, {"description":"b"}, {"thinking":"c"}, {"name":"d"}], "not a list"]})");
        const QList<QJsonObject> slotList = json::objectsOf(l.value("slots").toArray());
        const LeadSlotView first = leadSlotView(l, {}, slotList, 0);
        QCOMPARE(first.earlier, (QStringList{"Asha — tiles", "b", "c"}));
        // The entry for slot 1 is a text and not a list, which counts as no earlier answers.
        QVERIFY(leadSlotView(l, {}, slotList, 1).earlier.isEmpty());
    }

    void answersAndFinish() {
        // Blanks only do not fill an answer; trimmed texts are sent, empty ones included.
        QVERIFY(!leadAnswerFilled(leadAnswer({"  ", "\n", ""})));
        // One filled box out of three is enough for the answer to count.
        QVERIFY(leadAnswerFilled(leadAnswer({"", "", " x "})));
        // The boxes go by position: name, description, thinking. Swapping two of them would still
        // compile, since all three are texts.
        QCOMPARE(leadAnswer({" a ", "", "c\n"}),
                 obj(R"({"name":"a","description":"","thinking":"c"})"));
        QVERIFY(leadAnswerFilled(obj(R"({"name":7})")));
        const QJsonObject l = obj(R"({"responses":[{"name":"n","description":null,"thinking":3}, "x"]})");
        // Saved answers become box texts: null turns into an empty box and the number 3 into "3".
        QCOMPARE(leadStartBoxes(l, 0), (LeadBoxes{"n", "", "3"}));
        // An entry that is no object, an index past the end and a "responses" that is a map
        // instead of a list all give three empty boxes, so the form can still open.
        QCOMPARE(leadStartBoxes(l, 1), (LeadBoxes{}));
        QCOMPARE(leadStartBoxes(l, 2), (LeadBoxes{}));
        QCOMPARE(leadStartBoxes(obj(R"({"responses":{"0":{"name":"n"}}})"), 0), (LeadBoxes{}));
    }

    void finishEnabling_data() {
        QTest::addColumn<bool>("busy");
        QTest::addColumn<int>("slotList");
        QTest::addColumn<int>("filled");
        QTest::addColumn<bool>("can");
        // Without slots there is nothing to fill, so 0 of 0 is complete and Finish is on. Busy
        // overrides this in the last row.
        QTest::newRow("no slots") << false << 0 << 0 << true;
        QTest::newRow("two of three") << false << 3 << 2 << false;
        QTest::newRow("all") << false << 3 << 3 << true;
        QTest::newRow("busy") << true << 3 << 3 << false;
        QTest::newRow("busy, no slots") << true << 0 << 0 << false;
    }
    void finishEnabling() {
        QFETCH(bool, busy);
        QFETCH(int, slotList);
        QFETCH(int, filled);
        QFETCH(bool, can);
        QCOMPARE(leadCanFinish(busy, slotList, filled), can);
    }

    void pageAddresses_data() {
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("address");
        QTest::newRow("service path") << "https://127.0.0.1:4443" << "/api/leads/7/files/0/pages/1"
                                      << "https://127.0.0.1:4443/api/leads/7/files/0/pages/1";
        // Only a path that starts with a slash is accepted. A whole address is refused even though
        // it could be opened as it stands.
        QTest::newRow("whole address elsewhere") << "https://127.0.0.1:4443" << "https://127.0.0.1:5555/p.png" << "";
        // Base and path are joined as text, so without the slash the host itself would grow into
        // svc.example.evil.example.
        QTest::newRow("no slash") << "https://svc.example" << ".evil.example/p.png" << "";
        // Joined as text this would turn svc.example into a user name and make evil.example the
        // host.
        QTest::newRow("user info") << "https://svc.example" << "@evil.example/p.png" << "";
        // Resolving this as a relative link would switch to another host. Joined after the base it
        // stays a path on the service, double slash included.
        QTest::newRow("double slash stays on the service") << "https://svc.example" << "//evil.example/p.png"
                                                           << "https://svc.example//evil.example/p.png";
        QTest::newRow("empty") << "https://svc.example" << "" << "";
    }
    void pageAddresses() {
        QFETCH(QString, base);
        QFETCH(QString, path);
        QFETCH(QString, address);
        const auto url = leadPageAddress(base, path);
        // A refused path gives no url, and the empty text stands for that in the rows.
        QCOMPARE(url ? url->toString() : QString(), address);
    }

    void loginIcons_data() {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("icon");
        QTest::newRow("website") << R"({"app":false,"what":"Chrome on Windows"})" << "globe";
        // The flag has to be the JSON value true. The text "true" leaves the entry a website,
        // whatever system "what" names.
        QTest::newRow("app flag not true") << R"({"app":"true","what":"Windows"})" << "globe";
        QTest::newRow("windows") << R"({"app":true,"what":"Quelmo on Windows 11"})" << "desktop";
        // The system name is searched for anywhere in the text, so "Mac" inside "iMacintosh" is
        // enough for the desktop icon.
        QTest::newRow("mac inside a word") << R"({"app":true,"what":"iMacintosh"})" << "desktop";
        QTest::newRow("linux") << R"({"app":true,"what":"Linux"})" << "desktop";
        // The search minds upper and lower case: "windows" does not match "Windows", and an app
        // login without a match gets the phone icon.
        QTest::newRow("lower-case windows") << R"({"app":true,"what":"windows phone"})" << "phone";
        QTest::newRow("phone") << R"({"app":true,"what":"Pixel 7"})" << "phone";
    }
    void loginIcons() {
        QFETCH(QString, entry);
        QFETCH(QString, icon);
        QCOMPARE(loginIconOf(obj(entry)), icon);
    }

    void loginFiltering() {
        // Entry 3 has no app flag and falls among the websites, while the bare 7 is no object and
        // is in neither list. Together the two calls return every object entry once.
        const QJsonValue answer = obj(R"({"logins":[{"id":1,"app":true},{"id":2,"app":false},7, {"id":3},{"id":4,"app":true}]})");
        QList<qint64> app, web;
        for (const QJsonObject &e : loginsOf(answer, true)) app << e.value("id").toInteger();
        for (const QJsonObject &e : loginsOf(answer, false)) web << e.value("id").toInteger();
        QCOMPARE(app, (QList<qint64>{1, 4}));
        QCOMPARE(web, (QList<qint64>{2, 3}));
        QVERIFY(loginsOf(obj(R"({"logins":{"id":1}})"), true).isEmpty());
        QVERIFY(loginsOf(QJsonValue(QJsonArray{}), false).isEmpty());
    }

    void loginSubtitles_data() {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("subtitle");
        // The device in use is named as such, and its time of last use is not looked at.
        QTest::newRow("here") << R"({"here":true,"used":1})" << "This device";
        // One hour before kNow is 9:00 on the same day, so the time is shown; a full day earlier
        // gives the word, and 40 days back from 5 March gives the date 24 January.
        QTest::newRow("today") << QString(R"({"used":%1})").arg(kNow - 3600000) << "Active 9:00 am";
        QTest::newRow("yesterday") << QString(R"({"used":%1})").arg(kNow - kDay) << "Active Yesterday";
        QTest::newRow("long ago") << QString(R"({"used":%1})").arg(kNow - 40 * kDay) << "Active 24/01/2025";
        // With 0 or no time the text ends after the blank that follows "Active". The comparison is
        // exact, so trimming the subtitle would fail these rows.
        QTest::newRow("used 0") << R"({"used":0})" << "Active ";
        QTest::newRow("no used") << R"({})" << "Active ";
    }
    void loginSubtitles() {
        QFETCH(QString, entry);
        QFETCH(QString, subtitle);
        QCOMPARE(loginSubtitle(obj(entry), kNow, kUtc), subtitle);
    }

    void switchTexts() {
        QCOMPARE(makerSwitchTitle(true), QStringLiteral("Brovenhal is allowed"));
        QCOMPARE(makerSwitchTitle(false), QStringLiteral("Allow Brovenhal"));
        QVERIFY(makerSwitchSubtitle(false, true, "maker.example").startsWith("This is a Quelmo account."));
        QVERIFY(makerSwitchSubtitle(false, true, "maker.example").contains("log in on maker.example with"));
        QVERIFY(makerSwitchSubtitle(false, false, "x").startsWith("Brovenhal is off in Quelmo."));
        // The page is built on the answer's own "url" when it has one; with null the address
        // passed as the second argument takes its place.
        QCOMPARE(makerAccountPage(obj("{\"url\":\"https://a.example\"}"), "https://m.example"),
                 QStringLiteral("https://a.example/account.html"));
        QCOMPARE(makerAccountPage(obj(R"({"url":null})"), "https://m.example"),
                 QStringLiteral("https://m.example/account.html"));
    }

    void crmDaysLeft_data() {
        QTest::addColumn<qint64>("end");
        QTest::addColumn<QString>("days");
        QTest::addColumn<QString>("color");
        // Days are rounded up: 36 hours are 1.5 days and show as 2.
        QTest::newRow("36 hours") << kNow + 36 * 3600000 << "2 days" << "red";
        QTest::newRow("exactly 10 days") << kNow + 10 * kDay << "10 days" << "green";
        // Exactly 7 days is already red and 10 is green, so the limit itself belongs to the red
        // side.
        QTest::newRow("exactly 7 days") << kNow + 7 * kDay << "7 days" << "red";
        QTest::newRow("one day") << kNow + kDay << "1 day" << "red";
        // Rounding up makes an end one hour ago -0.04 days and thus 0, so the fact is still shown.
        // At a full day past, the result is -1 and the fact is dropped.
        QTest::newRow("ended an hour ago") << kNow - 3600000 << "0 days" << "red";
        QTest::newRow("ended a day ago") << kNow - kDay << "<none>" << "";
        QTest::newRow("no end") << qint64(0) << "<none>" << "";
    }
    void crmDaysLeft() {
        QFETCH(qint64, end);
        QFETCH(QString, days);
        QFETCH(QString, color);
        const CrmView v = crmView(obj(QString(R"({"access":{"status":"active","validUntil":%1}})").arg(end)), kNow, kUtc);
        QCOMPARE(factValue(v, "Days left"), days);
        for (const CrmFact &f : v.facts)
            if (f.label == QLatin1String("Days left"))
                QCOMPARE(*f.color, color == QLatin1String("green") ? kCrmGreen : kCrmRed);
        QCOMPARE(factValue(v, "Expires on"), end < 1 ? QStringLiteral("No end date") : crmDate(end, kUtc));
    }

    void crmCards_data() {
        QTest::addColumn<QString>("map");
        QTest::addColumn<QString>("pill");
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QStringList>("facts"); // "label=value"
        QTest::newRow("empty") << "{}" << "Not taken" << "none" << QStringList{};
        // An access that is a list counts as no access, so neither the pill nor the facts change
        // from the empty answer.
        QTest::newRow("access not a map") << R"({"access":[1]})" << "Not taken" << "none" << QStringList{};
        QTest::newRow("member") << R"({"membership":{"name":"Asha Interiors","joinedMs":1741168800000}})"
                                << "Not taken" << "member" << QStringList{};
        // When both are present the plan decides the mode, and the membership is not shown as
        // such. A plan that is not named reads as Free.
        QTest::newRow("member and a plan shows the plan")
            << R"({"membership":{"name":"A"},"access":{"status":"applied","appliedMs":"1741168800000"}})"
            << "Waiting for Brovenhal" << "facts" << QStringList{"Plan=Free", "Asked on=5 Mar 2025"};
        // With an end and a length, "Taken on" is the end less the days: 15 March less 30 days is
        // 13 February, and the decidedMs of 1 is not used. The business name keeps its blanks, but
        // a note of blanks only adds no fact.
        QTest::newRow("active, taken from the end")
            << "{\"access\":{\"status\":\"active\",\"plan\":\"paid\",\"amount\":999,\"validUntil\":\"1742032800000\", \"days\":30,\"decidedMs\":1,\"business\":\" Shop \",\"seats\":\"3\",\"adminNote\":\"  \"}, \"site\":\"https://shop.example/x\"}"
            << "Active" << "facts"
            << QStringList{"Plan=Paid · ₹999",     "Business= Shop ",  "Taken on=13 Feb 2025",
                           "Expires on=15 Mar 2025", "Days left=10 days", "Plan length=30 days",
                           "Team seats=3",           "Website=shop.example/x"};
        // The text "30.0" reads as 0 days, so no length can be taken off the end: "Taken on" comes
        // from decidedMs and "Plan length" is left out. The scheme in capitals stays in the
        // website, since only the lower-case form is cut.
        QTest::newRow("expired, days as 30.0")
            << "{\"access\":{\"status\":\"expired\",\"plan\":\"free\",\"validUntil\":1741082400000,\"days\":\"30.0\", \"decidedMs\":1740000000000},\"site\":\"HTTPS://Shop.example\"}"
            << "Expired" << "facts"
            << QStringList{"Plan=Free", "Taken on=19 Feb 2025", "Ended on=4 Mar 2025", "Website=HTTPS://Shop.example"};
        QTest::newRow("payment") << R"({"access":{"status":"payment","plan":"paid","amount":499,"days":30}})"
                                 << "Payment due" << "facts"
                                 << QStringList{"Plan=Paid · ₹499", "To pay=₹499 for 30 days"};
        // Without days the "for" part is dropped instead of showing 0 days, and an amount given as
        // text is read like a number.
        QTest::newRow("payment, no length") << R"({"access":{"status":"payment","plan":"paid","amount":"499"}})"
                                            << "Payment due" << "facts"
                                            << QStringList{"Plan=Paid · ₹499", "To pay=₹499"};
        // An amount of 0 leaves the price out of the plan line, so no ₹0 appears.
        QTest::newRow("paid, amount 0, off") << R"({"access":{"status":"off","plan":"paid","amount":0,"adminNote":"Ask us"}})"
                                             << "Turned off" << "facts"
                                             << QStringList{"Plan=Paid", "Brovenhal says=Ask us"};
        // An unknown status shares its pill with the empty answer, but the mode is still "facts"
        // because an access map is there.
        QTest::newRow("other status") << R"({"access":{"status":"paused"}})" << "Not taken" << "facts"
                                      << QStringList{"Plan=Free"};
    }
    void crmCards() {
        QFETCH(QString, map);
        QFETCH(QString, pill);
        QFETCH(QString, mode);
        QFETCH(QStringList, facts);
        const QJsonObject m = obj(map);
        // Only the row meant to be empty may read as empty; in another row it would mean broken
        // JSON.
        QVERIFY(!m.isEmpty() || map == QLatin1String("{}"));
        const CrmView v = crmView(m, kNow, kUtc);
        QCOMPARE(v.pill, pill);
        QCOMPARE(v.mode, mode);
        QStringList got;
        // Joining label and value lets one comparison cover the order of the facts as well as
        // missing and extra ones.
        for (const CrmFact &f : v.facts) got << f.label + "=" + f.value;
        QCOMPARE(got, facts);
    }

    void crmMembers() {
        // A blank name is replaced by a dash so the card has something to show, and without
        // joinedMs the joined text stays empty.
        const CrmView blank = crmView(obj(R"({"membership":{"name":"  "}})"), kNow, kUtc);
        QCOMPARE(blank.memberName, QStringLiteral("—"));
        QCOMPARE(blank.joined, QString());
        const CrmView named = crmView(obj(R"({"membership":{"name":"Asha","joinedMs":"1741168800000"}})"), kNow, kUtc);
        QCOMPARE(named.memberName, QStringLiteral("Asha"));
        QCOMPARE(named.joined, QStringLiteral("5 Mar 2025"));
        // An answer that is no map at all gives the same pill as an empty one.
        QCOMPARE(crmView(QJsonValue(QJsonArray{}), kNow, kUtc).pill, QStringLiteral("Not taken"));
        // An active plan keeps its "Expires on" line without a validUntil; crmDaysLeft checks its
        // text, "No end date", for an end of 0.
        QVERIFY(labels(crmView(obj(R"({"access":{"status":"active"}})"), kNow, kUtc)).contains("Expires on"));
    }
};

// Starts a core application without a GUI, so these tests also run where there is no display. A
// test that needs a window or a pixmap would require another main macro.
QTEST_GUILESS_MAIN(TestMakerRules)
#include "test_maker_rules.moc"
