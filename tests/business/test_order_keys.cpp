// Order-chat keys between two parties with two devices each, through the local
// service: making, wrapping, sharing and opening keys, and the sealed texts.
#include "business/order_rig.h"

#include "core/json_read.h"
#include "core/order_seal.h"

#include <QTest>

using namespace quel;
using namespace quel::orders;

namespace {

// The tables belong to the device's store, not to an OrderKeys object. Each OrderKeys made on the
// same store works with them, so tests can plant entries here first or look at the results
// afterwards. The pointer is borrowed and must not outlive the store.
OrderKeyTables *tablesOf(Gadget *g) { return OrderKeyTables::of(g->store.get()); }

// The form under which held keys are filed, such as "5|aaaaaaaaaaaa". Entries in the offered table
// add one more bar and the device id.
QString tagOf(const QString &order, const QString &kid) { return order + QLatin1Char('|') + kid; }

// The e2e map of a pull with the first key's "mine" replaced.
QJsonObject withMine(QJsonObject e2e, const QJsonArray &mine, const QString &kid)
{
    // The whole key list gives way to a single entry with this kid and these wraps, and no "has"
    // map. The device lists stay as pulled, which matters because they decide whose wraps count.
    // The map was passed by value, so the caller's copy is unchanged.
    QJsonArray keys;
    keys.append(QJsonObject{{QStringLiteral("kid"), kid}, {QStringLiteral("mine"), mine}});
    e2e.insert(QStringLiteral("keys"), keys);
    return e2e;
}

} // namespace

// The slots go from single functions to whole exchanges. A slot that needs devices builds its own
// OrderRig with a local service, so nothing carries over. The usual path is a pull, whose e2e map
// goes to OrderKeys; sync opens the wraps meant for this device and offers keys to devices lacking
// them, then read opens texts and keyToWrite picks or makes a key.
class TestOrderKeys : public QObject {
    Q_OBJECT

private slots:
    // ---- sealing, byte level

    void sealedTextOpensOnlyUnderItsRole()
    {
        // The order, the kid and the sender's role are bound into the sealed text. The first
        // opening uses the same values and succeeds, so each later failure comes from the one
        // value changed.
        const QByteArray key = randomBytes(32);
        const QJsonObject enc = sealOrderText(key, QStringLiteral("77"), QStringLiteral("a1b2c3d4e5f6"),
                                              QStringLiteral("customer"), QStringLiteral("Hello ₹"));
        QCOMPARE(enc.value(QLatin1String("k")).toString(), QStringLiteral("a1b2c3d4e5f6"));
        QCOMPARE(unb64(enc.value(QLatin1String("iv")).toString()).size(), 12);
        const QString iv = enc.value(QLatin1String("iv")).toString();
        const QString ct = enc.value(QLatin1String("ct")).toString();
        QCOMPARE(openOrderText(key, QStringLiteral("77"), QStringLiteral("a1b2c3d4e5f6"), QStringLiteral("customer"), iv, ct),
                 QStringLiteral("Hello ₹"));
        // Only the role differs, yet opening throws. One party's text can therefore not be passed
        // off as the other's, even though both hold the same key.
        QVERIFY_THROWS_EXCEPTION(CryptoError, openOrderText(key, QStringLiteral("77"), QStringLiteral("a1b2c3d4e5f6"),
                                                            QStringLiteral("provider"), iv, ct));
        // The order id is bound too, so a text copied from order 77 into order 78 does not open
        // there, even with the right key.
        QVERIFY_THROWS_EXCEPTION(CryptoError, openOrderText(key, QStringLiteral("78"), QStringLiteral("a1b2c3d4e5f6"),
                                                            QStringLiteral("customer"), iv, ct));
        // A voice clip is bound to a label of its own: a text's bytes do not open as a clip.
        QVERIFY_THROWS_EXCEPTION(CryptoError, openOrderVoice(key, QStringLiteral("77"), QStringLiteral("a1b2c3d4e5f6"),
                                                             QStringLiteral("customer"), iv, unb64(ct)));
    }

