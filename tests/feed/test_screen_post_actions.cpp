// What a post offers on screen, signed in to the demo world of the local service:
// the comments sheet (load, send, the send guard, delete by permission, a failed
// load), the post menu (delete one's own post, report someone else's, block its
// author, the rules again), the author sheet with "Message", sharing to other
// apps without a desktop portal, sending a post into a chat, and the rules gate.
// Real clicks and keys; a screenshot of each state.
#include "chat/home_rig.h"

#include "core/road_rig.h"

#include "dbus/private_bus.h"
#include "facilities/portal_share.h"
#include "feed/share_out.h"
#include "feed/feed_screen.h"
#include "feed/post_actions.h"
#include "service/demo_feed.h"
#include "service/local_service.h"
#include "service/sites_feed_video.h"

#include <QClipboard>
#include <QGuiApplication>

using namespace quel;
using namespace quel::screens;

#undef QTRY_VERIFY
// Gives each wait up to 20 s. The expression runs many times, so it may only look, not act, and it
// must bear a null item while the screen is still changing.
#define QTRY_VERIFY(expr) QTRY_VERIFY_WITH_TIMEOUT(expr, 20000)
#undef QTRY_COMPARE
#define QTRY_COMPARE(expr, expected) QTRY_COMPARE_WITH_TIMEOUT(expr, expected, 20000)

// The tests run in the order written against one app and one demo feed, and they use the feed up:
// post 1 is deleted, post 2 is reported and disappears, while posts 0 and 3 stay. A new test that
// needs post 1 or 2 belongs before those steps.
class TestScreenPostActions : public QObject {
    Q_OBJECT
    HomeRig rig_;
    // Holds the ids of the seeded posts. It is filled while the rig starts, so `posts` can be read
    // from the end of rig_.start() on.
    service::DemoFeed demoFeed_;
    std::unique_ptr<test::PrivateBus> bus_;
    // Declared after bus_, because it works on a connection to that bus and has to go first.
    std::unique_ptr<PortalShare> noPortal_;

    service::SitesFeedVideo &sfv() const { return rig_.service->sitesFeedVideo(); }
    QQuickItem *item(const QString &name) const { return rig_.item(name); }
    // A pop-up (sheet, dialog) of that name while it is open.
    QObject *popup(const QString &name) const { return rig_.popup(name); }
    QString toastShown() const { return textOf(item(QStringLiteral("toastText"))); }

