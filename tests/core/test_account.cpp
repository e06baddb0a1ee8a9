// The store's account operations against the local service: sign-in codes, the
// phone number, the profile, the text scale, receipts and deleting the account.
#include "store_harness.h"
#include "service/accounts.h"

#include <QJsonArray>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

using namespace quel;
using namespace quel::testing;

namespace quel {
// QTest looks this overload up by argument type when a QCOMPARE on a Phase fails, so it has to sit
// in the namespace of Phase. QTest frees the returned text with delete[], which is why each branch
// hands out a fresh qstrdup copy and not a literal.
char *toString(Phase p) {
    switch (p) {
    case Phase::starting: return qstrdup("starting");
    case Phase::needPhone: return qstrdup("needPhone");
    case Phase::ready: return qstrdup("ready");
    case Phase::signedOut: return qstrdup("signedOut");
    }
    // Reached only by a value outside the four cases. The switch has no default label, so a
    // compiler that warns about unhandled enum values can point at a Phase added later.
    return qstrdup("?");
}
} // namespace quel

namespace {

// These paths are the keys under which the local service injects answers, delays and counts
// requests. They have to match the path the client asks for exactly, or an injection would not
// touch the request under test.
const QString kStart = QStringLiteral("/api/accounts/app/start");
const QString kVerify = QStringLiteral("/api/accounts/app/verify");
const QString kPhone = QStringLiteral("/api/accounts/app/phone");
const QString kProfile = QStringLiteral("/api/quel/profile");

QByteArray json(const QJsonObject &o) { return QJsonDocument(o).toJson(QJsonDocument::Compact); }
// Builds the body of a refusal. The tests that inject it expect the store to hand the text under
// "error" back unchanged as its own error.
QByteArray errorBody(const QString &text) { return json(QJsonObject{{QStringLiteral("error"), text}}); }

// Blocks by running an event loop until the task ends. The service of a Rig lives in the same
// process and answers from that loop, so a plain blocking wait would never see a reply. The
// request is taken by reference, which is fine because the caller's object lives until the wait is
// over.
CodeSent sendCode(QuelStore *store, const CodeRequest &r) { return QCoro::waitFor(store->sendCode(r)); }

// Fills only the id, which may be an e-mail address or a mobile number; the fields for a new
// account keep their defaults.
CodeRequest signInWith(const QString &id) {
    CodeRequest r;
    r.id = id;
    return r;
}

// The counterpart of signInWith: the three account details are set and id keeps its default.
CodeRequest createWith(const QString &username, const QString &email, const QString &phone) {
    CodeRequest r;
    r.username = username;
    r.email = email;
    r.phone = phone;
    return r;
}


// A tiny JPEG: enough for the service, which checks only the start of the bytes.
QByteArray someJpeg() { return QByteArray::fromHex("ffd8ffe000104a46494600010100000100010000ffd9"); }

// The status of a download; waitFor must not see the exception itself.
QCoro::Task<int> statusOfBytes(Api *api, QString path) {
    // The await has to be inside the try, since an ApiError surfaces where the coroutine resumes.
    // The path is a by-value parameter, so it lives in the coroutine frame and stays valid while
    // the download is suspended.
    try {
        co_await api->bytes(path);
    } catch (const ApiError &e) {
        co_return e.status;
    }
    // The download itself gives back bytes and no status, so 200 here means only that it ended
    // without an ApiError. Exceptions of another type still leave through the task.
    co_return 200;
}

} // namespace

// Checks what the store reports and keeps after each account operation, and what the service holds
// afterwards. Except for the last test, which runs the service as a separate program, each test
// builds its own Rig, so accounts, codes and saved sessions never carry over. The usual path is to
// add users or a session, start the store, inject an answer for one path, call one operation with
// waitFor, then compare store fields with the service's records. Injections have to be in place
// before the call they are meant for, and work the store does in the background is awaited with
// QTRY macros.
class TestAccount : public QObject {
    Q_OBJECT

private slots:
    // QTest finds the tests through these private slots and pairs a slot with the one of the same
    // name plus _data, running it once for each row. A new test that is not declared here compiles
    // but never runs.
    void sendCodeSaysWhereTheCodeWent_data();
    void sendCodeSaysWhereTheCodeWent();
    void codesAreFreshSixDigitsAndReplaceEachOther();
    void newAddressSignsInToNeedPhoneThenReady();
    void mobileNumberSignsInStraightToReady();
    void newAccountWithAllDetailsIsReady();
    void wrongCodesFail_data();
    void wrongCodesFail();
    void verifyReportsAFailedStart_data();
    void verifyReportsAFailedStart();
    void savePhoneFailures_data();
    void savePhoneFailures();
    void savePhoneWhileReadyOnlyNotifies();
    void profileFillsTheFields_data();
    void profileFillsTheFields();
    void brokenRuleKeepsWhatWasRead();
    void profileArrivingAfterSignOutIsDropped();
    void profileChangesReachTheService();
    void photoGoesUpAndComesDown();
    void fontScaleIsKeptAcrossStarts();
    void receiptsFollowTheAnswer_data();
    void receiptsFollowTheAnswer();
    void deleteAccountSignsOutWithANote_data();
    void deleteAccountSignsOutWithANote();
    void deleteAccountNoteWhenTheSessionEndsFirst();
    void serviceProgramPrintsTheCode();
};