    void wrapOpensAtTheOtherEndOnly()
    {
        // a wraps for b; c is a third pair that must get nothing from the result.
        const KeyPair a = KeyPair::generate();
        const KeyPair b = KeyPair::generate();
        const KeyPair c = KeyPair::generate();
        const QByteArray key = randomBytes(32);
        // The wrapping key is derived from one's own private half and the other's public half, so
        // a.d with b.pub gives the same key as b.d with a.pub. The wrap carries a.pub because the
        // receiver needs it to repeat the derivation.
        const QJsonObject w = orderWrap(orderWrapKeyFor(a.d, b.pub), a.pub, QStringLiteral("9"), QStringLiteral("k1"), key);
        QCOMPARE(w.value(QLatin1String("pub")).toString(), a.pub);
        // The 32-byte key grows by 16 bytes when sealed.
        QCOMPARE(unb64(w.value(QLatin1String("ct")).toString()).size(), 48);
        const QString iv = w.value(QLatin1String("iv")).toString();
        const QString ct = w.value(QLatin1String("ct")).toString();
        QCOMPARE(openOrderWrap(orderWrapKeyFor(b.d, a.pub), iv, ct, QStringLiteral("9"), QStringLiteral("k1")), key);
        QVERIFY_THROWS_EXCEPTION(CryptoError, openOrderWrap(orderWrapKeyFor(c.d, a.pub), iv, ct, QStringLiteral("9"), QStringLiteral("k1")));
        // The right pair of devices is not enough: the wrap was made for kid "k1" and does not
        // open as "k2", so a key cannot be filed under another id.
        QVERIFY_THROWS_EXCEPTION(CryptoError, openOrderWrap(orderWrapKeyFor(b.d, a.pub), iv, ct, QStringLiteral("9"), QStringLiteral("k2")));
        // Not the chat keys' derivation: a chat-key wrap key opens nothing here.
        QVERIFY(orderWrapKeyFor(b.d, a.pub) != wrapKeyFor(b.d, a.pub));
    }

    // ---- the device list and the message record

    void devicesInOrder_data()
    {
        // Customer devices come before provider devices however the JSON orders them, an id is
        // listed once, and an entry that is not a map is passed over.
        QTest::addColumn<QString>("devices");
        QTest::addColumn<QStringList>("ids");
        QTest::newRow("customer first") << R"({"provider":[{"id":"p","pub":"x"}],"customer":[{"id":"c","pub":"y"}]})"
                                        << QStringList{"c", "p"};
        // The provider's "a" is dropped because the customer's was met first. A device without a
        // public key, "b", is still listed.
        QTest::newRow("first of an id wins") << R"({"customer":[{"id":"a","pub":"1"}],"provider":[{"id":"a","pub":"2"},{"id":"b"}]})"
                                             << QStringList{"a", "b"};
        // A numeric id is taken as text, so 7 becomes "7". A null list counts as an empty one.
        QTest::newRow("not maps skipped") << R"({"customer":[1,"a",{"id":7}],"provider":null})" << QStringList{"7"};
        QTest::newRow("not a map") << R"([])" << QStringList{};
    }
    void devicesInOrder()
    {
        QFETCH(QString, devices);
        QFETCH(QStringList, ids);
        // When the row's text is not an object, an array is stored under "devices", so devicesOf
        // meets a value of the wrong type and not merely an empty map.
        const QJsonObject e2e{{QStringLiteral("devices"), QJsonDocument::fromJson(devices.toUtf8()).isObject()
                                                              ? QJsonValue(QJsonDocument::fromJson(devices.toUtf8()).object())
                                                              : QJsonValue(QJsonArray())}};
        QStringList got;
        for (const QJsonObject &d : OrderKeys::devicesOf(e2e)) got << json::textOf(d.value(QLatin1String("id"))).value_or(QString());
        QCOMPARE(got, ids);
    }

    void timesOfMessages_data()
    {
        QTest::addColumn<QJsonValue>("at");
        QTest::addColumn<qint64>("ms");
        // The fallback time is fixed so that the rows can expect it exactly. The test slot passes
        // the same number, and the two must stay equal.
        const qint64 now = 1'700'000'000'000;
        QTest::newRow("utc") << QJsonValue(QStringLiteral("2024-03-01T10:00:00.250Z")) << qint64(1709287200250);
        // 15:30 at +05:30 is 10:00 UTC, the same instant as the row above less its 250
        // milliseconds.
        QTest::newRow("offset") << QJsonValue(QStringLiteral("2024-03-01T15:30:00+05:30")) << qint64(1709287200000);
        // The expected value is worked out in the machine's own zone, so the row holds wherever
        // the tests run.
        QTest::newRow("no zone is local time")
            << QJsonValue(QStringLiteral("2024-03-01T10:00:00"))
            << QDateTime(QDate(2024, 3, 1), QTime(10, 0), Qt::LocalTime).toMSecsSinceEpoch();
        QTest::newRow("garbage is now") << QJsonValue(QStringLiteral("yesterday")) << now;
        // A number is not taken as milliseconds; only a text that parses as a time is used.
        QTest::newRow("a number is now") << QJsonValue(12345) << now;
        // Undefined is what QJsonObject::value gives for a missing field, so this row stands for a
        // message without a time.
        QTest::newRow("absent is now") << QJsonValue(QJsonValue::Undefined) << now;
    }
    void timesOfMessages()
    {
        QFETCH(QJsonValue, at);
        QFETCH(qint64, ms);
        QCOMPARE(msOf(at, 1'700'000'000'000), ms);
    }

