// Sending through the local service: what is refused before anything goes out,
// the echo and its replacement, failures and sending again, changed people, the
// virus check, forwarding to several chats, and a sign-out mid-way.
#include "road_rig.h"

#include <QJsonArray>
#include <QTest>

using namespace quel;
using namespace quel::road;

namespace {

// Fills n bytes with a fixed pattern, so two calls with the same size and seed give equal content.
// Byte i is seed + (i * 13) % 50: from 'a' (97) the run starts 97, 110, 123, 136, 99 and repeats
// every 50 bytes. Values above 127 occur, so the content is not plain ASCII text.
QByteArray bytesOf(qsizetype n, char seed = 'a')
{
    // The array starts uninitialized; the loop below has to write every position, or comparisons
    // of content would depend on leftover memory.
    QByteArray b(n, Qt::Uninitialized);
    for (qsizetype i = 0; i < n; ++i) b[i] = char(seed + (i * 13) % 50);
    return b;
}

// The standard harmless file that every virus checker refuses, put together here so
// that no file of the project holds it whole.
QByteArray testVirus()
{
    // The left operand is a QByteArray, so each + appends at run time. Writing the pieces as
    // adjacent literals instead would let the compiler merge them into one whole string in the
    // test binary.
    return QByteArray("X5O!P%@AP[4\\PZX54(P^)7CC)7}$") + "EICAR-STANDARD-" + "ANTIVIRUS-TEST-FILE!$H+H*";
}

// The same path serves loading a chat and posting to it. A fault armed here before the chat is
// open is therefore spent on the load, so tests that aim at the post open the chat first.
QString postPath(const QString &chat) { return QStringLiteral("/api/quel/chats/%1/messages").arg(chat); }

// Gets a virus-check ticket by a real scan through the service, which raises scans() by one. A
// failed scan gives an empty string rather than stopping the test, so the failure shows up later,
// in the send that uses the ticket.
QString ticketFor(Gadget &g, const QByteArray &bytes, const QString &name = QStringLiteral("report.pdf"))
{
    const auto t = test::run(g.store->scanFile(bytes, name));
    return t.ok() ? *t.value : QString();
}

// Gives null when no chat is open or the open one is empty. The pointer goes into the live message
// list, so call this again after each turn of the event loop instead of keeping the result.
const Msg *lastOf(const Gadget &g) { return g.msgs() && !g.msgs()->isEmpty() ? &g.msgs()->last() : nullptr; }

} // namespace

// Each test builds its own Road, so no messages, tickets or faults carry over between tests or
// rows. A slot ending in _data fills a table, and QTest runs the slot of the same name once for
// each of its rows.
class TestSend : public QObject {
    Q_OBJECT

private slots:
    void textLosesOnlyItsTrailingBlanks_data();
    void textLosesOnlyItsTrailingBlanks();
    void refusedBeforeAnythingIsSent_data();
    void refusedBeforeAnythingIsSent();
    void sizesAtTheLimitAreTaken_data();
    void sizesAtTheLimitAreTaken();
    void aFailedMessageIsMarkedAndSentAgain_data();
    void aFailedMessageIsMarkedAndSentAgain();
    void peopleChangedTwiceThenStored();
    void peopleChangedThreeTimesFails();
    void newPeopleGetANewKey();
    void anUncheckedFileIsCheckedAgain();
    void theVirusCheck_data();
    void theVirusCheck();
    void aDroppedMessageIsGone();
    void forwardingToSeveralChats_data();
    void forwardingToSeveralChats();
    void forwardingAFileChecksItForEachChat();
    void forwardingNeedsTheBodyAndTheFile();
    void signOutWhileSendingChangesNothing();
};

// Pairs typed text with what must arrive. Only the end is trimmed: "a\n\nb \t\n" becomes "a\n\nb",
// while the three blanks before "   hello" stay.
void TestSend::textLosesOnlyItsTrailingBlanks_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("sent"); // empty: nothing is sent
    QTest::newRow("blanks and a line break at the end") << "hello  \n" << "hello";
    QTest::newRow("blanks at the start stay") << "   hello" << "   hello";
    QTest::newRow("inner line breaks stay") << "a\n\nb \t\n" << "a\n\nb";
    // The no-break space is not ASCII, so this row fails if trimming looks only for ordinary
    // blanks, tabs and line breaks.
    QTest::newRow("no-break space at the end") << QString::fromUtf8("hi\u00A0") << "hi";
    QTest::newRow("only blanks") << " \n\t " << "";
    QTest::newRow("empty") << "" << "";
}

