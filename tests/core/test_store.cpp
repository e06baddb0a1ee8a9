// The store's sign-in against the local service: phases, start errors, the text
// scale, restarts, sign-outs and the request wrapper.
#include "store_harness.h"

#include <QJsonArray>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <stdexcept>

using namespace quel;
using namespace quel::testing;

// Lets the data tables below hold Phase in typed columns, since QtTest keeps every cell as a
// QVariant. The macro belongs at global scope, which is why the type is spelled with its
// namespace.
Q_DECLARE_METATYPE(quel::Phase)

namespace quel {
// Phase names in failure messages.
char *toString(Phase p) {
    switch (p) {
    case Phase::starting: return qstrdup("starting");
    case Phase::needPhone: return qstrdup("needPhone");
    case Phase::ready: return qstrdup("ready");
    case Phase::signedOut: return qstrdup("signedOut");
    }
    // Reached only by a value that matches none of the cases. It is a heap copy too, because the
    // caller frees whatever it gets.
    return qstrdup("?");
}
} // namespace quel

namespace {

QByteArray json(const QJsonObject &o) { return QJsonDocument(o).toJson(QJsonDocument::Compact); }

// Builds the body the tests expect the client to read a message from: a text under "error" is
// shown as it stands, while other shapes fall back to a general text.
QByteArray errorBody(const QString &text) {
    QJsonObject o;
    o.insert(QStringLiteral("error"), text);
    return json(o);
}

// The same body plus the "closed" flag. With status 410 the flag is what makes the store log out;
// the row "410 not closed" further down sends the status without it and the user stays signed in.
QByteArray closedBody(const QString &text) {
    QJsonObject o;
    o.insert(QStringLiteral("error"), text);
    o.insert(QStringLiteral("closed"), true);
    return json(o);
}

// One request as a store operation.
QCoro::Task<void> call(Api *api, QString method, QString path) {
    // The strings are parameters by value, so the coroutine frame owns its own copies while the
    // request is under way. The Api is a bare pointer and has to outlive the task; the callers
    // ensure that by waiting for the task while their Rig is still in scope.
    co_await api->req(method, path);
}

// The message of a failed request, "" when it succeeded.
QCoro::Task<QString> failureOf(Api *api, QString path) {
    try {
        const QString get = QStringLiteral("GET");
        // The answer itself is dropped, as only the failure matters here. Awaiting inside the try
        // is what brings the exception to the handler; anything other than an ApiError passes on
        // to whoever awaits this task.
        co_await api->req(get, path);
    } catch (const ApiError &e) {
        co_return e.message;
    }
    co_return QString();
}

QCoro::Task<void> failPlainly() {
    throw std::runtime_error("broken");
    // Never reached, yet needed: a co_return is what makes this function a coroutine. Without it
    // the throw would happen in the plain call, before any task existed, instead of being stored
    // in the task and rethrown when it is awaited.
    co_return;
}

QCoro::Task<void> nothing() { co_return; }

} // namespace

// Runs the store against a local service and an in-memory secure store, both reached through a
// Rig. Each slot with a _data partner runs once per row of that table. Every test builds its own
// Rig, so no state passes between tests or rows; within a test, the session, stored values and
// injected answers are put in place before the step that is to meet them.
class TestStore : public QObject {
    Q_OBJECT

private slots:
    void signsInAsThePhoneDecides_data();
    void signsInAsThePhoneDecides();
    void readsTheAccountAnswer_data();
    void readsTheAccountAnswer();
    void failedStartShowsWhy_data();
    void failedStartShowsWhy();
    void textScaleComesFromTheSecureStore_data();
    void textScaleComesFromTheSecureStore();
    void secondStartOvertakesTheFirst();
    void overtakenWhileWaitingForThePhone_data();
    void overtakenWhileWaitingForThePhone();
    void notificationsCoalesce();
    void readyArmsKeyHealing();
    void twoClosedAnswersLogOutOnce();
    void closedAccountAtStartSignsOutWithANote();
    void logoutForgetsTheUserButKeepsSettings_data();
    void logoutForgetsTheUserButKeepsSettings();
    void logoutFinishesWhenTheSecureStoreFails();
    void listenersSeeEachStep_data();
    void listenersSeeEachStep();
    void askTurnsFailuresIntoTexts_data();
    void askTurnsFailuresIntoTexts();
    void liveLineIdIsTenLettersOrDigits();
};

