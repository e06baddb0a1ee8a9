// The chat page as a new user meets it, against the local service with Bela on
// her own device: a send while scrolled back ends at the new message, the chat
// menu's entries, the composer's place in a closed chat, the call line's menu,
// the mute sheet, the message menu's symbols, a missing microphone and the keys.
#include "chat_page_rig.h"

#include "chat/chat_screen.h"
#include "chat/composer.h"
#include "chat/message_model.h"
#include "core/private_dir.h"
#include "core/store.h"
#include "service/chats.h"

#include <QJsonObject>
#include <QtTest>

using namespace quel;
using namespace quel::screens;

namespace {

// True when the item lies inside the list's visible area.
bool inView(QQuickItem *list, QQuickItem *item) {
    if (!list || !item || !item->isVisible()) return false;
    const QRectF r = item->mapRectToItem(list, QRectF(0, 0, item->width(), item->height()));
    return r.bottom() > 0 && r.top() < list->height();
}

} // namespace

class ChatGapsScreen : public QObject {
    Q_OBJECT
    ChatPageRig rig_;
    QTemporaryDir media_;

    QQuickItem *waitOpen(const QString &chatId, const QVariantMap &extra = {}) {
        rig_.open(chatId, extra);
        if (!QTest::qWaitFor([&] { return rig_.state() && rig_.state()->hasView() && !rig_.state()->loading(); }, 15000))
            return nullptr;
        // The page stands still and takes input.
        if (!QTest::qWaitFor([&] {
                QQuickItem *stack = shown(rig_.root, QStringLiteral("rootStack"));
                return stack && !stack->property("busy").toBool();
            }, 5000))
            return nullptr;
        return rig_.page();
    }
    QQuickItem *item(const char *name) const { return rig_.item(QString::fromLatin1(name)); }
    QQuickItem *onWindow(const QString &name) const { return shown(rig_.view->contentItem(), name); }
    // The open glass menu's entries, top to bottom, by value.
    QStringList menuValues() const {
        QList<QQuickItem *> rows;
        std::function<void(QQuickItem *)> walk = [&](QQuickItem *i) {
            for (QQuickItem *c : i->childItems()) {
                if (c->objectName().startsWith(QLatin1String("menuRow_")) && c->isVisible()) rows << c;
                walk(c);
            }
        };
        walk(rig_.view->contentItem());
        std::sort(rows.begin(), rows.end(), [](QQuickItem *a, QQuickItem *b) {
            return a->mapToScene({0, 0}).y() < b->mapToScene({0, 0}).y();
        });
        QStringList out;
        for (QQuickItem *r : rows) out << r->objectName().mid(8);
        return out;
    }
    // The shown sheet's rows as "label:icon", top to bottom.
    QStringList sheetRows() const {
        QList<QQuickItem *> rows;
        std::function<void(QQuickItem *)> walk = [&](QQuickItem *i) {
            for (QQuickItem *c : i->childItems()) {
                if (c->objectName() == QLatin1String("sheetItem") && c->isVisible()) rows << c;
                walk(c);
            }
        };
        walk(rig_.view->contentItem());
        std::sort(rows.begin(), rows.end(), [](QQuickItem *a, QQuickItem *b) {
            return a->mapToScene({0, 0}).y() < b->mapToScene({0, 0}).y();
        });
        QStringList out;
        for (QQuickItem *r : rows) {
            QQuickItem *icon = shown(r, QStringLiteral("sheetIcon"));
            out << r->property("text").toString() + QLatin1Char(':') + (icon ? icon->property("name").toString() : QString());
        }
        return out;
    }
    QQuickItem *sheetRow(const QString &label) const {
        std::function<QQuickItem *(QQuickItem *)> walk = [&](QQuickItem *i) -> QQuickItem * {
            for (QQuickItem *c : i->childItems()) {
                if (c->objectName() == QLatin1String("sheetItem") && c->isVisible() && c->property("text").toString() == label)
                    return c;
                if (QQuickItem *f = walk(c)) return f;
            }
            return nullptr;
        };
        return walk(rig_.view->contentItem());
    }
    // A shown item of that name whose property holds the value.
    QQuickItem *named(const QString &name, const char *property, const QString &value) const {
        std::function<QQuickItem *(QQuickItem *)> walk = [&](QQuickItem *i) -> QQuickItem * {
            for (QQuickItem *c : i->childItems()) {
                if (!c->isVisible()) continue;
                if (c->objectName() == name && c->property(property).toString() == value) return c;
                if (QQuickItem *f = walk(c)) return f;
            }
            return nullptr;
        };
        return walk(rig_.view->contentItem());
    }
    void openChatMenu() {
        click(rig_.win(), item("chatMenu"));
        QVERIFY(QTest::qWaitFor([&] { return !menuValues().isEmpty(); }, 5000));
        // Let the menu finish growing in before it is clicked or pictured.
        QTest::qWait(250);
    }
    void chooseInMenu(const QString &value) {
        click(rig_.win(), onWindow(QStringLiteral("menuRow_") + value));
        QVERIFY(QTest::qWaitFor([&] { return menuValues().isEmpty(); }, 5000));
    }
    bool listHas(const QString &id) const {
        MessageListModel *m = rig_.model();
        for (int i = 0; m && i < m->rowCount(); ++i)
            if (m->data(m->index(i), MessageListModel::IdRole).toString() == id) return true;
        return false;
    }
    qreal fromNewest() const { return rig_.list()->property("fromNewest").toReal(); }
    // How far the message's row ends above the bottom of the message area (its
    // margin included): 0 when it is the last thing shown, with no gap under it.
    qreal gapUnder(const QString &msgId) const {
        QQuickItem *list = rig_.list();
        QQuickItem *row = rig_.row(msgId);
        if (!list || !row) return -1000;
        const QRectF r = row->mapRectToItem(list, QRectF(0, 0, row->width(), row->height()));
        return list->height() - list->property("bottomMargin").toReal() - r.bottom();
    }
    // Right-clicks a message's bubble and waits for its menu's rows.
    void messageMenu(const QString &msgId) {
        QQuickItem *row = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((row = rig_.row(msgId)) && !row->property("waiting").toBool()
                                     && row->property("mark").toString() != QLatin1String("sending"),
                                 15000);
        settle(rig_.win());
        QTest::mouseClick(rig_.win(), Qt::RightButton, {}, centreOf(shown(row, QStringLiteral("bubble"))));
        QTRY_VERIFY(!sheetRows().isEmpty());
        QTest::qWait(250);
    }
    // Drags the list down (back in time) with the mouse, `times` strokes.
    void dragBack(int times) {
        QQuickItem *list = rig_.list();
        const QPoint top = list->mapToScene(QPointF(list->width() / 2, 40)).toPoint();
        for (int t = 0; t < times; ++t) {
            settle(rig_.win());
            QTest::mousePress(rig_.win(), Qt::LeftButton, {}, top);
            for (int dy = 20; dy <= 400; dy += 20) QTest::mouseMove(rig_.win(), top + QPoint(0, dy), 8);
            QTest::mouseRelease(rig_.win(), Qt::LeftButton, {}, top + QPoint(0, 400), 400);
        }
    }

private slots:
    void initTestCase() { setPrivateMediaDir(media_.path() + QStringLiteral("/media")); }
    void init() { QVERIFY(rig_.start()); }
    void cleanup() { rig_.stop(); }