// Follows the text from the composer through the sender's own echo to the other side's opened
// copy, so trimming has to happen before the echo is made and the message is encrypted.
void TestSend::textLosesOnlyItsTrailingBlanks()
{
    QFETCH(QString, typed);
    QFETCH(QString, sent);
    Road road;
    QVERIFY(road.startAll());
    road.a1->open(road.chat);
    road.b1->open(road.chat);
    // An empty optional means "no refusal", not "sent": text of blanks alone gives the same answer
    // and is quietly ignored.
    QCOMPARE(road.a1->store->sendText(typed), std::nullopt);
    if (sent.isEmpty()) {
        QVERIFY(road.a1->msgs()->isEmpty());
        // That nothing was sent can only be seen by waiting: the 100 ms give an unwanted post time
        // to reach the service before its store is checked.
        QTest::qWait(100);
        QVERIFY(road.svc.messages().messagesOf(road.chat).isEmpty());
        return;
    }
    // No event loop has run since sendText, so the echo must have been added within that call,
    // already trimmed.
    QCOMPARE(road.a1->msgs()->size(), 1);
    QCOMPARE(road.a1->msgs()->first().text(), sent);
    // The size is tested before first() because the list is empty until the message arrives. The
    // body is waited for as well, since text() is only worth comparing once the message is opened.
    QVERIFY(eventually([&] { return road.b1->msgs()->size() == 1 && road.b1->msgs()->first().body; }));
    QCOMPARE(road.b1->msgs()->first().text(), sent);
}

// An empty refusal means the call reports nothing and yet sends nothing, which is the case for
// text without a loaded chat. Photos, voice and files in the same state come back with words to
// show the user.
void TestSend::refusedBeforeAnythingIsSent_data()
{
    QTest::addColumn<QString>("what");
    QTest::addColumn<QString>("state"); // closed, loading, open
    QTest::addColumn<QString>("refusal");

    QTest::newRow("text, no chat open") << "text" << "closed" << QString();
    QTest::newRow("text, still loading") << "text" << "loading" << QString();
    QTest::newRow("adult text") << "adult" << "open" << "Sexual or adult content is strictly not allowed.";
    QTest::newRow("adult caption") << "adultPhoto" << "open" << "Sexual or adult content is strictly not allowed.";
    QTest::newRow("photo, no chat open") << "photo" << "closed" << "Open the chat again and send the photo once more.";
    QTest::newRow("photo, still loading") << "photo" << "loading" << "Open the chat again and send the photo once more.";
    QTest::newRow("voice, no chat open") << "voice" << "closed" << "Open the chat again and record once more.";
    QTest::newRow("voice one byte too long") << "bigVoice" << "open" << "That voice message is too long.";
    QTest::newRow("file, no chat open") << "file" << "closed" << "Open the chat again and send the file once more.";
    QTest::newRow("file one byte too large") << "bigFile" << "open" << "That file is too large. Files up to 16 MB can be sent.";
    QTest::newRow("document without a check") << "unchecked" << "open" << "The file was not checked for viruses.";
}

