// The demo's maker account as script/run shows it: its leads with their page
// pictures (a rendered PDF and a drawn plan), its CRM plan, the platform on with
// payout details and logins; the second demo account a fresh one with the
// platform off, the third a member of a CRM team.
#include "business/maker_rig.h"

#include "business/crm_card.h"
#include "business/leads.h"
#include "business/maker_account.h"
#include "service/demo_maker.h"

using namespace quel;
using namespace quel::maker;
using namespace quel::screens;

namespace {

// The three side cards and the leads panel all read the same host.store, so data seeded once
// reaches each of them. The right column is 460 wide and scrolls: contentHeight follows the
// column's own height, so cards taller than the window stay reachable.
const QString kDashboard = QStringLiteral(R"(
    RowLayout {
        anchors.fill: parent
        anchors.margins: 20
        spacing: 20
        LeadsPanel { Layout.fillWidth: true; Layout.fillHeight: true; store: host.store }
        Flickable {
            Layout.preferredWidth: 460
            Layout.fillHeight: true
            contentHeight: side.implicitHeight
            ColumnLayout {
                id: side
                width: parent.width
                spacing: 16
                CrmPlanCard { Layout.fillWidth: true; store: host.store }
                BrovenhalSettings { Layout.fillWidth: true; store: host.store }
                LoginDevices { Layout.fillWidth: true; store: host.store; app: false }
            }
        }
    })");

} // namespace

// Each test builds its own MakerRig and seeds it, so neither depends on the other having run. The
// first looks at the screen, the second only at the service's answers.
class TestScreenDemoMaker : public QObject {
    Q_OBJECT

private slots:
    // The account is seeded before the window is shown, so the panels find the data when they
    // load. The waits that follow are for answers still on their way.
    void mainAccount() {
        MakerRig rig;
        service::seedDemoMaker(rig.svc, {rig.user}, rig.svc.baseUrl().toString());
        QVERIFY(rig.show(kDashboard, {1280, 900}));
        // The pills below are read once without a retry, so all three cards must be there first.
        QTRY_COMPARE_WITH_TIMEOUT(rig.all(QStringLiteral("leadCard")).size(), 3, 8000);
        QStringList states;
        for (QQuickItem *p : rig.all(QStringLiteral("leadStatePill"))) states << p->property("text").toString();
        QCOMPARE(states, (QStringList{"New", "In progress", "Ready to finish"}));
        QTRY_COMPARE_WITH_TIMEOUT(rig.item(QStringLiteral("crmPill"))->property("text").toString(),
                                  QStringLiteral("Active"), 5000);
        QTRY_COMPARE_WITH_TIMEOUT(rig.text(QStringLiteral("brovenhalTitle")), QStringLiteral("Brovenhal is allowed"), 5000);
        QTRY_COMPARE_WITH_TIMEOUT(rig.text(QStringLiteral("payoutSummary")), QStringLiteral("UPI · asha.verma@okaxis"), 5000);
        // Both login lists name their rows loginRow. Searching inside each list keeps the counts
        // apart: two and two, where a search of the whole window would find four.
        QTRY_COMPARE_WITH_TIMEOUT(MakerRig::allIn(rig.item(QStringLiteral("webLogins")), QStringLiteral("loginRow")).size(), 2,
                                  5000);
        QTRY_COMPARE_WITH_TIMEOUT(MakerRig::allIn(rig.item(QStringLiteral("appLogins")), QStringLiteral("loginRow")).size(), 2,
                                  5000);
        QVERIFY(screenshot(rig.window.win(), QStringLiteral("demo_maker_dashboard")));

        // The new lead: the brief's three pages and the plan, all drawn.
        QQuickItem *newest = rig.all(QStringLiteral("leadCard")).first();
        click(rig.window.win(), shown(newest, QStringLiteral("leadOpen")));
        QTRY_VERIFY_WITH_TIMEOUT(rig.item(QStringLiteral("leadSheet")) && rig.popupSettled(), 8000);
        // The lambda is called on the spot, and the macro evaluates it again at each try, so the
        // pages are looked up afresh until none of them is still being drawn.
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                const QList<QQuickItem *> pages = rig.all(QStringLiteral("leadPage"));
                for (QQuickItem *p : pages)
                    if (p->property("status").toString() != QLatin1String("ready")) return false;
                // An empty list passes the loop above, so the count has to be checked as well.
                return pages.size() >= 2;
            }(),
            15000);
        QStringList heads;
        for (QQuickItem *h : rig.all(QStringLiteral("leadSlotHead"))) heads << textOf(h);
        QCOMPARE(heads.value(0), QStringLiteral("Kitchen brief.pdf  ·  page 1 of 3"));
        QVERIFY(rig.item(QStringLiteral("leadEarlierLine")));
        QVERIFY(screenshot(rig.window.win(), QStringLiteral("demo_maker_lead")));
    }

    // The place in the list decides the kind of account: Ravi is second and gets the fresh one,
    // Meera third and gets the team membership.
    void otherAccounts() {
        MakerRig rig;
        const QString ravi = rig.svc.addUser(QStringLiteral("ravi@example.com"), QStringLiteral("Ravi"));
        const QString meera = rig.svc.addUser(QStringLiteral("meera@example.com"), QStringLiteral("Meera"));
        service::seedDemoMaker(rig.svc, {rig.user, ravi, meera}, rig.svc.baseUrl().toString());
        for (const QString &who : {ravi, meera}) {
            Gadget device(rig.svc, rig.ca, who);
            const auto account = test::run(device.api->req(QStringLiteral("GET"), QStringLiteral("/api/cv/brovenhal")));
            QVERIFY(account.ok());
            QCOMPARE(account.value->toObject().value(QStringLiteral("on")).toBool(), false);
            QCOMPARE(account.value->toObject().value(QStringLiteral("fresh")).toBool(), who == ravi);
            const auto crm = test::run(device.api->req(QStringLiteral("GET"), QStringLiteral("/api/crm")));
            QVERIFY(crm.ok());
            // UTC is passed in so that the machine's own time zone plays no part in the result.
            QCOMPARE(crmView(*crm.value, 0, QTimeZone::utc()).mode,
                     who == meera ? QStringLiteral("member") : QStringLiteral("none"));
        }
    }
};

QTEST_MAIN(TestScreenDemoMaker)
#include "test_screen_demo_maker.moc"