    QList<QQuickItem *> all(const QString &name) const { return rig_.all(name); }
    FeedScreenState *state() const { return rig_.view()->rootObject()->findChild<FeedScreenState *>(); }
    QQuickItem *list() const { return item(QStringLiteral("feedList")); }
    // The ids in the order of the model's rows, including posts that have no card on screen.
    // Without a feed the list is empty, so callers can poll it from the start.
    QStringList ids() const {
        QStringList out;
        if (FeedScreenState *st = state())
            for (const PostRow &r : st->model()->rows()) out << r.id;
        return out;
    }
    // Finds a card among the items that exist now. A list builds cards near its visible part, so a
    // post further away can be in ids() and still give nullptr here; cardShown() scrolls to it
    // first.
    QQuickItem *card(const QString &id) const {
        for (QQuickItem *c : all(QStringLiteral("postCard")))
            if (c->property("postId").toString() == id) return c;
        return nullptr;
    }
    // Scrolls to the post by its row and then looks for its card. The result is nullptr when the
    // post is not in the feed or there is no list.
    QQuickItem *cardShown(const QString &id) {
        const int at = int(ids().indexOf(id));
        if (at < 0 || !list()) return nullptr;
        // The second argument is the position mode, and 1 is Center in Qt Quick's views. The card
        // then stands clear of the edges, where its buttons could be cut off. The settle() after
        // it lets the list build the card.
        QMetaObject::invokeMethod(list(), "positionViewAtIndex", Q_ARG(int, at), Q_ARG(int, 1));
        settle(rig_.view());
        return card(id);
    }
    // Searches in two steps, first the action inside the card and then the label inside that
    // action, because the actions use the same name for their labels.
    QString labelOf(QQuickItem *c, const QString &action) const {
        return textOf(shown(shown(c, action), QStringLiteral("actionLabel")));
    }
    void longPress(QQuickItem *it) {
        QVERIFY(it);
        settle(rig_.view());
        // Worked out after settle(), so the point is taken from where the item came to rest. Press
        // and release use the same point, which keeps the gesture from turning into a drag.
        const QPoint at = centreOf(it);
        QTest::mousePress(rig_.view(), Qt::LeftButton, Qt::NoModifier, at);
        // Longer than Qt's usual 800 ms for press and hold. qWait keeps the event loop running,
        // without which the hold would not be noticed.
        QTest::qWait(1100);
        QTest::mouseRelease(rig_.view(), Qt::LeftButton, Qt::NoModifier, at);
    }
    void menuStill() {
        QTRY_VERIFY(item(QStringLiteral("menuPanel")));
        // The panel grows to its full size as it opens. A row clicked before the scale is 1.0 may
        // still move away from under the pointer.
        QTRY_COMPARE(item(QStringLiteral("menuPanel"))->scale(), 1.0);
        settle(rig_.view());
    }
    QStringList menuLabels() const {
        QStringList out;
        for (QQuickItem *l : all(QStringLiteral("menuLabel"))) out << textOf(l);
        return out;
    }
    void openMenu(const QString &postId) {
        QQuickItem *c = cardShown(postId);
        QVERIFY(c);
        click(rig_.view(), shown(c, QStringLiteral("postMenu")));
        menuStill();
    }
    // Matches the whole label, so a changed wording gives nullptr. The tests wait on this to see
    // that the sheet is open.
    QQuickItem *sheetItem(const QString &label) const {
        for (QQuickItem *i : all(QStringLiteral("sheetItem")))
            if (i->property("text").toString() == label) return i;
        return nullptr;
    }
    void sheetGone(const QString &name) {
        QTRY_VERIFY(!popup(name));
        settle(rig_.view());
    }
    // The difference between two readings tells how often the feed was asked for in between; the
    // total alone includes the loads at the start.
    int feedLoads() const { return rig_.service->requestCount(QStringLiteral("/api/cv/feed")); }

private slots:
    void initTestCase() {
        // Set before start(), which runs it ahead of the app, so the first load already finds the
        // seeded posts. It captures `this` because the ids go into a member that the tests read
        // later.
        rig_.beforeApp = [this] { demoFeed_ = service::seedFeedDemo(*rig_.service, rig_.demo.users); };
        QVERIFY(rig_.start(QSize(1100, 800)));
        QTRY_VERIFY_WITH_TIMEOUT(item(QStringLiteral("homeScreen")), 30000);
        QTRY_COMPARE(item(QStringLiteral("homeScreen"))->opacity(), 1.0);
        // The tests need the desk layout: they change pages by the rail's entries and look for an
        // opened chat in deskChat().
        QTRY_VERIFY(rig_.nav()->deskMode());
        settle(rig_.view());
        const QList<QQuickItem *> entries = all(QStringLiteral("railEntry"));
        QCOMPARE(entries.size(), 4);
        click(rig_.view(), entries.at(1));
        QTRY_VERIFY(state());
        // value(0) gives an empty string while the list is empty, where at(0) would stop the
        // program, so this can be polled before the posts arrive.
        QTRY_COMPARE(ids().value(0), demoFeed_.posts.at(0));
        QTRY_COMPARE(item(QStringLiteral("tabCommunity"))->opacity(), 1.0);
    }
    void cleanupTestCase() {
        // The order matters: the sharing hook holds a plain pointer to noPortal_, so the app stops
        // before that object goes, and the bus it talks over goes last.
        rig_.stop();
        noPortal_.reset();
        bus_.reset();
    }

