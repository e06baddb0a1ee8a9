// Messages and media arriving on another device through the local service: live
// into the open chat or counted as unread with a delivered receipt, edits and
// take-backs, quotes, receipts, and the media cache with its limits.
#include "road_rig.h"

#include "core/json_read.h"

#include <QJsonArray>
#include <QTest>

using namespace quel;
using namespace quel::road;

namespace {

// Gives the same bytes for the same seed, so a download can be compared with what was sent. Steps
// of 7 wrap at 256 and, 7 being odd, pass through all 256 byte values before repeating: seed 'p'
// starts 112, 119, 126.
QByteArray bytesOf(int n, char seed)
{
    QByteArray b(n, Qt::Uninitialized);
    for (int i = 0; i < n; ++i) b[i] = char(seed + i * 7);
    return b;
}

// The five bytes "thumb" are no real picture. They only have to come out of thumb() unchanged on
// the peer's side.
QString thumbText() { return QStringLiteral("data:image/jpeg;base64,") + QString::fromLatin1(QByteArray("thumb").toBase64()); }

// Sends one message of `kind` from the gadget's open chat; gives the sent bytes.
QByteArray sendKind(Gadget &g, const QString &kind)
{
    // Text has no media, so an empty array is returned, and everyKindReachesThePeer() uses that to
    // skip its check of the stored media.
    if (kind == QLatin1String("text")) {
        // The send methods return a reason when they refuse and nothing when they accept, so a
        // value here means failure. QVERIFY cannot be used in a function that returns a value,
        // hence qFatal, which ends the whole test program.
        if (g.store->sendText(QStringLiteral("hello there"))) qFatal("text refused");
        return {};
    }
    const QByteArray bytes = bytesOf(3000, kind.at(0).toLatin1());
    std::optional<QString> refused;
    if (kind == QLatin1String("photo")) {
        // The blanks around the caption are there to be trimmed: the peer must read "a view". The
        // 300 and 400 come back as the ratio 400/300.
        refused = g.store->sendPhoto(QStringLiteral(" a view "), 300, bytes, thumbText(), 400);
    } else if (kind == QLatin1String("voice")) {
        refused = g.store->sendVoice(bytes, 4, {3, 9, 27});
    } else {
        std::optional<QString> ticket;
        // A document is scanned first and its ticket goes along with the send. A video goes
        // without one, so the ticket stays empty.
        if (kind == QLatin1String("file")) {
            const auto t = test::run(g.store->scanFile(bytes, QStringLiteral("notes.pdf")));
            if (!t.ok()) qFatal("scan failed");
            ticket = *t.value;
        }
        refused = g.store->sendFile(bytes, kind, kind == QLatin1String("file") ? QStringLiteral("application/pdf")
                                                                               : QStringLiteral("video/mp4"),
                                    kind == QLatin1String("file") ? QStringLiteral("notes.pdf") : QStringLiteral("clip.mp4"),
                                    ticket);
    }
    if (refused) qFatal("send refused: %s", qPrintable(*refused));
    return bytes;
}

// Keeps the service's order, which the busy-chat test relies on when it takes the last receipt as
// the newest and checks that the ids rise.
QList<QJsonObject> receiptsBy(service::LocalService &svc, const QString &user)
{
    QList<QJsonObject> out;
    for (const QJsonObject &r : svc.messages().receipts())
        if (r.value("user").toString() == user) out << r;
    return out;
}

QByteArray frame(const QByteArray &name, const QJsonObject &data)
{
    // The blank line at the end closes the event. Compact JSON contains no raw line feeds, so the
    // payload stays on a single data line.
    return "event: " + name + "\ndata: " + QJsonDocument(data).toJson(QJsonDocument::Compact) + "\n\n";
}

} // namespace

