// The chat list against the local service: readable previews, keys that arrive
// later, previews kept across loads, one load at a time, receipts, and what each
// list operation changes on the service and in the store.
#include "chatlist_rig.h"
#include "core/json_read.h"

#include <QTest>

using namespace quel;
using namespace quel::test;

// Each test builds its own ListRig, with its own service state and store, so the tests do not
// depend on their order. Qt Test runs a slot once per row of the slot with the same name and
// "_data".
class TestStoreList : public QObject {
    Q_OBJECT
private slots:
    void previewsAreReadable();
    void previewWaitsForItsKey();
    void openingFetchesTheKeyOnlyWhenAsked();
    void previewKeptAcrossLoadsUnlessEdited();
    void aLongListKeepsItsOrderAndPreviews();
    void twoLoadsMakeOneRequest();
    void aLoadFromBeforeASignOutIsNotJoined();
    void oneReceiptsRequestForAllChats();
    void rulesAndPrefs_data();
    void rulesAndPrefs();
    void loadFailureKeepsTheList_data();
    void loadFailureKeepsTheList();
    void mute_data();
    void mute();
    void pinAndMark();
    void markRead();
    void markReadOfALocalEcho();
    void operationFailureKeepsTheList_data();
    void operationFailureKeepsTheList();
    void blockStopsTheirMessages();
    void leaveGroup();
    void aChangeIsNotHiddenByALoadUnderWay();
    void nameAContact();
    void reportWithoutOpenChat();
    void reportFromOpenChat();
    void folders();
    void aFolderChangeIsNotHiddenByALoadUnderWay_data();
    void aFolderChangeIsNotHiddenByALoadUnderWay();
    void folderLimit();
    void foldersClearedForAnotherAccount();
    void foldersKeptForTheSameAccount();
    void findPeople_data();
    void findPeople();
    void directChatOpenedTwiceIsOne();
    void forwardable();
};

void TestStoreList::previewsAreReadable() {
    ListRig rig;
    const QString dm = rig.direct(rig.pia);
    const QString team = rig.group("Team", {rig.pia, rig.tara});
    QVERIFY(!rig.say(*rig.piaPhone, dm, "hello Mina").isEmpty());
    QVERIFY(!rig.say(*rig.taraPhone, team, "standup at 10").isEmpty());
    // The messages are on the service before the store starts, so the previews come from the load
    // itself and not from anything the live line brings.
    QVERIFY(rig.start());
    rig.load();
    QVERIFY(rig.store->chatsLoaded);
    QCOMPARE(rig.store->chats.size(), 2);
    QCOMPARE(rig.preview(dm), QString("hello Mina"));
    QCOMPARE(rig.preview(team), QString("standup at 10"));
    QCOMPARE(rig.chat(dm)->title, QString("Pia"));
    // In a one-to-one chat the title and the other person's id both come from the other member,
    // while a group keeps its own title and names the last sender in lastFrom.
    QCOMPARE(rig.chat(dm)->other, std::optional<QString>(rig.pia));
    QCOMPARE(rig.chat(team)->title, QString("Team"));
    QCOMPARE(rig.chat(team)->kind, QString("group"));
    QCOMPARE(rig.chat(team)->lastFrom, QString("Tara"));
    QCOMPARE(rig.chat(team)->unread, qint64(1));
    // The loaded list asks for the sites too.
    QTRY_VERIFY(rig.store->sitesLoaded);
}

void TestStoreList::previewWaitsForItsKey() {
    ListRig rig(false);
    // Pia writes before this device exists: no copy of the key is meant for it.
    const QString dm = rig.direct(rig.pia);
    const QString id = rig.say(*rig.piaPhone, dm, "sent early");
    QVERIFY(!id.isEmpty());
    QVERIFY(rig.start());
    rig.load();
    QCOMPARE(rig.chat(dm)->last->id, id);
    // The chat is listed with the right last message even though its text cannot be opened; a
    // missing key must not hide the entry.
    QCOMPARE(rig.preview(dm), QString("<unreadable>"));

    // Pia's device shares the key with the new device; the next load opens it.
    QVERIFY(rig.piaPhone->sync(dm, true));
    QTRY_VERIFY(rig.w.svc.keys().holders(dm, rig.chat(dm)->last->kid.value()).contains(rig.ring->device->id));
    // Loading starts only after the service counts this device among the holders of the key;
    // before that, a load would again find no copy to open.
    QVERIFY(rig.loadUntil([&] { return rig.preview(dm) == "sent early"; }));
}

void TestStoreList::openingFetchesTheKeyOnlyWhenAsked() {
    ListRig rig;
    const QString dm = rig.direct(rig.pia);
    rig.say(*rig.piaPhone, dm, "knock knock");
    QVERIFY(rig.start());
    rig.load();
    // An opened message keeps no sealed parts: take it as the service holds it.
    QVERIFY(!rig.chat(dm)->last->ct);
    Msg m = Msg::fromJson(rig.w.svc.messages().message(rig.chat(dm)->last->id));
    QVERIFY(m.ct && !m.body);
    // With the ring emptied, the key can only come back from the service, which makes the second
    // argument of openMsg matter: false works with what the ring holds, true may ask for keys.
    rig.ring->chatKeys.clear();
    const int syncs = rig.w.svc.requestCount(rig.w.keysPath(dm));
    QVERIFY(!wait(rig.store->openMsg(m, false)));
    QVERIFY(!m.body);
    // The refused opening made no request at all; the one below makes exactly one.
    QCOMPARE(rig.w.svc.requestCount(rig.w.keysPath(dm)), syncs);
    QVERIFY(wait(rig.store->openMsg(m, true)));
    QCOMPARE(m.text(), QString("knock knock"));
    QCOMPARE(rig.w.svc.requestCount(rig.w.keysPath(dm)), syncs + 1);

    // A message taken back, or one without its sealed parts, is never opened.
    Msg gone = m;
    // The key is back in the ring by now, so the three refusals that follow are due to the message
    // itself and not to a missing key. Clearing the body keeps the text opened above from counting
    // as success.
    gone.body.reset();
    gone.deleted = true;
    QVERIFY(!wait(rig.store->openMsg(gone, true)));
    Msg bare = m;
    bare.body.reset();
    bare.ct.reset();
    QVERIFY(!wait(rig.store->openMsg(bare, true)));
    // A body sealed for another sender does not open.
    Msg forged = m;
    forged.body.reset();
    // The sender is covered by the seal, so the right key and an untouched ciphertext are not
    // enough once the name on the message is changed.
    forged.from = rig.tara;
    QVERIFY(!wait(rig.store->openMsg(forged, true)));
}