    void commentsAreSentAndDeleted() {
        const QString jasmine = demoFeed_.posts.at(0); // Meera's, with Priya's comment and Meera's reply
        QQuickItem *c = cardShown(jasmine);
        QVERIFY(c);
        click(rig_.view(), shown(c, QStringLiteral("commentAction")));
        QTRY_VERIFY(popup(QStringLiteral("commentsSheet")));
        QCOMPARE(textOf(item(QStringLiteral("commentsTitle"))), QStringLiteral("Comments"));
        QTRY_COMPARE(all(QStringLiteral("commentRow")).size(), 2);
        QCOMPARE(textOf(shown(all(QStringLiteral("commentRow")).at(0), QStringLiteral("commentWords"))),
                 QStringLiteral("<b>Priya Menon</b>&nbsp;&nbsp;So pretty! How much for one?"));
        QCOMPARE(textOf(shown(all(QStringLiteral("commentRow")).at(0), QStringLiteral("commentAge"))), QStringLiteral("8 min"));
        QVERIFY(screenshot(rig_.view(), QStringLiteral("feed_comments")));
        // Someone else's comment under someone else's post: a long press does nothing.
        longPress(all(QStringLiteral("commentRow")).at(0));
        // There is nothing to wait for when a press must have no effect, so a dialog gets 300 ms
        // to show up before its absence is checked.
        QTest::qWait(300);
        QVERIFY(!popup(QStringLiteral("confirmDialog")));
        // Blanks alone are not sent.
        const QString path = QStringLiteral("/api/cv/feed/") + jasmine + QStringLiteral("/comments");
        // Counted with the sheet already loaded, so an equal number after the press means that the
        // blanks caused no request.
        const int asked = rig_.service->requestCount(path);
        typeInto(rig_.view(), item(QStringLiteral("commentInput")), QStringLiteral("   "));
        click(rig_.view(), item(QStringLiteral("commentSend")));
        QTest::qWait(300);
        QCOMPARE(rig_.service->requestCount(path), asked);
        // A word with blanks around it goes without them.
        typeInto(rig_.view(), item(QStringLiteral("commentInput")), QStringLiteral("  Lovely colours!  "));
        click(rig_.view(), item(QStringLiteral("commentSend")));
        QTRY_COMPARE(all(QStringLiteral("commentRow")).size(), 3);
        // Compared on the service's side, which shows that the blanks were gone from what was kept
        // and not just from what the row displays.
        QCOMPARE(sfv().commentTexts(jasmine).last(), QStringLiteral("Lovely colours!"));
        QTRY_COMPARE(textOf(item(QStringLiteral("commentInput"))), QString());
        QVERIFY(screenshot(rig_.view(), QStringLiteral("feed_comment_sent")));
        // One's own comment: a long press asks, and Delete takes it away.
        longPress(all(QStringLiteral("commentRow")).at(2));
        QTRY_VERIFY(popup(QStringLiteral("confirmDialog")));
        QCOMPARE(textOf(item(QStringLiteral("confirmTitle"))), QStringLiteral("Delete this comment?"));
        QVERIFY(screenshot(rig_.view(), QStringLiteral("feed_comment_delete")));
        click(rig_.view(), item(QStringLiteral("confirmAction")));
        QTRY_COMPARE(all(QStringLiteral("commentRow")).size(), 2);
        // The row and the comment on the service are waited for separately, since one can
        // disappear before the other. The numbers go from 3 back to 2 on both sides.
        QTRY_COMPARE(sfv().commentTexts(jasmine).size(), 2);
        QTest::keyClick(rig_.view(), Qt::Key_Escape);
        sheetGone(QStringLiteral("commentsSheet"));
        // The card's count followed: up one, down one.
        QTRY_COMPARE(labelOf(card(jasmine), QStringLiteral("commentAction")), QStringLiteral("2"));
    }

    void underOnesOwnPostAnyCommentCanGo() {
        const QString sign = demoFeed_.posts.at(1); // the user's own, with Kabir's comment
        click(rig_.view(), shown(cardShown(sign), QStringLiteral("commentAction")));
        QTRY_COMPARE(all(QStringLiteral("commentRow")).size(), 1);
        // The comment is someone else's, yet the dialog appears, because the post is the user's
        // own. The first test showed that the same press does nothing under another person's post.
        longPress(all(QStringLiteral("commentRow")).at(0));
        QTRY_VERIFY(popup(QStringLiteral("confirmDialog")));
        click(rig_.view(), item(QStringLiteral("confirmCancel")));
        QTRY_VERIFY(!popup(QStringLiteral("confirmDialog")));
        QCOMPARE(all(QStringLiteral("commentRow")).size(), 1);
        QCOMPARE(sfv().commentTexts(sign).size(), 1);
        QTest::keyClick(rig_.view(), Qt::Key_Escape);
        sheetGone(QStringLiteral("commentsSheet"));
    }