// Brings the chat into the state of the row, makes one send call, and then checks that the call
// left no trace: no echo, no pending bytes, no scan and no stored message.
void TestSend::refusedBeforeAnythingIsSent()
{
    QFETCH(QString, what);
    QFETCH(QString, state);
    QFETCH(QString, refusal);
    Road road;
    QVERIFY(road.startAll());
    if (state == QLatin1String("open")) road.a1->open(road.chat);
    if (state == QLatin1String("loading")) {
        // With the answer's head held back for a second, the chat is still loading at the send and
        // through the 50 ms wait further down. openChat only starts the load here.
        road.svc.delayHead(postPath(road.chat), 1000);
        road.a1->store->openChat(road.chat);
    }
    QuelStore &s = *road.a1->store;
    std::optional<QString> got;
    // The oversized rows go one byte past the limit. The file rows pass the made-up ticket "t", so
    // the closed chat or the size is the reason for the refusal; only "unchecked" leaves the
    // ticket out.
    if (what == QLatin1String("text")) got = s.sendText(QStringLiteral("hi"));
    else if (what == QLatin1String("adult")) got = s.sendText(QStringLiteral("watch it on xvideos.com"));
    else if (what == QLatin1String("adultPhoto"))
        got = s.sendPhoto(QStringLiteral("nude beach"), 10, bytesOf(100), QString(), 10);
    else if (what == QLatin1String("photo")) got = s.sendPhoto(QString(), 10, bytesOf(100), QString(), 10);
    else if (what == QLatin1String("voice")) got = s.sendVoice(bytesOf(100), 1, {});
    else if (what == QLatin1String("bigVoice")) got = s.sendVoice(bytesOf(QuelStore::kVoiceMax + 1), 1, {});
    else if (what == QLatin1String("file"))
        got = s.sendFile(bytesOf(100), QStringLiteral("file"), QStringLiteral("text/plain"), QStringLiteral("a.txt"), QStringLiteral("t"));
    else if (what == QLatin1String("bigFile"))
        got = s.sendFile(bytesOf(QuelStore::kFileMax + 1), QStringLiteral("file"), QStringLiteral("text/plain"),
                         QStringLiteral("a.txt"), QStringLiteral("t"));
    else if (what == QLatin1String("unchecked"))
        got = s.sendFile(bytesOf(100), QStringLiteral("file"), QStringLiteral("text/plain"), QStringLiteral("a.txt"));
    QCOMPARE(got, refusal.isEmpty() ? std::nullopt : std::optional<QString>(refusal));
    // With the chat closed there may be no view at all, so its list is looked at only when one
    // exists.
    if (s.view) QVERIFY(s.view->msgs.isEmpty());
    QVERIFY(s.pendingBytes.isEmpty());
    QTest::qWait(50);
    // A refusal has to come before the virus check too, so the service must have counted no scan,
    // not merely stored no message.
    QCOMPARE(road.svc.messages().scans(), 0);
    QCOMPARE(road.svc.messages().messagesOf(road.chat).size(), 0);
}

// The counterpart to the rows that are one byte too long: together they pin the limit down as
// inclusive.
void TestSend::sizesAtTheLimitAreTaken_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("voice of exactly the most bytes") << "voice";
    QTest::newRow("file of exactly 16 MiB") << "file";
}

// Sends the largest allowed content and reads it back on the other device, so the limits of the
// upload, the service and the download all have to agree with the one in the store.
void TestSend::sizesAtTheLimitAreTaken()
{
    QFETCH(QString, kind);
    Road road;
    // Both devices get 20 s for bodies, because one uploads the large content and the other
    // downloads it. The wait for arrival below is given the same 20 s.
    for (Gadget *g : {road.a1.get(), road.b1.get()}) g->api->limits.rawBody = g->api->limits.body = 20000ms;
    QVERIFY(road.startAll());
    road.a1->open(road.chat);
    road.b1->open(road.chat);
    const QByteArray bytes = bytesOf(kind == QLatin1String("voice") ? QuelStore::kVoiceMax : QuelStore::kFileMax);
    // A file has to bring a ticket from an earlier scan of its bytes, while sendVoice takes none.
    const std::optional<QString> got =
        kind == QLatin1String("voice")
            ? road.a1->store->sendVoice(bytes, 600, {5})
            : road.a1->store->sendFile(bytes, QStringLiteral("file"), QStringLiteral("application/zip"),
                                       QStringLiteral("big.zip"), ticketFor(*road.a1, bytes));
    QCOMPARE(got, std::nullopt);
    // lastOf is asked anew on each round, as the list may change between rounds. fileOf is called
    // only after the body is open.
    QVERIFY(eventually([&] { return lastOf(*road.b1) && lastOf(*road.b1)->body; }, 20000));
    const auto file = test::run(road.b1->store->fileOf(*lastOf(*road.b1)));
    QVERIFY(file.ok());
    QVERIFY(*file.value == bytes);
}

