// The key ring between devices, through the local service: chat keys made on one
// device reach the others, held keys are shared in batches, copies that do not
// open are left alone, and the service's refusals reach the caller as they should.
#include "key_ring_rig.h"

#include <QJsonDocument>
#include <QRegularExpression>

using namespace quel;
using namespace quel::test;

namespace {

QString bodyOf(const QString &text)
{
    return QString::fromUtf8(QJsonDocument(QJsonObject{{"text", text}}).toJson(QJsonDocument::Compact));
}

QByteArray errorBody(const QString &text)
{
    return QJsonDocument(QJsonObject{{"error", text}}).toJson(QJsonDocument::Compact);
}

} // namespace

class TestKeyRing : public QObject {
    Q_OBJECT

private slots:
    void chatKeyReachesTheOtherDevices_data();
    void chatKeyReachesTheOtherDevices();
    void syncsWithinFourSecondsShareOneRequest_data();
    void syncsWithinFourSecondsShareOneRequest();
    void failedSyncIsNotShared();
    void heldKeyGoesOutInBatchesOf25();
    void unconfirmedDeviceWaitsSixtySeconds();
    void copyThatFailsIsNotTriedAgain_data();
    void copyThatFailsIsNotTriedAgain();
    void newKeyForAChatWithoutKeys();
    void heldKeyOfTheCurrentEpochIsReused();
    void keyIsKeptOnlyWhenTheServiceConfirmsThisDevice();
    void peopleChangedMakesOneMoreTry_data();
    void peopleChangedMakesOneMoreTry();
    void membersChangedSinceTheSync();
    void startKeepsTheDeviceKey_data();
    void startKeepsTheDeviceKey();
    void startFailsWhenTheDeviceIsNotRegistered();
    void unreadableStoreNeverReplacesTheDeviceKey();
    void healingGoesOnAfterAFailure_data();
    void healingGoesOnAfterAFailure();
    void oneHealPassAtATime();
    void forgetKeptRemovesOnlyPushEntries_data();
    void forgetKeptRemovesOnlyPushEntries();
    void chatIdIsOneSegmentOfThePath();
    void chatsCanBeSeededOverHttp();
};

// Two devices of A and one of B. A1 makes a key; the others receive it either from
// the copies made with the key, or later, when they registered after it was made.
void TestKeyRing::chatKeyReachesTheOtherDevices_data()
{
    QTest::addColumn<bool>("registerLate");
    QTest::addColumn<bool>("byHeal");
    QTest::newRow("registered first, sync") << false << false;
    QTest::newRow("registered first, heal") << false << true;
    QTest::newRow("registered late, heal") << true << true;
    QTest::newRow("registered late, sync") << true << false;
}

void TestKeyRing::chatKeyReachesTheOtherDevices()
{
    QFETCH(bool, registerLate);
    QFETCH(bool, byHeal);
    World w;
    const QString a = w.user("asha"), b = w.user("bilal");
    const QString chat = w.svc.addChat({a, b});
    auto a1 = w.phone(a), a2 = w.phone(a), b1 = w.phone(b);
    QVERIFY(a1->start());
    if (!registerLate) {
        QVERIFY(a2->start());
        QVERIFY(b1->start());
    }

    const QString kid = a1->keyToWrite(chat);
    QCOMPARE(kid.size(), 12);
    const QByteArray key = a1->ring.keyOf(chat, kid).value_or(QByteArray());
    QCOMPARE(key.size(), 32);

    if (registerLate) {
        QVERIFY(a2->start());
        QVERIFY(b1->start());
        QCOMPARE(w.svc.keys().holders(chat, kid), QStringList{a1->deviceId()});
        if (byHeal) {
            finish(a1->ring.heal());
        } else {
            // A1's next sync finds the new devices lacking the key and gives them copies.
            w.clock.now += KeyRing::kSyncFreshMs;
            QVERIFY(a1->sync(chat));
            QTRY_COMPARE(w.svc.keys().holders(chat, kid).size(), 3);
        }
    }
    QCOMPARE(w.svc.keys().holders(chat, kid).size(), 3);

    for (Phone *p : {a2.get(), b1.get()}) {
        if (byHeal) QVERIFY(finish(p->ring.heal()).ok);
        else QVERIFY(p->sync(chat));
        QVERIFY(p->ring.has(chat, kid));
        QCOMPARE(p->ring.keyOf(chat, kid).value_or(QByteArray()), key);
        // Kept for pushes, once.
        const QString kept = QStringLiteral("ck:%1|%2|%3").arg(p->user, chat, kid);
        QCOMPARE(p->dev.store.values.value(kept), b64(key));
    }

    // What B seals, A's second device reads.
    const SealedText sealed = sealBody(*b1->ring.keyOf(chat, kid), chat, kid, b, bodyOf("namaste"));
    QCOMPARE(openBody(*a2->ring.keyOf(chat, kid), chat, kid, b, sealed.iv, sealed.ct), bodyOf("namaste"));
}