// In each row exactly one of "to" and "error" is filled; the empty one stands for an optional that
// has no value.
void TestAccount::sendCodeSaysWhereTheCodeWent_data() {
    QTest::addColumn<QString>("kind"); // "in" sign in, "new" create
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QByteArray>("answer"); // injected start answer (200), empty: the service's own
    QTest::addColumn<QString>("to");
    QTest::addColumn<QString>("error");

    // The blanks around the address are dropped before it is sent, so the reported target is the
    // bare address.
    QTest::newRow("known e-mail with blanks") << "in" << "  asha@example.com " << QByteArray() << "asha@example.com" << "";
    QTest::newRow("new e-mail") << "in" << "new.person@example.com" << QByteArray() << "new.person@example.com" << "";
    QTest::newRow("mobile number shows a hidden address")
        << "in" << " +91 98765-43210 " << QByteArray() << "as***@example.com" << "";
    QTest::newRow("unknown mobile number")
        << "in" << "9123456789" << QByteArray() << ""
        << "No Quelmo account has this mobile number. Sign in with your email or create an account.";
    QTest::newRow("neither") << "in" << "hello" << QByteArray() << "" << "Enter your email or 10-digit mobile number.";
    // When the start answer names no target, the store falls back to what was typed, without its
    // blanks.
    QTest::newRow("answer without to") << "in" << "  someone@example.com  " << QByteArray("{}") << "someone@example.com" << "";
    QTest::newRow("new account") << "new" << "ravi" << QByteArray() << "ravi@gmail.com" << "";
    QTest::newRow("new account, answer without to") << "new" << "ravi" << QByteArray("{}") << "ravi@gmail.com" << "";
    QTest::newRow("new account, user name taken") << "new" << "asha" << QByteArray() << "" << "That username is taken.";
    // "taken" is a marker and not a body to inject: the test adds a user with that address, and
    // the refusal then comes from the service itself.
    QTest::newRow("new account, e-mail taken")
        << "new" << "ravi" << QByteArray("taken") << "" << "An account with this email already exists. Sign in instead.";
}

void TestAccount::sendCodeSaysWhereTheCodeWent() {
    QFETCH(QString, kind);
    QFETCH(QString, typed);
    QFETCH(QByteArray, answer);
    QFETCH(QString, to);
    QFETCH(QString, error);

    Rig rig;
    // This account exists in every row. It is what the known address, the mobile number and the
    // taken user name run into.
    const QString asha = rig.service->addUser(QStringLiteral("asha@example.com"), QStringLiteral("Asha"),
                                              QStringLiteral("9876543210"));
    rig.service->accounts().setUsername(asha, QStringLiteral("asha"));
    QStringList delivered;
    // Records the address of every code the service sends, so the test can tell where a code
    // really went and not only what the client was told.
    rig.service->accounts().onCode = [&](const QString &email, const QString &) { delivered << email; };

    CodeSent sent;
    if (kind == QLatin1String("in")) {
        if (!answer.isEmpty()) rig.service->failWith(kStart, 200, answer);
        sent = sendCode(rig.store.get(), signInWith(typed));
    } else {
        QString email = QStringLiteral(" ravi@gmail.com ");
        if (answer == "taken") {
            rig.service->addUser(QStringLiteral("ravi@gmail.com"));
        } else if (!answer.isEmpty()) {
            rig.service->failWith(kStart, 200, answer);
        }
        sent = sendCode(rig.store.get(), createWith(typed, email, QStringLiteral("9000000001")));
    }
    QCOMPARE(sent.to.value_or(QString()), to);
    QCOMPARE(sent.error.value_or(QString()), error);
    // The two comparisons above treat a missing value and an empty text alike. This one makes sure
    // that exactly one of the two optionals is set.
    QVERIFY(sent.to.has_value() != sent.error.has_value());
    // The code goes to the account's address, never to what was typed when that was a number.
    if (!to.isEmpty() && answer.isEmpty())
        QCOMPARE(delivered, QStringList{to.contains(QLatin1String("***")) ? QStringLiteral("asha@example.com") : to});
    // A refused request must not send a code to anyone.
    if (!error.isEmpty()) QVERIFY(delivered.isEmpty());
}

void TestAccount::codesAreFreshSixDigitsAndReplaceEachOther() {
    Rig rig;
    QStringList codes;
    rig.service->accounts().onCode = [&](const QString &, const QString &code) { codes << code; };
    // Eight requests for one address, each of which must report a target. The service has to issue
    // a code every time and may not hold back a repeat.
    for (int i = 0; i < 8; ++i) QVERIFY(sendCode(rig.store.get(), signInWith(QStringLiteral("kiran@example.com"))).to);
    QCOMPARE(codes.size(), 8);
    const QRegularExpression six(QStringLiteral("^[0-9]{6}$"));
    for (const QString &c : codes) QVERIFY2(six.match(c).hasMatch(), qPrintable(c));
    // Eight draws from a million are all alike only when the source is broken.
    QVERIFY(QSet<QString>(codes.begin(), codes.end()).size() > 1);
    // The lookup ignores the case of the address, and it returns the newest code because each
    // request replaces the one before.
    QCOMPARE(rig.service->accounts().codeFor(QStringLiteral("KIRAN@example.com")), codes.last());

    // Only the newest code works.
    if (codes.first() != codes.last()) {
        // Skipped when the first and last draw happen to be equal, since the old digits would then
        // be the right code and the check would fail by chance.
        QCOMPARE(QCoro::waitFor(rig.store->verifyCode(QStringLiteral("kiran@example.com"), codes.first())),
                 std::optional<QString>(QStringLiteral("That code is not right. Check the email and try again.")));
    }
    // The wrong try above did not use up the waiting code, so the newest one is still accepted.
    QCOMPARE(QCoro::waitFor(rig.store->verifyCode(QStringLiteral("kiran@example.com"), codes.last())), std::nullopt);
    QCOMPARE(rig.store->phase, Phase::needPhone);
}