    void aFailedLoadShowsNoComments() {
        const QString lessons = demoFeed_.posts.at(2);
        // Set up before the sheet opens, as the comments are asked for at that moment. A failed
        // load ends in the same words as a post without comments.
        rig_.service->failWith(QStringLiteral("/api/cv/feed/") + lessons + QStringLiteral("/comments"), 500, "{}");
        click(rig_.view(), shown(cardShown(lessons), QStringLiteral("commentAction")));
        QTRY_VERIFY(item(QStringLiteral("commentsEmpty")));
        QCOMPARE(textOf(item(QStringLiteral("commentsEmpty"))), QStringLiteral("No comments yet."));
        QVERIFY(screenshot(rig_.view(), QStringLiteral("feed_comments_none")));
        QTest::keyClick(rig_.view(), Qt::Key_Escape);
        sheetGone(QStringLiteral("commentsSheet"));
    }

    void theMenuOfOnesOwnPostDeletesIt() {
        const QString sign = demoFeed_.posts.at(1);
        openMenu(sign);
        // One's own post offers deletion and neither reporting nor blocking. The order of the
        // entries is part of the check.
        QCOMPARE(menuLabels(), (QStringList{"Delete post", "Community rules"}));
        QVERIFY(screenshot(rig_.view(), QStringLiteral("feed_menu_own")));
        click(rig_.view(), item(QStringLiteral("menuRow_delete")));
        QTRY_VERIFY(popup(QStringLiteral("confirmDialog")));
        QCOMPARE(textOf(item(QStringLiteral("confirmTitle"))), QStringLiteral("Delete this post?"));
        QCOMPARE(textOf(item(QStringLiteral("confirmBody"))), QStringLiteral("It goes away for everybody."));
        // Cancelled: nothing happens.
        click(rig_.view(), item(QStringLiteral("confirmCancel")));
        QTRY_VERIFY(!popup(QStringLiteral("confirmDialog")));
        QVERIFY(ids().contains(sign));
        // Both sides are checked after a cancel: the post is still in the feed, and the service
        // has not marked it as gone.
        QVERIFY(!sfv().postGone(sign));
        openMenu(sign);
        click(rig_.view(), item(QStringLiteral("menuRow_delete")));
        QTRY_VERIFY(popup(QStringLiteral("confirmDialog")));
        click(rig_.view(), item(QStringLiteral("confirmAction")));
        QTRY_VERIFY(!ids().contains(sign));
        QVERIFY(sfv().postGone(sign));
    }

    void someoneElsesPostIsReported() {
        const QString lessons = demoFeed_.posts.at(2); // Kabir's
        openMenu(lessons);
        QCOMPARE(menuLabels(), (QStringList{"Report post", "Block Kabir Shah", "Community rules"}));
        QVERIFY(screenshot(rig_.view(), QStringLiteral("feed_menu_other")));
        click(rig_.view(), item(QStringLiteral("menuRow_report")));
        QTRY_VERIFY(popup(QStringLiteral("sheetMenu")));
        QCOMPARE(textOf(item(QStringLiteral("sheetHeading"))), QStringLiteral("Why are you reporting this post?"));
        QStringList reasons;
        for (QQuickItem *i : all(QStringLiteral("sheetItem"))) reasons << i->property("text").toString();
        QCOMPARE(reasons, (QStringList{"Spam or advertising", "Abuse or hate", "Fraud or cheating", "Adult or indecent",
                                       "Something else"}));
        QVERIFY(screenshot(rig_.view(), QStringLiteral("feed_report")));
        click(rig_.view(), sheetItem(QStringLiteral("Fraud or cheating")));
        QTRY_COMPARE(toastShown(), QStringLiteral("Reported. Thank you."));
        // After the report the post also leaves the reporter's own feed, so it cannot be used by
        // the tests that follow.
        QTRY_VERIFY(!ids().contains(lessons));
        // The service gets a short code and not the words of the sheet: "Fraud or cheating"
        // arrives as "fraud".
        QCOMPARE(sfv().reportReasons(lessons), QStringList{QStringLiteral("fraud")});
    }