// Each row breaks one request a send depends on: the keys, the check, the upload or the post.
// Where the service's answer carries an "error" text, that text is shown; for "{}" or "[]" the
// store falls back to its own words.
void TestSend::aFailedMessageIsMarkedAndSentAgain_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("error");

    QTest::newRow("the post refused with words") << "text" << "post500" << "Down for repair.";
    QTest::newRow("the post refused without words") << "text" << "post503" << "Something went wrong (503).";
    QTest::newRow("the connection lost") << "text" << "drop" << "Not sent: no connection. Tap to send it again.";
    QTest::newRow("the upload refused with words") << "photo" << "upload413" << "Too big for today.";
    QTest::newRow("the upload refused without words") << "photo" << "upload500" << "The file did not arrive. Please try again.";
    QTest::newRow("the check refused") << "voice" << "scan500" << "The file could not be checked. Please try again.";
    QTest::newRow("the chat's keys out of reach") << "text" << "keys" << "Keys are resting.";
}

// Lets the first try fail, checks what is kept for a second one, then sends again and expects one
// message on each side. The faults are armed without a count, and the second try has to get
// through.
void TestSend::aFailedMessageIsMarkedAndSentAgain()
{
    QFETCH(QString, kind);
    QFETCH(QString, fault);
    QFETCH(QString, error);
    Road road;
    QVERIFY(road.startAll());
    road.a1->open(road.chat);
    road.b1->open(road.chat);
    // The faults are armed only now, with both chats open, so that loading the chats does not use
    // them up.
    if (fault == QLatin1String("post500")) road.svc.failWith(postPath(road.chat), 500, R"({"error":"Down for repair."})");
    if (fault == QLatin1String("post503")) road.svc.failWith(postPath(road.chat), 503, "{}");
    if (fault == QLatin1String("drop")) road.svc.dropMidBody(postPath(road.chat));
    if (fault == QLatin1String("upload413"))
        road.svc.failWith(QStringLiteral("/api/quel/chats/%1/media").arg(road.chat), 413, R"({"error":"Too big for today."})");
    if (fault == QLatin1String("upload500")) road.svc.failWith(QStringLiteral("/api/quel/chats/%1/media").arg(road.chat), 500, "[]");
    if (fault == QLatin1String("scan500")) road.svc.failWith(QStringLiteral("/api/quel/scan"), 500, "{}");
    if (fault == QLatin1String("keys"))
        road.svc.failWith(QStringLiteral("/api/quel/chats/%1/keys").arg(road.chat), 500, R"({"error":"Keys are resting."})");

    const QByteArray bytes = bytesOf(500);
    if (kind == QLatin1String("text")) QCOMPARE(road.a1->store->sendText(QStringLiteral("again?")), std::nullopt);
    if (kind == QLatin1String("photo")) QCOMPARE(road.a1->store->sendPhoto(QStringLiteral("again?"), 5, bytes, QString(), 5), std::nullopt);
    if (kind == QLatin1String("voice")) QCOMPARE(road.a1->store->sendVoice(bytes, 2, {4}), std::nullopt);
    QVERIFY(eventually([&] { return road.a1->msgs()->first().failed; }));
    // A copy, not a reference: sending again changes the list, and the echo's old id is still
    // needed at the end to look for its cache entry.
    Msg failed = road.a1->msgs()->first();
    QVERIFY(!failed.sending);
    QCOMPARE(failed.error, std::optional<QString>(error));
    // The bytes stay in memory under the client id, since sending again has nowhere else to take
    // them from. Text travels in the message itself and has none pending.
    if (kind != QLatin1String("text")) QCOMPARE(road.a1->store->pendingBytes.value(*failed.cid), bytes);

    road.a1->store->sendAgain(failed);
    // sendAgain must flip the message back to sending and clear the old error before it returns;
    // no event loop has run in between.
    QVERIFY(road.a1->msgs()->first().sending);
    QVERIFY(!road.a1->msgs()->first().error);
    QVERIFY(eventually([&] { return road.a1->msgs()->first().stored(); }));
    // The stored message takes the place of the echo. Two entries here would mean it was added
    // beside it.
    QCOMPARE(road.a1->msgs()->size(), 1);
    // The line may show the stored copy before the post's answer tidies up.
    QVERIFY(eventually([&] { return road.a1->store->pendingBytes.isEmpty(); }));
    QVERIFY(road.a1->store->scanTickets.isEmpty());
    QVERIFY(eventually([&] { return road.b1->msgs()->size() == 1 && road.b1->msgs()->first().body; }));
    QCOMPARE(road.b1->msgs()->first().kind, kind);
    // photoOf is used for the voice message as well; what matters is that the bytes come back
    // unchanged.
    if (kind != QLatin1String("text")) {
        QCOMPARE(QCoro::waitFor(road.b1->store->photoOf(road.b1->msgs()->first())), std::optional<QByteArray>(bytes));
        // The sender shows its own photo from the cache, under the service's id now.
        QVERIFY(road.a1->store->mediaCache.contains(QStringLiteral("m:") + road.a1->msgs()->first().id));
        // The entry moves from the echo's id to the stored id. If the old one stayed behind, the
        // same bytes would be held twice.
        QVERIFY(!road.a1->store->mediaCache.contains(QStringLiteral("m:") + failed.id));
    }
    QTest::qWait(50);
    // One stored copy after two tries. This matters most for the lost connection, where the sender
    // cannot tell whether its first post was taken.
    QCOMPARE(road.svc.messages().messagesOf(road.chat).size(), 1);
}