    void messageRecord_data()
    {
        // The three flags say which parts survive the type checks. A part of the wrong type is
        // treated as absent and does not spoil the rest of the record.
        QTest::addColumn<QString>("json");
        QTest::addColumn<qint64>("n");
        QTest::addColumn<QString>("from");
        QTest::addColumn<bool>("hasText");
        QTest::addColumn<bool>("hasEnc");
        QTest::addColumn<bool>("hasVoice");
        QTest::newRow("system line") << R"({"n":3,"from":"system","text":"Order placed."})" << qint64(3) << "system" << true << false << false;
        // 4.9 becomes 4, not 5: the fraction is cut off.
        QTest::newRow("n truncated") << R"({"n":4.9,"from":"customer","enc":{"k":"a","iv":"b","ct":"c"}})" << qint64(4) << "customer" << false << true << false;
        QTest::newRow("text must be a text") << R"({"n":5,"text":12,"voice":{"k":"a","secs":3}})" << qint64(5) << "" << false << false << true;
        // Missing fields have defaults, 0 for the number and an empty sender. A text as "enc" and
        // an array as "voice" are both ignored.
        QTest::newRow("maps only") << R"({"enc":"x","voice":[1]})" << qint64(0) << "" << false << false << false;
    }
    void messageRecord()
    {
        QFETCH(QString, json);
        QFETCH(qint64, n);
        QFETCH(QString, from);
        QFETCH(bool, hasText);
        QFETCH(bool, hasEnc);
        QFETCH(bool, hasVoice);
        OrderRig rig;
        // One started device is enough, since the record is built locally and OrderKeys needs only
        // a store.
        QVERIFY(rig.c1->start());
        const OrderKeys keys(rig.c1->store.get(), rig.order);
        const OM m = OM::of(QJsonDocument::fromJson(json.toUtf8()).object(), keys, 42);
        QCOMPARE(m.n, n);
        QCOMPARE(m.from, from);
        QCOMPARE(m.text.has_value(), hasText);
        QCOMPARE(m.enc.has_value(), hasEnc);
        QCOMPARE(m.voice.has_value(), hasVoice);
        QVERIFY(!m.pending);
        // Nothing was synced or made in this store, so no key is held and a sealed record cannot
        // be opened yet.
        QVERIFY(!m.canOpen);
    }

    // ---- two parties through the service

    void firstSendMakesAKeyForEveryDevice()
    {
        OrderRig rig;
        QVERIFY(rig.startAll());
        // This pull precedes any message and already names the caller's role and all four devices.
        // The first send depends on that list, because a new key is wrapped for each device in it.
        const QJsonObject pulled = rig.pull(rig.c1.get());
        QCOMPARE(OrderRig::roleOf(pulled), QStringLiteral("customer"));
        QCOMPARE(OrderKeys::devicesOf(OrderRig::e2eOf(pulled)).size(), 4);
        rig.send(rig.c1.get(), QStringLiteral("Can you come on Monday?"));
        const QStringList kids = rig.svc.orders().kids(rig.order);
        QCOMPARE(kids.size(), 1);
        QCOMPARE(kids.first().size(), 12);
        // Both lists are sorted before they are compared, so the test does not depend on the order
        // in which the service reports holders.
        QStringList holders = rig.svc.orders().holders(rig.order, kids.first());
        holders.sort();
        QStringList devices{rig.deviceOf(rig.c1.get()), rig.deviceOf(rig.c2.get()), rig.deviceOf(rig.p1.get()),
                            rig.deviceOf(rig.p2.get())};
        devices.sort();
        QCOMPARE(holders, devices);
        // Everyone reads it; the provider answers and the customer's other device reads both.
        QCOMPARE(rig.read(rig.p1.get()), QStringList{QStringLiteral("Can you come on Monday?")});
        QCOMPARE(rig.read(rig.p2.get()), QStringList{QStringLiteral("Can you come on Monday?")});
        // The answer comes from the provider's second device, which got the key through a wrap.
        // Had it not recognised that key as usable, it would have made one of its own and the
        // count below would be 2.
        rig.send(rig.p2.get(), QStringLiteral("Yes, at 10."));
        QCOMPARE(rig.svc.orders().kids(rig.order).size(), 1); // the provider wrote with the same key
        QCOMPARE(rig.read(rig.c2.get()), (QStringList{QStringLiteral("Can you come on Monday?"), QStringLiteral("Yes, at 10.")}));
    }