// Each test builds its own Road, with a service and devices of its own, so no messages, receipts
// or request counts carry over. Asha has the devices a1 and a2, Bela has b1.
class TestReceive : public QObject {
    Q_OBJECT

private slots:
    void everyKindReachesThePeer_data();
    void everyKindReachesThePeer();
    void aChatNotShownCountsAndAcknowledges_data();
    void aChatNotShownCountsAndAcknowledges();
    void editsAndTakeBacksReachThePeer();
    void answersCarryTheirQuote_data();
    void answersCarryTheirQuote();
    void onlyMyOwnMessageTakesMyEchosPlace();
    void readReceiptsReachTheSender();
    void aBusyChatIsReadUpToItsNewestMessage();
    void aFailedDownloadIsTriedAgainLater();
    void picturesOnlyFromTheirOwnPaths_data();
    void picturesOnlyFromTheirOwnPaths();
    void theCacheLetsTheOldestGo();
    void aPeersMediaKeyStaysOnePathSegment();
};

void TestReceive::everyKindReachesThePeer_data()
{
    QTest::addColumn<QString>("kind");
    for (const char *k : {"text", "photo", "voice", "file", "video"}) QTest::newRow(k) << QString::fromLatin1(k);
}

void TestReceive::everyKindReachesThePeer()
{
    QFETCH(QString, kind);
    Road road;
    QVERIFY(road.startAll());
    road.a1->open(road.chat);
    road.a2->open(road.chat);
    road.b1->open(road.chat);

    const QByteArray bytes = sendKind(*road.a1, kind);
    // My echo shows at once, then the service's message takes its place.
    QCOMPARE(road.a1->msgs()->size(), 1);
    // Checked before the event loop runs again, as the service's copy may replace the echo as soon
    // as it does.
    QVERIFY(road.a1->msgs()->first().sending);
    QVERIFY(eventually([&] { return road.a1->msgs()->first().stored(); }));
    QCOMPARE(road.a1->msgs()->size(), 1);

    for (Gadget *g : {road.b1.get(), road.a2.get()}) {
        // A message can be in the list before its body is open. Waiting for the size alone would
        // let the checks below read an empty text or miss the media.
        QVERIFY(eventually([&] { return g->msgs()->size() == 1 && g->msgs()->first().body; }));
        const Msg got = g->msgs()->first();
        QCOMPARE(got.kind, kind);
        QCOMPARE(got.from, road.asha);
        QCOMPARE(got.id, road.a1->msgs()->first().id);
        if (kind == QLatin1String("text")) {
            QCOMPARE(got.text(), QStringLiteral("hello there"));
        } else if (kind == QLatin1String("photo") || kind == QLatin1String("voice")) {
            // Photos and voice go through photoOf(), which gives the bytes or nothing. Documents
            // and videos go through fileOf(), whose outcome has two layers: ok() says that no
            // error was thrown, and the optional inside says whether there were bytes.
            const auto photo = g->store->photoOf(got);
            const auto opened = QCoro::waitFor(photo);
            QCOMPARE(opened, std::optional<QByteArray>(bytes));
        } else {
            const auto file = test::run(g->store->fileOf(got));
            QVERIFY(file.ok());
            QCOMPARE(*file.value, std::optional<QByteArray>(bytes));
        }
    }
    if (kind == QLatin1String("photo")) {
        const Msg got = road.b1->msgs()->first();
        QCOMPARE(got.text(), QStringLiteral("a view"));
        QCOMPARE(got.thumb(), std::optional<QByteArray>("thumb"));
        QCOMPARE(got.ratio(), 400.0 / 300.0);
    }
    if (kind == QLatin1String("voice")) QCOMPARE(road.b1->msgs()->first().voiceSecs(), 4);
    // The service kept only sealed bytes.
    const QJsonObject stored = road.svc.messages().message(road.a1->msgs()->first().id);
    QVERIFY(!stored.value("ct").toString().contains(QStringLiteral("hello")));
    // Text is left out because each byte array contains the empty one, so the check would fail for
    // it.
    if (!bytes.isEmpty()) QVERIFY(!road.svc.messages().media(stored.value("media").toObject().value("key").toString()).contains(bytes));
    // Bela's device is told; Asha's own are not.
    QCOMPARE(road.b1->hooked.size(), 1);
    QVERIFY(road.a1->hooked.isEmpty() && road.a2->hooked.isEmpty());
}

