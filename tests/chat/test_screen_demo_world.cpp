// The local service's demo world with two people at their own windows: nobody
// answers in the place of a demo person someone signed in as, the others still
// answer; the first account's phone keeps a key backup that its PIN opens.
#include "chat/home_rig.h"

#include "chat/chat_list_model.h"
#include "core/road_rig.h"
#include "service/demo_peers.h"
#include "service/keys_state.h"
#include "service/messages.h"

#include <QJsonObject>

using namespace quel;
using namespace quel::screens;

#undef QTRY_VERIFY
#define QTRY_VERIFY(expr) QTRY_VERIFY_WITH_TIMEOUT(expr, 20000)
#undef QTRY_VERIFY2
#define QTRY_VERIFY2(expr, m) QTRY_VERIFY2_WITH_TIMEOUT(expr, m, 20000)
#undef QTRY_COMPARE
#define QTRY_COMPARE(expr, expected) QTRY_COMPARE_WITH_TIMEOUT(expr, expected, 20000)

namespace {

// The demo people's short answers.
const QStringList kAnswers{QStringLiteral("Got it, thanks!"), QStringLiteral("Sounds good to me."),
                           QStringLiteral("Sure, let's do that."), QStringLiteral("On it, will call you in a bit."),
                           QStringLiteral("Haha, yes!")};

} // namespace

class TestScreenDemoWorld : public QObject {
    Q_OBJECT
    HomeRig rig_;
    QString pin_;

    QQuickItem *list() const { return rig_.item(QStringLiteral("chatList")); }
    ChatListModel *model() const {
        return list() ? qobject_cast<ChatListModel *>(list()->property("model").value<QObject *>()) : nullptr;
    }
    QString lineOf(const QString &name) const {
        if (ChatListModel *m = model())
            for (const ChatRowData &r : m->rows())
                if (r.name == name) return r.line;
        return {};
    }
    // The row on screen for a shown name, scrolled into view.
    QQuickItem *rowItem(const QString &name) const {
        ChatListModel *m = model();
        if (!m) return nullptr;
        for (int i = 0; i < m->count(); ++i)
            if (m->rows().at(i).name == name)
                QMetaObject::invokeMethod(list(), "positionViewAtIndex", Q_ARG(int, i), Q_ARG(int, 4));
        settle(rig_.view());
        auto *content = list()->property("contentItem").value<QQuickItem *>();
        const qreal top = list()->property("contentY").toReal();
        for (QQuickItem *r : content->childItems())
            if (r->objectName() == QLatin1String("chatRow") && r->isVisible() && r->property("name").toString() == name
                && r->y() >= top && r->y() + r->height() <= top + list()->height())
                return r;
        return nullptr;
    }
    // Opens the chat in the desk pane and sends a text from its composer.
    void sendFromWindow(const QString &name, const QString &chatId, const QString &text) {
        QQuickItem *row = rowItem(name);
        QVERIFY(row);
        click(rig_.view(), row);
        QTRY_VERIFY(rig_.store()->view && rig_.store()->view->chat == chatId && !rig_.store()->view->loading);
        QQuickItem *pane = rig_.item(QStringLiteral("deskPane"));
        QVERIFY(pane);
        QTRY_VERIFY(shown(pane, QStringLiteral("composerField")));
        typeInto(rig_.view(), shown(pane, QStringLiteral("composerField")), text);
        QTRY_COMPARE(textOf(shown(pane, QStringLiteral("composerField"))), text);
        click(rig_.view(), shown(pane, QStringLiteral("actionButton")));
        QTRY_COMPARE(lineOf(name), text);
    }
    // Who wrote each text stored in the chat, oldest first.
    QStringList textsFrom(const QString &chatId) const {
        QStringList out;
        for (const QJsonObject &m : rig_.service->messages().messagesOf(chatId))
            if (m.value(QStringLiteral("kind")).toString() == QLatin1String("text"))
                out << m.value(QStringLiteral("from")).toString();
        return out;
    }

private slots:
    void initTestCase() {
        rig_.beforeApp = [this] {
            rig_.demo.peers->replyDelayMs = 600;
            pin_ = rig_.demo.peers->addBackup(rig_.demo.users.at(0));
        };
        QVERIFY(rig_.start(QSize(1180, 780)));
        QTRY_VERIFY(rig_.item(QStringLiteral("homeScreen")));
        QTRY_VERIFY(model() && model()->count() == 12);
        QTRY_VERIFY(rig_.nav()->deskMode());
        QTRY_COMPARE(rig_.item(QStringLiteral("homeScreen"))->opacity(), 1.0);
    }
    void cleanupTestCase() { rig_.stop(); }

