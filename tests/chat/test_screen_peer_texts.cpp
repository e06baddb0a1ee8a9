// A peer's name and text built to turn the screen around or pile marks over it:
// the chat list, the chat's header and its info page show them with their
// direction controls gone and the marks capped, and a reaction that is no emoji
// shows no chip.
#include "chat/home_rig.h"

#include "chat/chat_list_model.h"
#include "service/demo_peers.h"
#include "service/keys_state.h"

using namespace quel;
using namespace quel::screens;

namespace {

// A combining acute accent: it takes no place of its own but stacks on the letter before it, so a
// long run grows upwards instead of sideways.
const QString kAcute = QStringLiteral("\u0301");
// A right-to-left override before the name and fifty marks on one letter.
const QString kHostileName = QStringLiteral("\u202Eravi i") + kAcute.repeated(50) + QStringLiteral("yer\u202C");
// What must be left of the hostile name: the override and its closing mark are gone, the fifty
// accents are cut to four, and the first letter is a capital.
const QString kShownName = QStringLiteral("Ravi i") + kAcute.repeated(4) + QStringLiteral("yer");
// Here the controls are a right-to-left isolate and its end, a different pair from the name's,
// with forty accents on the last letter.
const QString kHostileText = QStringLiteral("\u2067olleh\u2069 ") + QStringLiteral("a") + kAcute.repeated(40);
// The letters keep their stored order, "olleh", and the space after the isolate stays; forty
// accents become four.
const QString kShownText = QStringLiteral("olleh a") + kAcute.repeated(4);

} // namespace

// The slots run in the order they are declared and share one running app. The header test opens
// the chat, and the reaction and info page tests go on from that open pane, so neither works alone
// or moved ahead of it.
class TestScreenPeerTexts : public QObject {
    Q_OBJECT
    HomeRig rig_;
    // Ids filled in before the app starts: the two-person chat, the renamed peer and the seeded
    // message.
    QString chat_, ravi_, msg_;