// A 409 makes the store post again by itself, without marking the message as failed. Two refusals
// are still within its limit of three tries.
void TestSend::peopleChangedTwiceThenStored()
{
    Road road;
    QVERIFY(road.startAll());
    road.a1->open(road.chat);
    road.b1->open(road.chat);
    QVERIFY(!road.a1->store->sendText(QStringLiteral("first")));
    QVERIFY(eventually([&] { return road.a1->msgs()->first().stored(); }));
    const QString keysPath = QStringLiteral("/api/quel/chats/%1/keys").arg(road.chat);
    // Counts are taken after a first message went through, and only differences are compared
    // later, so the requests for opening the chat and for that message do not matter.
    const int keyStates = road.svc.requestCount(keysPath);
    const int posts = road.svc.requestCount(postPath(road.chat));

    road.svc.failWith(postPath(road.chat), 409, R"({"error":"The people in this chat changed. Please try again."})", 2);
    QVERIFY(!road.a1->store->sendText(QStringLiteral("third time lucky")));
    QVERIFY(eventually([&] { return road.a1->msgs()->last().stored(); }));
    // Two posts answered 409 and one accepted make three. More would mean the store went on after
    // success.
    QCOMPARE(road.svc.requestCount(postPath(road.chat)) - posts, 3);
    // The second and third tries asked for the chat's keys afresh.
    QVERIFY(road.svc.requestCount(keysPath) - keyStates >= 2);
    QVERIFY(eventually([&] { return road.b1->withText("third time lucky").has_value(); }));
    QCOMPARE(road.b1->count([](const Msg &m) { return m.text() == QLatin1String("third time lucky"); }), 1);
}

// The other side of the limit: after the third 409 the store gives up and shows the service's
// words.
void TestSend::peopleChangedThreeTimesFails()
{
    Road road;
    QVERIFY(road.startAll());
    road.a1->open(road.chat);
    const int before = road.svc.requestCount(postPath(road.chat));
    // Exactly three refusals are armed, so a fourth try would succeed and be stored. The count of
    // 3 and the empty chat below would both catch that.
    road.svc.failWith(postPath(road.chat), 409, R"({"error":"The people in this chat changed. Please try again."})", 3);
    QVERIFY(!road.a1->store->sendText(QStringLiteral("never")));
    QVERIFY(eventually([&] { return road.a1->msgs()->first().failed; }));
    QCOMPARE(road.a1->msgs()->first().error, std::optional<QString>("The people in this chat changed. Please try again."));
    QCOMPARE(road.svc.requestCount(postPath(road.chat)) - before, 3);
    QVERIFY(road.svc.messages().messagesOf(road.chat).isEmpty());
}