void TestStoreList::previewKeptAcrossLoadsUnlessEdited() {
    ListRig rig;
    const QString dm = rig.direct(rig.pia);
    const QString id = rig.say(*rig.piaPhone, dm, "first words");
    QVERIFY(rig.start());
    rig.load();
    QCOMPARE(rig.preview(dm), QString("first words"));

    // With every way to open it taken away, a reload still shows the preview.
    const QString kid = rig.chat(dm)->last->kid.value();
    // Set aside before the ring is cleared, because the edited message further down can only be
    // opened with this key.
    const QByteArray key = rig.ring->keyOf(dm, kid).value();
    rig.ring->chatKeys.clear();
    // The ring does not try a copy again once its ciphertext is listed here. Clearing chatKeys
    // alone would not do, as the reload could fetch the copy and unwrap it afresh.
    rig.ring->failedCopies.insert(rig.w.svc.keys().copyFor(dm, kid, rig.ring->device->id).value("ct").toString());
    rig.load();
    QCOMPARE(rig.preview(dm), QString("first words"));
    // Shows that the text was carried over from the earlier list and not opened a second time.
    QVERIFY(!rig.ring->has(dm, kid));

    // An edited message is opened anew.
    rig.ring->chatKeys.insert(dm + "|" + kid, key);
    // The edit keeps the message id but changes the content, so a preview carried over by id alone
    // would go on showing "first words".
    QVERIFY(rig.edit(*rig.piaPhone, dm, id, "better words"));
    rig.load();
    QVERIFY(rig.chat(dm)->last->edited);
    QCOMPARE(rig.preview(dm), QString("better words"));
}

void TestStoreList::aLongListKeepsItsOrderAndPreviews() {
    // Long enough to be read on workers, in several chunks.
    ListRig rig;
    QStringList ids;
    // The rig makes a new chat on every call, even for the same person, unlike the store's
    // openDirect, which returns the existing one. That is how 1300 chats with Pia come about.
    for (int i = 0; i < 1300; ++i) ids.append(rig.direct(rig.pia));
    // Picked by order of creation, 1097 apart. Where they stand in the list is up to the service,
    // which is why the order is compared with its own answer below.
    const QString early = ids[3], late = ids[1100];
    QVERIFY(!rig.say(*rig.piaPhone, early, "near the top").isEmpty());
    QVERIFY(!rig.say(*rig.piaPhone, late, "far down the list").isEmpty());
    QVERIFY(rig.start());
    rig.load();

    // The store's list is the service's, entry for entry, in the service's order.
    const QJsonValue answer =
        wait(rig.dev->api->req("GET", "/api/quel/chats?device=" + qv(rig.ring->device->id)));
    QStringList want;
    // An entry without a readable id becomes an empty string instead of being skipped, so it shows
    // up as a difference and does not shift the rest.
    for (const QJsonValue &v : answer.toObject().value("chats").toArray())
        want.append(json::textOf(v.toObject().value("id")).value_or(QString()));
    QStringList got;
    for (const Chat &c : rig.store->chats) got.append(c.id);
    QCOMPARE(got.size(), 1300);
    QCOMPARE(got, want);
    QCOMPARE(rig.preview(early), QString("near the top"));
    QCOMPARE(rig.preview(late), QString("far down the list"));
    QCOMPARE(rig.chat(late)->title, QString("Pia"));
    QCOMPARE(rig.chat(late)->unread, qint64(1));

    // With every way to open them taken away, a reload still shows both previews.
    rig.ring->chatKeys.clear();
    // Each chat has its own key, so both copies have to be marked as failed; one left out could be
    // unwrapped again and would prove nothing about keeping previews.
    for (const QString &chat : {early, late}) {
        const QString kid = rig.chat(chat)->last->kid.value();
        rig.ring->failedCopies.insert(
            rig.w.svc.keys().copyFor(chat, kid, rig.ring->device->id).value("ct").toString());
    }
    rig.load();
    QCOMPARE(rig.store->chats.size(), 1300);
    QCOMPARE(rig.preview(early), QString("near the top"));
    QCOMPARE(rig.preview(late), QString("far down the list"));
}

void TestStoreList::twoLoadsMakeOneRequest() {
    ListRig rig;
    QVERIFY(rig.start());
    rig.load();
    const int before = rig.listGets();
    const SharedTask<void> a = rig.store->loadList();
    const SharedTask<void> b = rig.store->loadList();
    // The second call comes before the event loop has run, so the first load is still under way
    // and both callers hold the same task. Waiting for one of them is therefore enough.
    QVERIFY(a == b);
    QCoro::waitFor(awaitShared(b));
    QCOMPARE(rig.listGets(), before + 1);
    // Once it has finished, the next call loads again.
    rig.load();
    QCOMPARE(rig.listGets(), before + 2);
}

void TestStoreList::aLoadFromBeforeASignOutIsNotJoined() {
    ListRig rig;
    const QString dm = rig.direct(rig.pia);
    rig.say(*rig.piaPhone, dm, "for Mina only");
    QVERIFY(rig.start());
    rig.load();
    // Counted before the delayed load, so that the old load and the new one must both show up as
    // requests.
    const int before = rig.listGets();
    rig.w.svc.delayHead("/api/quel/chats", 1500);
    const SharedTask<void> old = rig.store->loadList();
    // Signed out and in again while that load waits: the new account's callers
    // get a load of their own, and the old one's answer is dropped.
    QCoro::waitFor(rig.store->logout());
    // Puts a session cookie for Tara straight into the device's jar, so the next start finds her
    // signed in without going through a sign-in page.
    QVERIFY(rig.dev->api->jar()->take({("qsid=" + rig.w.svc.newSession(rig.tara)).toUtf8() + "; Path=/"}));
    QVERIFY(rig.start());
    const SharedTask<void> fresh = rig.store->loadList();
    // Joining the old task would hand Tara's callers a load that was asked for with Mina's
    // session.
    QVERIFY(!(fresh == old));
    QCoro::waitFor(awaitShared(fresh));
    // The old task must finish as well and not hang. Only after it has ended does the empty list
    // below mean something, since its answer would have carried Mina's chat with Pia.
    QCoro::waitFor(awaitShared(old));
    // At least two, not exactly two, because the store may load the list on its own after the new
    // start.
    QVERIFY(rig.listGets() >= before + 2);
    QCOMPARE(rig.store->userId, rig.tara);
    QVERIFY(rig.store->chats.isEmpty());
}