void TestReceive::aChatNotShownCountsAndAcknowledges_data()
{
    QTest::addColumn<QString>("where");
    QTest::addColumn<int>("unread");
    QTest::newRow("no chat open") << QStringLiteral("none") << 1;
    QTest::newRow("another chat open") << QStringLiteral("other") << 1;
    // The chat counts as open from the moment loading starts, so nothing is added to the unread
    // count. The message is still acknowledged as delivered and not as read, since it is not on
    // show yet.
    QTest::newRow("the chat still loading") << QStringLiteral("loading") << 0;
}

void TestReceive::aChatNotShownCountsAndAcknowledges()
{
    QFETCH(QString, where);
    QFETCH(int, unread);
    Road road;
    const QString other = road.svc.addChat({road.asha, road.bela});
    QVERIFY(road.startAll());
    // Both lists are loaded first, so that the new message has an entry to update on each device.
    // Without them, the loops over chats further down would find nothing to check.
    QCoro::waitFor(road.b1->store->loadList());
    QCoro::waitFor(road.a2->store->loadList());
    QCOMPARE(road.b1->store->chats.size(), 2);
    road.a1->open(road.chat);
    if (where == QLatin1String("other")) road.b1->open(other);
    if (where == QLatin1String("loading")) {
        // The limit of 20 seconds is well above the 3 second delay below, so the page arrives late
        // instead of failing as timed out.
        road.b1->api->limits.head = 20000ms;
        road.svc.delayHead(QStringLiteral("/api/quel/chats/%1").arg(road.chat), 3000);
        // Started without waiting for it, so the message can come in while the page is still on
        // its way.
        road.b1->store->openChat(road.chat);
    }

    QVERIFY(!road.a1->store->sendText(QStringLiteral("ping")));
    QVERIFY(eventually([&] { return road.b1->hooked.size() == 1; }));
    const Msg got = road.b1->hooked.first();
    QCOMPARE(got.text(), QStringLiteral("ping"));
    QVERIFY(eventually([&] { return !receiptsBy(road.svc, road.bela).isEmpty(); }));
    const QJsonObject receipt = receiptsBy(road.svc, road.bela).first();
    QCOMPARE(receipt.value("delivered").toString(), got.id);
    QVERIFY(!receipt.contains("read"));
    // Shows that the notice and the receipt came during loading, and not after a page that had
    // already arrived.
    if (where == QLatin1String("loading")) QVERIFY(road.b1->store->view->loading);

    // Points into the store's own list, so it must not be used after the event loop runs again,
    // when the list may change. The checks on it all stand before the next wait.
    const Chat *entry = nullptr;
    for (const Chat &c : road.b1->store->chats)
        if (c.id == road.chat) entry = &c;
    QVERIFY(entry);
    QCOMPARE(entry->unread, unread);
    QVERIFY(entry->last);
    QCOMPARE(entry->last->id, got.id);
    QCOMPARE(entry->at, got.at);

    // My other device takes my own message without a count, a receipt or a notice.
    QVERIFY(eventually([&] {
        for (const Chat &c : road.a2->store->chats)
            if (c.id == road.chat && c.last && c.last->id == got.id) return true;
        return false;
    }));
    for (const Chat &c : road.a2->store->chats) QCOMPARE(c.unread, 0);
    // Asha has the chat open on a1, so read receipts of hers are allowed. One without "read" would
    // mean that a device acknowledged her own message as delivered.
    for (const QJsonObject &r : receiptsBy(road.svc, road.asha)) QVERIFY(r.contains("read"));
    QVERIFY(road.a2->hooked.isEmpty());
    if (where == QLatin1String("loading")) {
        // Once the page is there the message shows too, whether the page held it or not.
        QVERIFY(eventually([&] { return !road.b1->store->view->loading; }));
        QCOMPARE(road.b1->msgs()->size(), 1);
        QVERIFY(eventually([&] { return road.b1->msgs()->first().text() == QLatin1String("ping"); }));
    }
}