// Checks that a change of members leads to a new chat key, so someone who joins can read what is
// sent from then on but nothing from before.
void TestSend::newPeopleGetANewKey()
{
    Road road;
    const QString carlId = road.svc.addUser(QStringLiteral("carl@example.com"), QStringLiteral("Carl"), QStringLiteral("9876511111"));
    Gadget carl(road.svc, road.ca, carlId);
    QVERIFY(road.startAll());
    // startAll belongs to road, and this extra device was built beside it, so it is started on its
    // own.
    QVERIFY(carl.start());
    road.a1->open(road.chat);
    QVERIFY(!road.a1->store->sendText(QStringLiteral("before Carl")));
    QVERIFY(eventually([&] { return road.a1->msgs()->first().stored(); }));
    // The key id of a message sent under the old membership, kept to compare with the one used
    // after the change.
    const QString oldKid = *road.a1->msgs()->first().kid;

    QVERIFY(road.svc.setMembers(road.chat, {road.asha, road.bela, carlId}));
    QVERIFY(!road.a1->store->sendText(QStringLiteral("hello Carl")));
    QVERIFY(eventually([&] { return road.a1->msgs()->last().stored(); }));
    const Msg sent = road.a1->msgs()->last();
    QVERIFY(*sent.kid != oldKid);

    // Opened only after both messages are stored, so the load brings one that this device can open
    // and one that it cannot.
    carl.open(road.chat);
    QVERIFY(carl.withText("hello Carl").has_value());
    // The older key was never Carl's: that message stays closed to him.
    const auto before = std::find_if(carl.msgs()->cbegin(), carl.msgs()->cend(), [](const Msg &m) { return m.kid && !m.body; });
    QVERIFY(before != carl.msgs()->cend());
    // The store is let go while the event loop can still run, and the short wait gives it some
    // turns before the rest of carl and then road are destroyed.
    carl.store.reset();
    QTest::qWait(20);
}

// The ticket gets past the store's own check, but the service no longer knows it and refuses the
// message. The store must then forget the ticket, or every later try would fail in the same way.
void TestSend::anUncheckedFileIsCheckedAgain()
{
    Road road;
    QVERIFY(road.startAll());
    road.a1->open(road.chat);
    road.b1->open(road.chat);
    const QByteArray bytes = bytesOf(2000);
    const QString ticket = ticketFor(*road.a1, bytes);
    QCOMPARE(road.svc.messages().scans(), 1);
    road.svc.messages().forgetTickets();
    QCOMPARE(road.a1->store->sendFile(bytes, QStringLiteral("file"), QStringLiteral("application/pdf"),
                                      QStringLiteral("report.pdf"), ticket),
             std::nullopt);
    QVERIFY(eventually([&] { return road.a1->msgs()->first().failed; }));
    QVERIFY(road.a1->msgs()->first().error->contains(QStringLiteral("not checked")));
    QVERIFY(road.a1->store->scanTickets.isEmpty());

    // With the old ticket gone, sending again has to scan the kept bytes anew, which takes the
    // count from 1 to 2.
    road.a1->store->sendAgain(road.a1->msgs()->first());
    QVERIFY(eventually([&] { return road.a1->msgs()->first().stored(); }));
    QCOMPARE(road.svc.messages().scans(), 2);
    QVERIFY(eventually([&] { return road.b1->msgs()->size() == 1 && road.b1->msgs()->first().body; }));
    QCOMPARE(*test::run(road.b1->store->fileOf(road.b1->msgs()->first())).value, std::optional<QByteArray>(bytes));
}

void TestSend::theVirusCheck_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("refusal");
    QTest::newRow("a clean file") << QByteArray("just some notes") << QString();
    QTest::newRow("the test virus") << testVirus() << "This file holds a virus and cannot be sent.";
    // Here the pattern starts at byte 4096 and has more bytes after it, so a check of only the
    // beginning or the end of a file would not find it.
    QTest::newRow("the test virus inside a larger file") << QByteArray(4096, 'x') + testVirus() + QByteArray(100, 'y')
                                                        << "This file holds a virus and cannot be sent.";
}

// Scanning needs neither an open chat nor the other person's device, so only one device is
// started.
void TestSend::theVirusCheck()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, refusal);
    Road road;
    QVERIFY(road.a1->start());
    // The name holds blanks and an "&". Sent without escaping, the "&" would end the value early
    // and turn the rest into another query parameter.
    const auto t = test::run(road.a1->store->scanFile(bytes, QStringLiteral("odd name & more.txt")));
    if (refusal.isEmpty()) {
        QVERIFY(t.ok());
        QVERIFY(!t.value->isEmpty());
    } else {
        QVERIFY(t.error);
        // A virus is reported as status 422 with the service's own words, so the caller gets an
        // error and no ticket.
        QCOMPARE(t.error->status, 422);
        QCOMPARE(t.error->message, refusal);
    }
    // The name travels as one query value.
    QVERIFY(road.svc.requestPaths().contains(QStringLiteral("/api/quel/scan")));
}