    // After my own send the list ends at the new message, however far back it was.
    void sendingWhileScrolledBackEndsAtTheNewMessage() {
        road::Road &r = *rig_.road;
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        for (int i = 0; i < 40; ++i)
            rig_.seed(i % 2 ? r.asha : r.bela, QStringLiteral("Line %1 of the plan for the kitchen tiles").arg(i),
                      now - (40 - i) * 60000);
        QVERIFY(waitOpen(r.chat));
        QTRY_VERIFY(rig_.list());
        dragBack(3);
        QTRY_VERIFY(fromNewest() > 600);
        typeInto(rig_.win(), item("composerField"), QStringLiteral("And the grout is grey"));
        click(rig_.win(), item("actionButton"));
        // The new row is the newest, in view, and the list rests at its newest end.
        QTRY_VERIFY_WITH_TIMEOUT(r.a1->store->view->msgs.constLast().text() == QStringLiteral("And the grout is grey") &&
                                     r.a1->store->view->msgs.constLast().stored(),
                                 10000);
        QTRY_VERIFY(fromNewest() < 1);
        QTRY_VERIFY(inView(rig_.list(), rig_.row(r.a1->store->view->msgs.constLast().id)));
        QTest::qWait(300);
        QVERIFY(fromNewest() < 1);
        // With its margin under it, as the list rests by itself.
        QVERIFY2(qAbs(gapUnder(r.a1->store->view->msgs.constLast().id)) < 1,
                 qPrintable(QStringLiteral("gap under the newest row: %1").arg(gapUnder(r.a1->store->view->msgs.constLast().id))));
        QVERIFY(screenshot(rig_.win(), QStringLiteral("gaps_sent_while_scrolled_back")));
    }