    void blockingReloadsBothFeedsWhateverTheAnswer() {
        const QString holi = demoFeed_.posts.at(3); // Priya's
        openMenu(holi);
        // Read after the menu is open and before Block is pressed. If it is 4 here, the cancelled
        // dialog must bring it to 6, one load for each of the two feeds.
        const int before = feedLoads();
        click(rig_.view(), item(QStringLiteral("menuRow_block")));
        QTRY_VERIFY(popup(QStringLiteral("confirmDialog")));
        QVERIFY(screenshot(rig_.view(), QStringLiteral("feed_block_ask")));
        click(rig_.view(), item(QStringLiteral("confirmCancel")));
        // Cancelled, and still both first pages again.
        QTRY_COMPARE(feedLoads(), before + 2);
        QVERIFY(!rig_.store()->blocked.contains(rig_.demo.users.at(4)));
    }

    void theRulesAgainHaveNoButtons() {
        openMenu(demoFeed_.posts.at(0));
        click(rig_.view(), item(QStringLiteral("menuRow_rules")));
        QTRY_VERIFY(popup(QStringLiteral("rulesScreen")));
        QCOMPARE(textOf(item(QStringLiteral("rulesTitle"))), QStringLiteral("Community rules"));
        QStringList titles;
        for (QQuickItem *c : all(QStringLiteral("ruleCard"))) titles << c->property("title").toString();
        QCOMPARE(titles, (QStringList{"Be respectful", "No adult content", "No spam or fraud", "Report what is wrong"}));
        QVERIFY(!item(QStringLiteral("rulesButtons")));
        QVERIFY(screenshot(rig_.view(), QStringLiteral("feed_rules_again")));
        click(rig_.view(), item(QStringLiteral("rulesBack")));
        QTRY_VERIFY(!popup(QStringLiteral("rulesScreen")));
        // Reading the rules from the menu is not agreeing to them, so nothing is stored. The gate
        // test after this one needs that, as it starts with a user who has not been asked.
        QCOMPARE(rig_.store()->secure->read(feed::rulesKey(rig_.store()->userId)), std::nullopt);
    }

    void theRulesGateAsksOnceForEachUser() {
        QPointer<QQuickItem> context = list();
        // Empty means that the gate has not answered yet, which differs from the answer false. The
        // waits below look at has_value() before they read it.
        std::optional<bool> answer;
        auto ask = [&] {
            answer.reset();
            // The answer arrives later through this callback, which writes to the test's local
            // variable. Each request is therefore waited for before the next begins and before the
            // test ends.
            QCoro::connect(feed::agreeToRules(context, rig_.store()), this, [&](bool ok) { answer = ok; });
        };
        // "Not now": false, nothing kept.
        ask();
        QTRY_VERIFY(item(QStringLiteral("rulesButtons")));
        QVERIFY(screenshot(rig_.view(), QStringLiteral("feed_rules_gate")));
        click(rig_.view(), item(QStringLiteral("rulesNotNow")));
        QTRY_VERIFY(answer.has_value());
        QCOMPARE(*answer, false);
        const QString key = feed::rulesKey(rig_.store()->userId);
        QCOMPARE(rig_.store()->secure->read(key), std::nullopt);
        // The back arrow: false too.
        ask();
        QTRY_VERIFY(item(QStringLiteral("rulesBack")));
        click(rig_.view(), item(QStringLiteral("rulesBack")));
        QTRY_VERIFY(answer.has_value());
        QCOMPARE(*answer, false);
        // Something other than "1" kept there still asks.
        rig_.store()->secure->write(key, QStringLiteral("yes"));
        ask();
        QTRY_VERIFY(item(QStringLiteral("rulesAgree")));
        click(rig_.view(), item(QStringLiteral("rulesAgree")));
        QTRY_VERIFY(answer.has_value());
        QCOMPARE(*answer, true);
        QCOMPARE(rig_.store()->secure->read(key), std::optional<QString>(QStringLiteral("1")));
        QTRY_VERIFY(!popup(QStringLiteral("rulesScreen")));
        // Agreed: no page the next time.
        ask();
        QTRY_VERIFY(answer.has_value());
        QCOMPARE(*answer, true);
        QVERIFY(!popup(QStringLiteral("rulesScreen")));
        // Another user on this device is asked.
        QVERIFY(feed::rulesKey(rig_.demo.users.at(1)) != key);
    }