void TestStore::signsInAsThePhoneDecides_data() {
    QTest::addColumn<bool>("tls");
    QTest::addColumn<QByteArray>("phoneAnswer"); // empty: the service's own answer
    QTest::addColumn<Phase>("phase");
    QTest::addColumn<QString>("phone");

    // Each case runs over both transports, so a difference between https and http shows up as one
    // failing row with the transport in its name.
    for (bool tls : {true, false}) {
        const char *via = tls ? "https" : "http";
        QTest::addRow("%s: phone present", via) << tls << QByteArray() << Phase::ready << QStringLiteral("9876543210");
        QTest::addRow("%s: phone empty", via) << tls << QByteArray(R"({"phone":""})") << Phase::needPhone << QString();
        QTest::addRow("%s: phone missing", via) << tls << QByteArray(R"({})") << Phase::needPhone << QString();
        // The digits are the same as in the first row, but as a JSON number. Only a text counts as
        // a phone, so the store still asks for one.
        QTest::addRow("%s: phone a number", via)
            << tls << QByteArray(R"({"phone":9876543210})") << Phase::needPhone << QString();
        QTest::addRow("%s: answer not an object", via)
            << tls << QByteArray(R"(["9876543210"])") << Phase::needPhone << QString();
    }
}

void TestStore::signsInAsThePhoneDecides() {
    QFETCH(bool, tls);
    QFETCH(QByteArray, phoneAnswer);
    QFETCH(Phase, phase);
    QFETCH(QString, phone);

    Rig rig(tls);
    const QString id = rig.signIn();
    // Despite its name, failWith replaces the answer whatever the status; with 200 it feeds the
    // store a well-delivered reply of an odd shape. An empty cell leaves the service's own answer
    // in place.
    if (!phoneAnswer.isEmpty()) rig.service->failWith(QStringLiteral("/api/accounts/app/phone"), 200, phoneAnswer);
    QSignalSpy changed(rig.store.get(), &QuelStore::changed);

    rig.start();

    QCOMPARE(rig.store->phase, phase);
    QCOMPARE(rig.store->startError, std::nullopt);
    QCOMPARE(rig.store->userId, id);
    QCOMPARE(rig.store->email, QStringLiteral("asha@example.com"));
    QCOMPARE(rig.store->ring->user, id);
    // An unset phone and an empty one are treated alike here, because the rows that end in
    // needPhone only require that no number is known.
    QCOMPARE(rig.store->phone.value_or(QString()), phone);
    // The signal is delivered through the event loop, not from inside the start, so the check has
    // to keep the loop turning for a while.
    QTRY_VERIFY(changed.count() >= 1);
}

void TestStore::readsTheAccountAnswer_data() {
    QTest::addColumn<QByteArray>("me");
    QTest::addColumn<QString>("userId");
    QTest::addColumn<QString>("email");

    QTest::newRow("texts") << QByteArray(R"({"id":"u9","email":"a@b.c"})") << "u9" << "a@b.c";
    QTest::newRow("id a whole number") << QByteArray(R"({"id":42,"email":"a@b.c"})") << "42" << "a@b.c";
    // 4.2e1 is the whole number 42, so the id must come out as "42" and not in the notation the
    // service used.
    QTest::newRow("id in exponent form") << QByteArray(R"({"id":4.2e1,"email":"a@b.c"})") << "42" << "a@b.c";
    // 9007199254740993 is 2^53 + 1, which a double cannot hold: it would round to
    // 9007199254740992. The row fails if the id ever passes through a double on its way to text.
    QTest::newRow("id beyond 2^53 kept exact") << QByteArray(R"({"id":9007199254740993})") << "9007199254740993" << "";
    QTest::newRow("email missing") << QByteArray(R"({"id":"u9"})") << "u9" << "";
    QTest::newRow("email null") << QByteArray(R"({"id":"u9","email":null})") << "u9" << "";
    // A number is turned into text for the email, unlike the phone, where a number counts as no
    // phone at all.
    QTest::newRow("email a number") << QByteArray(R"({"id":"u9","email":7})") << "u9" << "7";
}

void TestStore::readsTheAccountAnswer() {
    QFETCH(QByteArray, me);
    QFETCH(QString, userId);
    QFETCH(QString, email);

    Rig rig;
    rig.signIn();
    rig.service->failWith(QStringLiteral("/api/accounts/me"), 200, me);
    // Stands for what an earlier account left in the store. The start has to clear it, or the new
    // user would appear under the old name.
    rig.store->displayName = QStringLiteral("left from before");

    rig.start();

    QCOMPARE(rig.store->phase, Phase::ready);
    QCOMPARE(rig.store->userId, userId);
    // The key ring must follow the very same text as userId, also when the service sent the id as
    // a number.
    QCOMPARE(rig.store->ring->user, userId);
    QCOMPARE(rig.store->email, email);
    QVERIFY(rig.store->displayName.isEmpty());
}

