// The CRM plan card on screen against the local service: an active plan with
// its facts and website link, a failed first load with "Try again", a team
// member, no plan, and a reload when the app comes back to the foreground.
#include "business/maker_rig.h"

#include "business/crm_card.h"
#include "ui/open_page.h"

#include <QJsonArray>

using namespace quel;
using namespace quel::maker;
using namespace quel::screens;

namespace {
// Milliseconds in a day, 24 × 60 × 60 × 1000, to match the epoch milliseconds the plan's end is
// given in.
constexpr qint64 kDay = 86400000;
const QString kCard = QStringLiteral("CrmPlanCard { x: 40; y: 40; width: 520; store: host.store }");
} // namespace

// Each test gives the rig's user a CRM record in the local service, shows the card in the rig's
// window and compares what is drawn. The record has to be set before show(), because the card
// loads on its own once it is there.
class TestScreenCrmCard : public QObject {
    Q_OBJECT

    static CrmPlanCardState *card(MakerRig &rig) {
        // Null until the card is on screen, so a caller that may run earlier has to test the
        // result before asking loaded().
        QQuickItem *c = rig.item(QStringLiteral("crmPlanCard"));
        return c ? qobject_cast<CrmPlanCardState *>(c->property("cardState").value<QObject *>()) : nullptr;
    }
    static QStringList facts(MakerRig &rig) {
        QStringList out;
        // Joins each row as "label=value", so that one list comparison covers the texts, their
        // order and that no further row is shown.
        for (QQuickItem *f : rig.all(QStringLiteral("crmFact")))
            out << f->property("label").toString() + QLatin1Char('=') + f->property("value").toString();
        return out;
    }
    // Reads the pill without a null test, so call it after the card has loaded.
    static QString pill(MakerRig &rig) { return rig.item(QStringLiteral("crmPill"))->property("text").toString(); }

private slots:
    void activePlan() {
        MakerRig rig;
        QList<QUrl> opened;
        // Replaces the program-wide opener, so the click on the link is recorded and no browser
        // starts. It holds a reference to the local list, so it must not stay installed after this
        // test; the last line swaps it.
        urlOpener() = [&opened](const QUrl &u) {
            opened << u;
            return true;
        };
        // One hour short of 12 days ahead: 11 days and 23 hours are left, and the card is expected
        // to say "12 days", so a part of a day counts as a whole one.
        const qint64 end = QDateTime::currentMSecsSinceEpoch() + 12 * kDay - 3600000;
        rig.maker().setCrm(rig.user,
                           QJsonObject{{QStringLiteral("access"),
                                        QJsonObject{{QStringLiteral("status"), QStringLiteral("active")},
                                                    {QStringLiteral("plan"), QStringLiteral("paid")},
                                                    {QStringLiteral("amount"), QStringLiteral("999")},
                                                    {QStringLiteral("days"), 30},
                                                    {QStringLiteral("validUntil"), QString::number(end)},
                                                    {QStringLiteral("business"), QStringLiteral("Asha Interiors")},
                                                    {QStringLiteral("seats"), 3},
                                                    {QStringLiteral("adminNote"), QStringLiteral("Thanks!")}}},
                                       {QStringLiteral("site"), QStringLiteral("https://asha.example/s")}});
        // Set before the card is shown, so that its first load meets the failure. Nothing clears
        // it before "Try again" is pressed, so the test counts on it being used up by that one
        // request.
        rig.svc.failWith(QStringLiteral("/api/crm"), 502, "");
        QVERIFY(rig.show(kCard));
        QTRY_VERIFY_WITH_TIMEOUT(rig.item(QStringLiteral("crmRetry")), 8000);
        QCOMPARE(rig.text(QStringLiteral("crmError")), QStringLiteral("Something went wrong (502)."));
        QVERIFY(screenshot(rig.window.win(), QStringLiteral("crm_failed")));
        click(rig.window.win(), rig.item(QStringLiteral("crmRetry")));
        QTRY_VERIFY_WITH_TIMEOUT(card(rig)->loaded(), 5000);
        QCOMPARE(pill(rig), QStringLiteral("Active"));
        const QTimeZone zone = QTimeZone::systemTimeZone();
        // "Taken on" is not in the record: it is the end less the plan's 30 days. The amount and
        // the end were sent as text, the days and seats as numbers, and both forms have to be
        // read.
        QCOMPARE(facts(rig),
                 (QStringList{"Plan=Paid · ₹999", "Business=Asha Interiors", "Taken on=" + crmDate(end - 30 * kDay, zone),
                              "Expires on=" + crmDate(end, zone), "Days left=12 days", "Plan length=30 days",
                              "Team seats=3", "Brovenhal says=Thanks!", "Website=asha.example/s"}));
        QVERIFY(screenshot(rig.window.win(), QStringLiteral("crm_active")));
        // The link opens the address as it came.
        QQuickItem *site = rig.all(QStringLiteral("crmFact")).last();
        click(rig.window.win(), shown(site, QStringLiteral("crmFactValue")));
        QCOMPARE(opened, QList<QUrl>{QUrl(QStringLiteral("https://asha.example/s"))});

        // Back to the foreground: loaded again; a failure then changes nothing.
        rig.maker().setCrm(rig.user, QJsonObject{{QStringLiteral("access"),
                                                  QJsonObject{{QStringLiteral("status"), QStringLiteral("payment")},
                                                              {QStringLiteral("plan"), QStringLiteral("paid")},
                                                              {QStringLiteral("amount"), 499},
                                                              {QStringLiteral("days"), 30}}}});
        // The two signals are sent by hand, so the test needs no real change of focus. Inactive
        // goes first to make Active a return to the foreground.
        emit qGuiApp->applicationStateChanged(Qt::ApplicationInactive);
        emit qGuiApp->applicationStateChanged(Qt::ApplicationActive);
        QTRY_COMPARE_WITH_TIMEOUT(pill(rig), QStringLiteral("Payment due"), 5000);
        QCOMPARE(facts(rig), (QStringList{"Plan=Paid · ₹499", "To pay=₹499 for 30 days"}));
        QVERIFY(screenshot(rig.window.win(), QStringLiteral("crm_payment_due")));
        // Counted before the signals, so a higher number later proves that this return sent a
        // request of its own.
        const int before = rig.svc.requestCount(QStringLiteral("/api/crm"));
        rig.svc.failWith(QStringLiteral("/api/crm"), 500, "");
        emit qGuiApp->applicationStateChanged(Qt::ApplicationInactive);
        emit qGuiApp->applicationStateChanged(Qt::ApplicationActive);
        QTRY_VERIFY_WITH_TIMEOUT(rig.svc.requestCount(QStringLiteral("/api/crm")) > before, 5000);
        // The service counts the request before the card has dealt with the answer. Without this
        // pause the checks below could pass merely because the failure had not arrived yet.
        QTest::qWait(100);
        QCOMPARE(pill(rig), QStringLiteral("Payment due"));
        QVERIFY(!rig.item(QStringLiteral("crmError")));
        urlOpener() = [](const QUrl &) { return false; };
    }