void TestStoreList::oneReceiptsRequestForAllChats() {
    ListRig rig;
    const QString a = rig.direct(rig.pia);
    const QString b = rig.direct(rig.tara);
    const QString c = rig.group("Three", {rig.pia, rig.tara});
    // Nobody writes in this group, so there is no message whose delivery could be confirmed.
    const QString mine = rig.group("Quiet", {rig.pia});
    const QString ia = rig.say(*rig.piaPhone, a, "a");
    const QString ib = rig.say(*rig.taraPhone, b, "b");
    const QString ic = rig.say(*rig.piaPhone, c, "c");
    Q_UNUSED(mine);
    QVERIFY(rig.start());
    rig.load();
    QTRY_VERIFY(rig.w.svc.requestCount("/api/quel/receipts") >= 1);
    // Every receipts request carries all three (a later load, say after the live
    // line connects, sends them again); the group without messages from others
    // is never among them.
    const int requests = rig.w.svc.requestCount("/api/quel/receipts");
    QStringList got = rig.myReceipts("delivered");
    // The number of entries grows with the requests: one request gives 3 entries, two give 6.
    // Fewer would mean that a request left out a chat, or that the chats were sent one by one.
    QCOMPARE(got.size(), 3 * requests);
    got.removeDuplicates();
    // Both sides are sorted because the order of the entries within a request is not part of what
    // is checked.
    got.sort();
    QStringList want{a + ":" + ia, b + ":" + ib, c + ":" + ic};
    want.sort();
    QCOMPARE(got, want);
}

void TestStoreList::rulesAndPrefs_data() {
    QTest::addColumn<QString>("rules"); // "-" for no rules at all
    QTest::addColumn<bool>("receipts");
    QTest::addColumn<QStringList>("reactions");
    QTest::addColumn<qint64>("editMs");
    QTest::addColumn<int>("listsMax");
    // The same values that rulesAndPrefs puts into the store by hand before the second load;
    // neither is an emoji, so they cannot have come from the service's rules.
    const QStringList kept{"a", "b"};
    QTest::newRow("no rules keeps the current values") << "-" << true << kept << qint64(1234) << 7;
    // Fractions are cut off and not rounded: 60000.9 gives 60000. The empty reaction list counts
    // as no list, while the other values of the same answer still apply.
    QTest::newRow("empty reactions keep the current ones")
        << R"({"reactions": [], "editMs": 60000.9, "listsMax": 3})" << false << kept << qint64(60000) << 3;
    QTest::newRow("new values") << R"({"reactions": ["👍", "🙏"], "editMs": 5, "takeBackMs": 6, "listsMax": 9})" << true
                                << QStringList{"👍", "🙏"} << qint64(5) << 9;
    // A reaction offered is one emoji; other entries are dropped.
    QTest::newRow("entries that are no emoji are dropped")
        << R"({"reactions": ["x", "👍", 5, "👍👍", "❤️"]})" << true << QStringList{"👍", "❤️"} << qint64(1234) << 7;
    // What counts is the list after filtering: both entries are dropped, the result is empty, and
    // so it is treated like the empty list above.
    QTest::newRow("no emoji at all keeps the current ones") << R"({"reactions": ["x", 5]})" << true << kept
                                                            << qint64(1234) << 7;
    // Each value is checked by itself and not converted: the text "5" is not taken as a number,
    // and null does not reset the limit.
    QTest::newRow("values of the wrong type are left alone")
        << R"({"reactions": "x", "editMs": "5", "listsMax": null})" << true << kept << qint64(1234) << 7;
}

void TestStoreList::rulesAndPrefs() {
    QFETCH(QString, rules);
    QFETCH(bool, receipts);
    ListRig rig;
    QVERIFY(rig.start());
    rig.load();
    // Set after a first load, so that a value the next answer leaves out can be told apart from
    // both the defaults and the values already loaded.
    rig.store->reactions = QStringList{"a", "b"};
    rig.store->editMs = 1234;
    rig.store->listsMax = 7;
    if (rules == "-")
        rig.w.svc.chats().setRules(std::nullopt);
    else
        rig.w.svc.chats().setRules(QJsonDocument::fromJson(rules.toUtf8()).object());
    rig.w.svc.chats().setReceipts(rig.me, receipts);
    rig.w.svc.chats().setListsMax(7);
    rig.load();
    // QTEST compares with the column of that name in the current row, which is why only the two
    // columns needed for the setup are fetched above.
    QTEST(rig.store->receipts, "receipts");
    QTEST(rig.store->reactions, "reactions");
    QTEST(rig.store->editMs, "editMs");
    QTEST(rig.store->listsMax, "listsMax");
}

void TestStoreList::loadFailureKeepsTheList_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("signedOut");
    QTest::newRow("server error") << 500 << QByteArray(R"({"error": "Down for a moment."})") << false;
    // An answer with status 200 but the wrong shape is treated like a server error: the list stays
    // and so does the session.
    QTest::newRow("not an object") << 200 << QByteArray("[1, 2]") << false;
    // 401 and 410 both end the session, and with it the shown chats go.
    QTest::newRow("signed out") << 401 << QByteArray(R"({"error": "Please sign in."})") << true;
    QTest::newRow("account closed") << 410 << QByteArray(R"({"error": "Closed.", "closed": true})") << true;
}

void TestStoreList::loadFailureKeepsTheList() {
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(bool, signedOut);
    ListRig rig;
    const QString dm = rig.direct(rig.pia);
    rig.say(*rig.piaPhone, dm, "still here");
    QVERIFY(rig.start());
    rig.load();
    // Set only after a good load, because the test needs a list that the failure could destroy.
    rig.w.svc.failWith("/api/quel/chats", status, body);
    rig.load();
    if (signedOut) {
        // The load may end before the sign-out it caused is complete, so the phase is waited for.
        QTRY_COMPARE(rig.store->phase, Phase::signedOut);
        QVERIFY(rig.store->chats.isEmpty());
    } else {
        QCOMPARE(rig.store->phase, Phase::ready);
        QCOMPARE(rig.preview(dm), QString("still here"));
    }
}

