// Signing in on screen against the local service in this process: the login page
// with an e-mail address, with a mobile number and for a new account, then the
// add-phone page, driven by real clicks and typing.
#include "ui/screen_support.h"

#include "ui/blocks.h"
#include "shell/gate.h"
#include "shell/main.h"
#include "ui/navigator.h"
#include "core/store.h"
#include "engine/engine.h"
#include "facilities/secure_store.h"
#include "service/accounts.h"
#include "service/local_service.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQuickView>
#include <QTemporaryDir>

#include <qcoro/qcorotask.h>

using namespace quel;
using namespace quel::screens;

// Runs the whole app once, in this process, against one local service, and every case shares both.
// Qt Test calls the private slots in the order they are declared, and accounts made or deleted in
// one case stay that way for the next. The helpers find items by object name on the page the gate
// shows now, cases press and type as a person would, and the results are read from the page, the
// store and the service's own records. Codes are taken straight from the service, in place of an
// inbox.
class TestScreenLogin : public QObject {
    Q_OBJECT

    QTemporaryDir data_;
    // The engine is declared after the service, so it is also destroyed first if cleanupTestCase
    // never gets to run.
    std::unique_ptr<service::LocalService> service_;
    std::unique_ptr<Engine> engine_;
    // Plain pointers to things that belong to the running app. They are set in initTestCase and
    // must not be used once the engine is reset.
    AppRun *run_ = nullptr;
    GateState *gate_ = nullptr;
    QString asha_;

    QQuickView *view() const { return engine_->view(); }
    // The page is read from the gate at each call, because the gate puts another one in its place
    // as sign-in moves on. A pointer kept across such a step would be stale.
    QQuickItem *page() const {
        QQuickItem *gate = view()->rootObject()->findChild<QQuickItem *>(QStringLiteral("gate"));
        return gate ? qvariant_cast<QQuickItem *>(gate->property("page")) : nullptr;
    }
    // The text field inside a labelled field of the current page.
    QQuickItem *field(const QString &name) const {
        // The name belongs to the labelled wrapper, while typing, focus and text need the input
        // inside it, which the wrapper hands out as its "field" property. The result is null while
        // the wrapper is not shown, so the cases also wait on this to learn that a step has
        // opened.
        QQuickItem *labeled = shown(page(), name);
        return labeled ? qvariant_cast<QQuickItem *>(labeled->property("field")) : nullptr;
    }
    // Null means not shown, which is how the cases check that a button or an error is absent.
    QQuickItem *item(const QString &name) const { return shown(page(), name); }
    QString toastShown() const {
        // Searched from the window's content and not from the page, so a notice is found whichever
        // page is up. With no bar on screen the text is empty.
        QQuickItem *bar = shown(view()->contentItem(), QStringLiteral("toastBar"));
        return bar ? textOf(shown(bar, QStringLiteral("toastText"))) : QString();
    }

    // Back to the login page with nothing typed.
    void signedOutFresh() {
        // Logging out is skipped when nobody is signed in, as after a case that never left the
        // login page.
        if (run_->store->phase != Phase::signedOut) QCoro::waitFor(run_->store->logout());
        QTRY_COMPARE(gate_->pageKey(), QStringLiteral("login"));
        QTRY_VERIFY(page() && page()->objectName() == QLatin1String("loginScreen"));
        // The page fades in; clicks and screenshots wait until it is fully opaque.
        QTRY_COMPARE(page()->opacity(), 1.0);
    }