void TestAccount::newAddressSignsInToNeedPhoneThenReady() {
    Rig rig;
    QSignalSpy changed(rig.store.get(), &QuelStore::changed);
    // The blanks go, but the capitals stay in what the person sees. The service still finds the
    // code under the lower-case form.
    const CodeSent sent = sendCode(rig.store.get(), signInWith(QStringLiteral(" Mira@Example.com ")));
    QCOMPARE(sent.to, std::optional<QString>(QStringLiteral("Mira@Example.com")));
    const QString code = rig.service->accounts().codeFor(QStringLiteral("mira@example.com"));
    QCOMPARE(code.size(), 6);

    // A blank before the code, as pasting may leave, does not make it wrong.
    QCOMPARE(QCoro::waitFor(rig.store->verifyCode(QStringLiteral("Mira@Example.com"), QStringLiteral(" ") + code)),
             std::nullopt);
    QCOMPARE(rig.store->phase, Phase::needPhone);
    QCOMPARE(rig.store->email, QStringLiteral("Mira@Example.com"));
    QVERIFY(!rig.store->userId.isEmpty());
    // The session is kept for the next start.
    const QJsonObject jar =
        QJsonDocument::fromJson(rig.secure.values().value(QStringLiteral("cookies")).toUtf8()).object();
    QVERIFY(!jar.value(QStringLiteral("qsid")).toString().isEmpty());
    // A code works once.
    QVERIFY(rig.service->accounts().codeFor(QStringLiteral("mira@example.com")).isEmpty());

    // Saving the missing number is what moves the store from needPhone to ready, within this same
    // call.
    QCOMPARE(QCoro::waitFor(rig.store->savePhone(QStringLiteral(" 9000000002 "))), std::nullopt);
    QCOMPARE(rig.store->phase, Phase::ready);
    QCOMPARE(rig.store->phone, std::optional<QString>(QStringLiteral("9000000002")));
    QCOMPARE(rig.service->phoneOf(rig.store->userId), QStringLiteral("9000000002"));
    // Entering ready starts the profile load without waiting for it, hence the QTRY. This account
    // has neither a name nor a user name, so the display name falls back to the phone with +91 in
    // front.
    QTRY_COMPARE(rig.store->displayName, QStringLiteral("+91 9000000002"));
    QVERIFY(changed.count() >= 1);

    // The next start on the same saved session lands in ready by itself.
    rig.start();
    QCOMPARE(rig.store->phase, Phase::ready);
}

void TestAccount::mobileNumberSignsInStraightToReady() {
    Rig rig;
    const QString asha = rig.service->addUser(QStringLiteral("asha@example.com"), QStringLiteral("Asha Verma"),
                                              QStringLiteral("9876543210"));
    const QString typed = QStringLiteral("+91 98765-43210");
    const QString digits = QStringLiteral("+919876543210");
    // The code is asked for with the compact form of the number; the form with blank and hyphen is
    // used below to look the same code up.
    QVERIFY(sendCode(rig.store.get(), signInWith(digits)).to);
    const QString code = rig.service->accounts().codeFor(digits);
    // Both spellings lead to one waiting code, so the service compares numbers by their digits and
    // not by the text.
    QCOMPARE(rig.service->accounts().codeFor(typed), code);
    QCOMPARE(QCoro::waitFor(rig.store->verifyCode(digits, code)), std::nullopt);
    // The account already has a number, so the needPhone step is skipped.
    QCOMPARE(rig.store->phase, Phase::ready);
    QCOMPARE(rig.store->userId, asha);
    QTRY_COMPARE(rig.store->displayName, QStringLiteral("Asha Verma"));
}

void TestAccount::newAccountWithAllDetailsIsReady() {
    Rig rig;
    // The user name arrives with blanks, a leading @ and capitals; " @Ravi.K " is stored as
    // ravi.k.
    QVERIFY(sendCode(rig.store.get(), createWith(QStringLiteral(" @Ravi.K "), QStringLiteral("ravi@gmail.com"),
                                                 QStringLiteral("9000000003")))
                .to);
    const QString code = rig.service->accounts().codeFor(QStringLiteral("ravi@gmail.com"));
    QCOMPARE(QCoro::waitFor(rig.store->verifyCode(QStringLiteral("ravi@gmail.com"), code)), std::nullopt);
    QCOMPARE(rig.store->phase, Phase::ready);
    QCOMPARE(rig.service->accounts().usernameOf(rig.store->userId), QStringLiteral("ravi.k"));
    QTRY_COMPARE(rig.store->username, std::optional<QString>(QStringLiteral("ravi.k")));
    // There is no name, so the user name is shown, ahead of the phone. It is compared without
    // waiting: once the user name is there, the display name has to be there too.
    QCOMPARE(rig.store->displayName, QStringLiteral("ravi.k"));
}