void TestStoreList::mute_data() {
    QTest::addColumn<qint64>("ms");
    QTest::addColumn<qint64>("sent");
    QTest::addColumn<bool>("muted");
    // A new HandClock starts at the same fixed instant as the store's clock in the rig, so the end
    // of a mute can be given exactly instead of within a range.
    const qint64 now = HandClock().now;
    // A positive length becomes a point in time: 8 x 3600 x 1000 = 28800000 ms after now. The week
    // below is 7 x 86400000 = 604800000 ms.
    QTest::newRow("eight hours") << qint64(28800000) << now + 28800000 << true;
    QTest::newRow("a week") << qint64(604800000) << now + 604800000 << true;
    // -1 and 0 are not added to the clock but sent as they are: -1 mutes without an end, 0 lifts
    // the mute.
    QTest::newRow("until turned on") << qint64(-1) << qint64(-1) << true;
    QTest::newRow("on again") << qint64(0) << qint64(0) << false;
}

void TestStoreList::mute() {
    QFETCH(qint64, ms);
    QFETCH(qint64, sent);
    ListRig rig;
    QVERIFY(rig.start());
    const QString dm = rig.direct(rig.pia);
    rig.load();
    QCOMPARE(wait(rig.store->muteFor(dm, ms)), std::optional<QString>());
    QCOMPARE(rig.w.svc.chats().mine(rig.me, dm).value("muted").toInteger(), sent);
    // Read right after the operation without waiting: when muteFor finishes, the store shows the
    // same value as the service.
    QCOMPARE(rig.chat(dm)->mutedUntil, sent);
    QTEST(rig.chat(dm)->muted, "muted");
}

void TestStoreList::pinAndMark() {
    ListRig rig;
    const QString a = rig.direct(rig.pia);
    const QString b = rig.direct(rig.tara);
    rig.say(*rig.piaPhone, a, "older");
    rig.say(*rig.taraPhone, b, "newer");
    QVERIFY(rig.start());
    rig.load();
    QVERIFY(!rig.chat(b)->pinned);
    // setMine sends the fields it is given, and the store reflects them once the task is done, so
    // the checks between the steps need no waiting.
    QCOMPARE(wait(rig.store->setMine(b, QJsonObject{{"pinned", true}})), std::optional<QString>());
    QVERIFY(rig.chat(b)->pinned);
    QCOMPARE(wait(rig.store->setMine(b, QJsonObject{{"pinned", false}})), std::optional<QString>());
    QVERIFY(!rig.chat(b)->pinned);
    QCOMPARE(wait(rig.store->setMine(a, QJsonObject{{"marked", true}})), std::optional<QString>());
    QVERIFY(rig.chat(a)->marked);
    // The mark is also read from the service, since the store's own view could be right for the
    // moment and still be lost on another load.
    QVERIFY(rig.w.svc.chats().mine(rig.me, a).value("marked").toBool());
}

void TestStoreList::markRead() {
    ListRig rig;
    const QString dm = rig.direct(rig.pia);
    rig.say(*rig.piaPhone, dm, "one");
    const QString two = rig.say(*rig.piaPhone, dm, "two");
    QVERIFY(rig.start());
    rig.load();
    QVERIFY(wait(rig.store->setMine(dm, QJsonObject{{"marked", true}})) == std::nullopt);
    // Two unread messages and a manual mark are set up so that markRead has both to clear.
    QCOMPARE(rig.chat(dm)->unread, qint64(2));
    QVERIFY(rig.chat(dm)->marked);
    QCOMPARE(wait(rig.store->markRead(*rig.chat(dm))), std::optional<QString>());
    // One receipt for the newest message is enough: "one" and "two" were both unread, yet only
    // "two" is named, and the count still drops to 0.
    QCOMPARE(rig.myReceipts("read"), QStringList{dm + ":" + two});
    // (A load already running when the operation ended may show the state before it.)
    QTRY_COMPARE(rig.chat(dm)->unread, qint64(0));
    QTRY_VERIFY(!rig.chat(dm)->marked);
}

void TestStoreList::markReadOfALocalEcho() {
    ListRig rig;
    QVERIFY(rig.start());
    const QString dm = rig.direct(rig.pia);
    rig.load();
    QVERIFY(wait(rig.store->setMine(dm, QJsonObject{{"marked", true}})) == std::nullopt);
    // A copy, so that giving it a local last message leaves the store's own entry alone.
    Chat c = *rig.chat(dm);
    // A message still being sent has only a local id, which the service does not know, so no
    // receipt can name it. The manual mark must be cleared all the same.
    c.last = Msg::local(dm, "cid7", rig.me, QJsonObject{{"t", "on its way"}});
    QCOMPARE(wait(rig.store->markRead(c)), std::optional<QString>());
    // The count covers the whole test. Nobody has written in this chat, so there are no delivery
    // receipts that could blur it.
    QCOMPARE(rig.w.svc.requestCount("/api/quel/receipts"), 0);
    QTRY_VERIFY(!rig.chat(dm)->marked);
    QVERIFY(!rig.w.svc.chats().mine(rig.me, dm).value("marked").toBool());
}

void TestStoreList::operationFailureKeepsTheList_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("signedOut");
    QTest::newRow("the service's own text") << 409 << QByteArray(R"({"error": "Not now, please."})")
                                            << "Not now, please." << false;
    // With no text in the answer, the message is built from the status code, so the user never
    // gets an empty error.
    QTest::newRow("no text") << 500 << QByteArray() << "Something went wrong (500)." << false;
    QTest::newRow("signed out") << 401 << QByteArray(R"({"error": "Please sign in again."})")
                                << "Please sign in again." << true;
}