void TestKeyRing::syncsWithinFourSecondsShareOneRequest_data()
{
    QTest::addColumn<bool>("together");
    QTest::addColumn<qint64>("later");
    QTest::addColumn<bool>("force");
    QTest::addColumn<int>("requests");
    QTest::newRow("both at once") << true << qint64(0) << false << 1;
    QTest::newRow("both at once, second forced") << true << qint64(0) << true << 2;
    QTest::newRow("3999 ms later") << false << qint64(3999) << false << 1;
    QTest::newRow("4000 ms later") << false << qint64(4000) << false << 2;
    QTest::newRow("forced 1 ms later") << false << qint64(1) << true << 2;
}

void TestKeyRing::syncsWithinFourSecondsShareOneRequest()
{
    QFETCH(bool, together);
    QFETCH(qint64, later);
    QFETCH(bool, force);
    QFETCH(int, requests);
    World w;
    const QString a = w.user("asha");
    const QString chat = w.svc.addChat({a});
    auto a1 = w.phone(a);
    QVERIFY(a1->start());
    const QString path = w.keysPath(chat);

    if (together) {
        auto first = ending(drop(a1->ring.syncChat(chat)));
        auto second = ending(drop(a1->ring.syncChat(chat, force)));
        QVERIFY(QCoro::waitFor(std::move(first)).ok);
        QVERIFY(QCoro::waitFor(std::move(second)).ok);
    } else {
        QVERIFY(a1->sync(chat));
        w.clock.now += later;
        QVERIFY(a1->sync(chat, force));
    }
    QCOMPARE(w.svc.requestCount(path), requests);
}

void TestKeyRing::failedSyncIsNotShared()
{
    World w;
    const QString a = w.user("asha");
    const QString chat = w.svc.addChat({a});
    auto a1 = w.phone(a);
    QVERIFY(a1->start());
    w.svc.failWith(w.keysPath(chat), 503, errorBody(QStringLiteral("Keys are resting.")));

    const Ending failed = finish(drop(a1->ring.syncChat(chat)));
    QVERIFY(failed.error);
    QCOMPARE(failed.error->status, 503);
    QCOMPARE(failed.error->message, QStringLiteral("Keys are resting."));
    // At once, with no time passed: a new request, and this one works.
    QVERIFY(a1->sync(chat));
    QCOMPARE(w.svc.requestCount(w.keysPath(chat)), 2);
}

// 30 devices of B lack a key that A holds: one post serves 25 of them, and the
// other 5 are served by the next heal.
void TestKeyRing::heldKeyGoesOutInBatchesOf25()
{
    World w;
    const QString a = w.user("asha"), b = w.user("bilal");
    const QString chat = w.svc.addChat({a, b});
    auto a1 = w.phone(a);
    QVERIFY(a1->start());
    const QString kid = a1->keyToWrite(chat);
    const QByteArray key = *a1->ring.keyOf(chat, kid);

    QHash<QString, KeyPair> pairs;
    for (int i = 0; i < 30; ++i) {
        const KeyPair p = KeyPair::generate();
        const QString id = w.svc.keys().addDevice(b, p.pub);
        QCOMPARE(id, p.id); // the service names a device as the client does
        pairs.insert(id, p);
    }
    const int sharesBefore = w.svc.keys().sharePosts(chat);

    w.clock.now += KeyRing::kSyncFreshMs;
    QVERIFY(a1->sync(chat));
    QTRY_COMPARE(w.svc.keys().sharePosts(chat), sharesBefore + 1);
    QTRY_COMPARE(a1->ring.shareState.size(), 1 + 25);
    QStringList holders = w.svc.keys().holders(chat, kid);
    QCOMPARE(holders.size(), 1 + 25);
    for (const QString &id : holders) {
        if (id == a1->deviceId()) continue;
        QCOMPARE(openedBy(pairs.value(id), w.svc.keys().copyFor(chat, kid, id), chat, kid), key);
    }

    // The periodic heal, a minute later, serves the rest.
    w.clock.now += 60000;
    QVERIFY(finish(a1->ring.heal()).ok);
    holders = w.svc.keys().holders(chat, kid);
    QCOMPARE(holders.size(), 1 + 30);
    QCOMPARE(w.svc.keys().sharePosts(chat), sharesBefore + 2);
    for (auto it = pairs.constBegin(); it != pairs.constEnd(); ++it)
        QCOMPARE(openedBy(it.value(), w.svc.keys().copyFor(chat, kid, it.key()), chat, kid), key);
    // One Diffie-Hellman per device: its own and the 30 others.
    QCOMPARE(a1->ring.wrapKeys.size(), 31);
}

