// What the local service gives the chat list screens, read through the real
// client: chat pictures (paths the client's picture rule takes, and their bytes),
// pictures of people found, system lines, a member who left still reading the
// group as it was, and the "left", "gone" and "iBlocked" flags of chat info.
#include "chatlist_rig.h"

#include "service/accounts.h"
#include "service/demo.h"

#include <QRegularExpression>

using namespace quel;
using namespace quel::test;

namespace {
// Wraps the store's shared picture task in a plain coroutine task for wait(). The shared task is
// taken by value, so the coroutine keeps its own handle on it while it is suspended.
QCoro::Task<std::optional<QByteArray>> awaitBytes(SharedTask<std::optional<QByteArray>> t) { co_return co_await t; }
// One base picture serves the tests; a suffix such as "p" makes a second one whose bytes differ,
// so a mixed-up answer fails the comparison.
const QByteArray kJpeg = QByteArray::fromHex("ffd8ffe000104a46494600010100000100010000ffd9");
}

// The client tests each build their own ListRig, so nothing carries over from one to the next;
// they seed the service first, then start the client. The demo test needs no client and asks a
// bare LocalService.
class TestServiceChats : public QObject {
    Q_OBJECT

private slots:
    void chatPicturesReachTheClient() {
        ListRig rig;
        const QString team = rig.group(QStringLiteral("Team"), {rig.pia, rig.tara});
        const QString dm = rig.direct(rig.pia);
        const QString plain = rig.group(QStringLiteral("Plain"), {rig.tara});
        // Set before start(), so the first loaded list already carries the path. This is the
        // group's first picture, hence v=1 below.
        rig.w.svc.chats().setChatPhoto(team, kJpeg);
        rig.w.svc.accounts().setPhotoBytes(rig.pia, kJpeg + "p");
        QVERIFY(rig.start());
        rig.load();
        // A numeric chat id, so the picture rule takes the path.
        const QString path = rig.chat(team)->photo.value_or(QString());
        QVERIFY2(QRegularExpression(QStringLiteral("^/api/quel/chats/[0-9]+/photo\\?v=1$")).match(path).hasMatch(),
                 qPrintable(path));
        // Fetching through the store, and not from the service directly, shows that the client
        // accepts the path as well as that the bytes arrive unchanged.
        QCOMPARE(wait(awaitBytes(rig.store->picture(path))), std::optional<QByteArray>(kJpeg));
        // A direct chat shows the other person's picture; a group without one has none.
        const QString pia = rig.chat(dm)->photo.value_or(QString());
        QVERIFY(pia.startsWith(QStringLiteral("/api/quel/photo/")));
        QCOMPARE(wait(awaitBytes(rig.store->picture(pia))), std::optional<QByteArray>(kJpeg + "p"));
        QVERIFY(!rig.chat(plain)->photo);
        // A new picture gives a new path.
        rig.w.svc.chats().setChatPhoto(team, kJpeg + "2");
        // The list is loaded again because the path read earlier belongs to the first picture.
        rig.load();
        // The second setChatPhoto call moves the version from 1 to 2. Since the path changes with
        // it, bytes kept under the old path cannot stand in for the new picture.
        QVERIFY(rig.chat(team)->photo.value_or(QString()).endsWith(QStringLiteral("?v=2")));
        // People found carry their picture.
        const auto found = wait(rig.store->findPeople(QStringLiteral("pia")));
        QCOMPARE(found.found.size(), 1);
        // Search and direct chat must name the same path for the same person.
        QCOMPARE(found.found.at(0).photo, std::optional<QString>(pia));
    }

    // The group has a picture but not this user as a member, so an empty result comes from the
    // refusal and not from a missing picture. The path is built by hand because it is not taken
    // from the user's own list.
    void aStrangerGetsNoGroupPicture() {
        ListRig rig;
        const QString theirs = rig.w.svc.chats().addGroup(QStringLiteral("Theirs"), {rig.pia, rig.tara});
        rig.w.svc.chats().setChatPhoto(theirs, kJpeg);
        QVERIFY(rig.start());
        const QString path = QStringLiteral("/api/quel/chats/%1/photo?v=1").arg(theirs);
        // The expected value is an empty optional, which differs from an optional holding zero
        // bytes.
        QCOMPARE(wait(awaitBytes(rig.store->picture(path))), std::optional<QByteArray>());
    }

    void systemLinesAreListed() {
        ListRig rig;
        const QString team = rig.group(QStringLiteral("Team"), {rig.pia});
        rig.w.svc.messages().system(team, rig.pia,
                                    QJsonObject{{QStringLiteral("t"), QStringLiteral("title")},
                                                {QStringLiteral("by"), rig.pia},
                                                {QStringLiteral("title"), QStringLiteral("Crew")}});
        QVERIFY(rig.start());
        rig.load();
        const Chat *c = rig.chat(team);
        // A failed QVERIFY leaves the test function, so the lines below never dereference a null
        // chat or a missing last message.
        QVERIFY(c && c->last);
        QCOMPARE(c->last->kind, QStringLiteral("sys"));
        QCOMPARE(c->last->sys.value_or(QJsonObject()).value(QStringLiteral("title")).toString(), QStringLiteral("Crew"));
        // A system line caused by someone else counts as unread, just as a message would.
        QCOMPARE(c->unread, 1);
    }