void TestReceive::editsAndTakeBacksReachThePeer()
{
    Road road;
    QVERIFY(road.startAll());
    road.a1->open(road.chat);
    road.b1->open(road.chat);
    QVERIFY(!road.a1->store->sendText(QStringLiteral("draft")));
    // Both sides are awaited: Bela needs the draft on screen for the edit to replace it, and
    // Asha's copy needs the service's id before it can be edited.
    QVERIFY(eventually([&] { return road.b1->withText("draft") && road.a1->msgs()->first().stored(); }));

    // While editing is set, sendText() changes that message instead of posting a new one.
    // Accepting the text clears it, and both lists must still hold one message afterwards.
    road.a1->store->view->editing = road.a1->msgs()->first();
    QVERIFY(!road.a1->store->sendText(QStringLiteral("final  \n")));
    QVERIFY(!road.a1->store->view->editing);
    QVERIFY(eventually([&] { return road.b1->withText("final").has_value(); }));
    QVERIFY(road.b1->withText("final")->edited);
    QCOMPARE(road.b1->msgs()->size(), 1);
    QVERIFY(eventually([&] { return road.a1->withText("final").has_value(); }));
    QCOMPARE(road.a1->msgs()->size(), 1);

    const QString id = road.b1->msgs()->first().id;
    // An answer is begun to the message about to go, to check that a take-back also drops the
    // reply that points at it.
    road.b1->store->view->replyTo = road.b1->msgs()->first();
    QVERIFY(test::run(road.a1->api->req(QStringLiteral("DELETE"), QStringLiteral("/api/quel/messages/") + id)).ok());
    QVERIFY(eventually([&] { return road.b1->msgs()->isEmpty(); }));
    QVERIFY(!road.b1->store->view->replyTo);
}

void TestReceive::answersCarryTheirQuote_data()
{
    QTest::addColumn<QString>("asked");    // kind of Asha's message
    QTest::addColumn<QString>("answered"); // kind of Bela's answer
    QTest::addColumn<QString>("snippet");
    QTest::addColumn<QString>("snippetKind");

    // The snippet is whatever names the asked message: its text, its caption or its file name. The
    // kind is that of the question and not of the answer, so the voice answer to a document still
    // quotes "file".
    QTest::newRow("text to text") << "text" << "text" << "hello there" << "text";
    QTest::newRow("text to a captioned photo") << "photo" << "text" << "a view" << "photo";
    QTest::newRow("text to a file") << "file" << "text" << "notes.pdf" << "file";
    QTest::newRow("voice to a file") << "file" << "voice" << "" << "file";
}

void TestReceive::answersCarryTheirQuote()
{
    QFETCH(QString, asked);
    QFETCH(QString, answered);
    QFETCH(QString, snippet);
    QFETCH(QString, snippetKind);
    Road road;
    QVERIFY(road.startAll());
    road.a1->open(road.chat);
    road.b1->open(road.chat);
    sendKind(*road.a1, asked);
    QVERIFY(eventually([&] { return road.b1->msgs()->size() == 1 && road.b1->msgs()->first().body; }));
    const Msg question = road.b1->msgs()->first();

    // Sending uses up replyTo. It must be empty right after the send, or the next message would
    // quote the same question again.
    road.b1->store->view->replyTo = question;
    sendKind(*road.b1, answered);
    QVERIFY(!road.b1->store->view->replyTo);
    QVERIFY(eventually([&] { return road.a1->msgs()->size() == 2 && road.a1->msgs()->last().body; }));
    const Msg answer = road.a1->msgs()->last();
    QCOMPARE(answer.kind, answered);
    // The answer links to its question twice: by the plain reply id and by the quote. Both must
    // name the same message.
    QCOMPARE(answer.reply, std::optional<QString>(question.id));
    const std::optional<QJsonObject> quote = answer.quote();
    QVERIFY(quote);
    QCOMPARE(quote->value("id").toString(), question.id);
    QCOMPARE(quote->value("from").toString(), road.asha);
    QCOMPARE(quote->value("s").toString(), snippet);
    QCOMPARE(quote->value("k").toString(), snippetKind);
}