void TestAccount::wrongCodesFail_data() {
    QTest::addColumn<int>("wrongFirst");   // wrong codes typed before the last try
    QTest::addColumn<qint64>("laterMs");   // clock moved on before the last try
    QTest::addColumn<bool>("lastRight");   // the last try uses the right code
    QTest::addColumn<QString>("error");

    QTest::newRow("wrong") << 0 << qint64(0) << false << "That code is not right. Check the email and try again.";
    QTest::newRow("right after a wrong one") << 1 << qint64(0) << true << "";
    // The clock moves 598000 ms here and the code still works; at 600000 ms, in the next row, it
    // has expired. The limit itself is already too late.
    QTest::newRow("right just before ten minutes") << 0 << qint64(10 * 60 * 1000 - 2000) << true << "";
    QTest::newRow("expired") << 0 << qint64(10 * 60 * 1000) << true << "This code has expired. Ask for a new one.";
    // Four wrong codes come first and the last try is the fifth, which ends the code. In the next
    // row all five are spent beforehand, so even the right code finds nothing waiting and the
    // message differs.
    QTest::newRow("fifth wrong ends the code") << 4 << qint64(0) << false << "Too many wrong codes. Ask for a new one.";
    QTest::newRow("right after five wrong") << 5 << qint64(0) << true
                                            << "No code is waiting for this address. Ask for a new one.";
}

void TestAccount::wrongCodesFail() {
    QFETCH(int, wrongFirst);
    QFETCH(qint64, laterMs);
    QFETCH(bool, lastRight);
    QFETCH(QString, error);

    Rig rig;
    const QString id = QStringLiteral("kiran@example.com");
    QVERIFY(sendCode(rig.store.get(), signInWith(id)).to);
    const QString code = rig.service->accounts().codeFor(id);
    // A fixed wrong code could be the drawn one once in a million runs, so 111111 takes over when
    // the code is 000000.
    const QString wrong = code == QLatin1String("000000") ? QStringLiteral("111111") : QStringLiteral("000000");
    for (int i = 0; i < wrongFirst; ++i) QVERIFY(QCoro::waitFor(rig.store->verifyCode(id, wrong)).has_value());
    // The clock moves only after the wrong tries, so those are judged as fresh and only the last
    // try meets the later time.
    rig.service->accounts().advanceClock(laterMs);
    const auto result = QCoro::waitFor(rig.store->verifyCode(id, lastRight ? code : wrong));
    QCOMPARE(result.value_or(QString()), error);
    // The right code takes this account without a number to needPhone. After a failure the store
    // was never started, so it is still in its first phase.
    QCOMPARE(rig.store->phase, error.isEmpty() ? Phase::needPhone : Phase::starting);
    // A failed check starts nothing.
    if (!error.isEmpty()) QCOMPARE(rig.service->requestCount(QStringLiteral("/api/accounts/me")), 0);
}

void TestAccount::verifyReportsAFailedStart_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("error");
    QTest::newRow("start error") << 500 << errorBody(QStringLiteral("The service is resting."))
                                 << "The service is resting.";
    QTest::newRow("signed out at once") << 401 << QByteArray() << "Please sign in again.";
    // A status of -1 is no HTTP status: it makes the test cut the connection in the middle of the
    // answer.
    QTest::newRow("connection cut") << -1 << QByteArray() << "The connection was lost. Please try again.";
}

void TestAccount::verifyReportsAFailedStart() {
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, error);
    Rig rig;
    const QString id = QStringLiteral("kiran@example.com");
    // The code itself is right in these rows. What fails is the request for the account that
    // follows, and verifyCode has to report that failure as its own.
    QVERIFY(sendCode(rig.store.get(), signInWith(id)).to);
    if (status > 0)
        rig.service->failWith(QStringLiteral("/api/accounts/me"), status, body);
    else
        rig.service->dropMidBody(QStringLiteral("/api/accounts/me"));
    // The code is read while the arguments are evaluated, before the check uses it up; asking for
    // it afterwards would give an empty text.
    const auto result = QCoro::waitFor(rig.store->verifyCode(id, rig.service->accounts().codeFor(id)));
    QCOMPARE(result.value_or(QString()), error);
}

void TestAccount::savePhoneFailures_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("status"); // injected, 0 none
    QTest::addColumn<QString>("error");
    // A 404 on this path gets a message of its own, unlike the 502 below, whose empty body leaves
    // only the general text with the number in it.
    QTest::newRow("not there yet") << "9000000004" << 404 << "Adding a number is not ready on the server yet.";
    QTest::newRow("taken") << "9876543210" << 0 << "This mobile number is already on another account.";
    QTest::newRow("refused by the service") << "12345" << 0 << "Enter your 10-digit mobile number.";
    QTest::newRow("other status") << "9000000004" << 502 << "Something went wrong (502).";
}

void TestAccount::savePhoneFailures() {
    QFETCH(QString, typed);
    QFETCH(int, status);
    QFETCH(QString, error);
    Rig rig;
    // This account holds 9876543210, which is what the "taken" row runs into.
    rig.service->addUser(QStringLiteral("asha@example.com"), QString(), QStringLiteral("9876543210"));
    // An empty number leaves the signed-in account without a phone, so start stops at needPhone,
    // the phase in which a number is asked for.
    rig.signIn(QString());
    rig.start();
    QCOMPARE(rig.store->phase, Phase::needPhone);
    if (status) rig.service->failWith(kPhone, status, QByteArray());
    QCOMPARE(QCoro::waitFor(rig.store->savePhone(typed)).value_or(QString()), error);
    // A failed save changes neither the phase nor the number, so the person can simply try again.
    QCOMPARE(rig.store->phase, Phase::needPhone);
    QCOMPARE(rig.store->phone, std::nullopt);
}