void TestKeyRing::unconfirmedDeviceWaitsSixtySeconds()
{
    World w;
    const QString a = w.user("asha"), b = w.user("bilal");
    const QString chat = w.svc.addChat({a, b});
    auto a1 = w.phone(a);
    QVERIFY(a1->start());
    const QString kid = a1->keyToWrite(chat);
    auto b1 = w.phone(b);
    QVERIFY(b1->start());

    // The share post fails: B's device is not confirmed.
    const QString path = w.keysPath(chat);
    const int before = w.svc.requestCount(path);
    w.svc.failWith(path, 500, errorBody(QStringLiteral("Try later.")));
    QVERIFY(finish(a1->ring.heal()).ok);
    QCOMPARE(w.svc.requestCount(path), before + 1);
    QCOMPARE(a1->ring.shareState.value(chat + "|" + kid + "|" + b1->deviceId()), w.clock.now);
    QCOMPARE(w.svc.keys().holders(chat, kid).size(), 1);

    // Not again within the minute.
    w.clock.now += 59999;
    const int shares = w.svc.keys().sharePosts(chat);
    QVERIFY(finish(a1->ring.heal()).ok);
    QVERIFY(a1->sync(chat, true));
    QCOMPARE(w.svc.keys().sharePosts(chat), shares);

    // A minute after the try it is given a copy, and B can read the key.
    w.clock.now += 1;
    QVERIFY(finish(a1->ring.heal()).ok);
    QCOMPARE(w.svc.keys().sharePosts(chat), shares + 1);
    QCOMPARE(a1->ring.shareState.value(chat + "|" + kid + "|" + b1->deviceId()), qint64(0));
    QVERIFY(b1->sync(chat));
    QCOMPARE(b1->ring.keyOf(chat, kid), a1->ring.keyOf(chat, kid));
}

// A copy that does not give a 32-byte key is refused and remembered; a good copy
// listed after it still opens.
void TestKeyRing::copyThatFailsIsNotTriedAgain_data()
{
    QTest::addColumn<QString>("fault");
    QTest::newRow("16-byte key") << "short";
    QTest::newRow("33-byte key") << "long";
    QTest::newRow("wrong chat in the seal") << "chat";
    QTest::newRow("sender key not a point") << "pub";
    QTest::newRow("cipher text changed") << "ct";
}