    void enterCode(const QString &code) {
        // Typing replaces what the field held, so a case can enter a second code without clearing
        // the first.
        QQuickItem *codeField = field(QStringLiteral("codeField"));
        QVERIFY(codeField);
        typeInto(view(), codeField, code);
    }

private slots:
    void initTestCase() {
        // The addresses and the certificate are to come from the settings file written below, not
        // from variables set in the shell that starts the test.
        qunsetenv("QUELMO_BASE_URL");
        qunsetenv("QUELMO_SITE_URL");
        qunsetenv("QUELMO_CA_FILE");
        toastMs = 60000; // notices stay while the test reads them
        service_ = std::make_unique<service::LocalService>();
        // Listening comes first because the settings file needs the service's address.
        QVERIFY(service_->listen());
        // She has a mobile number from the start, so her sign-in goes straight to the home page
        // and skips the add-phone page.
        asha_ = service_->addUser(QStringLiteral("asha@demo.quelmo.test"), QStringLiteral("Asha Verma"),
                                  QStringLiteral("9876500001"));
        QFile ca(data_.filePath(QStringLiteral("ca.pem")));
        QVERIFY(ca.open(QIODevice::WriteOnly));
        ca.write(service_->caPem());
        // Closing writes the certificate out to disk. The app opens the file by its path later, so
        // nothing may be left in the buffer.
        ca.close();
        QFile settings(data_.filePath(QStringLiteral("settings.json")));
        QVERIFY(settings.open(QIODevice::WriteOnly));
        settings.write(QJsonDocument(QJsonObject{{QStringLiteral("baseUrl"), service_->baseUrl().toString()},
                                                 {QStringLiteral("siteUrl"), QStringLiteral("https://brovenhal.example")},
                                                 {QStringLiteral("caFile"), ca.fileName()}})
                           .toJson());
        // The settings must be complete on disk before appMain is given this folder.
        settings.close();

        engine_ = std::make_unique<Engine>();
        // Registered before appMain, so that the in-memory store is already in place when the app
        // starts and the run leaves no sign-in behind.
        engine_->facilities().add<SecureStore>(QStringLiteral("secure_store"),
                                               [] { return std::make_shared<MemorySecureStore>(); });
        view()->resize(900, 760);
        run_ = appMain(engine_.get(), data_.path());
        QVERIFY(run_);
        view()->show();
        QVERIFY(QTest::qWaitForWindowExposed(view()));
        // Found by type in the tree of the view's root object, so it exists only after appMain has
        // loaded the page.
        gate_ = view()->rootObject()->findChild<GateState *>();
        QVERIFY(gate_);
        signedOutFresh();
    }

    void cleanupTestCase() {
        // The app goes first, while the service it talks to is still there.
        engine_.reset();
        service_.reset();
    }