void TestAccount::savePhoneWhileReadyOnlyNotifies() {
    Rig rig;
    rig.signIn();
    rig.start();
    QCOMPARE(rig.store->phase, Phase::ready);
    // Everything that entering ready sets off has to settle first: the profile, the chat list and
    // any notification still pending. Otherwise that work could change the counts taken below and
    // be mistaken for an effect of savePhone.
    QTRY_COMPARE(rig.service->requestCount(kProfile), 1);
    QTRY_VERIFY(!rig.store->displayName.isEmpty());
    QTRY_VERIFY(rig.store->chatsLoaded);
    const qint64 gen = rig.store->gen;
    QTRY_VERIFY(!rig.store->notifyPending);
    // Attached only once no notification is pending, so that an older one is not counted.
    QSignalSpy changed(rig.store.get(), &QuelStore::changed);
    const int profileLoads = rig.service->requestCount(kProfile);
    QCOMPARE(QCoro::waitFor(rig.store->savePhone(QStringLiteral("9000000005"))), std::nullopt);
    QCOMPARE(rig.store->phase, Phase::ready);
    // An unchanged gen together with an unchanged number of profile loads shows that saving a
    // number while ready does not run the entry into ready again.
    QCOMPARE(rig.store->gen, gen);
    QCOMPARE(rig.store->phone, std::optional<QString>(QStringLiteral("9000000005")));
    // The live line and the list may notify too; what counts is that ready was not entered again.
    QTRY_VERIFY(changed.count() >= 1);
    // Not a second entry into ready: no new profile load.
    QCOMPARE(rig.service->requestCount(kProfile), profileLoads);
}

void TestAccount::profileFillsTheFields_data() {
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QString>("displayName");
    QTest::addColumn<QString>("photo"); // "-" none
    QTest::addColumn<int>("userMax");
    QTest::addColumn<int>("categoryMax");

    // The first three rows walk down the order for the display name: name, then user name, then
    // phone. An empty name counts as none.
    QTest::newRow("name first") << QByteArray(R"({"name":"Asha","username":"asha","phone":"9000000006"})") << "Asha"
                                << "-" << 30 << 60;
    QTest::newRow("then user name") << QByteArray(R"({"name":"","username":"asha","phone":"9000000006"})") << "asha"
                                    << "-" << 30 << 60;
    QTest::newRow("then the phone") << QByteArray(R"({"phone":"9000000006"})") << "+91 9000000006" << "-" << 30 << 60;
    QTest::newRow("photo empty clears it") << QByteArray(R"({"photo":"","name":"A"})") << "A" << "-" << 30 << 60;
    // The answer has no name and no phone. The display name becomes +91 9876543210, so a missing
    // name clears the earlier "Asha" while a missing phone keeps the one from the saved session.
    QTest::newRow("photo kept") << QByteArray(R"({"photo":"/api/quel/photo/0123456789abcdef01234567"})")
                                << "+91 9876543210" << "/api/quel/photo/0123456789abcdef01234567" << 30 << 60;
    QTest::newRow("one rule") << QByteArray(R"({"rules":{"userMax":40}})") << "+91 9876543210" << "-" << 40 << 60;
    // A fraction is cut and not rounded, so 40.9 gives 40. A null rule counts as absent and leaves
    // categoryMax at 60.
    QTest::newRow("rules in fractions") << QByteArray(R"({"rules":{"userMax":40.9,"categoryMax":null}})")
                                        << "+91 9876543210" << "-" << 40 << 60;
    QTest::newRow("not an object") << QByteArray(R"(["Asha"])") << "" << "-" << 30 << 60;
}

void TestAccount::profileFillsTheFields() {
    QFETCH(QByteArray, answer);
    QFETCH(QString, displayName);
    QFETCH(QString, photo);
    QFETCH(int, userMax);
    QFETCH(int, categoryMax);
    Rig rig;
    rig.signIn();
    rig.start();
    // The load that ready started has to end first. If it were still running, its answer could
    // overwrite the fields set below, or it could be the one to meet the injected answer.
    QTRY_VERIFY(rig.service->requestCount(kProfile) >= 1);
    QTRY_VERIFY(!rig.store->displayName.isEmpty());
    // A photo is planted so that a row expecting none proves that the load cleared it, and not
    // merely that there never was one.
    rig.store->photo = QStringLiteral("/api/quel/photo/ffffffffffffffffffffffff");
    if (answer.startsWith('[')) rig.store->displayName.clear(); // nothing to take: it stays as it was
    rig.service->failWith(kProfile, 200, answer);
    // Even an answer that is not an object counts as a finished load without an error; it just
    // changes nothing.
    QCOMPARE(QCoro::waitFor(rig.store->loadMe()), std::nullopt);
    QCOMPARE(rig.store->displayName, displayName);
    if (!answer.startsWith('[')) QCOMPARE(rig.store->photo.value_or(QStringLiteral("-")), photo);
    QCOMPARE(rig.store->userMax, userMax);
    QCOMPARE(rig.store->categoryMax, categoryMax);
    QCOMPARE(rig.store->userMin, 3);
}

void TestAccount::brokenRuleKeepsWhatWasRead() {
    Rig rig;
    rig.signIn();
    // userMin comes as text and not as a number, which breaks the load part way. There is no start
    // here, so this is the only profile load and no other answer can fill the fields.
    rig.service->failWith(kProfile, 200,
                          QByteArray(R"({"name":"Asha","categories":["Tutor"],"rules":{"categoryMax":50,"userMin":"3"}})"));
    QCOMPARE(QCoro::waitFor(rig.store->loadMe()),
             std::optional<QString>(QStringLiteral("Something went wrong. Please try again.")));
    QCOMPARE(rig.store->name, std::optional<QString>(QStringLiteral("Asha")));
    QCOMPARE(rig.store->displayName, QStringLiteral("Asha"));
    QCOMPARE(rig.store->categories, QStringList{QStringLiteral("Tutor")});
    // The fields are taken over one by one and nothing is rolled back: categoryMax has moved from
    // 60 to 50 although the call reports an error.
    QCOMPARE(rig.store->categoryMax, 50);
    QCOMPARE(rig.store->userMin, 3);
}