    // The order carries the test: "before" is sent while the user is a member, then the user
    // leaves, then "after" is sent. Only the first may show.
    void oneWhoLeftReadsTheGroupAsItWas() {
        ListRig rig;
        const QString team = rig.group(QStringLiteral("Team"), {rig.pia, rig.tara});
        QVERIFY(!rig.say(*rig.piaPhone, team, "before").isEmpty());
        QVERIFY(rig.start());
        rig.load();
        // An empty optional means success; a failure would carry its text.
        QCOMPARE(wait(rig.store->exitGroup(team)), std::optional<QString>());
        QVERIFY(rig.piaPhone->sync(team, true));
        QVERIFY(!rig.say(*rig.piaPhone, team, "after").isEmpty());
        rig.load();
        QVERIFY(rig.chat(team)->left);
        QCoro::waitFor(rig.store->openChat(team));
        // openChat() can finish before the messages are in, so the view is polled until loading
        // ends.
        QTRY_VERIFY_WITH_TIMEOUT(rig.store->view && !rig.store->view->loading, 10000);
        QVERIFY(!rig.store->view->error);
        QTRY_VERIFY(rig.store->view->left());
        QCOMPARE(rig.store->view->msgs.size(), 1); // "before" only
        // Reading is all: posting is refused.
        const auto posted = rig.w.svc.messages().answer("POST", QStringLiteral("/api/quel/chats/%1/messages").arg(team), {},
                                                        R"({"kind":"text","kid":"k","iv":"a","ct":"b"})", rig.me);
        // The request went straight to the service and not through the store, so the refusal is
        // the service's own and does not depend on the client hiding its input box.
        QCOMPARE(posted.status, 403);
    }

    void infoTellsGoneAndBlocked() {
        ListRig rig;
        const QString dm = rig.direct(rig.pia);
        const QString gone = rig.direct(rig.tara);
        QVERIFY(rig.start());
        QCOMPARE(wait(rig.store->block(rig.pia, true)), std::optional<QString>());
        QCoro::waitFor(rig.store->openChat(dm));
        // The flags are checked only once the chat info has arrived.
        QTRY_VERIFY_WITH_TIMEOUT(rig.store->view && rig.store->view->info, 10000);
        QVERIFY(rig.store->view->iBlocked());
        QVERIFY(!rig.store->view->gone());
        QVERIFY(!rig.store->view->left());
        rig.w.svc.closeAccount(rig.tara);
        QCoro::waitFor(rig.store->openChat(gone));
        // The view of the first chat already has its info, so the chat id must be part of the
        // condition; without it the poll could pass at once on the old view.
        QTRY_VERIFY_WITH_TIMEOUT(rig.store->view && rig.store->view->chat == gone && rig.store->view->info, 10000);
        QVERIFY(rig.store->view->gone());
        QVERIFY(!rig.store->view->iBlocked());
    }
    void theDemoWorldIsALivingList() {
        service::LocalService svc;
        const service::Demo demo = service::seedDemo(svc);
        QCOMPARE(demo.users.size(), 12);
        const QString asha = demo.users.at(0);
        const QJsonArray chats = svc.chats().listFor(asha, QString()).value(QStringLiteral("chats")).toArray();
        QCOMPARE(chats.size(), 12);
        int groups = 0, withPhoto = 0, unread = 0, muted = 0, marked = 0;
        for (const QJsonValue &v : chats) {
            const QJsonObject c = v.toObject();
            // Each comparison adds 0 or 1, so these totals count chats. A chat with five unread
            // messages adds 1 to unread, not 5.
            groups += c.value(QStringLiteral("kind")).toString() == QLatin1String("group");
            unread += c.value(QStringLiteral("unread")).toInteger() > 0;
            muted += c.value(QStringLiteral("muted")).toInteger() != 0;
            marked += c.value(QStringLiteral("marked")).toBool();
            const QString photo = c.value(QStringLiteral("photo")).toString();
            if (photo.isEmpty()) continue;
            ++withPhoto;
            // Every picture is a JPEG the service hands out, drawn without a display.
            QByteArray bytes;
            if (photo.startsWith(QStringLiteral("/api/quel/chats/"))) {
                // The path goes to answer() without its query: "/api/quel/chats/7/photo?v=1"
                // becomes "/api/quel/chats/7/photo".
                bytes = svc.chats().answer("GET", photo.section(QLatin1Char('?'), 0, 0), {}, {}, asha).body;
            } else {
                bytes = svc.accounts().answer("GET", photo, {}, asha).body;
            }
            QVERIFY2(bytes.startsWith("\xFF\xD8\xFF"), qPrintable(photo));
        }
        QCOMPARE(groups, 3);
        // Pictures and unread chats have only a lower bound, so the demo may gain more of them;
        // the other totals are exact.
        QVERIFY(withPhoto >= 9);
        QVERIFY(unread >= 5);
        QCOMPARE(muted, 1);
        QCOMPARE(marked, 1);
        QCOMPARE(chats.at(0).toObject().value(QStringLiteral("title")).toString(), QStringLiteral("Meera Nair")); // pinned
        const QJsonArray lists = svc.chats().listsOf(asha);
        QCOMPARE(lists.size(), 1);
        QCOMPARE(lists.at(0).toObject().value(QStringLiteral("name")).toString(), QStringLiteral("Work"));
    }
};

QTEST_GUILESS_MAIN(TestServiceChats)
#include "test_service_chats.moc"