void TestStore::failedStartShowsWhy_data() {
    QTest::addColumn<bool>("tls");
    QTest::addColumn<bool>("session");
    QTest::addColumn<bool>("dead");
    QTest::addColumn<int>("status");        // injected answer to /api/accounts/me; 0: none
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<Phase>("phase");
    QTest::addColumn<QString>("startError"); // "" = none

    for (bool tls : {true, false}) {
        const char *via = tls ? "https" : "http";
        // No session is an ordinary outcome: the phase moves to signedOut and no error is set. The
        // 401 and 403 rows end the same way, and their texts are not shown as a start error.
        QTest::addRow("%s: no session", via) << tls << false << false << 0 << QByteArray() << Phase::signedOut << QString();
        QTest::addRow("%s: 401", via) << tls << true << false << 401 << errorBody(QStringLiteral("Please sign in again."))
                                      << Phase::signedOut << QString();
        QTest::addRow("%s: 403", via) << tls << true << false << 403 << errorBody(QStringLiteral("Not allowed."))
                                      << Phase::signedOut << QString();
        // Other failures leave the phase at starting and put the reason in startError. The
        // service's own text wins when there is one.
        QTest::addRow("%s: 500 with a text", via)
            << tls << true << false << 500 << errorBody(QStringLiteral("The service is resting.")) << Phase::starting
            << QStringLiteral("The service is resting.");
        // The error is a number, so there is no text to show and the message is made from the
        // status instead: 500 gives "Something went wrong (500)."
        QTest::addRow("%s: 500 with a number", via)
            << tls << true << false << 500 << QByteArray(R"({"error":7})") << Phase::starting
            << QStringLiteral("Something went wrong (500).");
        QTest::addRow("%s: unreachable", via)
            << tls << true << true << 0 << QByteArray() << Phase::starting << QStringLiteral("No internet connection.");
    }
    // From here on the status is 200 but the account cannot be used. The message then carries no
    // status number, since the request itself succeeded.
    QTest::addRow("answer not an object") << true << true << false << 200 << QByteArray(R"(["me"])") << Phase::starting
                                          << QStringLiteral("Something went wrong. Please try again.");
    QTest::addRow("answer not JSON") << true << true << false << 200 << QByteArray("hello") << Phase::starting
                                     << QStringLiteral("Something went wrong. Please try again.");
    QTest::addRow("account without an id") << true << true << false << 200 << QByteArray(R"({"email":"a@b.c"})")
                                           << Phase::starting << QStringLiteral("Something went wrong. Please try again.");
    QTest::addRow("account with an empty id") << true << true << false << 200 << QByteArray(R"({"id":""})")
                                              << Phase::starting << QStringLiteral("Something went wrong. Please try again.");
    // A list holding a usable id is still refused; the store does not reach inside it for "u1".
    QTest::addRow("account with an id that is a list") << true << true << false << 200 << QByteArray(R"({"id":["u1"]})")
                                              << Phase::starting << QStringLiteral("Something went wrong. Please try again.");
    QTest::addRow("account with a null id") << true << true << false << 200
                                            << QByteArray(R"({"id":null,"email":"a@b.c"})") << Phase::starting
                                            << QStringLiteral("Something went wrong. Please try again.");
}

void TestStore::failedStartShowsWhy() {
    QFETCH(bool, tls);
    QFETCH(bool, session);
    QFETCH(bool, dead);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(Phase, phase);
    QFETCH(QString, startError);

    Rig rig(tls, dead);
    // Without this call the rig has no session, which is all that the "no session" rows need.
    if (session) rig.signIn();
    if (status) rig.service->failWith(QStringLiteral("/api/accounts/me"), status, body);
    // Taken before the start to compare with afterwards. In rows without a session the lookup may
    // find no entry, and the comparison then holds as long as the start does not write one.
    const QString cookiesBefore = rig.secure.values().value(QStringLiteral("cookies"));

    rig.start();

    QCOMPARE(rig.store->phase, phase);
    QCOMPARE(rig.store->startError.value_or(QString()), startError);
    // value_or above cannot tell an unset error from one set to an empty text. This check can, and
    // it requires the error to be truly unset when none is expected.
    QCOMPARE(rig.store->startError.has_value(), !startError.isEmpty());
    QVERIFY(rig.store->userId.isEmpty());
    QVERIFY(!rig.store->healTimer);
    // A failed start never ends the saved session.
    QCOMPARE(rig.secure.values().value(QStringLiteral("cookies")), cookiesBefore);
    // The phone is asked for only after the account answer was accepted, so a start that fails
    // earlier must not have sent that request. The unreachable rows are left out of the count.
    if (!dead) QCOMPARE(rig.service->requestCount(QStringLiteral("/api/accounts/app/phone")), 0);
}

void TestStore::textScaleComesFromTheSecureStore_data() {
    QTest::addColumn<bool>("present");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<bool>("unreadable");
    QTest::addColumn<double>("scale");

    QTest::newRow("a number") << true << QStringLiteral("1.25") << false << 1.25;
    QTest::newRow("a whole number") << true << QStringLiteral("2") << false << 2.0;
    QTest::newRow("letters") << true << QStringLiteral("big") << false << 1.0;
    // A leading number is not enough: the whole text has to parse, so "1.25x" gives the default
    // 1.0 and not 1.25.
    QTest::newRow("number then letters") << true << QStringLiteral("1.25x") << false << 1.0;
    QTest::newRow("empty") << true << QString() << false << 1.0;
    QTest::newRow("not a finite number") << true << QStringLiteral("inf") << false << 1.0;
    QTest::newRow("missing") << false << QString() << false << 1.0;
    // A failed read differs from a missing entry. Missing means the default 1.0; unreadable says
    // nothing about the user's choice, so the 1.5 already in use stays.
    QTest::newRow("store unreadable") << true << QStringLiteral("1.25") << true << 1.5;
}