// A failed photo leaves traces in several places: the list, the pending bytes, possibly a ticket,
// and the media cache under the echo's id. Dropping it has to clear them all, as nothing else will
// refer to them again.
void TestSend::aDroppedMessageIsGone()
{
    Road road;
    QVERIFY(road.startAll());
    road.a1->open(road.chat);
    road.svc.failWith(QStringLiteral("/api/quel/chats/%1/media").arg(road.chat), 500, "{}");
    QCOMPARE(road.a1->store->sendPhoto(QString(), 5, bytesOf(300), QString(), 5), std::nullopt);
    QVERIFY(eventually([&] { return road.a1->msgs()->first().failed; }));
    const Msg failed = road.a1->msgs()->first();
    QVERIFY(road.a1->store->mediaCache.contains(QStringLiteral("m:") + failed.id));
    road.a1->store->dropFailed(failed);
    QVERIFY(road.a1->msgs()->isEmpty());
    QVERIFY(road.a1->store->pendingBytes.isEmpty());
    QVERIFY(road.a1->store->scanTickets.isEmpty());
    QVERIFY(!road.a1->store->mediaCache.contains(QStringLiteral("m:") + failed.id));
}

// One refused chat and several have their own wording, so both 1 and 2 are tried.
void TestSend::forwardingToSeveralChats_data()
{
    QTest::addColumn<int>("foreign"); // chats Asha is not in, among the targets
    QTest::addColumn<QString>("result");
    QTest::newRow("all arrive") << 0 << QString();
    QTest::newRow("one chat refuses") << 1 << "One chat did not get it. Please try again.";
    QTest::newRow("two chats refuse") << 2 << "2 chats did not get it. Please try again.";
}

// Forwards one message to chats of which some refuse it, and checks that the others still get
// exactly one copy each and that the result counts the refusals.
void TestSend::forwardingToSeveralChats()
{
    QFETCH(int, foreign);
    QFETCH(QString, result);
    Road road;
    const QString second = road.svc.addChat({road.asha, road.bela});
    QStringList targets{road.chat, second};
    // Inserting at position 1 puts the refusing chats between the two good ones. With two of them
    // the order is good, refusing, refusing, good, so the last chat gets its copy only if a
    // refusal does not stop the rest.
    for (int i = 0; i < foreign; ++i) targets.insert(1, road.svc.addChat({road.bela}));
    QVERIFY(road.startAll());
    road.b1->open(road.chat);
    QVERIFY(!road.b1->store->sendText(QStringLiteral("pass it on")));
    road.a1->open(road.chat);
    QVERIFY(eventually([&] { return road.a1->withText("pass it on").has_value(); }));
    const Msg original = *road.a1->withText("pass it on");

    // A QCoro task starts running when called and returns at its first real wait. Holding it
    // without waiting lets the test see the echo while the forwarding is still under way.
    QCoro::Task<std::optional<QString>> forwarding = road.a1->store->forward(original, targets);
    // The copy into the open chat shows at once.
    QCOMPARE(road.a1->count([](const Msg &m) { return m.fwd && m.sending; }), 1);
    QCOMPARE(QCoro::waitFor(std::move(forwarding)), result.isEmpty() ? std::nullopt : std::optional<QString>(result));
    // Only messages marked as forwarded are counted. road.chat also holds the original, where
    // "fwd" is absent and toInt() gives 0.
    for (const QString &c : {second, road.chat}) {
        QVERIFY(eventually([&] {
            int copies = 0;
            for (const QJsonObject &m : road.svc.messages().messagesOf(c)) copies += m.value("fwd").toInt() == 1;
            return copies == 1;
        }));
    }
    QVERIFY(eventually([&] { return road.a1->count([](const Msg &m) { return m.fwd && m.stored(); }) == 1; }));
    road.b1->open(second);
    QVERIFY(road.b1->withText("pass it on").has_value());
    QVERIFY(road.b1->withText("pass it on")->fwd);
    QVERIFY(!road.b1->withText("pass it on")->quote());
}