void TestStoreList::operationFailureKeepsTheList() {
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(bool, signedOut);
    ListRig rig;
    const QString dm = rig.direct(rig.pia);
    rig.say(*rig.piaPhone, dm, "hi");
    QVERIFY(rig.start());
    rig.load();
    rig.w.svc.failWith("/api/quel/chats/" + dm + "/mine", status, body);
    QTEST(wait(rig.store->muteFor(dm, -1)).value_or("<none>"), "text");
    // The failure replaced the service's own handling, so nothing was stored there either.
    QVERIFY(rig.w.svc.chats().mine(rig.me, dm).isEmpty());
    if (signedOut) {
        QCOMPARE(rig.store->phase, Phase::signedOut);
        // The session is over at this point, so the operations below, which need a signed-in
        // store, apply only to the other rows.
        return;
    }
    QCOMPARE(rig.chat(dm)->mutedUntil, qint64(0));
    QCOMPARE(rig.preview(dm), QString("hi"));

    // The same for the folder, block, people and direct-chat operations.
    rig.w.svc.failWith("/api/quel/lists", status, body);
    // Each operation gets its own failure on its own path just before it runs. Two things are
    // checked each time: the text handed back, and that the store did not take over the change
    // ahead of the answer.
    QTEST(wait(rig.store->saveList({dm}, std::nullopt, "Work")).value_or("<none>"), "text");
    QVERIFY(rig.store->lists.isEmpty());
    rig.w.svc.failWith("/api/quel/blocks", status, body);
    QTEST(wait(rig.store->block(rig.pia, true)).value_or("<none>"), "text");
    QVERIFY(rig.store->blocked.isEmpty());
    rig.w.svc.failWith("/api/quel/people", status, body);
    // findPeople and openDirect return a result next to the error, so a failure must also leave
    // that result empty.
    const auto found = wait(rig.store->findPeople("Pia"));
    QTEST(found.error.value_or("<none>"), "text");
    QVERIFY(found.found.isEmpty());
    rig.w.svc.failWith("/api/quel/direct", status, body);
    const auto direct = wait(rig.store->openDirect(rig.tara));
    QTEST(direct.error.value_or("<none>"), "text");
    QVERIFY(!direct.id);
}

void TestStoreList::blockStopsTheirMessages() {
    ListRig rig;
    const QString dm = rig.direct(rig.pia);
    rig.say(*rig.piaPhone, dm, "before");
    QVERIFY(rig.start());
    rig.load();
    // A bare view without info stands in the place of the open chat; info appearing in it later
    // can only come from a fetch that the block set off.
    rig.store->view.emplace(dm, "Pia");
    QCOMPARE(wait(rig.store->block(rig.pia, true)), std::optional<QString>());
    // The open chat's info is fetched again.
    QTRY_VERIFY(rig.store->view->info.has_value());
    QCOMPARE(rig.store->view->other(), std::optional<QString>(rig.pia));
    // The set of blocked people is already updated when the task ends, whereas the flag on the
    // chat has to wait for the list's reload.
    QCOMPARE(rig.store->blocked, QSet<QString>{rig.pia});
    QCOMPARE(rig.w.svc.chats().blockedBy(rig.me), QStringList{rig.pia});
    // The list reloads soon by itself and shows the chat as blocked.
    QTRY_VERIFY(rig.chat(dm) && rig.chat(dm)->blocked);

    const QString after = rig.say(*rig.piaPhone, dm, "after");
    // Pia's sending still succeeds and gives an id, so her side does not notice the block; the
    // message is merely hidden from Mina.
    QVERIFY(!after.isEmpty());
    rig.load();
    QCOMPARE(rig.preview(dm), QString("before"));
    // Still 1, for "before": the hidden message neither replaces the preview nor counts as unread.
    QCOMPARE(rig.chat(dm)->unread, qint64(1));
    QVERIFY(rig.w.svc.messages().hiddenFor(after, rig.me));

    QCOMPARE(wait(rig.store->block(rig.pia, false)), std::optional<QString>());
    QVERIFY(rig.store->blocked.isEmpty());
    rig.say(*rig.piaPhone, dm, "again");
    QVERIFY(rig.loadUntil([&] { return rig.preview(dm) == "again"; }));
    QVERIFY(!rig.chat(dm)->blocked);
}

void TestStoreList::aChangeIsNotHiddenByALoadUnderWay() {
    ListRig rig;
    const QString team = rig.group("Team", {rig.pia, rig.tara});
    rig.say(*rig.piaPhone, team, "welcome");
    QVERIFY(rig.start());
    rig.load();
    // A load the service answers before the change, whose body is still on its way.
    rig.w.svc.slowBody(QStringLiteral("/api/quel/chats"), 400);
    // Counted before the load starts, so that the wait below ends with this very request and not
    // with the one from the first load.
    const int gets = rig.listGets();
    const SharedTask<void> older = rig.store->loadList();
    QTRY_VERIFY(rig.listGets() > gets);
    // Guards the test itself: had the older load already landed, the case in question would not
    // arise.
    QVERIFY(!older.done());
    // The older answer still lists Mina as a member. If the operation merely joined that load for
    // its refresh, the chat would come back as not left when it returns.
    QCOMPARE(wait(rig.store->exitGroup(team)), std::optional<QString>());
    QVERIFY(rig.chat(team)->left);
}

void TestStoreList::leaveGroup() {
    ListRig rig;
    const QString team = rig.group("Team", {rig.pia, rig.tara});
    rig.say(*rig.piaPhone, team, "welcome");
    QVERIFY(rig.start());
    rig.load();
    // The group is the open chat as well, so leaving is tried with a view that refers to it.
    rig.store->view.emplace(team, "Team");
    QCOMPARE(wait(rig.store->exitGroup(team)), std::optional<QString>());
    QVERIFY(!rig.w.svc.keys().members(team).contains(rig.me));
    // Leaving does not remove the entry: the chat stays in the list with its old preview and is
    // only marked as left.
    QVERIFY(rig.chat(team)->left);
    QCOMPARE(rig.preview(team), QString("welcome"));
    // The only chat at this point is the group just left, and nothing can be forwarded there.
    QVERIFY(rig.store->forwardable().isEmpty());
    // Messages after leaving do not reach the list.
    rig.say(*rig.piaPhone, team, "after you left");
    rig.load();
    QCOMPARE(rig.preview(team), QString("welcome"));
    // A one-to-one chat cannot be left.
    const QString dm = rig.direct(rig.pia);
    QCOMPARE(wait(rig.store->exitGroup(dm)), std::optional<QString>("Only a group can be left."));
}

void TestStoreList::nameAContact() {
    ListRig rig;
    const QString dm = rig.direct(rig.pia);
    rig.say(*rig.piaPhone, dm, "hi");
    QVERIFY(rig.start());
    rig.load();
    QCOMPARE(rig.chat(dm)->title, QString("Pia"));
    QCOMPARE(wait(rig.store->saveName(rig.pia, "Pia from work")), std::optional<QString>());
    // The name is stored as Mina's own name for Pia, under her account.
    QCOMPARE(rig.w.svc.chats().contactName(rig.me, rig.pia), QString("Pia from work"));
    QTRY_COMPARE(rig.chat(dm)->title, QString("Pia from work"));
    // Comes with the same load as the title, so once the title has changed this needs no waiting
    // of its own. The contact name is used for the sender of the last message too.
    QCOMPARE(rig.chat(dm)->lastFrom, QString("Pia from work"));
}