    void emailSignInReachesNeedPhoneThenReady() {
        signedOutFresh();
        QCOMPARE(textOf(item(QStringLiteral("loginSubtitle"))), QStringLiteral("Sign in with your email or mobile number"));
        QVERIFY(!item(QStringLiteral("loginError")));
        QVERIFY(screenshot(view(), QStringLiteral("login_sign_in")));

        // The blanks around the address are typed on purpose: the notice below must name it
        // without them.
        typeInto(view(), field(QStringLiteral("signInField")), QStringLiteral("  mira@example.com "));
        click(view(), item(QStringLiteral("sendButton")));
        QTRY_VERIFY(field(QStringLiteral("codeField")));
        QCOMPARE(textOf(item(QStringLiteral("loginInfo"))),
                 QStringLiteral("A 6-digit code was sent to mira@example.com. It works for 10 minutes."));
        QCOMPARE(textOf(item(QStringLiteral("verifyButton"))), QStringLiteral("Sign in"));
        QVERIFY(item(QStringLiteral("resendButton")));
        QVERIFY(item(QStringLiteral("backButton")));
        // The code field takes the keys at once.
        QTRY_VERIFY(field(QStringLiteral("codeField"))->hasActiveFocus());
        QVERIFY(screenshot(view(), QStringLiteral("login_code")));

        // This address was not added in initTestCase, so the account has no number and the gate
        // leads to the add-phone page after the code.
        const QString code = service_->accounts().codeFor(QStringLiteral("mira@example.com"));
        QCOMPARE(code.size(), 6);
        // These keys go to the window and not to a named field, so they arrive only because the
        // code field was seen to have the focus.
        typeText(view(), code);
        pressEnter(view());
        // Steps that sign in or save get twenty seconds instead of Qt Test's usual five.
        QTRY_COMPARE_WITH_TIMEOUT(gate_->pageKey(), QStringLiteral("phone"), 20000);
        QTRY_VERIFY(page() && page()->objectName() == QLatin1String("addPhoneScreen"));
        QTRY_COMPARE(page()->opacity(), 1.0);

        // The first number: no way back, only signing out.
        QCOMPARE(textOf(item(QStringLiteral("phoneTitle"))), QStringLiteral("Add your mobile number"));
        QVERIFY(!item(QStringLiteral("backArrow")));
        QCOMPARE(textOf(item(QStringLiteral("signOutButton"))), QStringLiteral("Sign out"));
        QVERIFY(!item(QStringLiteral("cancelButton")));
        QVERIFY(textOf(item(QStringLiteral("phoneExplanation"))).startsWith(QStringLiteral("A mobile number is needed")));
        QTRY_VERIFY(field(QStringLiteral("phoneField"))->hasActiveFocus());
        QCOMPARE(textOf(shown(item(QStringLiteral("phoneField")), QStringLiteral("fieldPrefix"))), QStringLiteral("+91 "));
        QVERIFY(screenshot(view(), QStringLiteral("add_phone")));

        // Nine digits, then ten from 5: refused before anything is sent.
        const int saves = service_->requestCount(QStringLiteral("/api/accounts/app/phone"));
        for (const QString &bad : {QStringLiteral("900000001"), QStringLiteral("5000000001")}) {
            typeInto(view(), field(QStringLiteral("phoneField")), bad);
            click(view(), item(QStringLiteral("saveButton")));
            // Both bad numbers give the same message, so the request count after the loop is what
            // shows that neither was sent.
            QTRY_COMPARE(textOf(item(QStringLiteral("phoneError"))), QStringLiteral("Enter your 10-digit mobile number."));
        }
        // Letters do not get into the field at all.
        typeInto(view(), field(QStringLiteral("phoneField")), QStringLiteral("98x76"));
        // Typing replaced the refused number, and of the five keys only the x was dropped: 98x76
        // leaves 9876.
        QCOMPARE(textOf(field(QStringLiteral("phoneField"))), QStringLiteral("9876"));
        QCOMPARE(service_->requestCount(QStringLiteral("/api/accounts/app/phone")), saves);

        typeInto(view(), field(QStringLiteral("phoneField")), QStringLiteral("9000000011"));
        // Enter in the field saves just as the button does.
        pressEnter(view());
        QTRY_COMPARE_WITH_TIMEOUT(gate_->pageKey(), QStringLiteral("home"), 20000);
        QTRY_COMPARE(toastShown(), QStringLiteral("Mobile number added."));
        QCOMPARE(service_->requestCount(QStringLiteral("/api/accounts/app/phone")), saves + 1);
        // The +91 is only a prefix drawn beside the field; the service holds the ten digits alone.
        QCOMPARE(service_->phoneOf(run_->store->userId), QStringLiteral("9000000011"));
    }

