// The home page staying steady while the user moves about, signed in to the demo
// world: a chat follows the window between the desk pane and a page of its own
// both ways, contact info gives the chat back where it was read, the floating bar
// comes back after a flick to the top and avatars keep their pictures while rows
// move. Real clicks and drags.
#include "chat/chat_list_rig.h"

#include "core/road_rig.h"
#include "service/demo_peers.h"
#include "ui/avatar.h"

#include <QJsonObject>

using namespace quel;
using namespace quel::screens;

#undef QTRY_VERIFY
#define QTRY_VERIFY(expr) QTRY_VERIFY_WITH_TIMEOUT(expr, 20000)
#undef QTRY_COMPARE
#define QTRY_COMPARE(expr, expected) QTRY_COMPARE_WITH_TIMEOUT(expr, expected, 20000)

class TestScreenHomeSteady : public QObject {
    Q_OBJECT
    ChatListRig rig_;

    QQuickItem *item(const QString &name) const { return rig_.item(name); }
    QObject *home() const {
        QQuickItem *h = item(QStringLiteral("homeScreen"));
        return h ? h->property("home").value<QObject *>() : nullptr;
    }
    // The root stack's page transition is over, so items sit where they are shown.
    void settled() {
        QQuickItem *stack = rig_.view()->rootObject()->findChild<QQuickItem *>(QStringLiteral("rootStack"));
        QTRY_VERIFY(!stack->property("busy").toBool());
        settle(rig_.view());
    }
    void resizeTo(int width) {
        rig_.view()->resize(width, 780);
        QTRY_COMPARE(rig_.view()->rootObject()->width(), qreal(width));
        settle(rig_.view());
    }
    void wide() {
        resizeTo(1180);
        QTRY_VERIFY(rig_.nav()->deskMode());
        QTRY_COMPARE(rig_.nav()->depth(), 1);
    }
    void narrow() {
        resizeTo(420);
        QTRY_VERIFY(!rig_.nav()->deskMode());
        QTRY_VERIFY(item(QStringLiteral("pillBar")));
    }
    // Back to the chat list alone, wide.
    void reset() {
        rig_.nav()->closeDeskChat();
        rig_.nav()->popToFirst();
        wide();
        QTRY_VERIFY(!rig_.paneChat());
        settled();
    }
    // The pane's chat, or the page's, once its first messages are shown and still.
    QQuickItem *openedChat(QQuickItem *page) {
        if (!page) return nullptr;
        QObject *state = page->property("screenState").value<QObject *>();
        if (!QTest::qWaitFor([&] { return state && state->property("hasView").toBool() && !state->property("loading").toBool(); },
                             20000))
            return nullptr;
        return page;
    }
    // A chat row the list shows now: neither resting in its pool for reuse nor
    // still being made for its cache (both are kept from the screen).
    bool held(QQuickItem *r) const {
        if (r->objectName() != QLatin1String("chatRow") || !r->isVisible()) return false;
        QQuickItem *at = nullptr;
        QMetaObject::invokeMethod(rig_.list(), "itemAtIndex", Q_RETURN_ARG(QQuickItem *, at),
                                  Q_ARG(int, r->property("index").toInt()));
        return at == r;
    }
    QQuickItem *messageList(QQuickItem *page) const { return page ? page->property("list").value<QQuickItem *>() : nullptr; }
    qreal fromNewest(QQuickItem *page) const { return messageList(page)->property("fromNewest").toReal(); }
    // The texts of the bubbles wholly inside the message list, top to bottom
    // (rows the list holds now, not those resting in its pool for reuse).
    QStringList onScreen(QQuickItem *page) const {
        QQuickItem *l = messageList(page);
        QList<QPair<qreal, QString>> seen;
        for (int i = 0; i < l->property("count").toInt(); ++i) {
            QQuickItem *row = nullptr;
            QMetaObject::invokeMethod(l, "itemAtIndex", Q_RETURN_ARG(QQuickItem *, row), Q_ARG(int, i));
            QQuickItem *t = row ? shown(row, QStringLiteral("bubbleText")) : nullptr;
            if (!t) continue;
            const QPointF top = t->mapToItem(l, QPointF(0, 0));
            if (top.y() >= 0 && top.y() + t->height() <= l->height())
                seen.append({top.y(), t->property("text").toString()});
        }
        std::sort(seen.begin(), seen.end());
        QStringList out;
        for (const auto &[y, text] : seen) out << text;
        return out;
    }
    // Drags the message list back in time with the mouse, `times` strokes.
    void dragBack(QQuickItem *page, int times) {
        QQuickItem *l = messageList(page);
        const QPoint top = l->mapToScene(QPointF(l->width() / 2, 60)).toPoint();
        for (int t = 0; t < times; ++t) {
            settle(rig_.view());
            QTest::mousePress(rig_.view(), Qt::LeftButton, {}, top);
            for (int dy = 20; dy <= 300; dy += 20) QTest::mouseMove(rig_.view(), top + QPoint(0, dy), 8);
            QTest::mouseRelease(rig_.view(), Qt::LeftButton, {}, top + QPoint(0, 300), 400);
            QTRY_VERIFY(!l->property("moving").toBool());
        }
    }

private slots:
    void initTestCase() {
        // Kabir has written a long chat: enough to be read scrolled back.
        rig_.beforeApp = [this] {
            const QString kabir = rig_.demo.users.at(3);
            for (int i = 0; i < 60; ++i)
                rig_.demo.peers->seedText(rig_.demo.chats.at(5), kabir,
                                          QStringLiteral("Site note %1: the tiles of room %1 are laid.").arg(i + 1),
                                          qint64(120 - i) * 60 * 1000);
        };
        QVERIFY(rig_.startOnList(QSize(1180, 780)));
        QTRY_VERIFY(rig_.nav()->deskMode());
    }
    void cleanupTestCase() { rig_.stop(); }