void TestStore::textScaleComesFromTheSecureStore() {
    QFETCH(bool, present);
    QFETCH(QString, stored);
    QFETCH(bool, unreadable);
    QFETCH(double, scale);

    Rig rig;
    rig.signIn();
    if (present) rig.secure.values().insert(QStringLiteral("quel_font"), stored);
    if (unreadable) rig.secure.unreadable.insert(QStringLiteral("quel_font"));
    // 1.5 differs from the default 1.0 and from every stored number in the table, so the final
    // value tells which source won.
    rig.store->fontScale->set(1.5); // what the run had before this start

    rig.start();

    QCOMPARE(rig.store->phase, Phase::ready);
    QCOMPARE(rig.store->fontScale->value(), scale);
}

void TestStore::secondStartOvertakesTheFirst() {
    Rig rig;
    const QString id = rig.signIn();
    rig.service->delayHead(QStringLiteral("/api/accounts/me"), 2000);

    // A QCoro task begins to run when it is called, so the request goes out without awaiting it.
    // The task is kept in a variable so that it can be waited for after the second start is done.
    auto first = rig.store->start();
    QTRY_COMPARE(rig.service->requestCount(QStringLiteral("/api/accounts/me")), 1); // held by the service
    auto second = rig.store->start();
    QCoro::waitFor(std::move(second));
    QCOMPARE(rig.store->phase, Phase::ready);

    // The late answer names someone else, and there is no phone any more: had the
    // first run gone on, it would show that account and ask for a phone.
    rig.service->failWith(QStringLiteral("/api/accounts/me"), 200,
                          QByteArray(R"({"id":"u-late","email":"late@example.com"})"));
    rig.service->setPhone(id, QString());
    // Runs the overtaken start to its very end, so that the checks below see anything it might
    // still have changed.
    QCoro::waitFor(std::move(first));

    QCOMPARE(rig.service->requestCount(QStringLiteral("/api/accounts/me")), 2);
    // Both runs asked for the account, but only the second went on to the phone. A count of 2
    // would mean the first run continued after its late answer.
    QCOMPARE(rig.service->requestCount(QStringLiteral("/api/accounts/app/phone")), 1);
    QCOMPARE(rig.store->phase, Phase::ready);
    QCOMPARE(rig.store->userId, id);
    QCOMPARE(rig.store->email, QStringLiteral("asha@example.com"));
    QCOMPARE(rig.store->ring->user, id);
    QCOMPARE(rig.store->phone, std::optional<QString>(QStringLiteral("9876543210")));
    // Two starts leave gen at 2; the late answer of the first run must not move it.
    QCOMPARE(rig.store->gen, qint64(2));
}

void TestStore::overtakenWhileWaitingForThePhone_data() {
    QTest::addColumn<QString>("by"); // what overtakes the first run: "start" or "signedOut"
    QTest::newRow("a second start") << "start";
    QTest::newRow("a forced sign-out") << "signedOut";
}

void TestStore::overtakenWhileWaitingForThePhone() {
    QFETCH(QString, by);
    Rig rig;
    const QString id = rig.signIn();
    const QString phonePath = QStringLiteral("/api/accounts/app/phone");
    // This time the first run is held one step later than in the test above: its account answer
    // has been accepted and only the phone is outstanding.
    rig.service->delayHead(phonePath, 1500);

    auto first = rig.store->start();
    QTRY_COMPARE(rig.service->requestCount(phonePath), 1); // held by the service
    if (by == QLatin1String("start")) {
        QCoro::waitFor(rig.store->start());
        QCOMPARE(rig.store->phase, Phase::ready);
    } else {
        // A 401 on any path sent through ask forces a sign-out, so a path that plays no part in
        // the start is used and the held phone request stays untouched.
        rig.service->failWith(QStringLiteral("/api/anything"), 401, errorBody(QStringLiteral("Please sign in again.")));
        QCoro::waitFor(rig.store->ask([api = rig.api.get()] {
            return call(api, QStringLiteral("GET"), QStringLiteral("/api/anything"));
        }));
        QCOMPARE(rig.store->phase, Phase::signedOut);
    }
    // These values are read after the overtaking step has finished and before the first run is let
    // go, so any difference later on comes from the first run.
    const Phase settled = rig.store->phase;
    const std::optional<QString> phone = rig.store->phone;
    const qint64 gen = rig.store->gen;

    // The first run's answer comes late and says there is no phone (or, signed out,
    // still names one): it must change nothing.
    if (by == QLatin1String("start")) rig.service->setPhone(id, QString());
    QCoro::waitFor(std::move(first));
    // Lets queued events run as well, in case the late answer left work behind that the task
    // itself does not wait for.
    QCoreApplication::processEvents();

    QCOMPARE(rig.store->phase, settled);
    QCOMPARE(rig.store->phone, phone);
    QCOMPARE(rig.store->gen, gen);
    QCOMPARE(rig.store->startError, std::nullopt);
}