void TestKeyRing::copyThatFailsIsNotTriedAgain()
{
    QFETCH(QString, fault);
    World w;
    const QString a = w.user("asha"), b = w.user("bilal");
    const QString chat = w.svc.addChat({a, b});
    auto a1 = w.phone(a), b1 = w.phone(b);
    QVERIFY(a1->start());
    QVERIFY(b1->start());
    QVERIFY(b1->sync(chat));

    // B's device posts a key whose copy for A1 is bad.
    const QString kid = QStringLiteral("0123456789ab");
    const KeyPair &sender = *b1->ring.device;
    const QByteArray wk = wrapKeyFor(sender.d, a1->ring.device->pub);
    QByteArray chatKey = randomBytes(32);
    QJsonObject copy;
    if (fault == "short") copy = makeKeyCopy(wk, sender.pub, chat, kid, chatKey.left(16));
    else if (fault == "long") copy = makeKeyCopy(wk, sender.pub, chat, kid, chatKey + "x");
    else if (fault == "chat") copy = makeKeyCopy(wk, sender.pub, chat + "x", kid, chatKey);
    else copy = makeKeyCopy(wk, sender.pub, chat, kid, chatKey);
    if (fault == "pub") copy.insert("pub", b64(QByteArray(1, '\x04') + QByteArray(64, '\x01')));
    if (fault == "ct") {
        QByteArray ct = unb64(copy.value("ct").toString());
        ct[3] = char(ct[3] ^ 0x20);
        copy.insert("ct", b64(ct));
    }
    QJsonObject wraps{{a1->deviceId(), copy}};
    QJsonObject post{{"kid", kid}, {"epoch", 1}, {"wraps", wraps}};
    QVERIFY(run(b1->dev.api->req("POST", w.keysPath(chat), post)).ok());

    QVERIFY(a1->sync(chat));
    QVERIFY(!a1->ring.has(chat, kid));
    const QString badCt = copy.value("ct").toString();
    QCOMPARE(a1->ring.failedCopies, QSet<QString>{badCt});
    // A public key that is not a point leaves no wrap key behind.
    for (auto it = a1->ring.wrapKeys.constBegin(); it != a1->ring.wrapKeys.constEnd(); ++it)
        QVERIFY(it.key().endsWith(sender.pub) || it.key().endsWith(a1->ring.device->pub));
    QVERIFY(!a1->dev.store.values.contains(QStringLiteral("ck:%1|%2|%3").arg(a, chat, kid)));

    // Offered again, with a good copy behind it: only the good one is opened.
    const QJsonObject good = makeKeyCopy(wk, sender.pub, chat, kid, chatKey);
    QVERIFY(!a1->ring.openCopies(chat, kid, QJsonArray{copy}));
    QVERIFY(a1->ring.openCopies(chat, kid, QJsonArray{copy, good}));
    QCOMPARE(a1->ring.keyOf(chat, kid), std::optional<QByteArray>(chatKey));
    QCOMPARE(a1->ring.failedCopies.size(), 1);
}

void TestKeyRing::newKeyForAChatWithoutKeys()
{
    World w;
    const QString a = w.user("asha");
    // B is in the chat but has no device yet: the key goes to A1 alone.
    const QString chat = w.svc.addChat({a, w.user("bilal")});
    auto a1 = w.phone(a);
    QVERIFY(a1->start());
    const QString kid = a1->keyToWrite(chat);
    QVERIFY(QRegularExpression(QStringLiteral("^[0-9a-f]{12}$")).match(kid).hasMatch());
    QCOMPARE(w.svc.keys().kids(chat), QStringList{kid});
    QCOMPARE(w.svc.keys().holders(chat, kid), QStringList{a1->deviceId()});
    QCOMPARE(openedBy(*a1->ring.device, w.svc.keys().copyFor(chat, kid, a1->deviceId()), chat, kid),
             *a1->ring.keyOf(chat, kid));
}

void TestKeyRing::heldKeyOfTheCurrentEpochIsReused()
{
    World w;
    const QString a = w.user("asha"), b = w.user("bilal");
    const QString chat = w.svc.addChat({a, b});
    auto a1 = w.phone(a), b1 = w.phone(b);
    QVERIFY(a1->start());
    QVERIFY(b1->start());
    const QString kid = a1->keyToWrite(chat);
    // B writes with the same key; so does A again.
    QCOMPARE(b1->keyToWrite(chat), kid);
    QCOMPARE(a1->keyToWrite(chat), kid);
    QCOMPARE(w.svc.keys().newKeyPosts(chat), 1);

    // A new person: a new epoch, and so a new key for everyone now in the chat.
    const QString c = w.user("chitra");
    QVERIFY(w.svc.setMembers(chat, {a, b, c}));
    auto c1 = w.phone(c);
    QVERIFY(c1->start());
    w.clock.now += KeyRing::kSyncFreshMs;
    const QString next = b1->keyToWrite(chat);
    QVERIFY(next != kid);
    QCOMPARE(w.svc.keys().holders(chat, next).size(), 3);
    QVERIFY(c1->sync(chat));
    QVERIFY(c1->ring.has(chat, next));
    QVERIFY(!c1->ring.has(chat, kid));
}