    void newKeyIncludesThisDeviceWhenTheListLacksIt()
    {
        OrderRig rig;
        QVERIFY(rig.startAll());
        QJsonObject e2e = OrderRig::e2eOf(rig.pull(rig.c1.get()));
        // A list without this device.
        QJsonObject devices = e2e.value(QLatin1String("devices")).toObject();
        QJsonArray customers;
        // Copies every customer device except this one. The changed array then has to be put back
        // level by level, because Qt's JSON values are copies and not references into the map.
        for (const QJsonValue &d : devices.value(QLatin1String("customer")).toArray())
            if (d.toObject().value(QLatin1String("id")).toString() != rig.deviceOf(rig.c1.get())) customers.append(d);
        devices.insert(QStringLiteral("customer"), customers);
        e2e.insert(QStringLiteral("devices"), devices);
        OrderKeys keys(rig.c1->store.get(), rig.order);
        // No key is listed and none is held, so this call makes one and posts its wraps. Calling
        // keyToWrite directly lets the test hand in the shortened list, which a send through the
        // rig would not use.
        const auto kid = test::run(keys.keyToWrite(e2e, QStringLiteral("customer")));
        QVERIFY2(kid.ok(), qPrintable(kid.describe()));
        // The service lists this device as a holder although the list left it out, so the maker
        // adds itself. Without that, its own messages would be closed to it after a restart.
        QVERIFY(rig.svc.orders().holders(rig.order, *kid.value).contains(rig.deviceOf(rig.c1.get())));
        QVERIFY(keys.canOpen(*kid.value));
        // The new key is also noted as the order's newest, which keyToWrite falls back on while a
        // pull does not yet list it.
        QCOMPARE(tablesOf(rig.c1.get())->newest.value(rig.order), *kid.value);
    }

    void aDeviceAddedLaterReadsTheHistoryOnceShared()
    {
        OrderRig rig;
        QVERIFY(rig.startAll());
        rig.send(rig.c1.get(), QStringLiteral("First"));
        rig.send(rig.p1.get(), QStringLiteral("Second"));
        // The third customer device joins when a key already exists, so no wrap of that key was
        // made for it.
        Gadget *c3 = rig.join(rig.customer);
        // Nobody has given the new device the key yet.
        QCOMPARE(rig.read(c3), (QStringList{QString(), QString()}));
        // The provider's device pulls: it shares with the new device from its side.
        rig.read(rig.p2.get());
        // Sharing is started by the pull but finishes apart from it, so the test settles before
        // asking the service who has given the key.
        rig.settle();
        // Only the provider's side is recorded, because no customer device holding the key has
        // pulled since the new one joined.
        QCOMPARE(rig.svc.orders().sidesFor(rig.order, rig.svc.orders().kids(rig.order).first(), rig.deviceOf(c3)),
                 QStringList{QStringLiteral("provider")});
        QCOMPARE(rig.read(c3), (QStringList{QStringLiteral("First"), QStringLiteral("Second")}));
        // The new device writes under the key it was given.
        rig.send(c3, QStringLiteral("Third, from my laptop"));
        // Still one key: the new device wrote with the shared one instead of making another, which
        // the others would first have had to receive.
        QCOMPARE(rig.svc.orders().kids(rig.order).size(), 1);
        QCOMPARE(rig.read(rig.p1.get()).last(), QStringLiteral("Third, from my laptop"));
    }

