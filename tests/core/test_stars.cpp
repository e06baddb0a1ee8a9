// Stars: kept on this device per user, what each entry says, newest first, the
// limit of 300 with the oldest message dropped, and what survives a restart.
#include "road_rig.h"
#include "service/chats.h"

#include <QJsonArray>
#include <QSignalSpy>
#include <QTest>

using namespace quel;
using namespace quel::road;

namespace {

const QString kNotKept = QStringLiteral("Could not keep that on this phone.");

Msg message(const QString &id, const QString &chat, const QString &from, qint64 at, const QString &text = QStringLiteral("hi"))
{
    Msg m;
    m.id = id;
    m.chat = chat;
    m.from = from;
    m.at = at;
    m.body = QJsonObject{{"t", text}};
    return m;
}

bool star(Gadget &g, const Msg &m) { return QCoro::waitFor(g.store->toggleStar(m)); }

QList<QJsonObject> listOf(Gadget &g) { return QCoro::waitFor(g.store->starList()); }

QStringList idsOf(const QList<QJsonObject> &entries)
{
    QStringList out;
    for (const QJsonObject &e : entries) {
        const QJsonValue id = e.value("id");
        out << (id.isDouble() ? QString::number(id.toInteger()) : id.toString());
    }
    return out;
}

// The ids kept in the device's secure store for a user, in the order kept.
QStringList keptIds(Gadget &g, const QString &user)
{
    const QJsonArray list = QJsonDocument::fromJson(g.secure.values.value("stars:" + user).toUtf8()).array();
    QStringList out;
    for (const QJsonValue &v : list) out << v.toObject().value("id").toString();
    return out;
}

QString keptList(const QList<QJsonObject> &entries)
{
    QJsonArray list;
    for (const QJsonObject &e : entries) list.append(e);
    return QString::fromUtf8(QJsonDocument(list).toJson(QJsonDocument::Compact));
}

} // namespace

class TestStars : public QObject {
    Q_OBJECT

private slots:
    void anEntrySaysWhatThePageShows_data();
    void anEntrySaysWhatThePageShows();
    void newestMessageFirstAndKeptInStarOrder();
    void starringAgainTakesTheStarOff();
    void theLimitDropsTheOldestMessage_data();
    void theLimitDropsTheOldestMessage();
    void starredAnswersAfterTheLoading();
    void eachUserHasTheirOwnStars();
    void starsOutliveARestart();
    void unreadableStarsStartAnEmptyList_data();
    void unreadableStarsStartAnEmptyList();
    void aFailedSaveIsSaid();
    void takingBackOrHidingTakesTheStarOff_data();
    void takingBackOrHidingTakesTheStarOff();
};

void TestStars::anEntrySaysWhatThePageShows_data()
{
    QTest::addColumn<QString>("where");  // open, listed, unknown
    QTest::addColumn<QString>("from");   // me, other
    QTest::addColumn<QString>("what");   // short, long, file, photo, locked
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("who");
    QTest::addColumn<QString>("t");

    const QString longText = QString(650, QLatin1Char('a')) + QString(50, QLatin1Char('b'));
    QTest::newRow("my text in the open chat") << "open" << "me" << "short" << "Bela" << "" << "see you";
    QTest::newRow("Bela's text in the open chat") << "open" << "other" << "short" << "Bela" << "Bela" << "see you";
    QTest::newRow("700 characters keep 600") << "open" << "other" << "long" << "Bela" << "Bela" << QString(600, QLatin1Char('a'));
    QTest::newRow("a file gives its name") << "open" << "other" << "file" << "Bela" << "Bela" << "plan.pdf";
    QTest::newRow("a photo's caption") << "open" << "me" << "photo" << "Bela" << "" << "sunset";
    QTest::newRow("not readable here") << "open" << "other" << "locked" << "Bela" << "Bela" << "";
    QTest::newRow("a listed chat not open") << "listed" << "other" << "short" << "Trip" << "" << "see you";
    QTest::newRow("a chat neither open nor listed") << "unknown" << "other" << "short" << "" << "" << "see you";
}