void TestStore::notificationsCoalesce() {
    Rig rig;
    QSignalSpy changed(rig.store.get(), &QuelStore::changed);
    QString seen;
    // Reads the name at the moment of delivery, which shows what a listener would draw, not what
    // was set when the notification was asked for.
    connect(rig.store.get(), &QuelStore::changed, this, [&] { seen = rig.store->displayName; });

    rig.store->notifyListeners();
    rig.store->displayName = QStringLiteral("first");
    rig.store->notifyListeners();
    rig.store->displayName = QStringLiteral("last");
    rig.store->notifyListeners();
    QCOMPARE(changed.count(), 0); // never inside the stretch itself

    QTRY_COMPARE(changed.count(), 1);
    QCOMPARE(seen, QStringLiteral("last")); // listeners see the end of the stretch
    QCoreApplication::processEvents();
    // Three calls have led to one signal, and another turn of the event loop brings no more.
    QCOMPARE(changed.count(), 1);

    // Once a signal has gone out, the next call must schedule a new one. If the pending mark were
    // never reset, listeners would stay silent from here on.
    rig.store->notifyListeners();
    QTRY_COMPARE(changed.count(), 2);
}

void TestStore::readyArmsKeyHealing() {
    Rig rig;
    rig.signIn();
    rig.start();
    QCOMPARE(rig.store->phase, Phase::ready);
    // A QPointer turns null when its timer is destroyed. The checks below need that to see the old
    // timer go; a plain pointer would dangle.
    QPointer<QTimer> timer = rig.store->healTimer;
    QVERIFY(timer);
    QVERIFY(timer->isActive());
    QVERIFY(!timer->isSingleShot());
    QCOMPARE(timer->interval(), 60000);

    // A second entry into ready replaces the timer rather than adding one.
    rig.start();
    QVERIFY(rig.store->healTimer);
    QVERIFY(rig.store->healTimer != timer);
    // The old timer may be destroyed later through the event loop, hence the wait.
    QTRY_VERIFY(!timer);
    // The store is the parent of its timers, so counting its child timers finds a leftover that
    // healTimer no longer points to.
    QCOMPARE(rig.store->findChildren<QTimer *>().size(), 1);

    // A forced sign-out stops healing.
    rig.service->failWith(QStringLiteral("/api/accounts/me"), 401, errorBody(QStringLiteral("Please sign in again.")));
    // Sent through ask on purpose, since ask is what turns a 401 into a sign-out; a bare request
    // would only throw.
    QCoro::waitFor(rig.store->ask([api = rig.api.get()] {
        return call(api, QStringLiteral("GET"), QStringLiteral("/api/accounts/me"));
    }));
    QCOMPARE(rig.store->phase, Phase::signedOut);
    QVERIFY(!rig.store->healTimer);
}

void TestStore::twoClosedAnswersLogOutOnce() {
    Rig rig;
    rig.signIn();
    rig.start();
    QCOMPARE(rig.store->phase, Phase::ready);

    // Keep the logout running while the second answer comes in.
    rig.service->delayHead(QStringLiteral("/api/accounts/logout"), 300);
    rig.service->failWith(QStringLiteral("/api/accounts/me"), 410, closedBody(QStringLiteral("This account was closed.")));
    rig.service->failWith(QStringLiteral("/api/accounts/app/phone"), 410, closedBody(QStringLiteral("Closed again.")));

    // Plain requests (not through ask), so only the closed-account hook reacts.
    const QString first = QCoro::waitFor(failureOf(rig.api.get(), QStringLiteral("/api/accounts/me")));
    QVERIFY(rig.store->closing);
    QCOMPARE(rig.store->phase, Phase::ready); // the logout is still on its way
    const QString second = QCoro::waitFor(failureOf(rig.api.get(), QStringLiteral("/api/accounts/app/phone")));
    QCOMPARE(first, QStringLiteral("This account was closed."));
    // Ignoring the second answer applies to the logout alone: the caller still receives that
    // request's own message.
    QCOMPARE(second, QStringLiteral("Closed again."));

    QTRY_VERIFY(!rig.store->closing);
    QCOMPARE(rig.store->phase, Phase::signedOut);
    QCOMPARE(rig.service->requestCount(QStringLiteral("/api/accounts/logout")), 1);
    // After a logout the saved cookies are an empty JSON object; the entry is emptied, not
    // removed.
    QCOMPARE(rig.secure.values().value(QStringLiteral("cookies")), QStringLiteral("{}"));
    // The note keeps the text of the answer that began the logout; "Closed again." must not
    // replace it.
    QCOMPARE(rig.store->takeSignedOutNote(), std::optional<QString>(QStringLiteral("This account was closed.")));
    QCOMPARE(rig.store->takeSignedOutNote(), std::nullopt); // shown once

    // Signed out, a later closed answer starts nothing.
    rig.service->failWith(QStringLiteral("/api/accounts/me"), 410, closedBody(QStringLiteral("Once more.")));
    QCoro::waitFor(rig.store->ask([api = rig.api.get()] {
        return call(api, QStringLiteral("GET"), QStringLiteral("/api/accounts/me"));
    }));
    QVERIFY(!rig.store->closing);
    QCOMPARE(rig.store->signedOutNote, std::nullopt);
    QCOMPARE(rig.service->requestCount(QStringLiteral("/api/accounts/logout")), 1);
}

