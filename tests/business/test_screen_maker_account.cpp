// The maker-account section on screen against the local service: the switch
// with its confirmations (declined, allowed, turned off), the website row, the
// app's and the website's logins with a real second device logged out, and the
// payout details added, refused, changed to a bank account and removed.
#include "business/maker_rig.h"

#include "business/maker_account.h"
#include "ui/open_page.h"

#include <QJsonArray>

using namespace quel;
using namespace quel::maker;
using namespace quel::screens;

namespace {

// Puts the settings and the list of website logins in one column that scrolls, so both can be
// tested in a single window. The column starts 20 pixels down and the content is 40 higher than
// it, leaving 20 free at the bottom. With x 30 and a width less 60, both sides keep 30.
const QString kSection = QStringLiteral(R"(
    Flickable {
        anchors.fill: parent
        contentHeight: col.implicitHeight + 40
        ColumnLayout {
            id: col
            x: 30; y: 20
            width: parent.width - 60
            BrovenhalSettings { Layout.fillWidth: true; store: host.store }
            LoginDevices { Layout.fillWidth: true; store: host.store; app: false }
        }
    })");

} // namespace

// The first test follows one account from off to allowed and back to off, and the second covers
// failed loads, an answer of the wrong shape and a refused switch. The helpers find the section,
// its rows and its fields anew on each call, because parts of it appear and vanish with the
// switch. Results are checked on screen and in the service's own records.
class TestScreenMakerAccount : public QObject {
    Q_OBJECT

    static BrovenhalSettingsState *section(MakerRig &rig) {
        // Null until the section is on screen, so the first wait tests the pointer before
        // loaded().
        QQuickItem *s = rig.item(QStringLiteral("brovenhalSettings"));
        return s ? qobject_cast<BrovenhalSettingsState *>(s->property("settingsState").value<QObject *>()) : nullptr;
    }
    // Null while Brovenhal is off, since the payout section is on screen only when it is allowed.
    static PayoutSettingsState *payout(MakerRig &rig) {
        QQuickItem *s = rig.item(QStringLiteral("payoutSettings"));
        return s ? qobject_cast<PayoutSettingsState *>(s->property("payoutState").value<QObject *>()) : nullptr;
    }
    // Turns each visible row into one string of name, icon and subtitle, with "|out" at the end
    // when the row offers "Log out". An example is "Chrome on Windows|globe|Active Yesterday|out".
    // A single comparison then covers order, texts and buttons. A section that is not there gives
    // an empty list.
    static QStringList rowsOf(MakerRig &rig, const QString &section) {
        QStringList out;
        QQuickItem *s = rig.item(section);
        if (!s) return out;
        for (QQuickItem *r : MakerRig::allIn(s, QStringLiteral("loginRow")))
            if (r->isVisible())
                out << r->property("what").toString() + QLatin1Char('|') + r->property("icon").toString() +
                           QLatin1Char('|') + textOf(shown(r, QStringLiteral("loginSubtitle"))) +
                           (shown(r, QStringLiteral("loginLogOut")) ? QStringLiteral("|out") : QString());
        return out;
    }
    // The first visible row with this name, or null. The section itself has to be on screen.
    static QQuickItem *rowOf(MakerRig &rig, const QString &section, const QString &what) {
        QQuickItem *s = rig.item(section);
        for (QQuickItem *r : MakerRig::allIn(s, QStringLiteral("loginRow")))
            if (r->isVisible() && r->property("what").toString() == what) return r;
        return nullptr;
    }
    // Only clicks the switch. A confirmation follows in both directions, so the caller has to
    // answer it before anything is sent.
    static void flip(MakerRig &rig) { click(rig.window.win(), rig.item(QStringLiteral("brovenhalSwitch"))); }
    static QQuickItem *field(MakerRig &rig, const QString &name) {
        // The named item wraps the real input, which it offers through its own field property.
        // Typing and reading text need that inner item. Null means the field is not on screen, as
        // with the bank fields while UPI is chosen.
        QQuickItem *f = rig.item(name);
        return f ? f->property("field").value<QQuickItem *>() : nullptr;
    }

private slots:
    void initTestCase() {
        // Both values are shared by all the tests here. The section shows only the host of the
        // site, so the texts below say "maker.example" without the scheme.
        toastMs = 300;
        setMakerSite(QStringLiteral("https://maker.example"));
    }