void TestStars::anEntrySaysWhatThePageShows()
{
    QFETCH(QString, where);
    QFETCH(QString, from);
    QFETCH(QString, what);
    QFETCH(QString, title);
    QFETCH(QString, who);
    QFETCH(QString, t);

    Road road;
    const QString trip = road.svc.chats().addGroup(QStringLiteral("Trip"), {road.asha, road.bela});
    Gadget &a = *road.a1;
    QVERIFY(a.start());
    QVERIFY(eventually([&] { return a.store->chatsLoaded; }));
    a.open(road.chat);
    QVERIFY(!a.store->view->loading);

    const QString chat = where == "open" ? road.chat : where == "listed" ? trip : QStringLiteral("999");
    Msg m = message(QStringLiteral("77"), chat, from == "me" ? road.asha : road.bela, 1234567);
    if (what == "long") m.body = QJsonObject{{"t", QString(650, QLatin1Char('a')) + QString(50, QLatin1Char('b'))}};
    if (what == "short") m.body = QJsonObject{{"t", "see you"}};
    if (what == "file") {
        m.kind = QStringLiteral("file");
        m.body = QJsonObject{{"f", QJsonObject{{"m", "application/pdf"}, {"s", 10}, {"n", "plan.pdf"}}}};
    }
    if (what == "photo") {
        m.kind = QStringLiteral("photo");
        m.body = QJsonObject{{"t", "sunset"}, {"f", QJsonObject{{"m", "image/jpeg"}, {"n", "photo.jpg"}}}};
    }
    if (what == "locked") m.body.reset();

    QVERIFY(star(a, m));
    const QList<QJsonObject> list = listOf(a);
    QCOMPARE(list.size(), 1);
    const QJsonObject e = list.first();
    QCOMPARE(e.keys().size(), 8);
    QCOMPARE(e.value("id").toString(), QStringLiteral("77"));
    QCOMPARE(e.value("chat").toString(), chat);
    QCOMPARE(e.value("from").toString(), m.from);
    QCOMPARE(e.value("at").toInteger(), qint64(1234567));
    QCOMPARE(e.value("kind").toString(), m.kind);
    QCOMPARE(e.value("t").toString(), t);
    QCOMPARE(e.value("title").toString(), title);
    QCOMPARE(e.value("who").toString(), who);
    QVERIFY(a.store->starred(QStringLiteral("77")));
}

void TestStars::newestMessageFirstAndKeptInStarOrder()
{
    Road road;
    Gadget &a = *road.a1;
    QVERIFY(a.start());
    const qint64 ats[] = {3000, 1000, 5000, 2000};
    for (int i = 0; i < 4; ++i) QVERIFY(star(a, message(QString::number(10 + i), road.chat, road.bela, ats[i])));
    QCOMPARE(idsOf(listOf(a)), QStringList({"12", "10", "13", "11"}));
    QCOMPARE(keptIds(a, road.asha), QStringList({"10", "11", "12", "13"}));
}

void TestStars::starringAgainTakesTheStarOff()
{
    Road road;
    Gadget &a = *road.a1;
    QVERIFY(a.start());
    const Msg m = message(QStringLiteral("5"), road.chat, road.bela, 100);
    QVERIFY(star(a, message(QStringLiteral("4"), road.chat, road.bela, 50)));
    QVERIFY(star(a, m));
    QVERIFY(a.store->starred(m.id));
    QSignalSpy changed(a.store.get(), &QuelStore::changed);
    QVERIFY(!star(a, m));
    QVERIFY(changed.wait(1000));
    QVERIFY(!a.store->starred(m.id));
    QCOMPARE(idsOf(listOf(a)), QStringList({"4"}));
    QCOMPARE(keptIds(a, road.asha), QStringList({"4"}));
    // Two quick toggles leave what the last one made.
    QVERIFY(star(a, m));
    QVERIFY(!star(a, m));
    QCOMPARE(keptIds(a, road.asha), QStringList({"4"}));
}

void TestStars::theLimitDropsTheOldestMessage_data()
{
    QTest::addColumn<qint64>("firstAt");   // the time of the first star's message
    QTest::addColumn<qint64>("newAt");     // the 301st message's time
    QTest::addColumn<bool>("tie");         // the second star's message is as old as the oldest
    QTest::addColumn<bool>("starred");     // the 301st is starred afterwards
    QTest::addColumn<QString>("dropped");
    // Stars 1..300: message "1" first, then "2".."300" with times 1000 + n.
    QTest::newRow("the oldest message goes, not the oldest star") << qint64(90000) << qint64(99999) << false << true << "2";
    QTest::newRow("the first star is also the oldest message") << qint64(5) << qint64(99999) << false << true << "1";
    QTest::newRow("of equal times the first starred goes") << qint64(1002) << qint64(99999) << true << true << "1";
    QTest::newRow("a message without a time counts as the oldest") << qint64(-1) << qint64(99999) << false << true << "1";
    QTest::newRow("the new star is the oldest: not starred") << qint64(90000) << qint64(10) << false << false << "301";
}