    // A reply or edit bar over the composer takes height from the list as it
    // opens and gives it back as the message goes: the newest row stays on the
    // bottom edge, neither under the bar nor above a gap, and its menu opens at
    // a right click.
    void aClosingBarLeavesTheListAtTheNewestRow_data() {
        QTest::addColumn<QString>("entry");
        QTest::newRow("reply") << QStringLiteral("Reply");
        QTest::newRow("edit") << QStringLiteral("Edit");
    }
    void aClosingBarLeavesTheListAtTheNewestRow() {
        QFETCH(QString, entry);
        road::Road &r = *rig_.road;
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        for (int i = 0; i < 20; ++i)
            rig_.seed(i % 2 ? r.asha : r.bela, QStringLiteral("Line %1 of the plan for the kitchen tiles").arg(i),
                      now - (40 - i) * 60000);
        const QString theirs = rig_.seed(r.bela, QStringLiteral("Grey or white grout?"), now - 120000);
        const QString mine = rig_.seed(r.asha, QStringLiteral("Grey I think"), now - 60000);
        QVERIFY(waitOpen(r.chat));
        QTRY_VERIFY(rig_.list());
        const bool edit = entry == QLatin1String("Edit");
        const qreal tall = rig_.list()->height();
        messageMenu(edit ? mine : theirs);
        click(rig_.win(), sheetRow(entry));
        QTRY_VERIFY(item("composerBar"));
        QTRY_VERIFY(item("composerField")->hasActiveFocus());
        // The bar's height comes from the list, not from under the newest row.
        QTRY_VERIFY(rig_.list()->height() < tall);
        QVERIFY2(qAbs(gapUnder(mine)) < 1, qPrintable(QStringLiteral("gap under my row: %1").arg(gapUnder(mine))));
        typeInto(rig_.win(), item("composerField"), QStringLiteral("Grey, the light one"));
        click(rig_.win(), item("actionButton"));
        QTRY_VERIFY(!item("composerBar"));
        QuelStore *s = r.a1->store.get();
        QTRY_VERIFY_WITH_TIMEOUT(s->view->msgs.constLast().text() == QStringLiteral("Grey, the light one")
                                     && s->view->msgs.constLast().stored() && (!edit || s->view->msgs.constLast().edited),
                                 10000);
        const QString newest = s->view->msgs.constLast().id;
        QCOMPARE(newest == mine, edit);
        // Once the glide is over the newest row rests on the bottom edge.
        QTRY_VERIFY(qAbs(gapUnder(newest)) < 1);
        QTest::qWait(300);
        QVERIFY2(qAbs(gapUnder(newest)) < 1, qPrintable(QStringLiteral("gap under the newest row: %1").arg(gapUnder(newest))));
        QVERIFY(screenshot(rig_.win(), QStringLiteral("gaps_after_") + entry.toLower()));
        messageMenu(newest);
        QVERIFY(sheetRow(QStringLiteral("Copy")));
    }

    // The chat menu offers the font size and the settings page too.
    void chatMenuHasFontSizeAndSettings() {
        QVERIFY(waitOpen(rig_.road->chat));
        openChatMenu();
        QCOMPARE(menuValues(), (QStringList{"info", "search", "mute", "font", "settings"}));
        QCOMPARE(textOf(shown(onWindow(QStringLiteral("menuRow_font")), QStringLiteral("menuLabel"))), QStringLiteral("Font size"));
        QCOMPARE(textOf(shown(onWindow(QStringLiteral("menuRow_settings")), QStringLiteral("menuLabel"))), QStringLiteral("Settings"));
        QVERIFY(screenshot(rig_.win(), QStringLiteral("gaps_chat_menu")));
        chooseInMenu(QStringLiteral("font"));
        QQuickItem *large = nullptr;
        QTRY_VERIFY((large = named(QStringLiteral("fontChoice"), "label", QStringLiteral("Large"))) != nullptr);
        click(rig_.win(), large);
        QTRY_COMPARE(rig_.store()->fontScale->value(), 1.15);
        // The sheet stays for another choice; Escape closes it.
        QTest::keyClick(rig_.win(), Qt::Key_Escape);
        QTRY_VERIFY(!onWindow(QStringLiteral("fontChoice")));

        openChatMenu();
        chooseInMenu(QStringLiteral("settings"));
        QTRY_VERIFY(onWindow(QStringLiteral("settingsScreen")));
        QVERIFY(screenshot(rig_.win(), QStringLiteral("gaps_settings_from_chat")));
    }

