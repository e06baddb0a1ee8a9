// The local service's demo world as a new user meets it: signing in to a demo
// account on a fresh device, the demo people's devices give it the chats' keys,
// so the texts open; in a one-to-one chat the other person answers.
#include "store_harness.h"
#include "service/accounts.h"
#include "service/demo.h"
#include "service/demo_peers.h"
#include "service/keys_state.h"
#include "service/messages.h"

#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTest>

using namespace quel;
using namespace quel::testing;

namespace {

const QString kAsha = QStringLiteral("asha@demo.quelmo.test");

// A fresh device of the account signs in with the code the service mailed.
bool signInFresh(Rig &rig, const QString &email) {
    CodeRequest r;
    r.id = email;
    const CodeSent sent = QCoro::waitFor(rig.store->sendCode(r));
    if (!sent.to) return false;
    const QString code = rig.service->accounts().codeFor(email);
    return !QCoro::waitFor(rig.store->verifyCode(email, code)).has_value() && rig.store->phase == Phase::ready;
}

const Chat *chatOf(const QuelStore &store, const QString &id) {
    for (const Chat &c : store.chats)
        if (c.id == id) return &c;
    return nullptr;
}

QString lastText(const QuelStore &store, const QString &id) {
    const Chat *c = chatOf(store, id);
    return c && c->last ? c->last->text() : QString();
}

QStringList openedTexts(const QuelStore &store) {
    QStringList out;
    if (!store.view) return out;
    for (const Msg &m : store.view->msgs)
        if (m.kind == QLatin1String("text") && m.body) out << m.text();
    return out;
}

int unopened(const QuelStore &store) {
    int n = 0;
    if (store.view)
        for (const Msg &m : store.view->msgs) n += m.kid && !m.deleted && !m.body;
    return n;
}

} // namespace

class TestDemoWorld : public QObject {
    Q_OBJECT
private slots:
    void aNewDeviceReadsTheDemoTexts();
    void theDemoTextsAreSealedWithTheChatsKeys();
    void aPersonAnswersInAOneToOneChatOnly();
    void theProgramPrintsTheBackupPin();
};

void TestDemoWorld::aNewDeviceReadsTheDemoTexts() {
    Rig rig;
    const service::Demo demo = service::seedDemo(*rig.service);
    const QString asha = demo.users.at(0), kabir = demo.users.at(3);
    const QString team = demo.chats.at(0), kabirChat = demo.chats.at(5), rohanChat = demo.chats.at(10);
    QVERIFY(signInFresh(rig, kAsha));
    const QString device = rig.ring->device->id;
    QVERIFY(device != demo.peers->deviceOf(asha));

    // The list shows the texts, not "Waiting for this message".
    QTRY_COMPARE_WITH_TIMEOUT(lastText(*rig.store, kabirChat), QStringLiteral("Call me when you can."), 15000);
    QTRY_COMPARE_WITH_TIMEOUT(lastText(*rig.store, team), QStringLiteral("Tiles for the second floor arrive tomorrow at 9."),
                              15000);

    // The copies this device opened came from the people's devices, through the key path.
    service::KeysState &keys = rig.service->keys();
    for (const QString &chat : {team, kabirChat, rohanChat}) {
        const QStringList kids = keys.kids(chat);
        QCOMPARE(kids.size(), 1);
        QVERIFY(keys.holders(chat, kids.first()).contains(device));
        const QString from = keys.copyFor(chat, kids.first(), device).value(QStringLiteral("pub")).toString();
        QVERIFY(from != rig.ring->device->pub);
    }

    QCoro::waitFor(rig.store->openChat(kabirChat));
    QTRY_COMPARE_WITH_TIMEOUT(openedTexts(*rig.store),
                              (QStringList{QStringLiteral("Are you at the site today?"),
                                           QStringLiteral("The plumber is asking for you."),
                                           QStringLiteral("Call me when you can.")}),
                              15000);
    QCOMPARE(unopened(*rig.store), 0);
    for (const Msg &m : rig.store->view->msgs) QCOMPARE(m.from, kabir);

    // A text her own older phone sent opens too.
    QCoro::waitFor(rig.store->openChat(rohanChat));
    QTRY_COMPARE_WITH_TIMEOUT(openedTexts(*rig.store), QStringList{QStringLiteral("See you at the meeting.")}, 15000);
    QCOMPARE(rig.store->view->msgs.last().from, asha);
}

void TestDemoWorld::theDemoTextsAreSealedWithTheChatsKeys() {
    service::LocalService svc;
    const service::Demo demo = service::seedDemo(svc);
    // Every stored text carries a key of its chat and a body the service cannot read;
    // every person's device holds the keys of their chats, nobody else's does.
    int texts = 0;
    for (const QString &chat : demo.chats) {
        const QStringList kids = svc.keys().kids(chat);
        for (const QJsonObject &m : svc.messages().messagesOf(chat)) {
            if (m.value(QStringLiteral("kind")).toString() != QLatin1String("text")) continue;
            ++texts;
            QVERIFY(kids.contains(m.value(QStringLiteral("kid")).toString()));
            QVERIFY(!QByteArray::fromBase64(m.value(QStringLiteral("ct")).toString().toLatin1()).contains("Call me"));
        }
        for (const QString &kid : kids) {
            QStringList expected;
            for (const QString &u : svc.keys().members(chat)) expected << demo.peers->deviceOf(u);
            QStringList held = svc.keys().holders(chat, kid);
            held.sort();
            expected.sort();
            QCOMPARE(held, expected);
        }
    }
    QCOMPARE(texts, 8);
}