void TestStore::closedAccountAtStartSignsOutWithANote() {
    Rig rig;
    const QString id = rig.signIn();
    // The service itself now reports the account as closed, so the real answer is tested here and
    // not an injected one.
    rig.service->closeAccount(id);

    rig.start();

    // The logout is set off by the closed answer and may outlast the start, so both its phase and
    // the end of closing are waited for.
    QTRY_COMPARE(rig.store->phase, Phase::signedOut);
    QTRY_VERIFY(!rig.store->closing);
    // The reason reaches the user as the sign-out note. Setting it as a start error too would show
    // it twice and suggest that a retry could help.
    QCOMPARE(rig.store->startError, std::nullopt);
    QCOMPARE(rig.service->requestCount(QStringLiteral("/api/accounts/logout")), 1);
    QCOMPARE(rig.secure.values().value(QStringLiteral("cookies")), QStringLiteral("{}"));
    QCOMPARE(rig.store->takeSignedOutNote(), std::optional<QString>(QStringLiteral("This account has been closed.")));
}

void TestStore::logoutForgetsTheUserButKeepsSettings_data() {
    QTest::addColumn<bool>("tls");
    QTest::addColumn<bool>("serviceFails");
    QTest::newRow("https") << true << false;
    QTest::newRow("http") << false << false;
    // The service answers the logout with 500, yet this side must still forget the user
    // completely; every check of the test holds for this row as well.
    QTest::newRow("service refuses the logout") << true << true;
}

void TestStore::logoutFinishesWhenTheSecureStoreFails() {
    Rig rig;
    const QString id = rig.signIn();
    rig.secure.values().insert(QStringLiteral("push_user"), id);
    rig.start();
    QCOMPARE(rig.store->phase, Phase::ready);
    rig.store->chats.append(Chat{QStringLiteral("c1")});
    // Switched on only after the start, so that the logout is the step that meets the failing
    // writes.
    rig.secure.inner.failWrites = true;

    QCoro::waitFor(rig.store->logout());

    QCOMPARE(rig.store->phase, Phase::signedOut);
    QVERIFY(rig.store->chats.isEmpty());
    QVERIFY(rig.store->userId.isEmpty());
    QCOMPARE(rig.service->requestCount(QStringLiteral("/api/accounts/logout")), 1);
    // The service ended the session even though this side could not forget it.
    rig.secure.inner.failWrites = false;
    // Writes work again, so this start runs under normal conditions and signedOut is due to the
    // session having ended, not to a store that is still failing.
    rig.start();
    QCOMPARE(rig.store->phase, Phase::signedOut);
}

void TestStore::listenersSeeEachStep_data() {
    QTest::addColumn<int>("status"); // injected answer to /api/accounts/me; 0: none
    QTest::addColumn<QString>("phone");
    QTest::addColumn<QList<Phase>>("phases");
    QTest::addColumn<QString>("startError");

    QTest::newRow("ready") << 0 << QStringLiteral("9876543210") << QList<Phase>{Phase::starting, Phase::ready}
                           << QString();
    QTest::newRow("needs a phone") << 0 << QString() << QList<Phase>{Phase::starting, Phase::needPhone} << QString();
    QTest::newRow("signed out") << 401 << QString() << QList<Phase>{Phase::starting, Phase::signedOut} << QString();
    // A failure keeps the phase, so listeners see starting twice; what changes between the two
    // notifications is startError. The body is empty, which is why the text is built from the
    // status 502.
    QTest::newRow("failed") << 502 << QString() << QList<Phase>{Phase::starting, Phase::starting}
                            << QStringLiteral("Something went wrong (502).");
}

void TestStore::listenersSeeEachStep() {
    QFETCH(int, status);
    QFETCH(QString, phone);
    QFETCH(QList<Phase>, phases);
    QFETCH(QString, startError);

    Rig rig;
    rig.signIn(phone);
    if (status) rig.service->failWith(QStringLiteral("/api/accounts/me"), status, QByteArray());
    // The profile that ready loads notifies once more when it lands; hold it back
    // so that only the start's own steps are counted, however busy the machine.
    rig.service->delayHead(QStringLiteral("/api/quel/profile"), 20000);
    // A leftover error that the first notification must no longer show, so that a retry does not
    // begin under the old message.
    rig.store->startError = QStringLiteral("from the last try");
    QList<Phase> seen;
    QStringList errors;
    // Both lists grow by one in each call, so the same index in seen and errors describes the same
    // notification.
    connect(rig.store.get(), &QuelStore::changed, this, [&] {
        seen << rig.store->phase;
        errors << rig.store->startError.value_or(QString());
    });

    rig.start();
    QTRY_VERIFY(seen.size() >= phases.size());
    QCoreApplication::processEvents();

    // Entering ready also loads the profile, whose later notifications keep the phase.
    QCOMPARE(seen.mid(0, phases.size()), phases);
    for (qsizetype i = phases.size(); i < seen.size(); ++i) QCOMPARE(seen.at(i), phases.last());
    QCOMPARE(errors.first(), QString()); // the last try's error is gone at once
    // Looks at the notification that ends the start. With two phases that is index 1; later
    // entries may come from the profile and do not matter here.
    QCOMPARE(errors.at(phases.size() - 1), startError);
}