    // The chat page's mute sheet is the info page's: its heading and bells.
    void muteSheetFromTheChatMenu() {
        QVERIFY(waitOpen(rig_.road->chat));
        openChatMenu();
        QCOMPARE(textOf(shown(onWindow(QStringLiteral("menuRow_mute")), QStringLiteral("menuLabel"))),
                 QStringLiteral("Mute notifications"));
        chooseInMenu(QStringLiteral("mute"));
        QTRY_COMPARE(textOf(onWindow(QStringLiteral("sheetHeading"))), QStringLiteral("Mute notifications"));
        QCOMPARE(sheetRows(), (QStringList{"8 hours:belloff", "1 week:belloff", "Always:belloff"}));
        QTest::qWait(250);
        QVERIFY(screenshot(rig_.win(), QStringLiteral("gaps_mute_sheet")));
        click(rig_.win(), sheetRow(QStringLiteral("1 week")));
        QTRY_COMPARE(rig_.toastText(), QStringLiteral("Muted."));
        QTRY_VERIFY(rig_.store()->chatOf(rig_.road->chat)->muted);
        // Muted: the entry unmutes at once, without a sheet.
        openChatMenu();
        QCOMPARE(textOf(shown(onWindow(QStringLiteral("menuRow_mute")), QStringLiteral("menuLabel"))),
                 QStringLiteral("Unmute notifications"));
        chooseInMenu(QStringLiteral("mute"));
        QTRY_COMPARE(rig_.toastText(), QStringLiteral("Notifications on."));
        QVERIFY(!onWindow(QStringLiteral("sheetHeading")));
        QTRY_VERIFY(!rig_.store()->chatOf(rig_.road->chat)->muted);
    }

    // Where the composer stood, a closed chat says why: blocked, then gone, then left.
    void aClosedChatSaysWhy_data() {
        QTest::addColumn<bool>("blocked");
        QTest::addColumn<bool>("gone");
        QTest::addColumn<bool>("group");
        QTest::addColumn<QString>("notice");
        QTest::addColumn<bool>("unblock");
        QTest::newRow("blocked") << true << false << false << "You blocked this contact." << true;
        QTest::newRow("gone") << false << true << false << "This account has been removed." << false;
        QTest::newRow("gone and blocked") << true << true << false << "You blocked this contact." << true;
        QTest::newRow("left the group") << false << false << true << "You are no longer in this group." << false;
    }
    void aClosedChatSaysWhy() {
        QFETCH(bool, blocked);
        QFETCH(bool, gone);
        QFETCH(bool, group);
        QFETCH(QString, notice);
        QFETCH(bool, unblock);
        road::Road &r = *rig_.road;
        QString chat = r.chat;
        if (group) {
            chat = r.svc.chats().addGroup(QStringLiteral("Tile crew"), {r.asha, r.bela});
            QCoro::waitFor(rig_.store()->reloadList());
            QTRY_VERIFY(rig_.store()->chatOf(chat));
            QCOMPARE(QCoro::waitFor(rig_.store()->exitGroup(chat)), std::nullopt);
        }
        if (blocked) QCOMPARE(QCoro::waitFor(rig_.store()->block(r.bela, true)), std::nullopt);
        if (gone) r.svc.closeAccount(r.bela);
        QVERIFY(waitOpen(chat));
        QTRY_COMPARE(textOf(item("noticeText")), notice);
        QVERIFY(!item("composerSlot"));
        QCOMPARE(item("unblockButton") != nullptr, unblock);
        QVERIFY(screenshot(rig_.win(), QStringLiteral("gaps_closed_") + QString::fromLatin1(QTest::currentDataTag()).replace(' ', '_')));
    }

    // "Unblock" in the composer's place unblocks at once, and the composer comes back.
    void unblockFromTheComposersPlace() {
        road::Road &r = *rig_.road;
        QCOMPARE(QCoro::waitFor(rig_.store()->block(r.bela, true)), std::nullopt);
        QVERIFY(waitOpen(r.chat));
        QTRY_VERIFY(item("unblockButton"));
        click(rig_.win(), item("unblockButton"));
        // No question: the notice says it is done.
        QTRY_COMPARE(rig_.toastText(), QStringLiteral("Unblocked."));
        QVERIFY(!onWindow(QStringLiteral("confirmTitle")));
        QTRY_VERIFY(!r.svc.chats().blocks(r.asha, r.bela));
        QTRY_VERIFY_WITH_TIMEOUT(item("composerSlot") && !item("closedNotice"), 10000);
        QVERIFY(screenshot(rig_.win(), QStringLiteral("gaps_unblocked")));
    }