    void mobileSignInWithWrongThenExpiredCodes() {
        signedOutFresh();
        // The country code, the blanks and the hyphen are all dropped, which leaves 9876500001,
        // the number Asha was added with.
        typeInto(view(), field(QStringLiteral("signInField")), QStringLiteral(" +91 98765-00001 "));
        click(view(), item(QStringLiteral("sendButton")));
        QTRY_VERIFY(field(QStringLiteral("codeField")));
        // The number asks for the account's address, shown only in part.
        QCOMPARE(textOf(item(QStringLiteral("loginInfo"))),
                 QStringLiteral("A 6-digit code was sent to as***@demo.quelmo.test. It works for 10 minutes."));
        // The service finds the code by the number that was asked with, although the notice names
        // an e-mail address.
        const QString code = service_->accounts().codeFor(QStringLiteral("9876500001"));
        QCOMPARE(code.size(), 6);

        // Five digits, and six with a blank inside: refused before anything is sent.
        const int checks = service_->requestCount(QStringLiteral("/api/accounts/app/verify"));
        enterCode(QStringLiteral("12345"));
        click(view(), item(QStringLiteral("verifyButton")));
        QTRY_COMPARE(textOf(item(QStringLiteral("loginError"))), QStringLiteral("Enter the 6-digit code from the email."));
        QCOMPARE(service_->requestCount(QStringLiteral("/api/accounts/app/verify")), checks);

        // The code is random, so it could be 000000 itself. In that case 111111 is the wrong one,
        // and the two can never be equal.
        const QString wrong = code == QLatin1String("000000") ? QStringLiteral("111111") : QStringLiteral("000000");
        enterCode(wrong);
        click(view(), item(QStringLiteral("verifyButton")));
        QTRY_COMPARE(textOf(item(QStringLiteral("loginError"))),
                     QStringLiteral("That code is not right. Check the email and try again."));
        // A refused code stays in the field, so that one wrong digit can be put right.
        QCOMPARE(textOf(field(QStringLiteral("codeField"))), wrong);
        QVERIFY(screenshot(view(), QStringLiteral("login_wrong_code")));

        // Moves the service's clock on by 600,000 ms, the ten minutes named in the notice, without
        // any waiting.
        service_->accounts().advanceClock(10 * 60 * 1000);
        // This is the right code, so the refusal can only be about its age.
        enterCode(code);
        click(view(), item(QStringLiteral("verifyButton")));
        QTRY_COMPARE(textOf(item(QStringLiteral("loginError"))), QStringLiteral("This code has expired. Ask for a new one."));
        QCOMPARE(gate_->pageKey(), QStringLiteral("login"));

        // A fresh code: the field empties, the notice is new, and the code works.
        click(view(), item(QStringLiteral("resendButton")));
        QTRY_VERIFY(!item(QStringLiteral("loginError")));
        QTRY_COMPARE(textOf(field(QStringLiteral("codeField"))), QString());
        // Read only after the page has reacted to the resend; before that the service might still
        // give the expired code.
        const QString fresh = service_->accounts().codeFor(QStringLiteral("9876500001"));
        QCOMPARE(fresh.size(), 6);
        enterCode(fresh);
        click(view(), item(QStringLiteral("verifyButton")));
        QTRY_COMPARE_WITH_TIMEOUT(gate_->pageKey(), QStringLiteral("home"), 20000);
        // The number led to the account that was already there and did not make a second one.
        QCOMPARE(run_->store->userId, asha_);
    }

    void newAccountChecksThenSignsIn() {
        signedOutFresh();
        typeInto(view(), field(QStringLiteral("signInField")), QString());
        click(view(), item(QStringLiteral("createAccountButton")));
        QTRY_COMPARE(textOf(item(QStringLiteral("loginSubtitle"))), QStringLiteral("Create your account"));
        QVERIFY(item(QStringLiteral("createButton")));
        QVERIFY(!item(QStringLiteral("sendButton")));

        // Only the first failing check shows, in the order user name, number, Gmail.
        const int starts = service_->requestCount(QStringLiteral("/api/accounts/app/start"));
        // All three fields are wrong at once: a name that starts with a digit, a number of three
        // digits and an address that is not Gmail. Each is then corrected in turn, which brings up
        // the next message.
        typeInto(view(), field(QStringLiteral("usernameField")), QStringLiteral("1ravi"));
        typeInto(view(), field(QStringLiteral("mobileField")), QStringLiteral("123"));
        typeInto(view(), field(QStringLiteral("gmailField")), QStringLiteral("ravi@yahoo.com"));
        click(view(), item(QStringLiteral("createButton")));
        QTRY_COMPARE(textOf(item(QStringLiteral("loginError"))),
                     QStringLiteral("A username has 3 to 30 letters: a-z, 0-9, . and _ (starts with a letter, no spaces)."));
        // Accepted as typed. The account ends up with the name ravi.k, without the @ and in small
        // letters.
        typeInto(view(), field(QStringLiteral("usernameField")), QStringLiteral("@Ravi.K"));
        click(view(), item(QStringLiteral("createButton")));
        QTRY_COMPARE(textOf(item(QStringLiteral("loginError"))), QStringLiteral("Enter your 10-digit mobile number."));
        typeInto(view(), field(QStringLiteral("mobileField")), QStringLiteral("9000000021"));
        click(view(), item(QStringLiteral("createButton")));
        QTRY_COMPARE(textOf(item(QStringLiteral("loginError"))),
                     QString::fromUtf8("Enter your Gmail address (\u2026@gmail.com) -- the code is sent there."));
        QVERIFY(screenshot(view(), QStringLiteral("login_create")));
        // Three presses of the button, and none of them reached the service.
        QCOMPARE(service_->requestCount(QStringLiteral("/api/accounts/app/start")), starts);

        // Enter in the Gmail field sends.
        typeInto(view(), field(QStringLiteral("gmailField")), QStringLiteral("Ravi.K@GMail.com"));
        pressEnter(view());
        QTRY_VERIFY(field(QStringLiteral("codeField")));
        QCOMPARE(textOf(item(QStringLiteral("verifyButton"))), QStringLiteral("Create account"));
        // The address was typed in mixed case, and its code is found under the small-letter form.
        enterCode(service_->accounts().codeFor(QStringLiteral("ravi.k@gmail.com")));
        pressEnter(view());
        // The number was given on the form, so the add-phone page is skipped.
        QTRY_COMPARE_WITH_TIMEOUT(gate_->pageKey(), QStringLiteral("home"), 20000);
        QCOMPARE(service_->accounts().usernameOf(run_->store->userId), QStringLiteral("ravi.k"));
        QCOMPARE(service_->phoneOf(run_->store->userId), QStringLiteral("9000000021"));
    }