void TestKeyRing::keyIsKeptOnlyWhenTheServiceConfirmsThisDevice()
{
    World w;
    const QString a = w.user("asha");
    const QString chat = w.svc.addChat({a});
    auto a1 = w.phone(a);
    QVERIFY(a1->start());
    QVERIFY(a1->sync(chat)); // the next keyToWrite shares this sync
    w.svc.failWith(w.keysPath(chat), 200, QByteArray("{\"has\":{\"someone\":true}}"));
    auto o = run(a1->ring.keyToWrite(chat));
    QVERIFY(o.error);
    QCOMPARE(o.error->status, 409);
    QCOMPARE(o.error->message, QStringLiteral("That message could not be sent. Please try again."));
    QVERIFY(a1->ring.chatKeys.isEmpty());
    QVERIFY(a1->dev.store.keys(QStringLiteral("ck:")).isEmpty());
}

void TestKeyRing::peopleChangedMakesOneMoreTry_data()
{
    QTest::addColumn<int>("refusals");
    QTest::addColumn<bool>("ok");
    QTest::newRow("none") << 0 << true;
    QTest::newRow("once") << 1 << true;
    QTest::newRow("twice") << 2 << false;
}

void TestKeyRing::peopleChangedMakesOneMoreTry()
{
    QFETCH(int, refusals);
    QFETCH(bool, ok);
    World w;
    const QString a = w.user("asha");
    const QString chat = w.svc.addChat({a});
    auto a1 = w.phone(a);
    QVERIFY(a1->start());
    w.svc.keys().refuseNewKeys(chat, refusals);

    auto o = run(a1->ring.keyToWrite(chat));
    QCOMPARE(o.ok(), ok);
    QCOMPARE(w.svc.keys().newKeyPosts(chat), std::min(refusals, 1) + 1);
    // The retry asks the service again instead of using the shared sync.
    QCOMPARE(w.svc.requestCount(w.keysPath(chat)) - w.svc.keys().newKeyPosts(chat), std::min(refusals, 1) + 1);
    if (ok) {
        QCOMPARE(w.svc.keys().kids(chat), QStringList{*o.value});
        QVERIFY(a1->ring.has(chat, *o.value));
    } else {
        QVERIFY(o.error);
        QCOMPARE(o.error->status, 409);
        QCOMPARE(o.error->message, QStringLiteral("The people in this chat changed. Please try again."));
        QVERIFY(w.svc.keys().kids(chat).isEmpty());
        QVERIFY(a1->ring.chatKeys.isEmpty());
    }
}

// The people changed between the ring's sync and its post: the post is refused,
// and the second try seals for the new member too.
void TestKeyRing::membersChangedSinceTheSync()
{
    World w;
    const QString a = w.user("asha"), b = w.user("bilal");
    const QString chat = w.svc.addChat({a});
    auto a1 = w.phone(a), b1 = w.phone(b);
    QVERIFY(a1->start());
    QVERIFY(b1->start());
    QVERIFY(a1->sync(chat));
    QVERIFY(w.svc.setMembers(chat, {a, b}));

    const QString kid = a1->keyToWrite(chat);
    QVERIFY(!kid.isEmpty());
    QCOMPARE(w.svc.keys().newKeyPosts(chat), 2);
    QCOMPARE(w.svc.keys().holders(chat, kid).size(), 2);
    QVERIFY(b1->sync(chat));
    QCOMPARE(b1->ring.keyOf(chat, kid), a1->ring.keyOf(chat, kid));
}

void TestKeyRing::startKeepsTheDeviceKey_data()
{
    QTest::addColumn<bool>("sameUser");
    QTest::newRow("same user again") << true;
    QTest::newRow("another user") << false;
}

void TestKeyRing::startKeepsTheDeviceKey()
{
    QFETCH(bool, sameUser);
    World w;
    const QString a = w.user("asha"), b = w.user("bilal");
    const QString chat = w.svc.addChat({a, b});
    auto a1 = w.phone(a);
    QVERIFY(a1->start());
    const QString deviceId = a1->deviceId();
    QCOMPARE(deviceId.size(), 16);
    // The service names the device from its public point exactly as the client does.
    QCOMPARE(w.svc.keys().devicesOf(a), QStringList{deviceId});
    QCOMPARE(a1->dev.store.values.value("push_user"), a);
    QCOMPARE(KeyPair::fromStore(a1->dev.store.values.value("dev:" + a))->id, deviceId);
    const QString kid = a1->keyToWrite(chat);

    const QString next = sameUser ? a : b;
    // Signing in as another user brings that user's session cookie.
    if (!sameUser) a1->dev.api->jar()->take({QStringLiteral("qsid=%1; Path=/").arg(w.svc.newSession(b)).toUtf8()});
    QVERIFY(finish(a1->ring.start(next)).ok);
    QCOMPARE(a1->ring.has(chat, kid), sameUser);
    QCOMPARE(a1->dev.store.values.value("push_user"), next);
    QCOMPARE(a1->deviceId() == deviceId, sameUser);
    QCOMPARE(w.svc.keys().devicesOf(next), QStringList{a1->deviceId()});

    // A restarted program finds its device key again.
    Phone again(w.svc, w.ca, next, &w.clock);
    again.dev.store.values = a1->dev.store.values;
    QVERIFY(again.start());
    QCOMPARE(again.deviceId(), a1->deviceId());
}