void TestStoreList::reportWithoutOpenChat() {
    ListRig rig;
    const QString dm = rig.direct(rig.pia);
    rig.say(*rig.piaPhone, dm, "spam spam");
    QVERIFY(rig.start());
    rig.load();
    // No chat is open, so there are no readable messages to attach; the report goes out all the
    // same, with an empty list.
    QCOMPARE(wait(rig.store->report(dm, "spam", "keeps selling", std::nullopt)), std::optional<QString>());
    QCOMPARE(rig.w.svc.chats().reports().size(), 1);
    const QJsonObject r = rig.w.svc.chats().reports().first();
    QCOMPARE(r.value("chat").toString(), dm);
    QCOMPARE(r.value("reason").toString(), QString("spam"));
    QCOMPARE(r.value("note").toString(), QString("keeps selling"));
    QCOMPARE(r.value("user").toString(), rig.me);
    QCOMPARE(r.value("msgs").toArray(), QJsonArray());
    QCOMPARE(wait(rig.store->report(dm, "", "", std::nullopt)), std::optional<QString>("Please choose a reason."));
    // Still one report: the one without a reason was turned down and left nothing on the service.
    QCOMPARE(rig.w.svc.chats().reports().size(), 1);
}

void TestStoreList::reportFromOpenChat() {
    ListRig rig;
    QVERIFY(rig.start());
    const QString dm = rig.direct(rig.pia);
    rig.load();
    ChatView v(dm, "Pia");
    // Ids run from "1" to "20", so the message at index i has id i + 1: msgs[9] below is "10" and
    // msgs[4] is "5".
    for (int i = 1; i <= 20; ++i) {
        Msg m;
        m.id = QString::number(i);
        m.chat = dm;
        m.from = rig.pia;
        m.body = QJsonObject{{"t", QStringLiteral("line %1").arg(i)}};
        v.msgs.append(m);
    }
    // Longer than a report carries: of these 700 characters the first 600 are sent.
    v.msgs[9].body = QJsonObject{{"t", QString(700, QChar('x'))}};
    // Without a text of its own a photo, voice message or file is reported by a short label such
    // as "[photo]", so the reader can tell what was there.
    v.msgs[8].kind = "photo";
    v.msgs[8].body = QJsonObject{};
    v.msgs[7].kind = "sys"; // never reported
    v.msgs[6].kind = "voice";
    v.msgs[6].body = QJsonObject{};
    v.msgs[5].kind = "file";
    v.msgs[5].body = QJsonObject{};
    v.msgs[4].deleted = true; // never reported
    rig.store->view = v;
    QCOMPARE(wait(rig.store->report(dm, "abuse", "", QString("10"))), std::optional<QString>());
    QJsonArray msgs = rig.w.svc.chats().reports().last().value("msgs").toArray();
    QStringList ids, texts;
    for (const QJsonValue &m : msgs) {
        ids << m.toObject().value("id").toString();
        texts << m.toObject().value("text").toString();
    }
    // Counting back from "10", five messages are taken: 10, 9, 7, 6 and 4. The skipped 8 and 5 do
    // not use up a place, so the range reaches further back, and the result is in chat order.
    QCOMPARE(ids, (QStringList{"4", "6", "7", "9", "10"}));
    QCOMPARE(texts, (QStringList{"line 4", "[file]", "[voice message]", "[photo]", QString(600, QChar('x'))}));

    // Without an anchor (or with one not found) the last messages are sent.
    QCOMPARE(wait(rig.store->report(dm, "abuse", "", std::nullopt)), std::optional<QString>());
    msgs = rig.w.svc.chats().reports().last().value("msgs").toArray();
    // With 20 messages and no anchor these are 16 to 20.
    QCOMPARE(msgs.size(), 5);
    QCOMPARE(msgs.last().toObject().value("id").toString(), QString("20"));
    QCOMPARE(msgs.first().toObject().value("id").toString(), QString("16"));
    // A local echo is not a stored message.
    rig.store->view->msgs.append(Msg::local(dm, "x1", rig.me, QJsonObject{{"t", "mine"}}));
    QCOMPARE(wait(rig.store->report(dm, "abuse", "", QString("lx1"))), std::optional<QString>());
    msgs = rig.w.svc.chats().reports().last().value("msgs").toArray();
    // The anchor "lx1" is the echo's own id. It is left out of the report, which ends with the
    // last stored message instead.
    QCOMPARE(msgs.last().toObject().value("id").toString(), QString("20"));
    // Near the start fewer than five are sent.
    QCOMPARE(wait(rig.store->report(dm, "abuse", "", QString("2"))), std::optional<QString>());
    msgs = rig.w.svc.chats().reports().last().value("msgs").toArray();
    // Only "1" and "2" exist up to this anchor; later messages are not used to fill up to five.
    QCOMPARE(msgs.size(), 2);
}

void TestStoreList::folders() {
    ListRig rig;
    QVERIFY(rig.start());
    const QString a = rig.direct(rig.pia);
    const QString b = rig.direct(rig.tara);
    rig.load();
    // Without an id saveList makes a new folder. With an id, as further down, it replaces the name
    // and the chats of that folder and the number of folders stays the same.
    QCOMPARE(wait(rig.store->saveList({a}, std::nullopt, "Work")), std::optional<QString>());
    QCOMPARE(rig.store->lists.size(), 1);
    // The id is given by the service, so it has to be read back before the folder can be changed.
    const QString id = rig.store->lists[0].id;
    QCOMPARE(rig.store->lists[0].name, QString("Work"));
    QCOMPARE(rig.store->lists[0].chats, QStringList{a});

    // The last argument says whether the chat goes in or out. A chat going in is added at the end,
    // and the others keep their order.
    QCOMPARE(wait(rig.store->moveTo(id, b, true)), std::optional<QString>());
    QCOMPARE(rig.store->lists[0].chats, (QStringList{a, b}));
    QCOMPARE(wait(rig.store->moveTo(id, a, false)), std::optional<QString>());
    QCOMPARE(rig.store->lists[0].chats, QStringList{b});
    // The service must hold the complete resulting list, not just the last change.
    QCOMPARE(rig.w.svc.chats().listsOf(rig.me).first().toObject().value("chats").toArray(), QJsonArray{b});

    QCOMPARE(wait(rig.store->saveList({a, b}, id, "Office")), std::optional<QString>());
    QCOMPARE(rig.store->lists.size(), 1);
    QCOMPARE(rig.store->lists[0].name, QString("Office"));
    QCOMPARE(rig.store->lists[0].chats, (QStringList{a, b}));

    // A reload brings the same folders.
    rig.load();
    QCOMPARE(rig.store->lists.size(), 1);
    QCOMPARE(rig.store->lists[0].name, QString("Office"));

    QCOMPARE(wait(rig.store->deleteList(id)), std::optional<QString>());
    QVERIFY(rig.store->lists.isEmpty());
    QVERIFY(rig.w.svc.chats().listsOf(rig.me).isEmpty());
    // Deleting a folder twice is an error with a text of its own and not a silent success.
    QCOMPARE(wait(rig.store->deleteList(id)), std::optional<QString>("That folder is not there any more."));
}