    // On a short window the error lies below the buttons: the page scrolls to it.
    void errorBelowTheFoldIsScrolledIntoView() {
        signedOutFresh();
        // No notice of an earlier step over the page.
        toastMs = 1;
        // Notices last a minute in this test. A new one with a life of 1 ms takes the place of any
        // that is still up and is gone at once; the long time is set again only after it has left.
        toast(page(), QStringLiteral("."));
        QTRY_VERIFY(toastShown().isEmpty());
        toastMs = 60000;
        typeInto(view(), field(QStringLiteral("signInField")), QString());
        click(view(), item(QStringLiteral("createAccountButton")));
        QTRY_VERIFY(item(QStringLiteral("createButton")));
        view()->resize(900, 320);
        auto *scroller = page()->findChild<QQuickItem *>(QStringLiteral("loginScroller"));
        QVERIFY(scroller);
        // Places measured in the content item do not change with scrolling, so buttonBottom stays
        // right for the second press further down.
        QQuickItem *content = qvariant_cast<QQuickItem *>(scroller->property("contentItem"));
        QVERIFY(content);
        // The user name is checked first, so this one bad field is enough to bring up an error.
        typeInto(view(), field(QStringLiteral("usernameField")), QStringLiteral("1ravi"));

        // Scrolled just far enough to reach the button, as a person would.
        QQuickItem *button = item(QStringLiteral("createButton"));
        // The new window height has to reach the scroller before places are worked out from it.
        QTRY_VERIFY(scroller->height() <= 320);
        const qreal buttonBottom = button->mapToItem(content, QPointF(0, button->height())).y();
        // Puts the button's lower edge on the lower edge of the view. With the button ending at
        // 500 and a view 320 high, contentY becomes 180; a button that already fits gives 0.
        scroller->setProperty("contentY", std::max<qreal>(0, buttonBottom - scroller->height()));
        // True only when the item's full height is inside the scroller. Mapping to the scroller,
        // and not to its content, takes the present scroll position into account.
        const auto inView = [&](QQuickItem *i) {
            const QRectF r = i->mapRectToItem(scroller, QRectF(0, 0, i->width(), i->height()));
            return r.top() >= 0 && r.bottom() <= scroller->height();
        };
        QVERIFY(inView(button));
        click(view(), button);
        QTRY_COMPARE(textOf(item(QStringLiteral("loginError"))),
                     QStringLiteral("A username has 3 to 30 letters: a-z, 0-9, . and _ (starts with a letter, no spaces)."));
        QTRY_VERIFY(inView(item(QStringLiteral("loginError"))));
        QVERIFY(screenshot(view(), QStringLiteral("login_error_short_window")));

        // The same press again: the error shows anew and is in view again.
        scroller->setProperty("contentY", std::max<qreal>(0, buttonBottom - scroller->height()));
        // The message is the same as before, so its text would prove nothing. It must be out of
        // view here for the next check to show that the page scrolled again.
        QVERIFY(!inView(item(QStringLiteral("loginError"))));
        click(view(), button);
        QTRY_VERIFY(inView(item(QStringLiteral("loginError"))));
        // The window is shared, so the later cases need its full height back.
        view()->resize(900, 760);
    }