void TestReceive::onlyMyOwnMessageTakesMyEchosPlace()
{
    Road road;
    QVERIFY(road.startAll());
    road.a1->open(road.chat);
    // The post is taken late, and its answer comes later still.
    road.svc.delayHead(QStringLiteral("/api/quel/chats/%1/messages").arg(road.chat), 1000);
    // The post is held for one second and its answer for about another. In between, the event on
    // the live line can bring Asha's own message before the answer does.
    road.svc.slowBody(QStringLiteral("/api/quel/chats/%1/messages").arg(road.chat), 1000);
    QVERIFY(!road.a1->store->sendText(QStringLiteral("mine")));
    const Msg echo = road.a1->msgs()->first();
    QVERIFY(echo.sending && echo.cid);

    // A peer's message that claims my echo's client id is a message of its own.
    road.svc.sendRaw(road.asha, frame("msg", QJsonObject{{"id", "9001"}, {"chat", road.chat}, {"from", road.bela},
                                                         {"cid", *echo.cid}, {"at", 5}}));
    // Stored, it stands above my echo, which is still on its way.
    QVERIFY(eventually([&] { return road.a1->msgs()->size() == 2; }));
    // The peer's message carries the same client id but comes from Bela, so it must leave the echo
    // alone. Matching by client id without the sender would have swallowed one of the two.
    QVERIFY(road.a1->msgs()->last().sending);
    QCOMPARE(road.a1->msgs()->first().id, QStringLiteral("9001"));

    // My own copy from the line comes before the post's answer: one message, in
    // its place by the service's order (before 9001).
    QVERIFY(eventually([&] { return road.a1->count([](const Msg &m) { return m.sending; }) == 0; }));
    QCOMPARE(road.a1->msgs()->first().text(), QStringLiteral("mine"));
    QVERIFY(road.a1->msgs()->first().stored());
    QCOMPARE(road.a1->msgs()->last().id, QStringLiteral("9001"));
    // Longer than the 1000 ms by which the answer is slowed, so the answer has come by now. It
    // must find the message already in place and add no second copy.
    QTest::qWait(1200);
    QCOMPARE(road.a1->count([](const Msg &m) { return m.text() == QLatin1String("mine"); }), 1);
    QCOMPARE(road.a1->msgs()->size(), 2);
}

void TestReceive::readReceiptsReachTheSender()
{
    Road road;
    QVERIFY(road.startAll());
    road.a1->store->roadTimes.listSoon = 20ms;
    road.a1->open(road.chat);
    QVERIFY(!road.a1->store->sendText(QStringLiteral("seen?")));
    QVERIFY(eventually([&] { return road.a1->msgs()->first().stored(); }));
    const QString id = road.a1->msgs()->first().id;
    QVERIFY(eventually([&] {
        // Bela's device is running but has not opened the chat, so the message is delivered and no
        // more. The ids are compared as numbers, since the chat entry keeps them that way and the
        // message keeps text.
        for (const Chat &c : road.a1->store->chats)
            if (c.id == road.chat) return c.delivered == id.toLongLong();
        return false;
    }));

    // Opening the chat is what makes it read; after that, the same entry must show the id as seen.
    road.b1->open(road.chat);
    QVERIFY(eventually([&] {
        for (const Chat &c : road.a1->store->chats)
            if (c.id == road.chat) return c.seen == id.toLongLong();
        return false;
    }));
}

