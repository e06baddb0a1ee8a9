// The login page's checks and actions, without a window: what is refused before
// anything is sent, what is sent, and how the step, error and info texts follow.
#include "chat/login.h"
#include "core/store_harness.h"
#include "service/accounts.h"

#include <QSignalSpy>
#include <QTest>

using namespace quel;
using namespace quel::testing;

namespace {
// The service counts, delays and fails requests by path, so these two must match what the page
// sends. A count of 0 is the proof that an entry was refused on the page itself.
const QString kStart = QStringLiteral("/api/accounts/app/start");
const QString kVerify = QStringLiteral("/api/accounts/app/verify");
// Compared as a whole, so a change of the page's wording has to be made here too.
const QString kUsernameText =
    QStringLiteral("A username has 3 to 30 letters: a-z, 0-9, . and _ (starts with a letter, no spaces).");
} // namespace

// Most tests follow one path: build a Rig, give its store to a page, fill the fields, call send()
// and wait until busy() falls before reading the results. The Rig is declared before the page so
// that the store outlives it.
class TestLogin : public QObject {
    Q_OBJECT

private slots:
    // One table serves five checks; the kind column picks the function in patterns().
    void patterns_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("ok");
        QTest::newRow("email") << "email" << "a@b.co" << true;
        QTest::newRow("email without a dot after @") << "email" << "a@bco" << false;
        QTest::newRow("email with a blank") << "email" << "a b@c.de" << false;
        // Blanks outside ASCII count as blanks too. A check for the plain space alone would let
        // this row and the next one through.
        QTest::newRow("email with a no-break space") << "email" << QString::fromUtf8("a\u00A0b@c.de") << false;
        QTest::newRow("email with an ideographic space") << "email" << QString::fromUtf8("ab@c.d\u3000e") << false;
        QTest::newRow("email with two @") << "email" << "a@b@c.de" << false;
        QTest::newRow("mobile") << "mobile" << "9876543210" << true;
        // The prefixes +91, 91 and 0 may stand before the ten digits, and the digit after them
        // must still be one a mobile number can start with: 9 passes, 5 does not.
        QTest::newRow("mobile behind +91") << "mobile" << "+919876543210" << true;
        QTest::newRow("mobile behind 91") << "mobile" << "919876543210" << true;
        QTest::newRow("mobile behind 0") << "mobile" << "09876543210" << true;
        QTest::newRow("mobile from 5") << "mobile" << "5876543210" << false;
        QTest::newRow("mobile nine digits") << "mobile" << "987654321" << false;
        // U+096F is the Devanagari digit nine. A digit test that follows Unicode would accept it,
        // but only 0 to 9 may pass.
        QTest::newRow("mobile in other digits") << "mobile" << QString::fromUtf8("\u096F876543210") << false;
        QTest::newRow("username") << "username" << "ravi.k_9" << true;
        // The upper limit is inclusive: 30 letters pass and 31 do not.
        QTest::newRow("username of 30") << "username" << QString(30, QLatin1Char('a')) << true;
        QTest::newRow("username of 31") << "username" << QString(31, QLatin1Char('a')) << false;
        QTest::newRow("username of 2") << "username" << "ab" << false;
        QTest::newRow("username from a digit") << "username" << "1abc" << false;
        // The check itself takes no capitals. The page lowers the typed name before it asks, as
        // the last row of createChecksInOrder_data shows.
        QTest::newRow("username in capitals") << "username" << "Ravi" << false;
        QTest::newRow("gmail") << "gmail" << "ravi@gmail.com" << true;
        QTest::newRow("gmail any case") << "gmail" << "Ravi@GMail.COM" << true;
        QTest::newRow("googlemail") << "gmail" << "ravi@googlemail.com" << true;
        QTest::newRow("other domain") << "gmail" << "ravi@yahoo.com" << false;
        // The domain has to end the text, so a longer domain that merely begins with gmail.com is
        // refused.
        QTest::newRow("gmail look-alike") << "gmail" << "ravi@gmail.com.example" << false;
        QTest::newRow("gmail with a blank before") << "gmail" << "ra vi@gmail.com" << false;
        // A code is text and not a number: its leading zero counts as one of the six digits.
        QTest::newRow("code") << "code" << "012345" << true;
        QTest::newRow("code of five") << "code" << "12345" << false;
        QTest::newRow("code with a blank inside") << "code" << "123 456" << false;
    }
    void patterns() {
        QFETCH(QString, kind);
        QFETCH(QString, text);
        QFETCH(bool, ok);
        bool got = false;
        if (kind == QLatin1String("email")) got = login::isEmail(text);
        else if (kind == QLatin1String("mobile")) got = login::isIndianMobile(text);
        else if (kind == QLatin1String("username")) got = login::isUsername(text);
        else if (kind == QLatin1String("gmail")) got = login::isGmail(text);
        else got = login::isCode(text);
        QCOMPARE(got, ok);
    }

    void digits_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("digits");
        // The plus survives while blanks, dashes, brackets and dots go, so the country prefix can
        // still be recognized afterwards.
        QTest::newRow("plus, blanks and a dash") << "+91 98765-43210" << "+919876543210";
        QTest::newRow("brackets and dots") << "(987) 654.3210" << "9876543210";
        QTest::newRow("no-break space") << QString::fromUtf8("98765\u00A043210") << "9876543210";
    }
    void digits() {
        QFETCH(QString, typed);
        QFETCH(QString, digits);
        QCOMPARE(login::digitsOf(typed), digits);
    }

    void signInSendsWhatWasTyped_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("error");   // "" when a code goes out
        QTest::addColumn<QString>("target");  // the code target
        QTest::addColumn<QString>("info");
        // For a number the info text names the address of the account it belongs to, partly
        // masked. For a typed e-mail address it repeats the address in full.
        QTest::newRow("number with blanks and a dash")
            << "  +91 98765-43210 " << "" << "+919876543210"
            << "A 6-digit code was sent to as***@example.com. It works for 10 minutes.";
        QTest::newRow("number from 5") << "5876543210" << "Enter your email or 10-digit mobile number." << "" << "";
        QTest::newRow("@ without a dot") << "asha@example" << "Enter your email or 10-digit mobile number." << "" << "";
        // Blanks around the entry are cut off, but the capitals stay in both the target and the
        // info text.
        QTest::newRow("e-mail kept as typed") << " Asha@Example.com " << "" << "Asha@Example.com"
                                              << "A 6-digit code was sent to Asha@Example.com. It works for 10 minutes.";
        QTest::newRow("empty") << "   " << "Enter your email or 10-digit mobile number." << "" << "";
    }
    void signInSendsWhatWasTyped() {
        QFETCH(QString, typed);
        QFETCH(QString, error);
        QFETCH(QString, target);
        QFETCH(QString, info);
        Rig rig;
        // The account holds the bare ten digits while the first row sends the number behind +91;
        // the service has to find the same account.
        rig.service->addUser(QStringLiteral("asha@example.com"), QStringLiteral("Asha"), QStringLiteral("9876543210"));
        LoginScreenState page;
        page.setStore(rig.store.get());
        page.setSignInId(typed);
        page.send();
        // A refused entry ends at once; a sent one keeps the page busy until the answer.
        QCOMPARE(page.busy(), error.isEmpty());
        // Runs the event loop until the answer is in. No event is handled between send() and the
        // busy check before this, so that check cannot miss the busy state.
        QTRY_VERIFY(!page.busy());
        QCOMPARE(page.error(), error);
        QCOMPARE(page.hasError(), !error.isEmpty());
        QCOMPARE(page.step(), error.isEmpty() ? QStringLiteral("code") : QStringLiteral("details"));
        QCOMPARE(page.info(), info);
        // Exactly one request for an accepted entry and none for a refused one.
        QCOMPARE(rig.service->requestCount(kStart), error.isEmpty() ? 1 : 0);
        if (error.isEmpty()) {
            QCOMPARE(page.codeTarget(), target);
            QCOMPARE(page.stepText(), QStringLiteral("_Step.code"));
        } else {
            QCOMPARE(page.stepText(), QStringLiteral("_Step.details"));
        }
    }

    void createChecksInOrder_data() {
        QTest::addColumn<QString>("username");
        QTest::addColumn<QString>("mobile");
        QTest::addColumn<QString>("gmail");
        QTest::addColumn<QString>("error");
        const QString gmailText = QString::fromUtf8("Enter your Gmail address (\u2026@gmail.com) -- the code is sent there.");
        // All three fields are wrong, yet one error shows. Each following row repairs the field
        // named before it, which pins the order: user name, number, Gmail.
        QTest::newRow("all wrong: the user name first") << "9x" << "12" << "a@b.c" << kUsernameText;
        // Eleven digits without a known prefix, so the number is refused before the wrong Gmail is
        // looked at.
        QTest::newRow("then the number") << "ravi" << "58765432101" << "a@b.c" << "Enter your 10-digit mobile number.";
        QTest::newRow("then the Gmail") << "ravi" << "9876543211" << "ravi@yahoo.com" << gmailText;
        // The leading @ is not part of the name: two letters remain, one short of the minimum.
        QTest::newRow("too short") << "@ab" << "9876543211" << "ravi@gmail.com" << kUsernameText;
        QTest::newRow("all right") << " @Ravi.K " << "9876543211" << " Ravi.K@GoogleMail.com " << "";
    }
    void createChecksInOrder() {
        QFETCH(QString, username);
        QFETCH(QString, mobile);
        QFETCH(QString, gmail);
        QFETCH(QString, error);
        Rig rig;
        LoginScreenState page;
        page.setStore(rig.store.get());
        // A new page is in sign-in mode, so one switch leads to creating an account.
        page.switchMode();
        QVERIFY(page.create());
        page.setUsername(username);
        page.setMobile(mobile);
        page.setGmail(gmail);
        page.send();
        QTRY_VERIFY(!page.busy());
        QCOMPARE(page.error(), error);
        QCOMPARE(rig.service->requestCount(kStart), error.isEmpty() ? 1 : 0);
        if (error.isEmpty()) {
            QCOMPARE(page.codeTarget(), QStringLiteral("Ravi.K@GoogleMail.com"));
            // The target keeps the typed capitals while the service holds the code under the
            // lower-case address, hence the two spellings.
            QVERIFY(!rig.service->accounts().codeFor(QStringLiteral("ravi.k@googlemail.com")).isEmpty());
            page.setCode(rig.service->accounts().codeFor(QStringLiteral("ravi.k@googlemail.com")));
            page.verify();
            // The user id is read only after this phase is reached, since verify() returns before
            // the answer is in.
            QTRY_COMPARE(rig.store->phase, Phase::ready);
            // " @Ravi.K " arrives as "ravi.k": blanks and @ removed, letters lowered.
            QCOMPARE(rig.service->accounts().usernameOf(rig.store->userId), QStringLiteral("ravi.k"));
        }
    }

    void codeIsCheckedBeforeSending_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("sent");
        QTest::newRow("five digits") << "12345" << false;
        QTest::newRow("blank inside") << "123 456" << false;
        // Outer blanks are trimmed, which leaves six digits, so this entry does reach the service.
        QTest::newRow("blanks around") << "  000000 " << true;
    }
    void codeIsCheckedBeforeSending() {
        QFETCH(QString, typed);
        QFETCH(bool, sent);
        Rig rig;
        LoginScreenState page;
        page.setStore(rig.store.get());
        page.setSignInId(QStringLiteral("kiran@example.com"));
        page.send();
        // The code can only be entered once the first request has been answered.
        QTRY_COMPARE(page.step(), QStringLiteral("code"));
        page.setCode(typed);
        page.verify();
        QTRY_VERIFY(!page.busy());
        QCOMPARE(rig.service->requestCount(kVerify), sent ? 1 : 0);
        // The service's own code could happen to be 000000. The entry would then be right and
        // bring no error, so the text is compared only when the codes differ.
        if (!sent)
            QCOMPARE(page.error(), QStringLiteral("Enter the 6-digit code from the email."));
        else if (rig.service->accounts().codeFor(QStringLiteral("kiran@example.com")) != QLatin1String("000000"))
            QCOMPARE(page.error(), QStringLiteral("That code is not right. Check the email and try again."));
        QCOMPARE(page.step(), QStringLiteral("code"));
    }

    void twoSendsInARowSendOnce() {
        Rig rig;
        // Holds the answer back for 100 ms, so the second send() and the switch surely fall into
        // the busy time.
        rig.service->delayHead(kStart, 100);
        LoginScreenState page;
        page.setStore(rig.store.get());
        page.setSignInId(QStringLiteral("kiran@example.com"));
        page.send();
        page.send();
        page.switchMode(); // ignored while busy
        QTRY_VERIFY(!page.busy());
        QCOMPARE(rig.service->requestCount(kStart), 1);
        // Still in sign-in mode, which shows that the switch had no effect.
        QVERIFY(!page.create());
    }

    // Sending again from the code step asks for a new code. The typed digits are cleared only when
    // that works; after a failure the page keeps them, because the earlier code may still be the
    // one in use.
    void resendClearsTheCodeOrLeavesTheStep() {
        Rig rig;
        LoginScreenState page;
        page.setStore(rig.store.get());
        page.setSignInId(QStringLiteral("kiran@example.com"));
        page.send();
        QTRY_COMPARE(page.step(), QStringLiteral("code"));
        page.setCode(QStringLiteral("123"));
        // The failure applies to one request: the send after it goes through without any reset
        // here.
        rig.service->failWith(kStart, 429, QByteArray(R"({"error":"Too many codes. Wait a minute."})"));
        page.send();
        QTRY_VERIFY(!page.busy());
        QCOMPARE(page.error(), QStringLiteral("Too many codes. Wait a minute."));
        QCOMPARE(page.step(), QStringLiteral("code"));
        QCOMPARE(page.code(), QStringLiteral("123"));
        page.send();
        QTRY_VERIFY(!page.busy());
        QVERIFY(!page.hasError());
        QCOMPARE(page.code(), QString());
        QVERIFY(page.info().startsWith(QStringLiteral("A 6-digit code was sent to kiran@example.com")));
        // Going back drops the info text, which spoke of the sent code, but keeps the entry so
        // that it can be corrected.
        page.back();
        QCOMPARE(page.step(), QStringLiteral("details"));
        QVERIFY(!page.hasInfo());
        QCOMPARE(page.signInId(), QStringLiteral("kiran@example.com"));
    }

    void switchingCarriesTheGmail_data() {
        QTest::addColumn<QString>("signIn");
        QTest::addColumn<QString>("after");
        // A field with nothing but blanks counts as empty.
        QTest::newRow("empty field takes the Gmail") << "  " << "kiran@gmail.com";
        QTest::newRow("typed field keeps its text") << "other@example.com" << "other@example.com";
    }
    void switchingCarriesTheGmail() {
        QFETCH(QString, signIn);
        QFETCH(QString, after);
        // No store is set: switching only moves text between fields and sends nothing.
        LoginScreenState page;
        page.setSignInId(signIn);
        page.switchMode();
        page.setGmail(QStringLiteral(" kiran@gmail.com "));
        // The second switch returns to sign-in and carries the Gmail over, trimmed, unless
        // something is typed there already.
        page.switchMode();
        QVERIFY(!page.create());
        QCOMPARE(page.signInId(), after);
    }

    void signedOutNoteShowsOnce() {
        Rig rig;
        rig.store->signedOutNote = QStringLiteral("This account has been closed.");
        LoginScreenState page;
        page.setStore(rig.store.get());
        QCOMPARE(page.error(), QStringLiteral("This account has been closed."));
        // Taking the note empties it in the store, so the second page below finds nothing to show.
        QCOMPARE(rig.store->signedOutNote, std::nullopt);
        LoginScreenState again;
        again.setStore(rig.store.get());
        QVERIFY(!again.hasError());
    }
};

QTEST_GUILESS_MAIN(TestLogin)
#include "test_login.moc"