void TestAccount::profileArrivingAfterSignOutIsDropped() {
    Rig rig;
    rig.signIn();
    rig.start();
    QTRY_COMPARE(rig.store->displayName, QStringLiteral("Asha"));
    // The held-back answer leaves time for the sign-out to finish before the profile arrives.
    rig.service->delayHead(kProfile, 200);
    rig.service->failWith(kProfile, 200, QByteArray(R"({"name":"Late","username":"late"})"));
    // A QCoro task starts running when it is called, so the request goes out with the session
    // before logout ends it. The task is kept and awaited below, after the sign-out.
    QCoro::Task<std::optional<QString>> late = rig.store->loadMe();
    QCoro::waitFor(rig.store->logout());
    QCOMPARE(rig.store->phase, Phase::signedOut);
    QCOMPARE(QCoro::waitFor(std::move(late)), std::nullopt);
    // One load came from entering ready and one from the late call. This shows that the request
    // did reach the service and that its answer was dropped, not that it was never asked for.
    QCOMPARE(rig.service->requestCount(kProfile), 2);
    QCOMPARE(rig.store->name, std::nullopt);
    QVERIFY(rig.store->displayName.isEmpty());
}

void TestAccount::profileChangesReachTheService() {
    Rig rig;
    const QString me = rig.signIn();
    rig.start();
    // Only the leading @ and the outer blanks are dropped. The @ in the middle stays and breaks
    // the rule, while "  @Asha.V " below becomes asha.v.
    QCOMPARE(QCoro::waitFor(rig.store->setMyUsername(QStringLiteral("  @Asha@Home "))),
             std::optional<QString>(QStringLiteral(
                 "A username has 3 to 30 letters: a-z, 0-9, . and _ (starts with a letter, no spaces).")));
    QCOMPARE(QCoro::waitFor(rig.store->setMyUsername(QStringLiteral("  @Asha.V "))), std::nullopt);
    QCOMPARE(rig.service->accounts().usernameOf(me), QStringLiteral("asha.v"));
    QCOMPARE(rig.store->username, std::optional<QString>(QStringLiteral("asha.v")));
    // A new user name does not show while a name is set; it takes over below, once the name is
    // cleared.
    QCOMPARE(rig.store->displayName, QStringLiteral("Asha"));

    // An empty name is a valid change and removes the name, leaving no value rather than an empty
    // text.
    QCOMPARE(QCoro::waitFor(rig.store->setMyName(QString())), std::nullopt);
    QCOMPARE(rig.store->name, std::nullopt);
    QCOMPARE(rig.store->displayName, QStringLiteral("asha.v"));
    QCOMPARE(QCoro::waitFor(rig.store->setMyCategory(QStringLiteral("Tutor"))), std::nullopt);
    QCOMPARE(rig.store->category, std::optional<QString>(QStringLiteral("Tutor")));
    QVERIFY(rig.store->categories.contains(QStringLiteral("Tutor")));
    // 61 characters is one more than the limit of 60.
    QCOMPARE(QCoro::waitFor(rig.store->setMyCategory(QString(61, QLatin1Char('x')))),
             std::optional<QString>(QStringLiteral("A category has at most 60 characters.")));

    // A second account cannot take the same user name.
    const QString other = rig.service->addUser(QStringLiteral("b@example.com"));
    rig.service->accounts().setUsername(other, QStringLiteral("bina"));
    QCOMPARE(QCoro::waitFor(rig.store->setMyUsername(QStringLiteral("bina"))),
             std::optional<QString>(QStringLiteral("That username is taken.")));
    // The refused change leaves the earlier user name in place.
    QCOMPARE(rig.store->username, std::optional<QString>(QStringLiteral("asha.v")));
}

void TestAccount::photoGoesUpAndComesDown() {
    Rig rig;
    rig.signIn();
    rig.start();
    const QString image = QStringLiteral("data:image/jpeg;base64,") + QString::fromLatin1(someJpeg().toBase64());
    QCOMPARE(QCoro::waitFor(rig.store->setMyPhoto(image)), std::nullopt);
    QVERIFY(rig.store->photo);
    QVERIFY2(QRegularExpression(QStringLiteral("^/api/quel/photo/[a-f0-9]{24}$")).match(*rig.store->photo).hasMatch(),
             qPrintable(*rig.store->photo));
    // The status is checked first because a failed download would throw out of the waitFor in the
    // next comparison, while statusOfBytes turns it into a number that QCOMPARE can show.
    QCOMPARE(QCoro::waitFor(statusOfBytes(rig.api.get(), *rig.store->photo)), 200);
    QCOMPARE(QCoro::waitFor(rig.api->bytes(*rig.store->photo)), someJpeg());

    QCOMPARE(QCoro::waitFor(rig.store->setMyPhoto(QStringLiteral("data:image/jpeg;base64,bm90IGEgcGljdHVyZQ=="))),
             std::optional<QString>(QStringLiteral("That picture could not be read.")));
    // The refused picture left the earlier address in place. It is copied here because the next
    // call clears the field it comes from.
    const QString kept = *rig.store->photo;
    QCOMPARE(QCoro::waitFor(rig.store->setMyPhoto(std::nullopt)), std::nullopt);
    QCOMPARE(rig.store->photo, std::nullopt);
    // Removing the photo also takes it away at the service, not only from the store's field.
    QCOMPARE(QCoro::waitFor(statusOfBytes(rig.api.get(), kept)), 404);
}