    // A call line's menu opens with a long press, or a right click, and deletes it for me.
    void callLineMenuOpensAndDeletesForMe_data() {
        QTest::addColumn<bool>("rightClick");
        QTest::newRow("long press") << false;
        QTest::newRow("right click") << true;
    }
    void callLineMenuOpensAndDeletesForMe() {
        QFETCH(bool, rightClick);
        road::Road &r = *rig_.road;
        const QString bela = rig_.seed(r.bela, QStringLiteral("Call me when you are there"));
        const QString call = r.svc.messages().seed(
            r.chat, r.asha,
            QJsonObject{{"kind", "sys"}, {"sys", QJsonObject{{"t", "call"}, {"r", "done"}, {"s", 65}, {"v", "1"}}}});
        QVERIFY(waitOpen(r.chat));
        QQuickItem *row = nullptr;
        QTRY_VERIFY((row = rig_.row(call)) != nullptr);
        QQuickItem *line = shown(row, QStringLiteral("sysLine"));
        QVERIFY(line);
        QCOMPARE(textOf(line), QStringLiteral("🎥 Outgoing video call · 1:05"));
        settle(rig_.win());
        if (rightClick) {
            QTest::mouseClick(rig_.win(), Qt::RightButton, {}, centreOf(line));
        } else {
            QTest::mousePress(rig_.win(), Qt::LeftButton, {}, centreOf(line));
            QTest::qWait(900);
            QTest::mouseRelease(rig_.win(), Qt::LeftButton, {}, centreOf(line));
        }
        QTRY_COMPARE(sheetRows(), QStringList{QStringLiteral("Delete for me:bin")});
        QTest::qWait(250);
        QVERIFY(screenshot(rig_.win(), QStringLiteral("gaps_call_line_menu")));
        click(rig_.win(), sheetRow(QStringLiteral("Delete for me")));
        QTRY_VERIFY(onWindow(QStringLiteral("confirmTitle")));
        QCOMPARE(textOf(onWindow(QStringLiteral("confirmTitle"))), QStringLiteral("Delete this call from the chat?"));
        QTest::qWait(250);
        click(rig_.win(), onWindow(QStringLiteral("confirmAction")));
        QTRY_VERIFY(!onWindow(QStringLiteral("confirmTitle")));
        // The list no longer has the line (a row kept for reuse may still carry its name).
        QTRY_VERIFY2(!listHas(call), qPrintable(rig_.toastText()));
        QVERIFY(listHas(bela));
        // Gone from my chat only.
        QVERIFY(!r.svc.messages().message(call).value(QStringLiteral("deleted")).toBool());
    }

    // Every row of the message menu has its symbol; "Edit" has the pencil.
    void messageMenuRowsHaveTheirSymbols() {
        road::Road &r = *rig_.road;
        const QString mine = rig_.seed(r.asha, QStringLiteral("The tiles come on Monday"));
        QVERIFY(waitOpen(r.chat));
        QQuickItem *row = nullptr;
        QTRY_VERIFY((row = rig_.row(mine)) != nullptr);
        // As a user would: once the message reads, not while it is still being opened.
        QTRY_COMPARE(textOf(shown(rig_.row(mine), QStringLiteral("bubbleText"))), QStringLiteral("The tiles come on Monday"));
        row = rig_.row(mine);
        settle(rig_.win());
        QTest::mouseClick(rig_.win(), Qt::RightButton, {}, centreOf(shown(row, QStringLiteral("bubble"))));
        QTRY_VERIFY(!sheetRows().isEmpty());
        QTest::qWait(250);
        QCOMPARE(sheetRows(), (QStringList{"Reply:reply", "Copy:copy", "Edit:pencil", "Forward:forward", "Star:star",
                                           "Delete for me:trash", "Delete for everyone:bin"}));
        QVERIFY(screenshot(rig_.win(), QStringLiteral("gaps_message_menu")));
    }
};

QTEST_MAIN(ChatGapsScreen)
#include "test_screen_chat_gaps.moc"