void TestStars::theLimitDropsTheOldestMessage()
{
    QFETCH(qint64, firstAt);
    QFETCH(qint64, newAt);
    QFETCH(bool, tie);
    QFETCH(bool, starred);
    QFETCH(QString, dropped);

    Road road;
    Gadget &a = *road.a1;
    // The first 300 were starred earlier and are kept on the device.
    QList<QJsonObject> kept;
    for (int n = 1; n <= 300; ++n) {
        QJsonObject e{{"id", QString::number(n)}, {"chat", road.chat}, {"from", road.bela},
                      {"at", n == 1 ? firstAt : (tie && n == 2 ? qint64(1002) : qint64(1000 + n))},
                      {"kind", "text"}, {"t", "x"}, {"title", "Bela"}, {"who", ""}};
        if (n == 1 && firstAt < 0) e.remove("at");
        kept << e;
    }
    a.secure.values.insert("stars:" + road.asha, keptList(kept));
    QVERIFY(a.start());
    const int writes = a.secure.writes;

    QCOMPARE(star(a, message(QStringLiteral("301"), road.chat, road.bela, newAt)), starred);
    QCOMPARE(a.store->starred(QStringLiteral("301")), starred);
    QVERIFY(!a.store->starred(dropped));
    const QStringList ids = idsOf(listOf(a));
    QCOMPARE(ids.size(), 300);
    QVERIFY(!ids.contains(dropped));
    if (starred) {
        QCOMPARE(ids.first(), QStringLiteral("301"));
        QCOMPARE(keptIds(a, road.asha).size(), 300);
        QCOMPARE(keptIds(a, road.asha).last(), QStringLiteral("301"));
        QVERIFY(!keptIds(a, road.asha).contains(dropped));
    } else {
        // Nothing changed, so nothing was written.
        QCOMPARE(a.secure.writes, writes);
        QCOMPARE(keptIds(a, road.asha), idsOf(kept));
    }
}

void TestStars::starredAnswersAfterTheLoading()
{
    Road road;
    Gadget &a = *road.a1;
    a.secure.values.insert("stars:" + road.asha,
                           keptList({QJsonObject{{"id", "8"}, {"chat", road.chat}, {"at", 5}}}));
    QVERIFY(a.start());
    QSignalSpy changed(a.store.get(), &QuelStore::changed);
    QVERIFY(!a.store->starred(QStringLiteral("8")));
    // The screens hear of the loading and ask again.
    QVERIFY(changed.wait(1000));
    QVERIFY(a.store->starred(QStringLiteral("8")));
    QVERIFY(!a.store->starred(QStringLiteral("9")));
}

void TestStars::eachUserHasTheirOwnStars()
{
    Road road;
    Gadget &a = *road.a1;
    Gadget &b = *road.b1;
    QVERIFY(a.start());
    QVERIFY(star(a, message(QStringLiteral("1"), road.chat, road.bela, 10)));
    // Bela's device holds Asha's entry too, as a shared machine would.
    b.secure.values.insert("stars:" + road.asha, a.secure.values.value("stars:" + road.asha));
    QVERIFY(b.start());
    QVERIFY(listOf(b).isEmpty());
    QVERIFY(!b.store->starred(QStringLiteral("1")));
    QVERIFY(star(b, message(QStringLiteral("2"), road.chat, road.asha, 20)));
    QCOMPARE(keptIds(b, road.bela), QStringList({"2"}));
    QCOMPARE(keptIds(b, road.asha), QStringList({"1"}));

    // A sign-out forgets the loaded stars; the next load reads the account's own key again.
    QCoro::waitFor(a.store->logout());
    QVERIFY(!a.store->stars);
    QVERIFY(!a.store->starred(QStringLiteral("1")));
    QVERIFY(a.store->stars && a.store->stars->isEmpty());
    QCOMPARE(keptIds(a, road.asha), QStringList({"1"}));
}