    void aPullWithoutThisDeviceOpensNothing()
    {
        OrderRig rig;
        QVERIFY(rig.startAll());
        rig.send(rig.c1.get(), QStringLiteral("Hello"));
        // The pull names no device: no wraps come back.
        const auto r = test::run(rig.p1->api->req(QStringLiteral("GET"), QStringLiteral("/api/jobs/%1/chat?after=0").arg(rig.order)));
        QVERIFY(r.ok());
        const QJsonObject pulled = r.value->toObject();
        // The key itself is listed, only without "mine". Knowing a kid is thus not the same as
        // holding its key.
        QVERIFY(!OrderRig::e2eOf(pulled).value(QLatin1String("keys")).toArray().first().toObject().contains(QLatin1String("mine")));
        OrderKeys keys(rig.p1->store.get(), rig.order);
        // With no wrap to open, sync leaves the key unheld. The message below is still turned into
        // a record, marked unreadable rather than dropped.
        keys.sync(OrderRig::e2eOf(pulled), QStringLiteral("provider"));
        const OM m = OM::of(pulled.value(QLatin1String("messages")).toArray().first().toObject(), keys, 0);
        QVERIFY(!m.text);
        QVERIFY(m.unreadable());
    }

    void severalHeldKeysTheLastListedWins()
    {
        OrderRig rig;
        QVERIFY(rig.startAll());
        // Three keys are planted straight into the tables. The service knows none of them, so the
        // choice rests on what is held and what the map lists.
        OrderKeyTables *t = tablesOf(rig.c1.get());
        t->held.insert(tagOf(rig.order, QStringLiteral("aaaaaaaaaaaa")), randomBytes(32));
        t->held.insert(tagOf(rig.order, QStringLiteral("bbbbbbbbbbbb")), randomBytes(32));
        t->held.insert(tagOf(rig.order, QStringLiteral("cccccccccccc")), randomBytes(32));
        t->newest.insert(rig.order, QStringLiteral("cccccccccccc"));
        QJsonObject e2e = OrderRig::e2eOf(rig.pull(rig.c1.get()));
        // The listed order is b, z, a. z is not held, so a is chosen as the last listed key that
        // is: neither the last by name nor c, the newest made here, wins.
        e2e.insert(QStringLiteral("keys"), QJsonArray{QJsonObject{{QStringLiteral("kid"), QStringLiteral("bbbbbbbbbbbb")}},
                                                      QJsonObject{{QStringLiteral("kid"), QStringLiteral("zzzzzzzzzzzz")}},
                                                      QJsonObject{{QStringLiteral("kid"), QStringLiteral("aaaaaaaaaaaa")}}});
        OrderKeys keys(rig.c1->store.get(), rig.order);
        auto kid = test::run(keys.keyToWrite(e2e, QStringLiteral("customer")));
        QCOMPARE(*kid.value, QStringLiteral("aaaaaaaaaaaa"));
        // The key made here counts only when none of the listed ones is held.
        e2e.insert(QStringLiteral("keys"), QJsonArray{QJsonObject{{QStringLiteral("kid"), QStringLiteral("zzzzzzzzzzzz")}}});
        kid = test::run(keys.keyToWrite(e2e, QStringLiteral("customer")));
        QCOMPARE(*kid.value, QStringLiteral("cccccccccccc"));
        // Neither call posted anything, so a held key was reused both times and no new one was
        // made.
        QCOMPARE(rig.svc.orders().keyPosts(rig.order), 0);
    }

    void aTextOpensOnlyUnderTheSendersRole()
    {
        OrderRig rig;
        QVERIFY(rig.startAll());
        rig.send(rig.c1.get(), QStringLiteral("From the customer"));
        const QJsonObject pulled = rig.pull(rig.p1.get());
        OrderKeys keys(rig.p1->store.get(), rig.order);
        // sync takes the reader's own role, provider, while read below takes the sender's. Mixing
        // them up would make each text from the other side unreadable.
        keys.sync(OrderRig::e2eOf(pulled), QStringLiteral("provider"));
        const QJsonObject enc = pulled.value(QLatin1String("messages")).toArray().first().toObject().value(QLatin1String("enc")).toObject();
        QCOMPARE(keys.read(enc, QStringLiteral("customer")), std::optional<QString>(QStringLiteral("From the customer")));
        // A wrong role gives an empty result here, where openOrderText throws: read turns the
        // failure into "no text", so one bad message does not stop the others.
        QCOMPARE(keys.read(enc, QStringLiteral("provider")), std::optional<QString>());
    }