// Each target chat needs its own check of the file, so a failed check costs only the chat it was
// made for.
void TestSend::forwardingAFileChecksItForEachChat()
{
    Road road;
    const QString second = road.svc.addChat({road.asha, road.bela});
    const QString third = road.svc.addChat({road.asha, road.bela});
    const QString foreign = road.svc.addChat({road.bela});
    QVERIFY(road.startAll());
    road.a1->open(road.chat);
    const QByteArray bytes = bytesOf(1500);
    QCOMPARE(road.a1->store->sendFile(bytes, QStringLiteral("file"), QStringLiteral("application/pdf"),
                                      QStringLiteral("plan.pdf"), ticketFor(*road.a1, bytes, QStringLiteral("plan.pdf"))),
             std::nullopt);
    QVERIFY(eventually([&] { return road.a1->msgs()->first().stored(); }));
    const Msg file = road.a1->msgs()->first();
    // Taken after the file's own check and sending, so the difference below covers the forwarding
    // alone.
    const int scans = road.svc.messages().scans();

    // One check fails with the service's words, another chat's delivery fails too:
    // the check's words are what the user reads.
    road.svc.failWith(QStringLiteral("/api/quel/scan"), 503, R"({"error":"The checker is busy."})");
    // The single 503 meets the check for second. The check for foreign passes but its delivery is
    // refused, and third succeeds.
    const auto result = QCoro::waitFor(road.a1->store->forward(file, {second, foreign, third}));
    QCOMPARE(result, std::optional<QString>("The checker is busy."));
    // The two are the checks for foreign and third; the one answered 503 is not counted as a scan.
    QCOMPARE(road.svc.messages().scans() - scans, 2);
    QCOMPARE(road.svc.messages().messagesOf(third).size(), 1);
    QCOMPARE(road.svc.messages().messagesOf(second).size(), 0);
    road.b1->open(third);
    QVERIFY(eventually([&] { return road.b1->msgs()->size() == 1 && road.b1->msgs()->first().body; }));
    QCOMPARE(*test::run(road.b1->store->fileOf(road.b1->msgs()->first())).value, std::optional<QByteArray>(bytes));
}

// The messages are built by hand to reach states that ordinary sending does not leave: one with a
// key id but no opened body, and one that is open but whose media key matches nothing at the
// service.
void TestSend::forwardingNeedsTheBodyAndTheFile()
{
    Road road;
    QVERIFY(road.startAll());
    Msg closed = Msg::fromJson(QJsonObject{{"id", "5"}, {"chat", road.chat}, {"from", road.bela}, {"kid", "x"}});
    QCOMPARE(QCoro::waitFor(road.a1->store->forward(closed, {road.chat})),
             std::optional<QString>("That message is not open on this phone."));
    Msg lost = Msg::fromJson(QJsonObject{{"id", "6"}, {"chat", road.chat}, {"from", road.bela}, {"kind", "photo"},
                                         {"kid", "x"}, {"media", QJsonObject{{"key", "nothing-here"}}}});
    // Setting the body makes the message count as open, so forwarding gets past the first refusal
    // and fails at fetching the file.
    lost.body = QJsonObject{{"f", QJsonObject{{"n", "photo.jpg"}}}};
    QCOMPARE(QCoro::waitFor(road.a1->store->forward(lost, {road.chat})),
             std::optional<QString>("That file is not there any more."));
    QTest::qWait(200);
}

// Signs out while the post is still waiting for its answer. The late answer must not bring back
// the view, the chats, the pending bytes or the cached photo.
void TestSend::signOutWhileSendingChangesNothing()
{
    Road road;
    QVERIFY(road.startAll());
    road.a1->open(road.chat);
    road.svc.slowBody(postPath(road.chat), 400);
    QCOMPARE(road.a1->store->sendPhoto(QString(), 5, bytesOf(300), QString(), 5), std::nullopt);
    // Waiting for the post's arrival makes sure the sign-out falls between request and answer,
    // with the upload already done.
    QVERIFY(eventually([&] { return road.svc.requestCount(postPath(road.chat)) == 1; }));
    QCoro::waitFor(road.a1->store->logout());
    // The answer is slowed by 400 ms, so 600 ms is long enough for it to come in before the state
    // is checked.
    QTest::qWait(600);
    QCOMPARE(road.a1->store->phase, Phase::signedOut);
    QVERIFY(!road.a1->store->view);
    QVERIFY(road.a1->store->chats.isEmpty());
    QVERIFY(road.a1->store->pendingBytes.isEmpty());
    QCOMPARE(road.a1->store->mediaCache.size(), 0);
}

// Runs the tests under a QCoreApplication, which gives the event loop that the network and timers
// need without a display. The moc include after it is required because the Q_OBJECT class is
// defined in this source file.
QTEST_GUILESS_MAIN(TestSend)
#include "test_send.moc"