    void switchingModesCarriesTheGmailOver() {
        signedOutFresh();
        // The Gmail address is carried over only into an empty sign-in field, so anything left
        // there would spoil the first half of this case.
        typeInto(view(), field(QStringLiteral("signInField")), QString());
        click(view(), item(QStringLiteral("createAccountButton")));
        QTRY_VERIFY(field(QStringLiteral("gmailField")));
        typeInto(view(), field(QStringLiteral("gmailField")), QStringLiteral(" kiran@gmail.com "));
        click(view(), item(QStringLiteral("haveAccountButton")));
        QTRY_VERIFY(field(QStringLiteral("signInField")));
        // Carried over without the blanks that were typed around it.
        QCOMPARE(textOf(field(QStringLiteral("signInField"))), QStringLiteral("kiran@gmail.com"));
        // A sign-in field with text keeps it.
        typeInto(view(), field(QStringLiteral("signInField")), QStringLiteral("other@example.com"));
        click(view(), item(QStringLiteral("createAccountButton")));
        QTRY_VERIFY(field(QStringLiteral("gmailField")));
        click(view(), item(QStringLiteral("haveAccountButton")));
        QTRY_VERIFY(field(QStringLiteral("signInField")));
        // The Gmail field was filled in earlier in this case, yet it does not replace an address
        // already typed here.
        QCOMPARE(textOf(field(QStringLiteral("signInField"))), QStringLiteral("other@example.com"));
    }