void TestStore::logoutForgetsTheUserButKeepsSettings() {
    QFETCH(bool, tls);
    QFETCH(bool, serviceFails);

    Rig rig(tls);
    const QString id = rig.signIn();
    // The entries seeded here cover both fates: the text scale and the device key have to survive
    // the logout, while the push user, the "ck:" and the "nh:" entries have to go.
    rig.secure.values().insert(QStringLiteral("quel_font"), QStringLiteral("1.25"));
    rig.secure.values().insert(QStringLiteral("push_user"), id);
    rig.secure.values().insert(QStringLiteral("ck:%1|c1|k1").arg(id), QStringLiteral("a2V5"));
    rig.secure.values().insert(QStringLiteral("nh:c1"), QStringLiteral("[1]"));
    rig.secure.values().insert(QStringLiteral("dev:%1").arg(id), QStringLiteral("device"));
    rig.start();
    QCOMPARE(rig.store->phase, Phase::ready);
    rig.store->lists.append(QuelList{QStringLiteral("work")});
    rig.store->chats.append(Chat{QStringLiteral("c1")});
    rig.store->chatsLoaded = true;
    // A running timer of the user's session, owned by the store. The logout has to drop it, or it
    // would fire for someone who is already signed out.
    rig.store->listTimer = new QTimer(rig.store.get());
    rig.store->listTimer->start(300);
    const QString sid = rig.store->sid;
    const qint64 gen = rig.store->gen;
    if (serviceFails) rig.service->failWith(QStringLiteral("/api/accounts/logout"), 500, errorBody(QStringLiteral("No.")));
    QSignalSpy changed(rig.store.get(), &QuelStore::changed);

    QCoro::waitFor(rig.store->logout());

    QCOMPARE(rig.service->requestCount(QStringLiteral("/api/accounts/logout")), 1);
    QCOMPARE(rig.secure.values().value(QStringLiteral("cookies")), QStringLiteral("{}"));
    QCOMPARE(rig.store->phase, Phase::signedOut);
    QVERIFY(rig.store->chats.isEmpty());
    QVERIFY(!rig.store->chatsLoaded);
    QVERIFY(rig.store->userId.isEmpty());
    QVERIFY(rig.store->email.isEmpty());
    QCOMPARE(rig.store->phone, std::nullopt);
    QVERIFY(!rig.store->healTimer);
    QVERIFY(!rig.store->listTimer);
    // A logout moves gen on by exactly one.
    QCOMPARE(rig.store->gen, gen + 1);
    // What survives a sign-out.
    QCOMPARE(rig.store->lists.size(), 1);
    QCOMPARE(rig.store->lists.first().id, QStringLiteral("work"));
    QCOMPARE(rig.store->fontScale->value(), 1.25);
    QCOMPARE(rig.store->sid, sid);
    // Push entries go; the device key stays for the next sign-in.
    QVERIFY(!rig.secure.values().contains(QStringLiteral("push_user")));
    QVERIFY(!rig.secure.values().contains(QStringLiteral("ck:%1|c1|k1").arg(id)));
    QVERIFY(!rig.secure.values().contains(QStringLiteral("nh:c1")));
    QVERIFY(rig.secure.values().contains(QStringLiteral("dev:%1").arg(id)));
    QCOMPARE(rig.secure.values().value(QStringLiteral("quel_font")), QStringLiteral("1.25"));
    QTRY_COMPARE(changed.count(), 1);

    // The next start finds no session.
    rig.start();
    QCOMPARE(rig.store->phase, Phase::signedOut);
    QCOMPARE(rig.store->startError, std::nullopt);
}