void TestKeyRing::startFailsWhenTheDeviceIsNotRegistered()
{
    World w;
    const QString a = w.user("asha");
    auto a1 = w.phone(a);
    w.svc.failWith(QStringLiteral("/api/jobs/chat/device"), 503, errorBody(QStringLiteral("Busy.")));
    const Ending e = finish(a1->ring.start(a));
    QVERIFY(e.error);
    QCOMPARE(e.error->status, 503);
    QCOMPARE(e.error->message, QStringLiteral("Busy."));
    QVERIFY(w.svc.keys().devicesOf(a).isEmpty());
    QCOMPARE(w.svc.requestCount(QStringLiteral("/api/quel/backup")), 0);
    // The pair is kept, and the next start registers that same pair.
    const QString id = a1->deviceId();
    QCOMPARE(KeyPair::fromStore(a1->dev.store.values.value("dev:" + a))->id, id);
    QVERIFY(a1->start());
    QCOMPARE(w.svc.keys().devicesOf(a), QStringList{id});
}

void TestKeyRing::unreadableStoreNeverReplacesTheDeviceKey()
{
    World w;
    const QString a = w.user("asha");
    const KeyPair kept = KeyPair::generate();
    auto a1 = w.phone(a);
    a1->dev.store.values.insert("dev:" + a, kept.toStore());
    a1->dev.store.failReads = true;
    const Ending e = finish(a1->ring.start(a));
    QVERIFY(!e.ok);
    QCOMPARE(a1->dev.store.values.value("dev:" + a), kept.toStore());
    QVERIFY(w.svc.keys().devicesOf(a).isEmpty());

    a1->dev.store.failReads = false;
    QVERIFY(a1->start());
    QCOMPARE(a1->deviceId(), kept.id);
    QCOMPARE(w.svc.keys().devicesOf(a), QStringList{kept.id});
}

void TestKeyRing::healingGoesOnAfterAFailure_data()
{
    QTest::addColumn<QString>("fault");
    QTest::newRow("service error") << "status";
    QTest::newRow("body cut short") << "cut";
    QTest::newRow("not a list") << "object";
    QTest::newRow("bad text") << "utf8";
}

void TestKeyRing::healingGoesOnAfterAFailure()
{
    QFETCH(QString, fault);
    World w;
    const QString a = w.user("asha"), b = w.user("bilal");
    const QString chat = w.svc.addChat({a, b});
    auto a1 = w.phone(a);
    QVERIFY(a1->start());
    const QString kid = a1->keyToWrite(chat);
    auto b1 = w.phone(b);
    QVERIFY(b1->start());

    const QString pending = QStringLiteral("/api/quel/keys/pending");
    if (fault == "status") w.svc.failWith(pending, 500, errorBody("Down."));
    else if (fault == "cut") w.svc.dropMidBody(pending);
    else if (fault == "object") w.svc.failWith(pending, 200, QByteArray("{\"items\":[]}"));
    else w.svc.malformedUtf8(pending);

    QVERIFY(finish(a1->ring.heal()).ok); // never raises
    QVERIFY(!a1->ring.healing);
    QCOMPARE(w.svc.keys().holders(chat, kid).size(), 1);

    QVERIFY(finish(a1->ring.heal()).ok);
    QCOMPARE(w.svc.keys().holders(chat, kid).size(), 2);
    QCOMPARE(w.svc.requestCount(pending), 2);
}