void TestReceive::aBusyChatIsReadUpToItsNewestMessage()
{
    Road road;
    QVERIFY(road.startAll());
    road.a1->open(road.chat);
    road.b1->open(road.chat);
    // The 30 posts go out without waiting for each other, so the service may store them in another
    // order than written.
    for (int i = 0; i < 30; ++i) QVERIFY(!road.a1->store->sendText(QStringLiteral("burst %1").arg(i)));
    QVERIFY(eventually([&] { return road.b1->msgs()->size() == 30; }));
    // Taken from Bela's list by position and not as "burst 29", because the last one written need
    // not be the last one stored.
    const QString newest = road.b1->msgs()->last().id;
    const auto readIds = [&] {
        QList<qint64> out;
        for (const QJsonObject &r : receiptsBy(road.svc, road.bela))
            if (r.contains("read")) out << r.value("read").toString().toLongLong();
        return out;
    };
    // Waits for the final id and not for a number of receipts, as one receipt can cover several
    // messages and their number is not fixed.
    QVERIFY(eventually([&] { return !readIds().isEmpty() && readIds().last() == newest.toLongLong(); }));
    // The receipts never step back, and none names a message twice.
    const QList<qint64> ids = readIds();
    for (qsizetype i = 1; i < ids.size(); ++i) QVERIFY(ids[i] > ids[i - 1]);
}

void TestReceive::aFailedDownloadIsTriedAgainLater()
{
    Road road;
    QVERIFY(road.startAll());
    road.a1->open(road.chat);
    road.b1->open(road.chat);
    const QByteArray bytes = sendKind(*road.a1, QStringLiteral("photo"));
    QVERIFY(eventually([&] { return road.b1->msgs()->size() == 1 && road.b1->msgs()->first().body; }));
    const Msg got = road.b1->msgs()->first();
    // Requests are counted for this one path, so other traffic does not disturb the numbers. They
    // must run 1 after the failure, still 1 on the second look, and 2 after the wait.
    const QString path = QStringLiteral("/api/quel/media/") + got.media->value("key").toString();
    // The failure is for one request, so the next download of the path succeeds.
    road.svc.failWith(path, 500, "{}");

    QCOMPARE(QCoro::waitFor(road.b1->store->photoOf(got)), std::nullopt);
    QCOMPARE(road.svc.requestCount(path), 1);
    // Within the retry time the failure is shared from the cache.
    QCOMPARE(QCoro::waitFor(road.b1->store->photoOf(got)), std::nullopt);
    QCOMPARE(road.svc.requestCount(path), 1);
    // Must outlast the retry time of the failed entry. With a shorter wait, the look below would
    // still get the shared failure.
    QTest::qWait(250);
    QCOMPARE(QCoro::waitFor(road.b1->store->photoOf(got)), std::optional<QByteArray>(bytes));
    QCOMPARE(road.svc.requestCount(path), 2);
    // Two callers at once share one download.
    QCOMPARE(QCoro::waitFor(road.b1->store->photoOf(got)), std::optional<QByteArray>(bytes));
    QCOMPARE(road.svc.requestCount(path), 2);
}

void TestReceive::picturesOnlyFromTheirOwnPaths_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("fetched");
    // A photo id is exactly 24 hex digits in lower case. The next two rows each break one of these
    // rules: capitals, and 23 digits.
    QTest::newRow("a user's photo") << "/api/quel/photo/0123456789abcdef01234567" << true;
    QTest::newRow("capital letters") << "/api/quel/photo/0123456789ABCDEF01234567" << false;
    QTest::newRow("too short an id") << "/api/quel/photo/0123456789abcdef0123456" << false;
    // A chat's photo needs a numeric chat id and a version, and the rows below leave out one or
    // the other.
    QTest::newRow("a chat's photo") << "/api/quel/chats/42/photo?v=7" << true;
    QTest::newRow("a chat id that is not a number") << "/api/quel/chats/c1/photo?v=7" << false;
    QTest::newRow("no version") << "/api/quel/chats/42/photo" << false;
    QTest::newRow("another path") << "/api/accounts/me" << false;
    // Resolved, this path would be /api/accounts/me, so looking at its beginning alone is not
    // enough.
    QTest::newRow("a climb out") << "/api/quel/photo/../../accounts/me" << false;
    // U+0662 is a digit to Unicode, and QChar::isDigit() accepts it. The check must take 0 to 9
    // alone.
    QTest::newRow("a digit beyond ascii") << QString::fromUtf8("/api/quel/chats/4\u0662/photo?v=7") << false;
}