    void wideningReturnsTheChatToThePane() {
        reset();
        click(rig_.view(), rig_.rowItem(QStringLiteral("Ravi Iyer")));
        QTRY_VERIFY(rig_.paneChat());
        // Narrow: the chat becomes a page of its own.
        resizeTo(700);
        QTRY_COMPARE(rig_.nav()->depth(), 2);
        QTRY_VERIFY(!rig_.paneChat());
        settled();
        QVERIFY(screenshot(rig_.view(), QStringLiteral("steady_chat_page_narrow")));
        // Wide again: back in the pane beside the list, not a page over the window.
        resizeTo(1180);
        QTRY_COMPARE(rig_.nav()->depth(), 1);
        QTRY_VERIFY(rig_.paneChat());
        QCOMPARE(rig_.paneChat()->property("chatId").toString(), rig_.demo.chats.at(3));
        QCOMPARE(rig_.paneChat()->property("title").toString(), QStringLiteral("Ravi Iyer"));
        QTRY_VERIFY(rig_.list());
        QTRY_VERIFY(rig_.model()->rows().at(rig_.rowOfName(QStringLiteral("Ravi Iyer"))).selected);
        settled();
        QVERIFY(screenshot(rig_.view(), QStringLiteral("steady_chat_back_in_pane")));

        // A chat opened in the narrow layout goes to the pane too, once the page
        // over it (its contact info) has closed.
        rig_.nav()->closeDeskChat();
        resizeTo(700);
        QTRY_VERIFY(!rig_.nav()->deskMode());
        settled();
        click(rig_.view(), rig_.rowItem(QStringLiteral("Meera Nair")));
        QTRY_COMPARE(rig_.nav()->depth(), 2);
        QQuickItem *page = openedChat(rig_.item(QStringLiteral("chatScreen")));
        QVERIFY(page);
        settled();
        QObject *state = page->property("screenState").value<QObject *>();
        QMetaObject::invokeMethod(state, "info");
        QTRY_COMPARE(rig_.nav()->depth(), 3);
        settled();
        resizeTo(1180);
        QTRY_VERIFY(rig_.nav()->deskMode());
        QTest::qWait(200);
        QCOMPARE(rig_.nav()->depth(), 3); // the info page stays where the user is
        QVERIFY(rig_.nav()->back());
        QTRY_COMPARE(rig_.nav()->depth(), 1);
        QTRY_VERIFY(rig_.paneChat());
        QCOMPARE(rig_.paneChat()->property("chatId").toString(), rig_.demo.chats.at(4));
        reset();
    }