void TestStoreList::aFolderChangeIsNotHiddenByALoadUnderWay_data() {
    QTest::addColumn<QString>("change");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("workChats"); // "a", "b": the two chats
    QTest::newRow("new folder") << "save" << QStringList{"Work", "Home"} << QStringList{"a"};
    QTest::newRow("chat moved in") << "move" << QStringList{"Work"} << QStringList{"a", "b"};
    // No folder is left, so the second list is empty as well and the test skips its check of the
    // chats.
    QTest::newRow("folder deleted") << "delete" << QStringList{} << QStringList{};
}

void TestStoreList::aFolderChangeIsNotHiddenByALoadUnderWay() {
    QFETCH(QString, change);
    QFETCH(QStringList, names);
    QFETCH(QStringList, workChats);
    ListRig rig;
    QVERIFY(rig.start());
    const QString a = rig.direct(rig.pia);
    const QString b = rig.direct(rig.tara);
    // The live line can cause list loads of its own. They must be over before the requests are
    // counted, or the wait below could end with the wrong one.
    QVERIFY(rig.lineSettled());
    QCOMPARE(wait(rig.store->saveList({a}, std::nullopt, "Work")), std::optional<QString>());
    // Needed by the move and delete rows, and taken now because the older load could change the
    // list later.
    const QString work = rig.store->lists[0].id;

    // A load the service answers before the change, whose body is still on its way.
    rig.w.svc.slowBody(QStringLiteral("/api/quel/chats"), 1000);
    const int gets = rig.listGets();
    const SharedTask<void> older = rig.store->loadList();
    // Once the request is counted, the service has put its answer together from the state before
    // the change; only then may the change be made.
    QTRY_VERIFY_WITH_TIMEOUT(rig.listGets() > gets, 30000);
    std::optional<QString> error;
    if (change == QLatin1String("save")) error = wait(rig.store->saveList({}, std::nullopt, "Home"));
    else if (change == QLatin1String("move")) error = wait(rig.store->moveTo(work, b, true));
    else error = wait(rig.store->deleteList(work));
    QCOMPARE(error, std::optional<QString>());
    // The older answer must really land, for it is the one that could bring back the deleted
    // folder or drop the new one. Checking earlier would pass without testing that.
    QCoro::waitFor(awaitShared(older));
    QTRY_VERIFY(!rig.busy()); // a reload that follows has landed too

    QStringList shownNames;
    for (const QuelList &l : rig.store->lists) shownNames.append(l.name);
    QCOMPARE(shownNames, names);
    QStringList expected;
    for (const QString &c : workChats) expected.append(c == QLatin1String("a") ? a : b);
    // "Work" was made first and so stands first in both rows that keep it. The condition also
    // keeps the index from reaching into an empty list.
    if (!names.isEmpty()) QCOMPARE(rig.store->lists[0].chats, expected);
}

void TestStoreList::folderLimit() {
    ListRig rig;
    rig.w.svc.chats().setListsMax(2);
    QVERIFY(rig.start());
    rig.load();
    // The limit is the service's and reaches the store with the load, which is why it is set
    // before the start.
    QCOMPARE(rig.store->listsMax, 2);
    QVERIFY(wait(rig.store->saveList({}, std::nullopt, "One")) == std::nullopt);
    QVERIFY(wait(rig.store->saveList({}, std::nullopt, "Payments due")) == std::nullopt);
    // Two folders exist, so the third is refused, and the text names the current limit and not a
    // fixed number.
    QCOMPARE(wait(rig.store->saveList({}, std::nullopt, "Three")),
             std::optional<QString>("You can have at most 2 folders."));
    QCOMPARE(rig.store->lists.size(), 2);
    // This folder was made second and so stands at index 1; one saved as "Payments due" is told
    // apart by isDue.
    QVERIFY(rig.store->lists[1].isDue());
}

void TestStoreList::foldersClearedForAnotherAccount() {
    ListRig rig;
    QVERIFY(rig.start());
    rig.load();
    QVERIFY(wait(rig.store->saveList({}, std::nullopt, "Mina's secrets")) == std::nullopt);
    QCOMPARE(rig.store->lists.size(), 1);
    QCoro::waitFor(rig.store->logout());
    QCOMPARE(rig.store->lists.size(), 1); // kept over a sign-out
    // Lets the notification still pending from the sign-out go by before the listener is
    // connected, since it would rightly still show Mina's folder.
    QTest::qWait(20); // the sign-out's own notification has gone out

    // Pia signs in on this device: Mina's folders are never shown to her.
    QVERIFY(rig.dev->api->jar()->take({("qsid=" + rig.w.svc.newSession(rig.pia)).toUtf8() + "; Path=/"}));
    // Collects the folder names at every notification, because a folder shown for a moment and
    // then cleared would not be visible in the final state.
    QStringList seen;
    // From the moment Pia is known (or any page past the start page shows), no
    // notification may carry Mina's folders.
    connect(rig.store.get(), &QuelStore::changed, this, [&] {
        // While the store is starting and does not know the user yet, the kept folders may still
        // be there: they could belong to the same person coming back.
        if (rig.store->phase == Phase::starting && rig.store->userId.isEmpty()) return;
        for (const QuelList &l : rig.store->lists) seen << l.name;
    });
    // Connected before the start, so the notifications during the start are caught as well.
    QVERIFY(rig.start());
    rig.load();
    QTest::qWait(20);
    QCOMPARE(rig.store->userId, rig.pia);
    QVERIFY(rig.store->lists.isEmpty());
    QVERIFY2(!seen.contains("Mina's secrets"), qPrintable(seen.join(",")));
}