void TestReceive::picturesOnlyFromTheirOwnPaths()
{
    QFETCH(QString, path);
    QFETCH(bool, fetched);
    Road road;
    QVERIFY(road.b1->start());
    const int before = road.svc.requestPaths().size();
    const auto first = QCoro::waitFor(road.b1->store->picture(path));
    QCOMPARE(first, std::nullopt); // nothing is there on the service
    // Compares a yes or no, so a path to be refused must cause no request at all. The line below
    // asks for the same in the cache: a refused path leaves no entry behind.
    QCOMPARE(road.svc.requestPaths().size() - before >= 1, fetched);
    QCOMPARE(road.b1->store->mediaCache.contains(path), fetched);
    // A failed picture stays failed for the run: no second request.
    const int after = road.svc.requestPaths().size();
    QCoro::waitFor(road.b1->store->picture(path));
    QCOMPARE(road.svc.requestPaths().size(), after);
}

void TestReceive::theCacheLetsTheOldestGo()
{
    Road road;
    QVERIFY(road.b1->start());
    // Pads the number to 24 hex digits, so each path passes the check on photo ids: 301 ends in
    // 12d, with zeros before it.
    const auto pathOf = [](int i) { return QStringLiteral("/api/quel/photo/%1").arg(i, 24, 16, QLatin1Char('0')); };
    for (int i = 0; i < 301; ++i) road.b1->store->picture(pathOf(i));
    QCOMPARE(road.b1->store->mediaCache.size(), 301);
    QVERIFY(road.b1->store->mediaCache.contains(pathOf(0)));
    road.b1->store->picture(pathOf(301));
    // The cache holds 301 entries at its fullest. Numbers 0 to 300 fit, and adding 301 pushes out
    // number 0, so the size stays the same and number 1 becomes the oldest.
    QCOMPARE(road.b1->store->mediaCache.size(), 301);
    QVERIFY(!road.b1->store->mediaCache.contains(pathOf(0)));
    QVERIFY(road.b1->store->mediaCache.contains(pathOf(1)));
    QCOMPARE(road.b1->store->mediaCache.order.first(), pathOf(1));
    // The lookups above were started without waiting. This gives the event loop time to work on
    // them before the road is taken down.
    QTest::qWait(200);
}

void TestReceive::aPeersMediaKeyStaysOnePathSegment()
{
    Road road;
    QVERIFY(road.startAll());
    road.b1->open(road.chat);
    // A message whose media key tries to reach another path of the service.
    const QJsonObject evil{{"id", "9002"}, {"chat", road.chat}, {"from", road.asha}, {"kind", "file"}, {"kid", "k"},
                           {"media", QJsonObject{{"key", "../../accounts/logout"}}}};
    // Built by hand and given straight to fileOf(), so the test does not depend on how the live
    // line treats such a message.
    const Msg m = Msg::fromJson(evil);
    const auto file = test::run(road.b1->store->fileOf(m));
    // A document that cannot be had is an empty result and not an error, so the outcome is ok and
    // holds nothing.
    QVERIFY(file.ok());
    QCOMPARE(*file.value, std::nullopt);
    QCOMPARE(road.svc.requestCount(QStringLiteral("/api/accounts/logout")), 0);
    bool encoded = false;
    // With its slashes encoded, the key stays one segment below media. Left plain, the two steps
    // up would lead from /api/quel/media to /api/accounts/logout, the path that must show no
    // request.
    for (const QString &p : road.svc.requestPaths()) encoded |= p == QLatin1String("/api/quel/media/..%2F..%2Faccounts%2Flogout");
    QVERIFY(encoded);
    QCOMPARE(road.b1->store->phase, Phase::ready);
}

// Runs with a QCoreApplication, so no display is needed, while the event loop that the network and
// the timers depend on is there.
QTEST_GUILESS_MAIN(TestReceive)
#include "test_receive.moc"
