// The home page staying steady while the user moves about, signed in to the demo
// world: a chat follows the window between the desk pane and a page of its own
// both ways, contact info gives the chat back where it was read, the floating bar
// comes back after a flick to the top and avatars keep their pictures while rows
// move, and the chat list's small parts show whole: the title row's tooltips over
// the search box, a long folder name beside its count, a typing row without the
// last message's tick, a heart reaction in its colours. Real clicks, drags, keys
// and pointer moves.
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
    QQuickItem *tabChip(const QString &label) const {
        for (QQuickItem *t : rig_.all(QStringLiteral("chatTab")))
            if (t->property("label").toString() == label) return t;
        return nullptr;
    }
    // How many pixels of `area` (scene coordinates) are dark in the window as drawn.
    int darkPixels(const QRect &area) const {
        const QImage shot = rig_.view()->grabWindow();
        const qreal k = shot.devicePixelRatio();
        int dark = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x) {
                const QColor c = shot.pixelColor(int(x * k), int(y * k));
                if (c.red() < 90 && c.green() < 90 && c.blue() < 90) ++dark;
            }
        return dark;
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

    void titleRowTipsShowOverTheSearchBox_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("tip");
        QTest::newRow("new chat") << QStringLiteral("newChatButton") << QStringLiteral("New chat");
        QTest::newRow("menu") << QStringLiteral("menuButton") << QStringLiteral("Menu");
    }
    void titleRowTipsShowOverTheSearchBox() {
        QFETCH(QString, button);
        QFETCH(QString, tip);
        reset();
        QQuickItem *b = item(button);
        QVERIFY(b);
        QTest::mouseMove(rig_.view(), centreOf(b));
        QQuickItem *shownTip = nullptr;
        QTRY_VERIFY((shownTip = shown(b, QStringLiteral("hoverTip"))));
        QCOMPARE(shownTip->property("text").toString(), tip);
        settle(rig_.view());
        // Where the tip hangs over the search box, the tip is what is drawn: its
        // dark left edge (no letters there), not the white box.
        const QRectF tipArea = shownTip->mapRectToScene(QRectF(0, 0, shownTip->width(), shownTip->height()));
        QQuickItem *box = item(QStringLiteral("searchBox"));
        const QRectF boxArea = box->mapRectToScene(QRectF(0, 0, box->width(), box->height()));
        const QRectF over = tipArea & boxArea;
        QVERIFY2(over.height() >= 8, qPrintable(QStringLiteral("tip %1 box %2").arg(tipArea.bottom()).arg(boxArea.top())));
        const QRect edge(int(over.left()) + 2, int(over.top()) + 2, 4, int(over.height()) - 6);
        QCOMPARE(darkPixels(edge), edge.width() * edge.height());
        QVERIFY(screenshot(rig_.view(), QStringLiteral("steady_tip_") + button));
        QTest::mouseMove(rig_.view(), QPoint(rig_.view()->width() - 20, rig_.view()->height() - 20));
        QTRY_VERIFY(!shown(b, QStringLiteral("hoverTip")));
    }

    void aLongFolderNameKeepsItsCountInView() {
        reset();
        // A window just wide enough for the list beside the pane.
        resizeTo(800);
        QTRY_VERIFY(rig_.nav()->deskMode());
        settled();
        QTRY_VERIFY(tabChip(QStringLiteral("Work")));
        const int count = tabChip(QStringLiteral("Work"))->property("count").toInt();
        QVERIFY(count > 0);
        QuelList work;
        for (const QuelList &l : rig_.store()->lists)
            if (l.name == QLatin1String("Work")) work = l;
        QVERIFY(!work.id.isEmpty());
        // Asha names the folder at length on her phone, whose editor allows it.
        road::Gadget phone(*rig_.service, rig_.data.filePath(QStringLiteral("ca.pem")), rig_.demo.users.at(0));
        QVERIFY(phone.start());
        const QString name = QStringLiteral("Site crew, suppliers and the warehouse in Bhiwandi");
        const auto rename = [&](const QString &to) {
            std::optional<QString> failed = QStringLiteral("not sent");
            failed = QCoro::waitFor(phone.store->saveList(work.chats, work.id, to));
            return !failed.has_value();
        };
        QVERIFY(rename(name));
        QQuickItem *chip = nullptr;
        QTRY_VERIFY(((chip = tabChip(name)) || (click(rig_.view(), item(QStringLiteral("refreshButton"))), QTest::qWait(300), false)));
        QTRY_COMPARE(chip->property("count").toInt(), count);
        QQuickItem *strip = item(QStringLiteral("tabStrip"));
        // Scrolled into view, whole, as far as the strip allows.
        int at = -1;
        QMetaObject::invokeMethod(strip, "indexAt", Q_RETURN_ARG(int, at), Q_ARG(qreal, chip->x() + 1), Q_ARG(qreal, chip->y() + 1));
        QVERIFY(at >= 0);
        QMetaObject::invokeMethod(strip, "positionViewAtIndex", Q_ARG(int, at), Q_ARG(int, 4 /* ListView.Contain */));
        settle(rig_.view());
        QQuickItem *label = shown(chip, QStringLiteral("tabLabel"));
        QQuickItem *number = shown(chip, QStringLiteral("tabCount"));
        QVERIFY(label && number);
        QVERIFY(screenshot(rig_.view(), QStringLiteral("steady_long_folder")));
        // The name is cut short; the count shows whole inside the strip.
        const QRectF stripArea = strip->mapRectToScene(QRectF(0, 0, strip->width(), strip->height()));
        const QRectF chipArea = chip->mapRectToScene(QRectF(0, 0, chip->width(), chip->height()));
        const QRectF countArea = number->mapRectToScene(QRectF(0, 0, number->width(), number->height()));
        QVERIFY2(stripArea.contains(countArea), qPrintable(QStringLiteral("count at %1..%2, strip ends at %3")
                                                               .arg(countArea.left()).arg(countArea.right()).arg(stripArea.right())));
        QVERIFY(stripArea.adjusted(-0.5, -0.5, 0.5, 0.5).contains(chipArea));
        QCOMPARE(number->property("text").toString(), QString::number(count));
        QVERIFY(label->property("truncated").toBool());
        // Back to the first name for the other cases.
        QVERIFY(rename(QStringLiteral("Work")));
        QTRY_VERIFY(tabChip(QStringLiteral("Work")) || (click(rig_.view(), item(QStringLiteral("refreshButton"))), QTest::qWait(300), false));
        phone.store->closing = true;
        reset();
    }

    void aTypingRowShowsNoTick() {
        reset();
        road::Gadget dev(*rig_.service, rig_.data.filePath(QStringLiteral("ca.pem")), rig_.demo.users.at(11));
        QVERIFY(dev.start());
        dev.open(rig_.demo.chats.at(11));
        // Asha writes to Dev from her window: her row shows the message with its tick.
        click(rig_.view(), rig_.rowItem(QStringLiteral("Dev Malhotra")));
        QTRY_VERIFY(rig_.paneChat());
        QQuickItem *page = openedChat(rig_.paneChat());
        QVERIFY(page);
        settled();
        QQuickItem *field = shown(page, QStringLiteral("composerField"));
        QVERIFY(field);
        typeInto(rig_.view(), field, QStringLiteral("Samples at five then"));
        click(rig_.view(), shown(page, QStringLiteral("actionButton")));
        const auto line = [&] { return textOf(shown(rig_.rowItem(QStringLiteral("Dev Malhotra")), QStringLiteral("rowLine"))); };
        const auto tick = [&] { return shown(rig_.rowItem(QStringLiteral("Dev Malhotra")), QStringLiteral("rowTicks")); };
        QTRY_COMPARE(line(), QStringLiteral("Samples at five then"));
        QTRY_VERIFY(tick());
        // Dev types: the row says so, with no tick before it.
        dev.store->typingNow();
        QTRY_COMPARE(line(), QStringLiteral("typing…"));
        QVERIFY(!tick());
        QQuickItem *row = rig_.rowItem(QStringLiteral("Dev Malhotra"));
        QQuickItem *name = shown(row, QStringLiteral("rowName"));
        QQuickItem *typing = shown(row, QStringLiteral("rowLine"));
        if (name) QCOMPARE(typing->mapToScene({0, 0}).x(), name->mapToScene({0, 0}).x());
        QVERIFY(screenshot(rig_.view(), QStringLiteral("steady_typing_row")));
        // When the notice runs out, the message and its tick are back.
        QTRY_VERIFY_WITH_TIMEOUT(line() == QStringLiteral("Samples at five then") && tick(), 20000);
        dev.store->closing = true;
        reset();
    }

    void aHeartReactionIsDrawnInColour() {
        reset();
        const QString heart = QStringLiteral("\u2764\uFE0F");
        road::Gadget dev(*rig_.service, rig_.data.filePath(QStringLiteral("ca.pem")), rig_.demo.users.at(11));
        QVERIFY(dev.start());
        dev.open(rig_.demo.chats.at(11));
        const QString text = QStringLiteral("The van leaves at four");
        QCOMPARE(dev.store->sendText(text), std::nullopt);
        click(rig_.view(), rig_.rowItem(QStringLiteral("Dev Malhotra")));
        QTRY_VERIFY(rig_.paneChat());
        QQuickItem *page = openedChat(rig_.paneChat());
        QVERIFY(page);
        settled();
        // Dev's message on screen; Asha gives it a heart from its menu.
        const auto rowOf = [&]() -> QQuickItem * {
            QQuickItem *l = messageList(page);
            for (int i = 0; i < l->property("count").toInt(); ++i) {
                QQuickItem *row = nullptr;
                QMetaObject::invokeMethod(l, "itemAtIndex", Q_RETURN_ARG(QQuickItem *, row), Q_ARG(int, i));
                if (row && textOf(shown(row, QStringLiteral("bubbleText"))) == text) return row;
            }
            return nullptr;
        };
        QTRY_VERIFY(rowOf());
        settle(rig_.view());
        QTest::mouseClick(rig_.view(), Qt::RightButton, Qt::NoModifier, centreOf(shown(rowOf(), QStringLiteral("bubble"))));
        QQuickItem *pick = nullptr;
        QTRY_VERIFY([&] {
            for (QQuickItem *r : rig_.all(QStringLiteral("sheetReaction")))
                if (r->property("emoji").toString() == heart) pick = r;
            return pick != nullptr;
        }());
        QTest::qWait(300); // the sheet has slid up
        click(rig_.view(), pick);
        // Dev gives one too: one chip, with its count.
        QTRY_VERIFY(dev.withText(text));
        QCOMPARE(QCoro::waitFor(dev.store->react(*dev.withText(text), heart)), std::nullopt);
        QQuickItem *chip = nullptr;
        QTRY_VERIFY((chip = shown(rowOf(), QStringLiteral("reaction_") + heart)));
        QTRY_VERIFY(textOf(shown(chip, QStringLiteral("reactionText"))).contains(QLatin1Char('2')));
        settle(rig_.view());
        QVERIFY(screenshot(rig_.view(), QStringLiteral("steady_heart_chip")));
        // Drawn red, as the emoji font draws it, not as a black text glyph.
        const QImage shot = rig_.view()->grabWindow();
        const qreal k = shot.devicePixelRatio();
        const QRect area = chip->mapRectToScene(QRectF(0, 0, chip->width(), chip->height())).toRect();
        int red = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x) {
                const QColor c = shot.pixelColor(int(x * k), int(y * k));
                if (c.red() > 190 && c.green() < 120 && c.blue() < 120) ++red;
            }
        QVERIFY2(red >= 20, qPrintable(QString::number(red)));
        dev.store->closing = true;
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