    void leavingContactInfoKeepsTheChatsPlace_data() {
        QTest::addColumn<bool>("desk");
        QTest::newRow("desk pane") << true;
        QTest::newRow("page of its own") << false;
    }
    void leavingContactInfoKeepsTheChatsPlace() {
        QFETCH(bool, desk);
        reset();
        if (!desk) narrow();
        settled();
        click(rig_.view(), rig_.rowItem(QStringLiteral("Kabir Shah")));
        if (desk) QTRY_VERIFY(rig_.paneChat());
        else QTRY_COMPARE(rig_.nav()->depth(), 2);
        QQuickItem *page = openedChat(desk ? rig_.paneChat() : item(QStringLiteral("chatScreen")));
        QVERIFY(page);
        settled();
        dragBack(page, 3);
        const qreal place = fromNewest(page);
        QVERIFY2(place > 300, qPrintable(QString::number(place)));
        const QStringList read = onScreen(page);
        QVERIFY(!read.isEmpty());
        QVERIFY2(!read.contains(QStringLiteral("Site note 60: the tiles of room 60 are laid.")), qPrintable(read.join('|')));
        QVERIFY(screenshot(rig_.view(), desk ? QStringLiteral("steady_chat_scrolled_back")
                                             : QStringLiteral("steady_chat_page_scrolled_back")));

        // Contact info from the chat's menu, then back with its arrow.
        click(rig_.view(), shown(page, QStringLiteral("chatMenu")));
        QTRY_VERIFY(!rig_.all(QStringLiteral("menuRow_info")).isEmpty());
        QTest::qWait(250);
        click(rig_.view(), rig_.all(QStringLiteral("menuRow_info")).first());
        QTRY_VERIFY(item(QStringLiteral("chatInfoScreen")));
        QTRY_VERIFY(!page->isVisible());
        settled();
        QTest::qWait(400);
        QQuickItem *info = item(QStringLiteral("chatInfoScreen"));
        QQuickItem *leave = shown(info, QStringLiteral("backArrow"));
        click(rig_.view(), leave ? leave : shown(info, QStringLiteral("closeButton")));
        QTRY_VERIFY(!item(QStringLiteral("chatInfoScreen")));
        QTRY_VERIFY(page->isVisible());
        settled();
        QTest::qWait(400);
        settle(rig_.view());
        QVERIFY(screenshot(rig_.view(), desk ? QStringLiteral("steady_chat_after_info")
                                             : QStringLiteral("steady_chat_page_after_info")));
        // The same messages in the same place, not the newest end.
        QVERIFY2(std::abs(fromNewest(page) - place) < 2,
                 qPrintable(QStringLiteral("%1 then %2").arg(place).arg(fromNewest(page))));
        QCOMPARE(onScreen(page), read);
        reset();
    }