    void busyPageSendsOnceAndShowsASpinner() {
        signedOutFresh();
        const int starts = service_->requestCount(QStringLiteral("/api/accounts/app/start"));
        // Holds back the answer by 400 ms, which keeps the page busy long enough for the spinner
        // and the disabled buttons to be seen.
        service_->delayHead(QStringLiteral("/api/accounts/app/start"), 400);
        typeInto(view(), field(QStringLiteral("signInField")), QStringLiteral("asha@demo.quelmo.test"));
        pressEnter(view());
        // The second Enter meets a page that is already sending; the count below must go up by
        // one, not two.
        pressEnter(view());
        QQuickItem *send = item(QStringLiteral("sendButton"));
        QVERIFY(send);
        QTRY_VERIFY(shown(send, QStringLiteral("buttonSpinner")));
        QVERIFY(!send->isEnabled());
        QVERIFY(!item(QStringLiteral("createAccountButton"))->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(field(QStringLiteral("codeField")), 20000);
        QCOMPARE(service_->requestCount(QStringLiteral("/api/accounts/app/start")), starts + 1);
        // Back keeps what was typed.
        click(view(), item(QStringLiteral("backButton")));
        QTRY_VERIFY(field(QStringLiteral("signInField")));
        QCOMPARE(textOf(field(QStringLiteral("signInField"))), QStringLiteral("asha@demo.quelmo.test"));
        QVERIFY(!item(QStringLiteral("loginInfo")));
    }

    void signedOutNoteShowsOnceOnTheLoginPage() {
        signedOutFresh();
        // Signed in, then the account is deleted: the new login page says why.
        const QString id = QStringLiteral("asha@demo.quelmo.test");
        // Signs in through the store and leaves the page out, since only what follows the deletion
        // is looked at here.
        CodeRequest r;
        r.id = id;
        QVERIFY(QCoro::waitFor(run_->store->sendCode(r)).to);
        QCOMPARE(QCoro::waitFor(run_->store->verifyCode(id, service_->accounts().codeFor(id))), std::nullopt);
        QTRY_COMPARE(gate_->pageKey(), QStringLiteral("home"));
        // Asha's account is gone after this, so a case placed later has to sign in as someone
        // else.
        QCOMPARE(QCoro::waitFor(run_->store->deleteAccount(QStringLiteral("test"))), std::nullopt);
        QTRY_COMPARE(gate_->pageKey(), QStringLiteral("login"));
        QTRY_VERIFY(page() && page()->objectName() == QLatin1String("loginScreen"));
        QTRY_COMPARE(textOf(item(QStringLiteral("loginError"))), QStringLiteral("Your Quelmo account has been deleted."));
        // The store's note is cleared once the page has taken it, so it cannot come up again on a
        // later login page.
        QCOMPARE(run_->store->signedOutNote, std::nullopt);
    }

    void changingTheNumberFromAPushedPage() {
        // A signed-in account with a number opens the page in change mode.
        const QString id = QStringLiteral("ravi.k@gmail.com");
        if (run_->store->phase != Phase::ready) {
            CodeRequest r;
            r.id = id;
            QVERIFY(QCoro::waitFor(run_->store->sendCode(r)).to);
            QCOMPARE(QCoro::waitFor(run_->store->verifyCode(id, service_->accounts().codeFor(id))), std::nullopt);
        }
        QTRY_COMPARE(gate_->pageKey(), QStringLiteral("home"));
        // With "first" false the page is titled for a change and can be left by an arrow or
        // Cancel, unlike the page the gate shows when there is no number yet.
        const QVariantMap props{{QStringLiteral("store"), QVariant::fromValue<QObject *>(run_->store)},
                                {QStringLiteral("first"), false}};
        QQuickItem *pushed = run_->navigator->push(QUrl(QStringLiteral("qrc:/quel/qml/AddPhoneScreen.qml")), props);
        QVERIFY(pushed);
        QTRY_VERIFY(shown(pushed, QStringLiteral("phoneTitle")));
        QCOMPARE(textOf(shown(pushed, QStringLiteral("phoneTitle"))), QStringLiteral("Change mobile number"));
        QVERIFY(shown(pushed, QStringLiteral("backArrow")));
        QVERIFY(shown(pushed, QStringLiteral("cancelButton")));
        // Looked up from the pushed page, because page() would still give the home page that lies
        // under it.
        QQuickItem *number = qvariant_cast<QQuickItem *>(shown(pushed, QStringLiteral("phoneField"))->property("field"));
        QCOMPARE(textOf(number), QStringLiteral("9000000021"));
        QQuickItem *stack = view()->rootObject()->findChild<QQuickItem *>(QStringLiteral("rootStack"));
        QVERIFY(stack);
        // The page must have stopped sliding before it is clicked, or the press could land beside
        // the button.
        QTRY_VERIFY(!stack->property("busy").toBool());
        QVERIFY(screenshot(view(), QStringLiteral("change_phone")));
        typeInto(view(), number, QStringLiteral("9000000031"));
        click(view(), shown(pushed, QStringLiteral("saveButton")));
        QTRY_COMPARE(run_->store->phone, std::optional<QString>(QStringLiteral("9000000031")));
        // A depth of 1 means that the page closed itself after saving and only the first page is
        // left.
        QTRY_COMPARE(run_->navigator->depth(), 1);
        QTRY_COMPARE(toastShown(), QStringLiteral("Mobile number changed."));
        QCOMPARE(run_->store->phone, std::optional<QString>(QStringLiteral("9000000031")));
        // Changing the number leaves the user signed in throughout and does not lead back to the
        // add-phone step.
        QCOMPARE(run_->store->phase, Phase::ready);
    }
};

// Supplies main(), which runs initTestCase, then the cases, then cleanupTestCase. The .moc include
// after it is needed because the Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(TestScreenLogin)
#include "test_screen_login.moc"