    // ---- sharing

    void anUnconfirmedDeviceIsOfferedAgainAfterAMinute()
    {
        OrderRig rig;
        QVERIFY(rig.startAll());
        rig.send(rig.c1.get(), QStringLiteral("Hello"));
        Gadget *p3 = rig.join(rig.provider);
        const QString key = QStringLiteral("/api/jobs/%1/chat/key").arg(rig.order);
        // Two counters are needed. keyPosts counts what the service stored, while requestCount
        // also includes the requests it refused.
        const int before = rig.svc.orders().keyPosts(rig.order);
        const int asked = rig.svc.requestCount(key);
        // The first offer's answer is lost.
        rig.svc.failWith(key, 500, R"({"error":"Try later."})");
        // The customer's second device holds the key and sees that the new provider device lacks
        // it, so this read sends the offer that meets the prepared error.
        rig.read(rig.c2.get());
        rig.settle();
        QCOMPARE(rig.svc.orders().keyPosts(rig.order), before); // refused before it was stored
        QVERIFY(rig.svc.orders().sidesFor(rig.order, rig.svc.orders().kids(rig.order).first(), rig.deviceOf(p3)).isEmpty());
        // Within the minute: not offered again.
        rig.c2->clock.now += 59000;
        rig.read(rig.c2.get());
        rig.settle();
        // 59 seconds after the offer the count has risen only by that one attempt. A device that
        // pulls often therefore does not repeat a failing offer at each pull.
        QCOMPARE(rig.svc.requestCount(key), asked + 1);
        // After it: offered again and confirmed.
        rig.c2->clock.now += 1000;
        // 59000 + 1000 = 60000 ms, so a new offer is due at exactly one minute, not only after it.
        rig.read(rig.c2.get());
        rig.settle();
        QCOMPARE(rig.svc.requestCount(key), asked + 2);
        QCOMPARE(rig.svc.orders().sidesFor(rig.order, rig.svc.orders().kids(rig.order).first(), rig.deviceOf(p3)),
                 QStringList{QStringLiteral("customer")});
        // value() also gives 0 for a missing entry, so this holds whether confirming sets the
        // entry to zero or removes it.
        QCOMPARE(tablesOf(rig.c2.get())->offered.value(tagOf(rig.order, rig.svc.orders().kids(rig.order).first()) +
                                                        QLatin1Char('|') + rig.deviceOf(p3)),
                 qint64(0));
    }

    void aConfirmedDeviceIsNeverOfferedAgain()
    {
        OrderRig rig;
        QVERIFY(rig.startAll());
        rig.send(rig.c1.get(), QStringLiteral("Hello")); // confirmed for every device at once
        const QString key = QStringLiteral("/api/jobs/%1/chat/key").arg(rig.order);
        // The starting count already includes the post of the first send; from here on it must not
        // move.
        const int posts = rig.svc.requestCount(key);
        // A pull whose "has" lost every entry: the confirmed devices are not offered again.
        QJsonObject e2e = OrderRig::e2eOf(rig.pull(rig.c1.get()));
        // Each level is a copy, so the emptied "has" map must be written back into the entry, the
        // array and the map in turn.
        QJsonArray keys = e2e.value(QLatin1String("keys")).toArray();
        QJsonObject first = keys.first().toObject();
        first.insert(QStringLiteral("has"), QJsonObject());
        keys[0] = first;
        e2e.insert(QStringLiteral("keys"), keys);
        // An hour is far beyond the minute between offers, so the waiting time cannot be what
        // holds the offer back.
        rig.c1->clock.now += 3600 * 1000;
        // This OrderKeys is a fresh temporary, so it can know about the earlier confirmations only
        // through the store's tables.
        OrderKeys(rig.c1->store.get(), rig.order).sync(e2e, QStringLiteral("customer"));
        rig.settle();
        QCOMPARE(rig.svc.requestCount(key), posts);
    }

    // ---- wraps that must not open