void TestAccount::fontScaleIsKeptAcrossStarts() {
    Rig rig;
    rig.signIn();
    rig.start();
    QSignalSpy scale(rig.store->fontScale, &NotifyingReal::changed);
    QCoro::waitFor(rig.store->setFontScale(1.3));
    QCOMPARE(scale.count(), 1);
    QCOMPARE(rig.store->fontScale->value(), 1.3);
    // The scale is saved as short decimal text, 1.3 and not a long binary expansion, and is read
    // back from that text at the next start.
    QCOMPARE(rig.secure.values().value(QStringLiteral("quel_font")), QStringLiteral("1.3"));
    QCoro::waitFor(rig.store->setFontScale(1.15));
    QCOMPARE(rig.secure.values().value(QStringLiteral("quel_font")), QStringLiteral("1.15"));

    // A store that cannot write still changes the scale.
    rig.secure.inner.failWrites = true;
    // This value reaches the screen but not the secure store, so 1.15 is still the last one saved.
    QCoro::waitFor(rig.store->setFontScale(0.9));
    QCOMPARE(rig.store->fontScale->value(), 0.9);
    rig.secure.inner.failWrites = false;

    // Set directly on the value, past the store, so nothing is saved. The 1.15 after start can
    // then only come from the secure store, which also shows that the failed 0.9 was not written.
    rig.store->fontScale->set(1.0);
    rig.start();
    QCOMPARE(rig.store->fontScale->value(), 1.15);
}

void TestAccount::receiptsFollowTheAnswer_data() {
    QTest::addColumn<bool>("on");
    QTest::addColumn<QByteArray>("answer"); // empty: the service's own
    QTest::addColumn<bool>("receipts");
    QTest::newRow("service off") << false << QByteArray() << false;
    QTest::newRow("service on") << true << QByteArray() << true;
    // These three rows ask for false and inject an answer. A true in the answer wins over what was
    // asked, and so does a value that is not a bool, even 0, which ends as true. Without a prefs
    // object the asked value stands.
    QTest::newRow("answer says on") << false << QByteArray(R"({"prefs":{"receipts":true}})") << true;
    QTest::newRow("receipts not a bool") << false << QByteArray(R"({"prefs":{"receipts":0}})") << true;
    QTest::newRow("no prefs object") << false << QByteArray(R"({"ok":true})") << false;
}

void TestAccount::receiptsFollowTheAnswer() {
    QFETCH(bool, on);
    QFETCH(QByteArray, answer);
    QFETCH(bool, receipts);
    Rig rig;
    const QString me = rig.signIn();
    // Starts from the opposite value, so a call that changes nothing cannot pass the rows that
    // expect the asked value.
    rig.store->receipts = !on;
    if (!answer.isEmpty()) rig.service->failWith(QStringLiteral("/api/quel/prefs"), 200, answer);
    QCOMPARE(QCoro::waitFor(rig.store->setReceipts(on)), std::nullopt);
    QCOMPARE(rig.store->receipts, receipts);
    // Only the service's own answer comes with a real change of its records, so an injected one
    // leaves nothing to compare.
    if (answer.isEmpty()) QCOMPARE(rig.service->accounts().receiptsOf(me), on);
}

void TestAccount::deleteAccountSignsOutWithANote_data() {
    QTest::addColumn<int>("status"); // injected, 0 none
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("error");
    QTest::newRow("deleted") << 0 << QByteArray() << "";
    // An account the service reports as already closed counts as deleted: no error, and the same
    // sign-out and note as a real deletion.
    QTest::newRow("already closed") << 410 << QByteArray(R"({"error":"This account has been closed.","closed":true})")
                                    << "";
    QTest::newRow("refused") << 409 << errorBody(QStringLiteral("Finish your open orders first."))
                             << "Finish your open orders first.";
}

void TestAccount::deleteAccountSignsOutWithANote() {
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, error);
    Rig rig;
    const QString me = rig.signIn();
    rig.start();
    QCOMPARE(rig.store->phase, Phase::ready);
    if (status) rig.service->failWith(QStringLiteral("/api/cv-account/delete"), status, body);
    const auto result = QCoro::waitFor(rig.store->deleteAccount(QStringLiteral("  moving on ")));
    QCOMPARE(result.value_or(QString()), error);
    // A refusal keeps the person signed in and the account in place, and the sign-out checks below
    // do not apply.
    if (!error.isEmpty()) {
        QCOMPARE(rig.store->phase, Phase::ready);
        QVERIFY(rig.service->hasUser(me));
        return;
    }
    // The sign-out may still be under way when deleteAccount returns, so the phase and the closing
    // flag are awaited before the note is taken.
    QTRY_COMPARE(rig.store->phase, Phase::signedOut);
    QTRY_VERIFY(!rig.store->closing);
    QCOMPARE(rig.store->takeSignedOutNote(),
             std::optional<QString>(QStringLiteral("Your Quelmo account has been deleted.")));
    // The saved session is emptied to a jar without cookies, so the next start has nothing to sign
    // in with.
    QCOMPARE(rig.secure.values().value(QStringLiteral("cookies")), QStringLiteral("{}"));
    // The injected 410 answers in place of the real deletion, so only the row without one can
    // check the user and the trimmed reason.
    if (!status) {
        QVERIFY(!rig.service->hasUser(me));
        QCOMPARE(rig.service->accounts().deleteReasons(), QStringList{QStringLiteral("moving on")});
    }
}