    void aFlickToTheTopLeavesTheBarShown() {
        reset();
        narrow();
        QObject *h = home();
        QVERIFY(h);
        QTRY_VERIFY(h->property("barShown").toBool());
        settled();
        QQuickItem *l = rig_.list();
        // A slow drag towards the end hides the bar.
        const QPoint low = l->mapToScene(QPointF(l->width() / 2, l->height() - 120)).toPoint();
        QTest::mousePress(rig_.view(), Qt::LeftButton, {}, low);
        for (int dy = 10; dy <= 400; dy += 10) QTest::mouseMove(rig_.view(), low - QPoint(0, dy), 16);
        QTest::mouseRelease(rig_.view(), Qt::LeftButton, {}, low - QPoint(0, 400), 600);
        QTRY_VERIFY(!l->property("moving").toBool());
        QVERIFY(l->property("contentY").toReal() > 100);
        QTRY_VERIFY(!h->property("barShown").toBool());

        // A fast flick back to the top, past it and back: the bar comes up and stays.
        const QPoint high = l->mapToScene(QPointF(l->width() / 2, 140)).toPoint();
        QTest::mousePress(rig_.view(), Qt::LeftButton, {}, high);
        for (int dy = 40; dy <= 400; dy += 40) QTest::mouseMove(rig_.view(), high + QPoint(0, dy), 5);
        QTest::mouseRelease(rig_.view(), Qt::LeftButton, {}, high + QPoint(0, 400), 5);
        bool overshot = false;
        QTRY_VERIFY((overshot = overshot || l->property("contentY").toReal() < l->property("originY").toReal() - 1,
                     !l->property("moving").toBool()));
        QVERIFY(overshot);
        QTRY_VERIFY(h->property("barShown").toBool());
        QTest::qWait(300);
        QVERIFY(h->property("barShown").toBool());
        QTRY_COMPARE(item(QStringLiteral("pillBar"))->opacity(), 1.0);
        QVERIFY(screenshot(rig_.view(), QStringLiteral("steady_bar_after_flick")));
        reset();
    }

    void avatarsKeepTheirPicturesWhenRowsMove() {
        reset();
        QMetaObject::invokeMethod(rig_.list(), "positionViewAtBeginning");
        auto *content = rig_.list()->property("contentItem").value<QQuickItem *>();
        const auto pictures = [&] {
            QList<AvatarPicture *> out;
            for (QQuickItem *r : content->childItems())
                if (held(r) && !r->property("photo").toString().isEmpty())
                    if (auto *p = shown(r, QStringLiteral("avatarPicture")) ? r->findChild<AvatarPicture *>() : nullptr)
                        out << p;
            return out;
        };
        // Every picture shown once, remembered by its address.
        QHash<QString, QImage> seen;
        QTRY_VERIFY([&] {
            settle(rig_.view());
            const QList<AvatarPicture *> now = pictures();
            for (AvatarPicture *p : now)
                if (!p->ready()) return false;
            for (AvatarPicture *p : now) seen.insert(p->photo(), p->image());
            return !now.isEmpty();
        }());

        // Frame by frame while Dev's new message lifts his row to the top: every
        // row with a picture shows its own picture, never initials or another's.
        QStringList wrong;
        auto frames = connect(rig_.view(), &QQuickWindow::afterAnimating, this, [&] {
            for (QQuickItem *r : content->childItems()) {
                if (!held(r)) continue;
                const QString photo = r->property("photo").toString();
                auto *p = r->findChild<AvatarPicture *>();
                if (photo.isEmpty() || !p || !seen.contains(photo)) continue;
                if (!p->ready() || p->photo() != photo || p->image() != seen.value(photo))
                    wrong << r->property("name").toString();
            }
        });
        road::Gadget dev(*rig_.service, rig_.data.filePath(QStringLiteral("ca.pem")), rig_.demo.users.at(11));
        QVERIFY(dev.start());
        dev.open(rig_.demo.chats.at(11));
        QCOMPARE(dev.store->sendText(QStringLiteral("The samples are in the van.")), std::nullopt);
        // Under the pinned chat, at the top of the rest.
        QTRY_COMPARE(rig_.rowOfName(QStringLiteral("Dev Malhotra")), rig_.rowOfName(QStringLiteral("Meera Nair")) + 1);
        for (int i = 0; i < 10; ++i) {
            settle(rig_.view());
            QTest::qWait(30);
        }
        disconnect(frames);
        dev.store->closing = true;
        QVERIFY(screenshot(rig_.view(), QStringLiteral("steady_avatars_after_move")));
        wrong.removeDuplicates();
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QStringLiteral(", "))));
        QQuickItem *top = rig_.rowItem(QStringLiteral("Dev Malhotra"));
        QVERIFY(top);
        QVERIFY(top->findChild<AvatarPicture *>()->ready());
    }
};

QTEST_MAIN(TestScreenHomeSteady)
#include "test_screen_home_steady.moc"