void TestKeyRing::oneHealPassAtATime()
{
    World w;
    const QString a = w.user("asha");
    auto a1 = w.phone(a);
    QVERIFY(a1->start());
    auto first = ending(a1->ring.heal());
    QVERIFY(a1->ring.healing);
    QVERIFY(finish(a1->ring.heal()).ok); // returns at once
    QVERIFY(QCoro::waitFor(std::move(first)).ok);
    QVERIFY(!a1->ring.healing);
    QCOMPARE(w.svc.requestCount(QStringLiteral("/api/quel/keys/pending")), 1);

    // Without a device key there is nothing to heal with.
    KeyRing bare(a1->dev.api.get(), &a1->dev.store, &w.clock);
    QVERIFY(finish(bare.heal()).ok);
    QCOMPARE(w.svc.requestCount(QStringLiteral("/api/quel/keys/pending")), 1);
}

void TestKeyRing::forgetKeptRemovesOnlyPushEntries_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<bool>("removed");
    QTest::newRow("chat key") << "ck:u1|c1|0123456789ab" << true;
    QTest::newRow("chat key of another user") << "ck:u9|c4|aaaaaaaaaaaa" << true;
    QTest::newRow("notification history") << "nh:c1" << true;
    QTest::newRow("push user") << "push_user" << true;
    QTest::newRow("device key") << "dev:u1" << false;
    QTest::newRow("backup key") << "bak:u1" << false;
    QTest::newRow("cookies") << "cookies" << false;
    QTest::newRow("text scale") << "quel_font" << false;
    QTest::newRow("stars") << "stars:u1" << false;
    QTest::newRow("push user lookalike") << "push_user2" << false;
    QTest::newRow("no colon") << "ckc1" << false;
}

void TestKeyRing::forgetKeptRemovesOnlyPushEntries()
{
    QFETCH(QString, entry);
    QFETCH(bool, removed);
    World w;
    const QString a = w.user("asha");
    const QString chat = w.svc.addChat({a});
    auto a1 = w.phone(a);
    QVERIFY(a1->start());
    const QString kid = a1->keyToWrite(chat);
    const QString mine = QStringLiteral("ck:%1|%2|%3").arg(a, chat, kid);
    QVERIFY(a1->dev.store.values.contains(mine));
    a1->dev.store.values.insert(entry, QStringLiteral("v"));

    QVERIFY(finish(a1->ring.forgetKept()).ok);
    QCOMPARE(a1->dev.store.values.contains(entry), !removed);
    QVERIFY(!a1->dev.store.values.contains(mine));
    QVERIFY(!a1->dev.store.values.contains("push_user"));
    QVERIFY(a1->dev.store.values.contains("dev:" + a));
    QVERIFY(a1->ring.kept.isEmpty());
    // Keys in memory stay until another user binds the ring.
    QVERIFY(a1->ring.has(chat, kid));
}

// A chat id with "/" and "?" in it stays one path segment.
void TestKeyRing::chatIdIsOneSegmentOfThePath()
{
    World w;
    const QString a = w.user("asha");
    auto a1 = w.phone(a);
    QVERIFY(a1->start());
    const QString odd = QStringLiteral("c1/../x?y=1");
    const Ending e = finish(drop(a1->ring.syncChat(odd)));
    QVERIFY(e.error);
    QCOMPARE(e.error->status, 404);
    QCOMPARE(e.error->message, QStringLiteral("This chat does not exist."));
    QVERIFY(w.svc.requestPaths().contains(QStringLiteral("/api/quel/chats/c1%2F..%2Fx%3Fy%3D1/keys")));
}

void TestKeyRing::chatsCanBeSeededOverHttp()
{
    World w;
    const QString a = w.user("asha"), b = w.user("bilal");
    auto a1 = w.phone(a);
    QVERIFY(a1->start());
    const auto made = run(a1->dev.api->req("POST", "/_test/chats", QJsonObject{{"members", QJsonArray{a}}}));
    QVERIFY(made.ok());
    const QString chat = made.value->toObject().value("id").toString();
    QCOMPARE(w.svc.keys().members(chat), QStringList{a});
    const auto changed =
        run(a1->dev.api->req("POST", "/_test/members", QJsonObject{{"chat", chat}, {"members", QJsonArray{a, b}}}));
    QVERIFY(changed.ok());
    QCOMPARE(w.svc.keys().members(chat), (QStringList{a, b}));
    QCOMPARE(w.svc.keys().epoch(chat), 2);
    const auto missing =
        run(a1->dev.api->req("POST", "/_test/members", QJsonObject{{"chat", "c404"}, {"members", QJsonArray{a}}}));
    QVERIFY(missing.error);
    QCOMPARE(missing.error->status, 404);
}

QTEST_GUILESS_MAIN(TestKeyRing)
#include "test_key_ring.moc"