// Deletes the account and keeps how that ended (a coroutine lambda's captures
// would not outlive the call).
static QCoro::Task<void> deleteInto(QuelStore *store, std::optional<QString> *result, bool *ended) {
    *result = co_await store->deleteAccount(QStringLiteral("moving on"));
    *ended = true;
}

void TestAccount::deleteAccountNoteWhenTheSessionEndsFirst() {
    // The service ends the session (and the live line) before its answer comes:
    // the line's next request is refused, and that sign-out must carry the note.
    Rig rig;
    const QString me = rig.signIn();
    // Replaces the pause of the live line with one that ends at once, so its next request comes
    // right after the session ends and well before the slow answer.
    rig.store->liveWait = [](std::chrono::milliseconds) -> QCoro::Task<void> { co_return; };
    rig.start();
    QCOMPARE(rig.store->phase, Phase::ready);
    // The line must be open before the deletion starts, or there would be nothing for the ended
    // session to cut off.
    QTRY_VERIFY_WITH_TIMEOUT(rig.service->openStreams(me) > 0, 30000);
    rig.service->slowBody(QStringLiteral("/api/cv-account/delete"), 1500);
    // A text that no real outcome gives. Success is an empty optional, so starting with one would
    // look like a finished deletion.
    std::optional<QString> result = QStringLiteral("(not ended)");
    bool ended = false;
    // The task writes through pointers to the two locals above. They are declared before it, so
    // they are still there for as long as it can run.
    QCoro::Task<void> deleting = deleteInto(rig.store.get(), &result, &ended);
    QTRY_VERIFY_WITH_TIMEOUT(rig.store->phase == Phase::signedOut || ended, 30000);
    // Either order is allowed, so the one that happened is recorded here and the note is taken
    // exactly once, at the point that fits it.
    const bool signedOutFirst = !ended;
    // What the login page shows when it comes up now (or, when the answer came
    // first, once the sign-out it brings is done).
    if (signedOutFirst)
        QCOMPARE(rig.store->takeSignedOutNote(),
                 std::optional<QString>(QStringLiteral("Your Quelmo account has been deleted.")));
    QTRY_VERIFY_WITH_TIMEOUT(ended, 30000);
    // The deletion still counts as done, although the sign-out may have overtaken its answer.
    QCOMPARE(result, std::nullopt);
    QTRY_COMPARE(rig.store->phase, Phase::signedOut);
    QTRY_VERIFY(!rig.store->closing);
    if (!signedOutFirst)
        QCOMPARE(rig.store->takeSignedOutNote(),
                 std::optional<QString>(QStringLiteral("Your Quelmo account has been deleted.")));
    QCOMPARE(rig.store->signedOutNote, std::nullopt); // shown once, never again later
    QVERIFY(!rig.service->hasUser(me));
}

void TestAccount::serviceProgramPrintsTheCode() {
    // The program sends no mail: the code reaches the person on its console.
    QProcess program;
    // Port 0 lets the system choose a free port, so runs side by side do not collide. The real
    // address is then read from what the program prints.
    program.start(QStringLiteral(QUEL_BIN_DIR "/quelmo-service"),
                  {QStringLiteral("--http"), QStringLiteral("--demo"), QStringLiteral("--port"), QStringLiteral("0")});
    QVERIFY(program.waitForStarted());
    QString output;
    // The comma expression is evaluated anew at each try: it appends what has arrived since, then
    // tests the whole text. The output can come in pieces, and a single read might split the line.
    QTRY_VERIFY_WITH_TIMEOUT((output += QString::fromUtf8(program.readAllStandardOutput()),
                              output.contains(QLatin1String("listening on "))), 10000);
    const auto at = QRegularExpression(QStringLiteral("listening on (\\S+)")).match(output);
    QVERIFY(at.hasMatch());

    const LoadsEnd loadsEnd;
    MemorySecureStore secure;
    // Over plain HTTP no CA file is needed, so only the base address is set.
    Settings settings;
    settings.baseUrl = at.captured(1);
    Api api(&secure, settings);
    KeyRing ring(&api, &secure);
    QuelStore store(&api, &ring);
    const CodeSent sent = sendCode(&store, signInWith(QStringLiteral("9876500001")));
    // The demo account is found by its number, so the client sees only the masked address, while
    // the line on the console below has it in full.
    QCOMPARE(sent.to, std::optional<QString>(QStringLiteral("as***@demo.quelmo.test")));
    const QRegularExpression line(QStringLiteral("sign-in code for asha@demo\\.quelmo\\.test: ([0-9]{6})"));
    QTRY_VERIFY_WITH_TIMEOUT((output += QString::fromUtf8(program.readAllStandardOutput()),
                              line.match(output).hasMatch()), 10000);
    const QString code = line.match(output).captured(1);
    // The check uses the number again, since the masked address could not identify the account.
    QCOMPARE(QCoro::waitFor(store.verifyCode(QStringLiteral("9876500001"), code)), std::nullopt);
    QCOMPARE(store.phase, Phase::ready);
    QCOMPARE(store.email, QStringLiteral("asha@demo.quelmo.test"));
    QTRY_COMPARE(store.displayName, QStringLiteral("Asha Verma"));
    // The service runs until it is stopped, and waiting reaps it before the test returns. If a
    // check above fails and returns early, the QProcess destructor ends the program instead.
    program.kill();
    program.waitForFinished();
}

// Creates a QCoreApplication, which provides the event loop the waits need without a display. The
// moc include after it is required because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestAccount)
#include "test_account.moc"