    // A single walk in which the order matters: the payout steps need the switch on, and the
    // second device has to be logged out before its last request is tried. The switch goes off at
    // the end because that removes the payout section.
    void switchLoginsAndPayout() {
        MakerRig rig;
        QList<QUrl> opened;
        // Catches the addresses the app would open, so that no browser starts. The function refers
        // to the local list opened, which is why the last line of this test puts another one in
        // its place.
        urlOpener() = [&opened](const QUrl &u) {
            opened << u;
            return true;
        };
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        // The account starts switched off. The third argument goes with the subtitle that begins
        // "This is a Quelmo account.", and the address is the account's own website, opened later
        // from the website row.
        rig.maker().setAccount(rig.user, false, true, QStringLiteral("https://asha.maker.example"));
        // Two website logins with different times: a day ago reads "Active Yesterday", and 0
        // leaves nothing after "Active ".
        rig.maker().addLogin(rig.user, QStringLiteral("Chrome on Windows"), false, now - 86400000);
        rig.maker().addLogin(rig.user, QStringLiteral("Safari on iPhone"), false, 0);
        // A second device of the account, signed in for real.
        Gadget other(rig.svc, rig.ca, rig.user);
        // This request must work now, because the same one is expected to fail with 401 once the
        // device has been logged out.
        QVERIFY(test::run(other.api->req(QStringLiteral("GET"), QStringLiteral("/api/accounts/me"))).ok());

        QVERIFY(rig.show(kSection, {900, 1000}));
        QTRY_VERIFY_WITH_TIMEOUT(section(rig) && section(rig)->loaded(), 8000);
        QCOMPARE(rig.text(QStringLiteral("brovenhalTitle")), QStringLiteral("Allow Brovenhal"));
        QVERIFY(rig.text(QStringLiteral("brovenhalSubtitle")).startsWith(QStringLiteral("This is a Quelmo account.")));
        QVERIFY(rig.text(QStringLiteral("brovenhalSubtitle")).contains(QStringLiteral("log in on maker.example")));
        // While the switch is off, neither the website row nor the payout section exists.
        QVERIFY(!rig.item(QStringLiteral("brovenhalWebsiteRow")));
        QVERIFY(!rig.item(QStringLiteral("payoutSettings")));
        QCOMPARE(rig.text(QStringLiteral("buildFooter")), QStringLiteral("Quelmo · build 53"));
        QTRY_COMPARE_WITH_TIMEOUT(rowsOf(rig, QStringLiteral("appLogins")).size(), 2, 5000);
        const QStringList app = rowsOf(rig, QStringLiteral("appLogins"));
        // This device first (made first), without "Log out"; the other one with it.
        QVERIFY2(app.at(0).endsWith(QStringLiteral("|This device")), qPrintable(app.join(", ")));
        QVERIFY2(app.at(1).contains(QStringLiteral("|Active ")) && app.at(1).endsWith(QStringLiteral("|out")),
                 qPrintable(app.join(", ")));
        QTRY_COMPARE_WITH_TIMEOUT(rowsOf(rig, QStringLiteral("webLogins")),
                                  (QStringList{"Chrome on Windows|globe|Active Yesterday|out",
                                               "Safari on iPhone|globe|Active |out"}),
                                  5000);
        QVERIFY(screenshot(rig.window.win(), QStringLiteral("maker_account_off")));

        // ---- "Not now" sends nothing and the switch stays off
        const int posts = rig.svc.requestCount(QStringLiteral("/api/cv/brovenhal"));
        flip(rig);
        QVERIFY(rig.answer(false, QStringLiteral("Allow Brovenhal?")));
        // Time for a request that should not happen to show up in the count.
        QTest::qWait(200);
        // Loading the section uses this path as well, so the count is compared with the figure
        // taken before the click and not with zero.
        QCOMPARE(rig.svc.requestCount(QStringLiteral("/api/cv/brovenhal")), posts);
        QVERIFY(!rig.item(QStringLiteral("brovenhalSwitch"))->property("checked").toBool());

        // ---- allowed: the website row and the payout editor appear
        flip(rig);
        QVERIFY(rig.answer(true, QStringLiteral("Allow Brovenhal?")));
        // The service is asked first, then the screen, since the title and the toast follow its
        // answer.
        QTRY_VERIFY_WITH_TIMEOUT(rig.maker().isOn(rig.user), 5000);
        QTRY_COMPARE_WITH_TIMEOUT(rig.text(QStringLiteral("brovenhalTitle")), QStringLiteral("Brovenhal is allowed"), 5000);
        // The toast names the general site and not the account's own address, which only the
        // website row opens.
        QTRY_COMPARE_WITH_TIMEOUT(rig.window.toastText(),
                                  QStringLiteral("Brovenhal is allowed. Log in on maker.example with the same email or "
                                                 "mobile number."),
                                  5000);
        QVERIFY(rig.item(QStringLiteral("brovenhalSwitch"))->property("checked").toBool());
        QVERIFY(rig.item(QStringLiteral("brovenhalWebsiteRow")));
        // The payout section appears with the switch and then loads its own details, so its
        // existence and its loading are both waited for.
        QTRY_VERIFY_WITH_TIMEOUT(payout(rig) && payout(rig)->loaded(), 5000);
        // With no details stored the editor is open from the start, on the UPI choice. It has no
        // Cancel, as there is nothing to go back to.
        QVERIFY(rig.item(QStringLiteral("payoutNotSet")));
        QVERIFY(!rig.item(QStringLiteral("payoutCancel")));
        QVERIFY(field(rig, QStringLiteral("payoutUpi")));
        QVERIFY(screenshot(rig.window.win(), QStringLiteral("maker_account_on")));
        click(rig.window.win(), rig.item(QStringLiteral("brovenhalWebsiteRow")));
        // Comparing the whole list also shows that one click opened one page. The address is the
        // account's website with /account.html added.
        QCOMPARE(opened, QList<QUrl>{QUrl(QStringLiteral("https://asha.maker.example/account.html"))});

        // ---- payout: refused, then a UPI ID
        typeInto(rig.window.win(), field(rig, QStringLiteral("payoutUpi")), QStringLiteral("not an id"));
        click(rig.window.win(), rig.item(QStringLiteral("payoutSave")));
        QTRY_COMPARE_WITH_TIMEOUT(rig.text(QStringLiteral("payoutError")),
                                  QStringLiteral("Enter a valid UPI ID, like name@bank."), 5000);
        QVERIFY(screenshot(rig.window.win(), QStringLiteral("payout_refused")));
        // The refused text is replaced, not added to, and the spaces around the new ID are
        // dropped: both the screen and the service hold "asha@okaxis".
        typeInto(rig.window.win(), field(rig, QStringLiteral("payoutUpi")), QStringLiteral("  asha@okaxis "));
        click(rig.window.win(), rig.item(QStringLiteral("payoutSave")));
        QTRY_VERIFY_WITH_TIMEOUT(rig.item(QStringLiteral("payoutShown")), 5000);
        QCOMPARE(rig.text(QStringLiteral("payoutSummary")), QStringLiteral("UPI · asha@okaxis"));
        QCOMPARE(rig.item(QStringLiteral("payoutIcon"))->property("kind").toString(), QStringLiteral("qr"));
        QCOMPARE(rig.maker().payoutOf(rig.user).value(QStringLiteral("upi")).toString(), QStringLiteral("asha@okaxis"));
        QTRY_COMPARE_WITH_TIMEOUT(rig.window.toastText(), QStringLiteral("Saved. Your payments come here."), 5000);
        QVERIFY(screenshot(rig.window.win(), QStringLiteral("payout_upi")));

        // ---- changed to a bank account (Cancel first puts the details back)
        click(rig.window.win(), rig.item(QStringLiteral("payoutChange")));
        // With details stored, the same editor does offer Cancel and no longer says that nothing
        // is set.
        QTRY_VERIFY(rig.item(QStringLiteral("payoutCancel")));
        QVERIFY(!rig.item(QStringLiteral("payoutNotSet")));
        click(rig.window.win(), rig.item(QStringLiteral("payoutBankChoice")));
        typeInto(rig.window.win(), field(rig, QStringLiteral("payoutAccountName")), QStringLiteral("Someone"));
        click(rig.window.win(), rig.item(QStringLiteral("payoutCancel")));
        QTRY_VERIFY(rig.item(QStringLiteral("payoutShown")));
        // Cancel drops both the switch to a bank account and the name typed there, so the state is
        // back at the stored UPI details.
        QCOMPARE(payout(rig)->method(), QStringLiteral("upi"));
        QCOMPARE(payout(rig)->accountName(), QString());
        click(rig.window.win(), rig.item(QStringLiteral("payoutChange")));
        click(rig.window.win(), rig.item(QStringLiteral("payoutBankChoice")));
        // The bank fields appear only after the choice, and until then field() gives null, so the
        // first one is waited for before typing.
        QTRY_VERIFY(field(rig, QStringLiteral("payoutAccountName")));
        typeInto(rig.window.win(), field(rig, QStringLiteral("payoutAccountName")), QStringLiteral(" Asha Verma "));
        typeInto(rig.window.win(), field(rig, QStringLiteral("payoutAccountNumber")), QStringLiteral("123456789012"));
        typeInto(rig.window.win(), field(rig, QStringLiteral("payoutIfsc")), QStringLiteral("SBIN0001234"));
        // Switching keeps every field's text.
        click(rig.window.win(), rig.item(QStringLiteral("payoutUpiChoice")));
        // The editor began with the stored UPI ID, and it is still there after a detour to the
        // bank fields. The check after switching back shows the same for the IFSC.
        QCOMPARE(textOf(field(rig, QStringLiteral("payoutUpi"))), QStringLiteral("asha@okaxis"));
        click(rig.window.win(), rig.item(QStringLiteral("payoutBankChoice")));
        QCOMPARE(textOf(field(rig, QStringLiteral("payoutIfsc"))), QStringLiteral("SBIN0001234"));
        QVERIFY(screenshot(rig.window.win(), QStringLiteral("payout_bank_editor")));
        click(rig.window.win(), rig.item(QStringLiteral("payoutSave")));
        QTRY_VERIFY_WITH_TIMEOUT(rig.item(QStringLiteral("payoutShown")), 5000);
        // Read from the service, to show that the method has changed there and that the spaces
        // around the name were dropped before storing.
        const QJsonObject bank = rig.maker().payoutOf(rig.user);
        QCOMPARE(bank.value(QStringLiteral("method")).toString(), QStringLiteral("bank"));
        QCOMPARE(bank.value(QStringLiteral("accountName")).toString(), QStringLiteral("Asha Verma"));
        QCOMPARE(rig.item(QStringLiteral("payoutIcon"))->property("kind").toString(), QStringLiteral("bank"));
        // Of the account number 123456789012 only the last four digits, 9012, are shown.
        QCOMPARE(rig.text(QStringLiteral("payoutSummary")), QStringLiteral("Bank · Asha Verma · A/c ••••9012 · SBIN0001234"));
        QVERIFY(screenshot(rig.window.win(), QStringLiteral("payout_bank")));

        // ---- removed: the editor with empty fields and no Cancel
        click(rig.window.win(), rig.item(QStringLiteral("payoutRemove")));
        QVERIFY(rig.answer(true, QStringLiteral("Remove?")));
        QTRY_VERIFY_WITH_TIMEOUT(rig.item(QStringLiteral("payoutNotSet")), 5000);
        // Removal empties the record at the service. The editor's fields are emptied too,
        // including the UPI ID that had been kept beside the bank details.
        QVERIFY(rig.maker().payoutOf(rig.user).isEmpty());
        QVERIFY(!rig.item(QStringLiteral("payoutCancel")));
        QCOMPARE(payout(rig)->accountNumber(), QString());
        QCOMPARE(payout(rig)->upi(), QString());
        QTRY_COMPARE_WITH_TIMEOUT(rig.window.toastText(), QStringLiteral("Removed."), 5000);
        QVERIFY(screenshot(rig.window.win(), QStringLiteral("payout_removed")));

        // ---- the other device logged out: its next request is refused
        QQuickItem *otherRow = nullptr;
        // This device's row has no "Log out", so of the two rows the one that offers it belongs to
        // the other device.
        for (QQuickItem *r : MakerRig::allIn(rig.item(QStringLiteral("appLogins")), QStringLiteral("loginRow")))
            if (r->isVisible() && shown(r, QStringLiteral("loginLogOut"))) otherRow = r;
        QVERIFY(otherRow);
        click(rig.window.win(), shown(otherRow, QStringLiteral("loginLogOut")));
        QVERIFY(rig.answer(true, QStringLiteral("Log out?")));
        QTRY_COMPARE_WITH_TIMEOUT(rowsOf(rig, QStringLiteral("appLogins")).size(), 1, 5000);
        QTRY_COMPARE_WITH_TIMEOUT(rig.window.toastText(), QStringLiteral("Logged out."), 5000);
        // The same request that worked at the start. A 401 shows that the service ended the
        // sign-in and that the row was not merely taken off the list.
        const auto refused = test::run(other.api->req(QStringLiteral("GET"), QStringLiteral("/api/accounts/me")));
        QVERIFY(!refused.ok());
        QCOMPARE(refused.error->status, 401);
        QVERIFY(screenshot(rig.window.win(), QStringLiteral("logins_other_out")));

        // ---- a website login logged out
        click(rig.window.win(), shown(rowOf(rig, QStringLiteral("webLogins"), QStringLiteral("Safari on iPhone")),
                                      QStringLiteral("loginLogOut")));
        QVERIFY(rig.answer(true));
        // Only the Chrome login is left now, and the last step needs it to show that turning off
        // ends website logins.
        QTRY_COMPARE_WITH_TIMEOUT(rowsOf(rig, QStringLiteral("webLogins")).size(), 1, 5000);

        // ---- turned off: payout goes, the website logs out everywhere
        flip(rig);
        // Turning off asks a question of its own, so the title shows which direction the click
        // took.
        QVERIFY(rig.answer(true, QStringLiteral("Turn Brovenhal off?")));
        QTRY_VERIFY_WITH_TIMEOUT(!rig.maker().isOn(rig.user), 5000);
        QTRY_COMPARE_WITH_TIMEOUT(rig.text(QStringLiteral("brovenhalTitle")), QStringLiteral("Allow Brovenhal"), 5000);
        QTRY_COMPARE_WITH_TIMEOUT(rig.window.toastText(), QStringLiteral("Brovenhal is off."), 5000);
        QVERIFY(!rig.item(QStringLiteral("payoutSettings")));
        QVERIFY(!rig.item(QStringLiteral("brovenhalWebsiteRow")));
        // The app's own logins stay on screen, as turning Brovenhal off does not sign the app out.
        QVERIFY(rig.item(QStringLiteral("appLogins")));
        // One website login still existed before the switch went off, so an empty list means that
        // turning off removed it.
        QVERIFY(rig.maker().loginIds(rig.user, false).isEmpty());
        QVERIFY(screenshot(rig.window.win(), QStringLiteral("maker_account_turned_off")));
        // Replaces the function that refers to opened before that list goes out of scope.
        urlOpener() = [](const QUrl &) { return false; };
    }