    void memberAndNone_data() {
        QTest::addColumn<QJsonValue>("crm");
        QTest::addColumn<QString>("shot");
        // A membership without "access": the user belongs to another's team and has no plan, so
        // the pill still reads "Not taken".
        QTest::newRow("team member") << QJsonValue(QJsonObject{
            {QStringLiteral("membership"), QJsonObject{{QStringLiteral("name"), QStringLiteral("Asha Interiors")},
                                                       {QStringLiteral("joinedMs"), qint64(1741168800000)}}}})
                                     << "crm_member";
        // An array where an object is expected must end as "no plan", not as an error or a card
        // that never loads.
        QTest::newRow("not a map") << QJsonValue(QJsonArray{1}) << "crm_none";
    }
    void memberAndNone() {
        QFETCH(QJsonValue, crm);
        QFETCH(QString, shot);
        MakerRig rig;
        rig.maker().setCrm(rig.user, crm);
        QVERIFY(rig.show(kCard));
        // The null test comes first because the card may not exist in the first rounds of the
        // wait.
        QTRY_VERIFY_WITH_TIMEOUT(card(rig) && card(rig)->loaded(), 8000);
        QCOMPARE(pill(rig), QStringLiteral("Not taken"));
        QVERIFY(facts(rig).isEmpty());
        // The row's own shape picks the branch. Each branch also checks that the other's line is
        // absent, so the two can't be shown together.
        if (crm.isObject()) {
            QCOMPARE(rig.item(QStringLiteral("crmTeamOf"))->property("value").toString(), QStringLiteral("Asha Interiors"));
            QCOMPARE(rig.item(QStringLiteral("crmJoined"))->property("value").toString(),
                     crmDate(1741168800000, QTimeZone::systemTimeZone()));
            QVERIFY(!rig.item(QStringLiteral("crmNone")));
        } else {
            QCOMPARE(rig.text(QStringLiteral("crmNone")),
                     QStringLiteral("CRM is not on for this account. Ask for it on Brovenhal (CRM page)."));
            QVERIFY(!rig.item(QStringLiteral("crmTeamOf")));
        }
        QVERIFY(screenshot(rig.window.win(), shot));
    }
};

QTEST_MAIN(TestScreenCrmCard)
#include "test_screen_crm_card.moc"