    void aWrapFromOutsideThePartiesIsIgnored()
    {
        OrderRig rig;
        QVERIFY(rig.startAll());
        Gadget *omar = rig.join(rig.outsider);
        // Both are references into the gadgets' key rings, so the rings must keep their device
        // pairs while the references are used.
        const KeyPair &stranger = *omar->ring->device;
        const KeyPair &mine = *rig.c1->ring->device;
        // A valid wrap of a key the stranger chose, addressed to this device.
        const QByteArray forged = randomBytes(32);
        // The wrap is correctly made: right receiver, order and kid. What rules it out is its
        // sender's public key, which is not among the order's listed devices.
        const QJsonObject wrap = orderWrap(orderWrapKeyFor(stranger.d, mine.pub), stranger.pub, rig.order,
                                           QStringLiteral("f0f0f0f0f0f0"), forged);
        const QJsonObject e2e = withMine(OrderRig::e2eOf(rig.pull(rig.c1.get())), QJsonArray{wrap}, QStringLiteral("f0f0f0f0f0f0"));
        OrderKeys keys(rig.c1->store.get(), rig.order);
        keys.sync(e2e, QStringLiteral("customer"));
        QVERIFY(!keys.canOpen(QStringLiteral("f0f0f0f0f0f0")));
        // The same wrap from a party's device opens.
        const KeyPair &pavan = *rig.p1->ring->device;
        // Order, kid and key bytes are the same as before, and only the sending pair differs. The
        // earlier refusal is not held against the kid, so this wrap opens.
        const QJsonObject fair = orderWrap(orderWrapKeyFor(pavan.d, mine.pub), pavan.pub, rig.order,
                                           QStringLiteral("f0f0f0f0f0f0"), forged);
        keys.sync(withMine(e2e, QJsonArray{fair}, QStringLiteral("f0f0f0f0f0f0")), QStringLiteral("customer"));
        QVERIFY(keys.canOpen(QStringLiteral("f0f0f0f0f0f0")));
    }

    void aKeyThatIsNot32BytesIsRefused()
    {
        OrderRig rig;
        QVERIFY(rig.startAll());
        const KeyPair &pavan = *rig.p1->ring->device;
        const KeyPair &mine = *rig.c1->ring->device;
        // The sender is a listed device and the wrap opens properly, so the length of its content,
        // 16 bytes instead of 32, is the only reason to refuse it.
        const QJsonObject wrap = orderWrap(orderWrapKeyFor(pavan.d, mine.pub), pavan.pub, rig.order,
                                           QStringLiteral("abcabcabcabc"), randomBytes(16));
        const QJsonObject e2e = withMine(OrderRig::e2eOf(rig.pull(rig.c1.get())), QJsonArray{wrap}, QStringLiteral("abcabcabcabc"));
        OrderKeys keys(rig.c1->store.get(), rig.order);
        keys.sync(e2e, QStringLiteral("customer"));
        QVERIFY(!keys.canOpen(QStringLiteral("abcabcabcabc")));
        // Failed wraps are remembered by their "ct" text, not by kid, so another wrap of the same
        // kid can still be tried.
        QVERIFY(tablesOf(rig.c1.get())->bad.contains(wrap.value(QLatin1String("ct")).toString()));
    }

    void aWrapFromAKeyThatIsNoPointIsNeverTriedAgain()
    {
        OrderRig rig;
        QVERIFY(rig.startAll());
        // A listed device whose key is not a point of the curve.
        QByteArray point(65, '\x01');
        // 65 bytes beginning with 4 is the uncompressed form of a point, 1 + 32 + 32. The shape is
        // right, so the failure comes only when the point is checked against the curve.
        point[0] = 4;
        const QString bogus = b64(point);
        QJsonObject e2e = OrderRig::e2eOf(rig.pull(rig.c1.get()));
        QJsonObject devices = e2e.value(QLatin1String("devices")).toObject();
        QJsonArray providers = devices.value(QLatin1String("provider")).toArray();
        // The bogus key is listed as a provider device; otherwise the wrap would be passed over as
        // an outsider's and the derivation never reached.
        providers.append(QJsonObject{{QStringLiteral("id"), QStringLiteral("bogus")}, {QStringLiteral("pub"), bogus}});
        devices.insert(QStringLiteral("provider"), providers);
        e2e.insert(QStringLiteral("devices"), devices);
        // The iv and the sealed part have the lengths of a real wrap, 12 and 48, so their sizes
        // are no reason to refuse it.
        const QJsonObject wrap{{QStringLiteral("pub"), bogus},
                               {QStringLiteral("iv"), b64(randomBytes(12))},
                               {QStringLiteral("ct"), b64(randomBytes(48))}};
        e2e = withMine(e2e, QJsonArray{wrap}, QStringLiteral("dddddddddddd"));
        OrderKeys keys(rig.c1->store.get(), rig.order);
        keys.sync(e2e, QStringLiteral("customer"));
        OrderKeyTables *t = tablesOf(rig.c1.get());
        QVERIFY(t->bad.contains(wrap.value(QLatin1String("ct")).toString()));
        // The size of the table of wrapping keys is taken after the first sync. The second sync
        // must leave it alone, as the wrap is already filed as bad.
        const qsizetype derived = t->wraps.size();
        keys.sync(e2e, QStringLiteral("customer"));
        QCOMPARE(t->wraps.size(), derived);
        QVERIFY(!keys.canOpen(QStringLiteral("dddddddddddd")));
    }