    // Goes from a section that cannot load, through an answer of the wrong shape, to a switch that
    // the service refuses. Each armed failure is used up by a single request, so every retry gets
    // a real answer.
    void failuresAndOddAnswers() {
        MakerRig rig;
        rig.svc.failWith(QStringLiteral("/api/cv/brovenhal"), 500, R"({"error":"Back in a moment."})");
        // Both lists of logins ask this path, and only one request fails. One list therefore shows
        // "Try again" while the other one loads.
        rig.svc.failWith(QStringLiteral("/api/cv/logins"), 500, "x");
        QVERIFY(rig.show(kSection));
        QTRY_COMPARE_WITH_TIMEOUT(rig.text(QStringLiteral("brovenhalError")), QStringLiteral("Back in a moment."), 8000);
        QVERIFY(screenshot(rig.window.win(), QStringLiteral("maker_account_failed")));
        // Not a map: off and not fresh.
        rig.maker().setAccountAnswer(rig.user, QJsonArray{1, 2});
        // The retry now gets an array where an object is expected. The section must still count as
        // loaded and treat the account as off.
        click(rig.window.win(), rig.item(QStringLiteral("brovenhalRetry")));
        QTRY_VERIFY_WITH_TIMEOUT(section(rig)->loaded(), 5000);
        QCOMPARE(rig.text(QStringLiteral("brovenhalTitle")), QStringLiteral("Allow Brovenhal"));
        QVERIFY(rig.text(QStringLiteral("brovenhalSubtitle")).startsWith(QStringLiteral("Brovenhal is off in Quelmo.")));
        // One of the two lists failed; "Try again" brings it.
        QTRY_VERIFY_WITH_TIMEOUT(rig.item(QStringLiteral("loginsRetry")), 5000);
        click(rig.window.win(), rig.item(QStringLiteral("loginsRetry")));
        QTRY_VERIFY_WITH_TIMEOUT(!rig.item(QStringLiteral("loginsRetry")), 5000);
        // The account has no website logins, so after the retry the list shows its empty text in
        // place of the error.
        QTRY_VERIFY_WITH_TIMEOUT(rig.item(QStringLiteral("loginsEmpty")), 5000);
        QCOMPARE(rig.text(QStringLiteral("loginsEmpty")),
                 QStringLiteral("The Brovenhal website is not logged in on any device."));
        // A failed allow leaves the switch as loaded and says why.
        rig.maker().setAccount(rig.user, false, false);
        // Armed after the section has loaded, so it hits the request sent by the switch. Loading
        // and switching share this path.
        rig.svc.failWith(QStringLiteral("/api/cv/brovenhal"), 403, R"({"error":"Not for this account."})");
        flip(rig);
        QVERIFY(rig.answer(true, QStringLiteral("Allow Brovenhal?")));
        QTRY_COMPARE_WITH_TIMEOUT(rig.window.toastText(), QStringLiteral("Not for this account."), 5000);
        QVERIFY(!rig.maker().isOn(rig.user));
        // The toast can show before the switch accepts clicks again, so that is waited for. Only
        // then is the switch checked to be off still.
        QTRY_VERIFY(rig.item(QStringLiteral("brovenhalSwitch"))->isEnabled());
        QVERIFY(!rig.item(QStringLiteral("brovenhalSwitch"))->property("checked").toBool());
    }
};

// Runs initTestCase first and then the two tests in the order they are declared.
QTEST_MAIN(TestScreenMakerAccount)
#include "test_screen_maker_account.moc"