    void theAuthorSheetOpensAChat() {
        const QString jasmine = demoFeed_.posts.at(0);
        click(rig_.view(), shown(cardShown(jasmine), QStringLiteral("postAuthor")));
        QTRY_VERIFY(popup(QStringLiteral("authorSheet")));
        QCOMPARE(textOf(item(QStringLiteral("authorName"))), QStringLiteral("Meera Nair"));
        QVERIFY(item(QStringLiteral("authorMessage")));
        QCOMPARE(textOf(item(QStringLiteral("authorMessageLabel"))), QStringLiteral("Message"));
        QVERIFY(screenshot(rig_.view(), QStringLiteral("feed_author")));
        click(rig_.view(), item(QStringLiteral("authorMessage")));
        QTRY_VERIFY(!popup(QStringLiteral("authorSheet")));
        // The chat with Meera in the desk pane.
        QTRY_COMPARE(rig_.nav()->deskChat().value(QStringLiteral("peer")).toString(), rig_.demo.users.at(2));
        QCOMPARE(rig_.nav()->deskChat().value(QStringLiteral("title")).toString(), QStringLiteral("Meera Nair"));
        QTRY_VERIFY(item(QStringLiteral("chatScreen")));
        QVERIFY(screenshot(rig_.view(), QStringLiteral("feed_author_chat")));
    }

    // Sent into the chat with Ravi: his own client, on its own connection, gets
    // the photos with the post's words, and the share is counted.
    void aPostSentInAChatReachesTheOtherClient() {
        // The test before ended with a chat open, so this one goes back to the Community and waits
        // for its page to be fully visible.
        const QList<QQuickItem *> entries = all(QStringLiteral("railEntry"));
        click(rig_.view(), entries.at(1));
        QTRY_COMPARE(item(QStringLiteral("tabCommunity"))->opacity(), 1.0);
        const QString jasmine = demoFeed_.posts.at(0); // three photos
        const QString ravi = rig_.demo.users.at(1);
        click(rig_.view(), shown(cardShown(jasmine), QStringLiteral("shareAction")));
        QTRY_VERIFY(sheetItem(QStringLiteral("Send in a chat")));
        click(rig_.view(), sheetItem(QStringLiteral("Send in a chat")));
        QTRY_VERIFY(popup(QStringLiteral("sendToSheet")));
        QCOMPARE(textOf(item(QStringLiteral("sendToTitle"))), QStringLiteral("Send to"));
        QQuickItem *row = nullptr;
        // The rows share one object name and are told apart by title. `row` stays null if the
        // person is not listed, which the check after the loop reports before the click.
        for (QQuickItem *r : all(QStringLiteral("sendToRow")))
            if (r->property("title").toString() == QStringLiteral("Ravi Iyer")) row = r;
        QVERIFY(row);
        QVERIFY(screenshot(rig_.view(), QStringLiteral("feed_send_to")));
        click(rig_.view(), row);
        QTRY_VERIFY(!popup(QStringLiteral("sendToSheet")));
        QTRY_COMPARE(rig_.nav()->deskChat().value(QStringLiteral("peer")).toString(), ravi);
        // Exactly 1, so no earlier test may share this post.
        QTRY_COMPARE(sfv().postShares(jasmine), 1);
        QTRY_VERIFY(item(QStringLiteral("chatScreen")));
        QVERIFY(screenshot(rig_.view(), QStringLiteral("feed_sent_in_chat")));

        const QString words = QStringLiteral("Fresh jasmine garlands at the Mylapore market this morning 🌼\n\n— Meera Nair on Quelmo");
        // A second client with its own store, signed in as the receiver. Reading the chat there
        // shows that the message went through the service and not just into the sender's own view.
        road::Gadget other(*rig_.service, rig_.data.filePath(QStringLiteral("ca.pem")), ravi);
        QVERIFY(other.start());
        QTRY_VERIFY(other.store->chatsLoaded);
        QString withAsha;
        // The receiver's chat is found by the person at its other end, here the sender. The chats
        // must be loaded first, or the loop finds nothing and the id stays empty.
        for (const Chat &c : other.store->chats)
            if (c.other == rig_.demo.users.at(0)) withAsha = c.id;
        QVERIFY(!withAsha.isEmpty());
        other.open(withAsha);
        // The words ride on the first photo; the other two follow it.
        QTRY_VERIFY(other.withText(words));
        const QString asha = rig_.demo.users.at(0);
        // The post has three photos, so three photo messages from the sender are expected. They
        // may come in one after another, which is why the count is polled.
        QTRY_COMPARE(other.count([&](const Msg &m) { return m.from == asha && m.kind == QLatin1String("photo"); }), 3);
        QCOMPARE(other.withText(words)->kind, QStringLiteral("photo"));
        other.store->closing = true;
    }