    void aPersonAtAWindowIsNotAnsweredFor() {
        const QString asha = rig_.demo.users.at(0), ravi = rig_.demo.users.at(1);
        const QString raviChat = rig_.demo.chats.at(3), kabirChat = rig_.demo.chats.at(5);
        QTRY_VERIFY(rig_.demo.peers->signedIn(asha));

        // Ravi signs in at a window of his own and writes to Asha.
        road::Gadget raviAtHome(*rig_.service, rig_.data.filePath(QStringLiteral("ca.pem")), ravi);
        QVERIFY(raviAtHome.start());
        QVERIFY(rig_.demo.peers->signedIn(ravi));
        raviAtHome.open(raviChat);
        const QStringList before = textsFrom(raviChat);
        QCOMPARE(raviAtHome.store->sendText(QStringLiteral("Are you free at five?")), std::nullopt);
        QTRY_COMPARE(lineOf(QStringLiteral("Ravi Iyer")), QStringLiteral("Are you free at five?"));

        // Asha answers him herself, then writes to Kabir, whom nobody signed in as.
        sendFromWindow(QStringLiteral("Ravi Iyer"), raviChat, QStringLiteral("Yes, at the site."));
        QTRY_VERIFY(raviAtHome.withText(QStringLiteral("Yes, at the site.")).has_value());
        sendFromWindow(QStringLiteral("Kabir Shah"), kabirChat, QStringLiteral("On my way."));

        // Kabir's phone answers (after the other chat's answers would have come).
        QTRY_VERIFY2(kAnswers.contains(lineOf(QStringLiteral("Kabir Shah"))),
                     qPrintable(lineOf(QStringLiteral("Kabir Shah")) + QLatin1Char('/') + textsFrom(kabirChat).join(QLatin1Char(','))));
        QVERIFY(screenshot(rig_.view(), QStringLiteral("demo_world_kabir_answers")));
        QTest::qWait(300);

        // In Ravi's chat only the two people wrote: nothing in Asha's name, nothing in his.
        QCOMPARE(textsFrom(raviChat), before + QStringList({ravi, asha}));
        QCOMPARE(raviAtHome.msgs()->last().text(), QStringLiteral("Yes, at the site."));
        QCOMPARE(lineOf(QStringLiteral("Ravi Iyer")), QStringLiteral("Yes, at the site."));
        raviAtHome.store->closing = true;
    }

    void theDemoBackupOpensWithItsPin() {
        QVERIFY(!pin_.isEmpty());
        QTRY_VERIFY(rig_.item(QStringLiteral("pinBanner")));
        QVERIFY(rig_.store()->ring->needsPin());
        QVERIFY(screenshot(rig_.view(), QStringLiteral("demo_world_pin_banner")));
        click(rig_.view(), rig_.item(QStringLiteral("enterPinButton")));
        QTRY_VERIFY(rig_.item(QStringLiteral("pinField")));
        typeText(rig_.view(), pin_);
        click(rig_.view(), rig_.item(QStringLiteral("pinOpen")));
        QTRY_COMPARE_WITH_TIMEOUT(textOf(rig_.item(QStringLiteral("toastText"))), QStringLiteral("Backup opened."), 30000);
        QTRY_VERIFY(!rig_.item(QStringLiteral("pinBanner")));
        QVERIFY(!rig_.store()->ring->needsPin());
        QVERIFY(screenshot(rig_.view(), QStringLiteral("demo_world_backup_opened")));

        // The backup holds the keys of the account's chats, for a phone that lacks them.
        const QString backupId = rig_.store()->ring->backup->id;
        for (const QString &chat : rig_.demo.chats) {
            const QStringList kids = rig_.service->keys().kids(chat);
            if (kids.isEmpty()) continue;
            QVERIFY2(!rig_.service->keys().copyFor(chat, kids.first(), backupId).isEmpty(), qPrintable(chat));
        }
    }
};

QTEST_MAIN(TestScreenDemoWorld)
#include "test_screen_demo_world.moc"