void TestDemoWorld::aPersonAnswersInAOneToOneChatOnly() {
    Rig rig;
    const service::Demo demo = service::seedDemo(*rig.service);
    demo.peers->replyDelayMs = 300;
    const QString asha = demo.users.at(0), ravi = demo.users.at(1);
    const QString team = demo.chats.at(0), raviChat = demo.chats.at(3);
    QVERIFY(signInFresh(rig, kAsha));

    // In a group nobody answers for the demo.
    QCoro::waitFor(rig.store->openChat(team));
    QTRY_VERIFY_WITH_TIMEOUT(openedTexts(*rig.store).contains(QStringLiteral("Tiles for the second floor arrive tomorrow at 9.")),
                             15000);
    QCOMPARE(rig.store->sendText(QStringLiteral("Thanks, all")), std::nullopt);
    QTRY_VERIFY_WITH_TIMEOUT(rig.store->view->msgs.last().stored(), 15000);

    QCoro::waitFor(rig.store->openChat(raviChat));
    QTRY_VERIFY_WITH_TIMEOUT(openedTexts(*rig.store).contains(QStringLiteral("Sending the quote in a minute.")), 15000);
    QCOMPARE(rig.store->sendText(QStringLiteral("Great, thanks")), std::nullopt);
    // Ravi's phone answers with a sealed text that opens here.
    QTRY_VERIFY_WITH_TIMEOUT(rig.store->view->msgs.last().from == ravi && rig.store->view->msgs.last().body, 15000);
    const Msg answer = rig.store->view->msgs.last();
    QVERIFY(!answer.text().isEmpty());
    QVERIFY(answer.kid.has_value());
    QCOMPARE(openedTexts(*rig.store).mid(openedTexts(*rig.store).size() - 2),
             (QStringList{QStringLiteral("Great, thanks"), answer.text()}));
    QCOMPARE(unopened(*rig.store), 0);

    // Exactly one answer, and none in the group, whose last message is still ours.
    QTest::qWait(600);
    int fromRavi = 0;
    for (const QJsonObject &m : rig.service->messages().messagesOf(raviChat))
        fromRavi += m.value(QStringLiteral("from")).toString() == ravi && m.value(QStringLiteral("kind")).toString() == QLatin1String("text");
    QCOMPARE(fromRavi, 2);
    const QList<QJsonObject> group = rig.service->messages().messagesOf(team);
    QCOMPARE(group.last().value(QStringLiteral("from")).toString(), asha);
}

void TestDemoWorld::theProgramPrintsTheBackupPin() {
    // The program's console tells the first account's backup PIN, as it tells codes.
    QProcess program;
    program.start(QStringLiteral(QUEL_BIN_DIR "/quelmo-service"),
                  {QStringLiteral("--http"), QStringLiteral("--demo"), QStringLiteral("--port"), QStringLiteral("0")});
    QVERIFY(program.waitForStarted());
    const auto stop = qScopeGuard([&program] {
        program.kill();
        program.waitForFinished();
    });
    QString output;
    QTRY_VERIFY_WITH_TIMEOUT((output += QString::fromUtf8(program.readAllStandardOutput()),
                              output.contains(QLatin1String("listening on "))), 20000);
    const auto pinLine = QRegularExpression(QStringLiteral("backup PIN for asha@demo\\.quelmo\\.test: ([0-9]{6})\n")).match(output);
    QVERIFY2(pinLine.hasMatch(), qPrintable(output));
    const QString pin = pinLine.captured(1);

    // A new device signs in with the printed code; the backup waits for its PIN.
    MemorySecureStore secure;
    Settings settings;
    settings.baseUrl = QRegularExpression(QStringLiteral("listening on (\\S+)")).match(output).captured(1);
    Api api(&secure, settings);
    KeyRing ring(&api, &secure);
    QuelStore store(&api, &ring);
    CodeRequest r;
    r.id = kAsha;
    QVERIFY(QCoro::waitFor(store.sendCode(r)).to.has_value());
    const QRegularExpression codeLine(QStringLiteral("sign-in code for asha@demo\\.quelmo\\.test: ([0-9]{6})"));
    QTRY_VERIFY_WITH_TIMEOUT((output += QString::fromUtf8(program.readAllStandardOutput()),
                              codeLine.match(output).hasMatch()), 20000);
    QCOMPARE(QCoro::waitFor(store.verifyCode(kAsha, codeLine.match(output).captured(1))), std::nullopt);
    QTRY_VERIFY_WITH_TIMEOUT(ring.needsPin(), 20000);

    // A wrong PIN is refused; the printed one opens the backup.
    const QString wrong = pin == QLatin1String("000000") ? QStringLiteral("111111") : QStringLiteral("000000");
    QVERIFY(QCoro::waitFor(store.openBackup(wrong)).has_value());
    QVERIFY(ring.needsPin());
    QCOMPARE(QCoro::waitFor(store.openBackup(pin)), std::nullopt);
    QVERIFY(!ring.needsPin());
    QVERIFY(ring.backup.has_value());
}

QTEST_GUILESS_MAIN(TestDemoWorld)
#include "test_demo_world.moc"