    void sharingToOtherAppsWithoutAPortalCopiesTheWords() {
        // A desktop bus with no portal on it.
        bus_ = std::make_unique<test::PrivateBus>();
        QVERIFY(bus_->ok());
        noPortal_ = std::make_unique<PortalShare>(bus_->connect(QStringLiteral("app")));
        // The lambda keeps a plain pointer, so noPortal_ has to outlive the running app;
        // cleanupTestCase stops the app first. Path and type of each file are handed on, while the
        // text in the first parameter is left out.
        feed::shareToAppsHook() = [p = noPortal_.get()](QString, QList<feed::SharedFile> files) {
            QList<PortalFile> handed;
            for (const feed::SharedFile &f : files) handed.append({f.path, f.mime});
            return p->share(handed);
        };
        const QList<QQuickItem *> entries = all(QStringLiteral("railEntry"));
        click(rig_.view(), entries.at(1));
        QTRY_COMPARE(item(QStringLiteral("tabCommunity"))->opacity(), 1.0);
        const QString jasmine = demoFeed_.posts.at(0);
        // The post was already shared once in the chat test, so the number is read now and
        // compared at the end instead of being expected to be 0.
        const qint64 shares = sfv().postShares(jasmine);
        const QString label = labelOf(cardShown(jasmine), QStringLiteral("shareAction"));
        click(rig_.view(), shown(cardShown(jasmine), QStringLiteral("shareAction")));
        QTRY_VERIFY(sheetItem(QStringLiteral("Share to other apps")));
        QVERIFY(sheetItem(QStringLiteral("Send in a chat")));
        // The label turns to "…" as soon as sharing begins, while the choice is still open. The
        // label saved above is what it must return to.
        QTRY_COMPARE(labelOf(card(jasmine), QStringLiteral("shareAction")), QStringLiteral("…"));
        QVERIFY(screenshot(rig_.view(), QStringLiteral("feed_share_choice")));
        click(rig_.view(), sheetItem(QStringLiteral("Share to other apps")));
        QTRY_COMPARE(toastShown(), QStringLiteral("It could not be shared. The words were copied."));
        // The clipboard holds the post's words with the author's line below, the same text that
        // the chat test sends along with the photos.
        QCOMPARE(QGuiApplication::clipboard()->text(),
                 QStringLiteral("Fresh jasmine garlands at the Mylapore market this morning 🌼\n\n— Meera Nair on Quelmo"));
        // Not counted, and the card is back.
        QTRY_COMPARE(labelOf(card(jasmine), QStringLiteral("shareAction")), label);
        QCOMPARE(sfv().postShares(jasmine), shares);
    }
};

// Makes the main function that runs the private slots in order. The .moc include below supplies
// the Q_OBJECT code for the class, which is defined in this .cpp.
QTEST_MAIN(TestScreenPostActions)
#include "test_screen_post_actions.moc"