void TestStoreList::foldersKeptForTheSameAccount() {
    ListRig rig;
    QVERIFY(rig.start());
    rig.load();
    QVERIFY(wait(rig.store->saveList({}, std::nullopt, "Mine")) == std::nullopt);
    // A forced sign-out, then the same account again: its folders stay until the load.
    rig.w.svc.failWith("/api/quel/chats", 401, R"({"error": "Please sign in."})");
    // This load meets the 401 and forces the sign-out, in contrast to the logout() of the test
    // above.
    rig.load();
    QTRY_COMPARE(rig.store->phase, Phase::signedOut);
    QCOMPARE(rig.store->lists.size(), 1);
    QVERIFY(rig.start());
    // Checked before the explicit load: the folders must survive the start itself when the account
    // is the same as before.
    QCOMPARE(rig.store->lists.size(), 1);
    rig.load();
    QCOMPARE(rig.store->lists.size(), 1);
}

void TestStoreList::findPeople_data() {
    QTest::addColumn<QString>("q");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<bool>("phoneShown");
    QTest::newRow("by name") << "pi" << QStringList{"Pia"} << false;
    QTest::newRow("by name, any case") << "TARA" << QStringList{"Tara"} << false;
    QTest::newRow("by user name") << "@piapia" << QStringList{"Pia"} << false;
    // The whole number is the one query that brings the phone number back with the person; whoever
    // searches by it knows it already.
    QTest::newRow("by whole phone number") << "9123456780" << QStringList{"Pia"} << true;
    // A partial match would let numbers be found by trying out digits, so the beginning of Pia's
    // number gives nothing.
    QTest::newRow("part of a number finds nobody") << "91234" << QStringList{} << false;
    QTest::newRow("not myself") << "Mina" << QStringList{} << false;
    // The query travels whole: cut at "&" or "#" it would find Pia.
    QTest::newRow("an ampersand stays in the query") << "Pia&q=x" << QStringList{} << false;
    QTest::newRow("a hash stays in the query") << "Pia#x" << QStringList{} << false;
}

void TestStoreList::findPeople() {
    QFETCH(QString, q);
    QFETCH(QStringList, names);
    QFETCH(bool, phoneShown);
    ListRig rig;
    // Set for every row, although only one searches by it, because the check at the end expects it
    // on Pia however she was found.
    rig.w.svc.chats().setUserName(rig.pia, "piapia");
    QVERIFY(rig.start());
    const auto r = wait(rig.store->findPeople(q));
    QCOMPARE(r.error, std::optional<QString>());
    QStringList got;
    for (const Person &p : r.found) {
        got << p.name;
        // The number must be absent, not just different, when the person was found by name or user
        // name.
        QCOMPARE(p.phone.has_value(), phoneShown);
    }
    QCOMPARE(got, names);
    if (!r.found.isEmpty() && r.found[0].name == "Pia") {
        QCOMPARE(r.found[0].id, rig.pia);
        QCOMPARE(r.found[0].user, std::optional<QString>("piapia"));
    }
}

void TestStoreList::directChatOpenedTwiceIsOne() {
    ListRig rig;
    QVERIFY(rig.start());
    rig.load();
    const auto first = wait(rig.store->openDirect(rig.tara));
    QCOMPARE(first.error, std::optional<QString>());
    QVERIFY(first.id);
    const auto second = wait(rig.store->openDirect(rig.tara));
    // The service decides that the two belong together; the second call gets the first chat's id
    // and makes nothing new.
    QCOMPARE(second.id, first.id);
    // Opening the chat does not wait for the list to show it, so the entry is waited for. The load
    // after that checks that it is not added a second time.
    QTRY_COMPARE(rig.store->chats.size(), 1);
    rig.load();
    QCOMPARE(rig.store->chats.size(), 1);
    QCOMPARE(rig.store->chats[0].id, *first.id);
    QCOMPARE(rig.store->chats[0].other, std::optional<QString>(rig.tara));
    QCOMPARE(rig.store->chats[0].title, QString("Tara"));
    // Tara sees the same one chat.
    QCOMPARE(rig.w.svc.chats().directOf(rig.tara, rig.me), *first.id);
    // Both refusals come back as text in the result: first for the own account, then for an id
    // that no user has.
    QCOMPARE(wait(rig.store->openDirect(rig.me)).error, std::optional<QString>("You cannot start a chat with yourself."));
    QCOMPARE(wait(rig.store->openDirect("u999")).error, std::optional<QString>("This person was not found."));
}

void TestStoreList::forwardable() {
    ListRig rig;
    const QString ok = rig.direct(rig.pia);
    const QString blocked = rig.direct(rig.tara);
    const QString team = rig.group("Team", {rig.pia, rig.tara});
    // A user of its own for this chat, because closing the account of Pia or Tara would affect the
    // other chats too.
    const QString gone = rig.direct(rig.w.svc.addUser("gone@example.com", "Gone"));
    rig.say(*rig.piaPhone, ok, "1");
    rig.say(*rig.taraPhone, blocked, "2");
    rig.say(*rig.piaPhone, team, "3");
    QVERIFY(rig.start());
    // Blocking, leaving and closing all happen before the load, so the list read below carries all
    // three states at once.
    QVERIFY(wait(rig.store->block(rig.tara, true)) == std::nullopt);
    QVERIFY(wait(rig.store->exitGroup(team)) == std::nullopt);
    rig.w.svc.closeAccount(rig.w.svc.userIdByEmail("gone@example.com"));
    rig.load();
    // All four chats are still listed. It is forwardable() that filters them: the blocked one, the
    // group that was left and the one whose account is closed each drop out for a different
    // reason.
    QCOMPARE(rig.store->chats.size(), 4);
    QVERIFY(rig.chat(gone)->gone);
    QStringList ids;
    for (const Chat &c : rig.store->forwardable()) ids << c.id;
    QCOMPARE(ids, QStringList{ok});
}

// Runs without a window system but with an event loop, which the network and the waiting macros
// need. The include below is required because a class with Q_OBJECT is defined in this source
// file.
QTEST_GUILESS_MAIN(TestStoreList)
#include "test_store_list.moc"