void TestStars::starsOutliveARestart()
{
    Road road;
    Gadget &a = *road.a1;
    QVERIFY(a.start());
    QVERIFY(star(a, message(QStringLiteral("3"), road.chat, road.bela, 300)));
    QVERIFY(star(a, message(QStringLiteral("1"), road.chat, road.bela, 100)));
    QVERIFY(star(a, message(QStringLiteral("2"), road.chat, road.asha, 200)));
    const QList<QJsonObject> before = listOf(a);

    Gadget again(road.svc, road.ca, road.asha);
    again.secure.values.insert("stars:" + road.asha, a.secure.values.value("stars:" + road.asha));
    QVERIFY(again.start());
    QCOMPARE(listOf(again), before);
    QCOMPARE(idsOf(listOf(again)), QStringList({"3", "2", "1"}));
    // Its order of starring came back too: the next save keeps it.
    QVERIFY(star(again, message(QStringLiteral("4"), road.chat, road.bela, 50)));
    QCOMPARE(keptIds(again, road.asha), QStringList({"3", "1", "2", "4"}));
    again.store.reset();
    QTest::qWait(30);
}

void TestStars::unreadableStarsStartAnEmptyList_data()
{
    QTest::addColumn<QString>("kept");
    QTest::addColumn<bool>("failReads");
    QTest::addColumn<QStringList>("ids");
    QTest::newRow("nothing kept") << "-" << false << QStringList();
    QTest::newRow("not JSON") << "[{\"id\":" << false << QStringList();
    QTest::newRow("a map, not a list") << "{\"id\":\"1\"}" << false << QStringList();
    QTest::newRow("the store cannot be read") << "[{\"id\":\"1\",\"at\":1}]" << true << QStringList();
    QTest::newRow("other elements skipped, number ids as text")
        << "[5,{\"id\":7,\"at\":3},\"x\",{\"id\":\"9\",\"at\":4},null]" << false << QStringList({"9", "7"});
}

void TestStars::unreadableStarsStartAnEmptyList()
{
    QFETCH(QString, kept);
    QFETCH(bool, failReads);
    QFETCH(QStringList, ids);
    Road road;
    Gadget &a = *road.a1;
    QVERIFY(a.start());
    if (kept != "-") a.secure.values.insert("stars:" + road.asha, kept);
    a.secure.failReads = failReads;
    QCOMPARE(idsOf(listOf(a)), ids);
    for (const QString &id : ids) QVERIFY(a.store->starred(id));
    a.secure.failReads = false;
    // Starring goes on from there.
    QVERIFY(star(a, message(QStringLiteral("20"), road.chat, road.bela, 1)));
    QCOMPARE(keptIds(a, road.asha).size(), ids.size() + 1);
    QVERIFY(!a.store->notice->value());
}

void TestStars::aFailedSaveIsSaid()
{
    Road road;
    Gadget &a = *road.a1;
    QVERIFY(a.start());
    a.secure.failWrites = true;
    QSignalSpy said(a.store->notice, &NotifyingText::changed);
    QVERIFY(star(a, message(QStringLiteral("1"), road.chat, road.bela, 10)));
    QCOMPARE(said.count(), 1);
    QCOMPARE(a.store->notice->value(), std::optional<QString>(kNotKept));
    QVERIFY(!a.secure.values.contains("stars:" + road.asha));
}

void TestStars::takingBackOrHidingTakesTheStarOff_data()
{
    QTest::addColumn<bool>("hide");
    QTest::newRow("taken back") << false;
    QTest::newRow("hidden") << true;
}

void TestStars::takingBackOrHidingTakesTheStarOff()
{
    QFETCH(bool, hide);
    Road road;
    Gadget &a = *road.a1;
    QVERIFY(a.start());
    const QString id = road.seedText(QStringLiteral("star me"));
    const QString other = road.seedText(QStringLiteral("me too"));
    a.open(road.chat);
    QVERIFY(eventually([&] { return a.count([](const Msg &m) { return bool(m.body); }) == 2; }));
    Msg m;
    for (const Msg &x : *a.msgs())
        if (x.id == id) m = x;
    QVERIFY(star(a, m));
    QVERIFY(star(a, *a.withText(QStringLiteral("me too"))));
    const auto result = test::run(hide ? a.store->hideForMe(m) : a.store->takeBack(m));
    QVERIFY(result.ok());
    QVERIFY(!*result.value);
    QVERIFY(!a.store->starred(id));
    QCOMPARE(keptIds(a, road.asha), QStringList({other}));
    QCOMPARE(idsOf(listOf(a)), QStringList({other}));
}

QTEST_GUILESS_MAIN(TestStars)
#include "test_stars.moc"