    QQuickItem *list() const { return rig_.item(QStringLiteral("chatList")); }
    ChatListModel *model() const {
        return list() ? qobject_cast<ChatListModel *>(list()->property("model").value<QObject *>()) : nullptr;
    }
    // The row on screen for a chat, scrolled into view.
    QQuickItem *rowItem(const QString &chatId) const {
        auto *content = list() ? list()->property("contentItem").value<QQuickItem *>() : nullptr;
        // Null while the list or its model is not there yet, so a caller can poll with
        // QTRY_VERIFY.
        if (!content || !model()) return nullptr;
        // Mode 4 is ListView.Contain: it scrolls only as far as needed to bring the whole row into
        // view.
        for (int i = 0; i < model()->count(); ++i)
            if (model()->rows().at(i).id == chatId)
                QMetaObject::invokeMethod(list(), "positionViewAtIndex", Q_ARG(int, i), Q_ARG(int, 4));
        settle(rig_.view());
        // Rows are placed in content coordinates, so the visible band starts at contentY. With
        // contentY 300 and a height of 700, only a row lying wholly between 300 and 1000 is
        // returned; one cut by an edge is not.
        const qreal top = list()->property("contentY").toReal();
        for (QQuickItem *r : content->childItems())
            if (r->objectName() == QLatin1String("chatRow") && r->isVisible() && r->property("chatId").toString() == chatId
                && r->y() >= top && r->y() + r->height() <= top + list()->height())
                return r;
        return nullptr;
    }
    QQuickItem *paneChat() const {
        QQuickItem *pane = rig_.item(QStringLiteral("deskPane"));
        return pane ? shown(pane, QStringLiteral("chatScreen")) : nullptr;
    }

private slots:
    void initTestCase() {
        rig_.beforeApp = [this] {
            service::LocalService &s = *rig_.service;
            const QString me = rig_.demo.users.at(0);
            // A reference, so the match found in the loop is stored in the member that later tests
            // read.
            QString &ravi = ravi_;
            // The peer is found by the present name, so this has to come before setName replaces
            // it.
            for (const QString &u : rig_.demo.users)
                if (s.nameOf(u) == QLatin1String("Ravi Iyer")) ravi = u;
            // Exactly two members, the user and the peer; a group holding both is passed over.
            for (const QString &c : rig_.demo.chats) {
                const QStringList members = s.keys().members(c);
                if (members.size() == 2 && members.contains(me) && members.contains(ravi)) chat_ = c;
            }
            s.setName(ravi, kHostileName);
            msg_ = rig_.demo.peers->seedText(chat_, ravi, kHostileText, 1000);
        };
        QVERIFY(rig_.start(QSize(1180, 780)));
        QVERIFY(!chat_.isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(rig_.item(QStringLiteral("homeScreen")), 20000);
        QTRY_COMPARE(rig_.item(QStringLiteral("homeScreen"))->opacity(), 1.0);
        QTRY_VERIFY(rig_.nav()->deskMode());
    }
    void cleanupTestCase() { rig_.stop(); }

    void theListShowsTheNameAndLineInTheirPlace() {
        QTRY_VERIFY_WITH_TIMEOUT(rowItem(chat_), 20000);
        QQuickItem *row = rowItem(chat_);
        QTRY_COMPARE_WITH_TIMEOUT(textOf(shown(row, QStringLiteral("rowLine"))), kShownText, 20000);
        QCOMPARE(textOf(shown(row, QStringLiteral("rowName"))), kShownName);
        // The marks left stay within the row.
        QQuickItem *name = shown(row, QStringLiteral("rowName"));
        // Stacked accents would show as extra content height.
        QVERIFY(name->property("contentHeight").toReal() <= row->height());
        QVERIFY(screenshot(rig_.view(), QStringLiteral("peer_texts_list")));
    }

    void theHeaderShowsTheNameInItsPlace() {
        click(rig_.view(), rowItem(chat_));
        QTRY_VERIFY(paneChat());
        QTRY_COMPARE(textOf(shown(paneChat(), QStringLiteral("chatTitle"))), kShownName);
        QVERIFY(screenshot(rig_.view(), QStringLiteral("peer_texts_header")));
    }

    void aReactionThatIsNoEmojiShowsNoChip() {
        QTRY_VERIFY(shown(paneChat(), QStringLiteral("msgRow_") + msg_));
        const QString me = rig_.demo.users.at(0);
        const auto react = [&](const QString &user, const QString &emoji) {
            rig_.service->pushEvent(me, QStringLiteral("react"),
                                    QJsonObject{{QStringLiteral("chat"), chat_}, {QStringLiteral("msg"), msg_},
                                                {QStringLiteral("user"), user}, {QStringLiteral("emoji"), emoji}});
        };
        // Three people react; only the last reaction is one emoji.
        react(QStringLiteral("u-w"), QString(10000, QLatin1Char('w')));
        // Starts with a real emoji, so a check of the first character alone would let it through.
        react(QStringLiteral("u-marks"), QStringLiteral("\U0001F44D") + kAcute.repeated(50));
        // Sent last, so that waiting for its chip gives the two before it their turn before the
        // chips are counted.
        react(ravi_, QStringLiteral("\U0001F602"));
        QTRY_VERIFY(shown(paneChat(), QStringLiteral("reaction_\U0001F602")));
        QQuickItem *chips = shown(shown(paneChat(), QStringLiteral("msgRow_") + msg_), QStringLiteral("reactions"));
        QVERIFY(chips);
        int count = 0;
        for (QQuickItem *c : chips->childItems()) count += c->isVisible() && c->objectName().startsWith(QLatin1String("reaction_"));
        QCOMPARE(count, 1);
        // A chip holding the ten thousand letters would be far wider than this.
        QVERIFY(chips->width() < 80);
        QVERIFY(screenshot(rig_.view(), QStringLiteral("peer_texts_reaction")));
    }

    void theInfoPageShowsTheNameInItsPlace() {
        click(rig_.view(), shown(paneChat(), QStringLiteral("chatTitle")));
        QQuickItem *pane = rig_.item(QStringLiteral("deskPane"));
        QTRY_VERIFY_WITH_TIMEOUT(shown(pane, QStringLiteral("chatInfoScreen")), 20000);
        QQuickItem *info = shown(pane, QStringLiteral("chatInfoScreen"));
        QTRY_COMPARE(textOf(shown(info, QStringLiteral("infoName"))), kShownName);
        // The page has slid in over the chat.
        QQuickItem *stack = rig_.item(QStringLiteral("deskPaneStack"));
        QVERIFY(stack);
        // Waits for the page transition to end, so the screenshot does not catch it halfway.
        QTRY_VERIFY(!stack->property("busy").toBool());
        QVERIFY(screenshot(rig_.view(), QStringLiteral("peer_texts_info")));
    }
};

QTEST_MAIN(TestScreenPeerTexts)
#include "test_screen_peer_texts.moc"