void TestStore::askTurnsFailuresIntoTexts_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("text"); // "" = none
    QTest::addColumn<bool>("signsOut");
    QTest::addColumn<bool>("logsOut"); // the closed-account hook ends the session too

    QTest::newRow("success") << "request" << 0 << QByteArray() << QString() << false << false;
    // Signs out without a logout request, so logsOut is false and the saved cookies stay. Only the
    // closed account in the next row sets both flags.
    QTest::newRow("401") << "request" << 401 << errorBody(QStringLiteral("Please sign in again."))
                         << QStringLiteral("Please sign in again.") << true << false;
    QTest::newRow("410 closed") << "request" << 410 << closedBody(QStringLiteral("This account was closed."))
                                << QStringLiteral("This account was closed.") << true << true;
    QTest::newRow("410 not closed") << "request" << 410 << errorBody(QStringLiteral("Gone."))
                                    << QStringLiteral("Gone.") << false << false;
    // A 403 here concerns one request and leaves the user signed in. The same status on the
    // account request of a start ends in signedOut.
    QTest::newRow("403") << "request" << 403 << errorBody(QStringLiteral("Not yours.")) << QStringLiteral("Not yours.")
                         << false << false;
    QTest::newRow("500 without a text") << "request" << 500 << QByteArray()
                                        << QStringLiteral("Something went wrong (500).") << false << false;
    QTest::newRow("connection lost") << "dropped" << 0 << QByteArray() << QStringLiteral("No connection. Please try again.")
                                     << false << false;
    // The exception's own text, "broken", must not reach the user; anything that is not an
    // ApiError gets the general sentence.
    QTest::newRow("not a service failure") << "throws" << 0 << QByteArray()
                                           << QStringLiteral("Something went wrong. Please try again.") << false << false;
    QTest::newRow("nothing to do") << "nothing" << 0 << QByteArray() << QString() << false << false;
}

void TestStore::askTurnsFailuresIntoTexts() {
    QFETCH(QString, kind);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, text);
    QFETCH(bool, signsOut);
    QFETCH(bool, logsOut);

    Rig rig;
    rig.signIn();
    rig.start();
    QCOMPARE(rig.store->phase, Phase::ready);
    const QString path = QStringLiteral("/api/accounts/app/phone");
    // Injected after the start, because the start asks for the same path and would otherwise meet
    // the failure itself.
    if (status) rig.service->failWith(path, status, body);
    if (kind == QLatin1String("dropped")) rig.service->dropMidBody(path);

    // An Operation is a callable that makes the task, not a task already running, so ask itself
    // makes the call. A plain function and a lambda with captures both fit.
    QuelStore::Operation op;
    if (kind == QLatin1String("throws"))
        op = failPlainly;
    else if (kind == QLatin1String("nothing"))
        op = nothing;
    else
        op = [api = rig.api.get(), path] { return call(api, QStringLiteral("GET"), path); };
    const std::optional<QString> result = QCoro::waitFor(rig.store->ask(op));

    QCOMPARE(result.value_or(QString()), text);
    QCOMPARE(result.has_value(), !text.isEmpty());
    if (signsOut) {
        // In the closed case the logout runs beside ask and may finish after it, so the phase is
        // waited for before the fields it clears are checked.
        QTRY_COMPARE(rig.store->phase, Phase::signedOut);
        QVERIFY(rig.store->userId.isEmpty());
        QVERIFY(!rig.store->healTimer);
        QTRY_VERIFY(!rig.store->closing);
        QCOMPARE(rig.service->requestCount(QStringLiteral("/api/accounts/logout")), logsOut ? 1 : 0);
        // A forced sign-out keeps the saved session; only a logout forgets it.
        QCOMPARE(rig.secure.values().value(QStringLiteral("cookies")) == QLatin1String("{}"), logsOut);
    } else {
        QCOMPARE(rig.store->phase, Phase::ready);
        QVERIFY(!rig.store->userId.isEmpty());
        QCOMPARE(rig.service->requestCount(QStringLiteral("/api/accounts/logout")), 0);
    }
}

void TestStore::liveLineIdIsTenLettersOrDigits() {
    Rig rig;
    static const QRegularExpression shape(QStringLiteral("^[a-z0-9]{10}$"));
    QVERIFY2(shape.match(rig.store->sid).hasMatch(), qPrintable(rig.store->sid));

    // A predictable source: it hands out 0, 1, 2 and so on, wrapped to the bound, and records each
    // bound it was asked for, which exposes both the alphabet's order and its size.
    struct Counting : Random {
        quint32 next = 0;
        QList<quint32> bounds;
        quint32 below(quint32 bound) override {
            bounds << bound;
            return next++ % bound;
        }
    } counting;
    // Draws 0 to 9 give a to j, so letters come first in the alphabet.
    QCOMPARE(QuelStore::makeSid(counting), QStringLiteral("abcdefghij"));
    // Ten draws, each with bound 36, that is 26 letters plus 10 digits. The two-argument QList
    // constructor means ten copies of 36.
    QCOMPARE(counting.bounds, QList<quint32>(10, 36));
    // Skips the letters: draws 26 to 35 land on the digits 0 to 9, the end of the alphabet.
    counting.next = 26;
    QCOMPARE(QuelStore::makeSid(counting), QStringLiteral("0123456789"));
    struct Last : Random {
        quint32 below(quint32 bound) override { return bound - 1; }
    } last;
    // Always draws the highest permitted value, 35, which must still fall on the last character
    // and not beyond it.
    QCOMPARE(QuelStore::makeSid(last), QStringLiteral("9999999999"));
}

// Supplies a QCoreApplication without any GUI. Its event loop is what the timers, the queued
// signals, QTRY checks and waitFor depend on.
QTEST_GUILESS_MAIN(TestStore)
#include "test_store.moc"