    // ---- failures of making a key

    void makingAKeyFails_data()
    {
        // A status of 0 means that no answer is forced. errorStatus is what the caller sees: 0 for
        // failures found on the device, the HTTP status for those the service reports.
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<bool>("noDevice");
        QTest::addColumn<int>("errorStatus");
        QTest::addColumn<QString>("message");
        QTest::newRow("no device pair") << 0 << QByteArray() << true << 0
                                        << "This phone could not lock the chat. Please try again.";
        // The request itself succeeds, but its "has" map does not name this device. A key the
        // service has not confirmed for its own maker is not used, and the caller is told that
        // sending failed.
        QTest::newRow("this device not confirmed") << 200 << QByteArray(R"({"has":{}})") << false << 0
                                                   << "That message could not be sent. Please try again.";
        QTest::newRow("no has map") << 200 << QByteArray(R"({"ok":true})") << false << 0
                                    << "That message could not be sent. Please try again.";
        // The service's own status and words reach the caller unchanged instead of a general
        // message.
        QTest::newRow("the service's error") << 403 << QByteArray(R"({"error":"This chat is closed."})") << false << 403
                                             << "This chat is closed.";
    }
    void makingAKeyFails()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, answer);
        QFETCH(bool, noDevice);
        QFETCH(int, errorStatus);
        QFETCH(QString, message);
        OrderRig rig;
        QVERIFY(rig.startAll());
        // The pull comes before the device pair is dropped and the error is set up, so only the
        // making of the key meets the failure.
        const QJsonObject e2e = OrderRig::e2eOf(rig.pull(rig.c1.get()));
        if (noDevice) rig.c1->ring->device.reset();
        if (status) rig.svc.failWith(QStringLiteral("/api/jobs/%1/chat/key").arg(rig.order), status, answer);
        OrderKeys keys(rig.c1->store.get(), rig.order);
        // write first needs a key and then seals the text. With no key listed or held it has to
        // make one, which is the step that fails here.
        const auto r = test::run(keys.write(e2e, QStringLiteral("customer"), QStringLiteral("Hi")));
        QVERIFY(!r.ok());
        QVERIFY2(r.error, qPrintable(r.describe()));
        QCOMPARE(r.error->status, errorStatus);
        QCOMPARE(r.error->message, message);
        // Nothing is kept: the next send makes another key.
        QVERIFY(tablesOf(rig.c1.get())->newest.isEmpty());
        // Keeping the key would be worse than losing it: a later send would use it although the
        // other devices never received it.
        QVERIFY(tablesOf(rig.c1.get())->held.isEmpty());
    }

    // ---- ids in paths

    void orderIdsAreEncodedInPaths()
    {
        OrderRig rig;
        QVERIFY(rig.startAll());
        // Left as it is, this id would break the path: the slashes add segments, "?" starts a
        // query and "#" a fragment.
        OrderKeys keys(rig.c1->store.get(), QStringLiteral("12/../7?x#"));
        const QJsonObject e2e = OrderRig::e2eOf(rig.pull(rig.c1.get()));
        // The result is not looked at, as only the path of the request matters. The e2e map comes
        // from the rig's real order, which gives keyToWrite a proper device list and makes it
        // post.
        test::run(keys.keyToWrite(e2e, QStringLiteral("customer")));
        // Slash, question mark and hash become %2F, %3F and %23, while the dots stay. The id thus
        // remains a single segment between "jobs" and "chat".
        QVERIFY(rig.svc.requestPaths().contains(QStringLiteral("/api/jobs/12%2F..%2F7%3Fx%23/chat/key")));
    }
};

// The moc output follows the class in the same source file, because the class has no header for
// moc to work from.
QTEST_MAIN(TestOrderKeys)
#include "test_order_keys.moc"
