// The chat info page on screen for a contact and for a group of the demo world,
// opened the way the chat page opens it, with its shared dialogs: saved name,
// mute, block, report and exit.
#include "chat/home_rig.h"

#include "chat/chat_actions.h"
#include "chat/chat_info.h"
#include "core/road_rig.h"
#include "service/chats.h"

#include "photo/photo.h"

#include <QBuffer>
#include <QImage>
#include <QJsonArray>

using namespace quel;

// Generous waits everywhere: CI runs these beside many other programs.
#undef QTRY_VERIFY
// Qt's own QTRY_VERIFY gives up after 5 seconds, and this form waits up to 20000 ms. It polls and
// goes on as soon as the condition holds, so the long limit costs time just when a check fails.
#define QTRY_VERIFY(expr) QTRY_VERIFY_WITH_TIMEOUT(expr, 20000)
#undef QTRY_COMPARE
// The comparison is evaluated again on each poll, so an expression with a side effect repeats it.
// titleOf() and subtitleOf() go through row(), which may scroll the list while the test waits.
#define QTRY_COMPARE(expr, expected) QTRY_COMPARE_WITH_TIMEOUT(expr, expected, 20000)
using namespace quel::screens;

// The window is started once and shared, and Qt Test runs the slots in the order they are
// declared, so state passes from one test to the next. contactInfo leaves Ravi's info page open,
// the next four tests work on that page, and the report test closes it before groupInfo opens its
// own. A middle test run by itself has no page to work on, and a new test must leave the page as
// the next one expects it.
class TestScreenChatInfo : public QObject {
    Q_OBJECT
    HomeRig rig_;
    // openInfo() calls this object directly instead of clicking in the chat page. It gets its
    // store and navigator in initTestCase, so no page can be opened this way before that has run.
    ChatActions actions_;

    QList<QQuickItem *> all(const QString &name) const { return rig_.all(name); }
    QQuickItem *item(const QString &name) const { return rig_.item(name); }
    // Sheet rows and dialog buttons share one object name, so the right one is picked by the exact
    // text of a property. No match gives nullptr, which lets QTRY_VERIFY poll until the item
    // appears.
    QQuickItem *named(const QString &objectName, const char *property, const QString &value) const {
        for (QQuickItem *t : all(objectName))
            if (t->property(property).toString() == value) return t;
        return nullptr;
    }
    QString toastShown() const { return textOf(item(QStringLiteral("toastText"))); }
    QQuickItem *info() const { return item(QStringLiteral("chatInfoScreen")); }
    // The info page's row of that name, scrolled into view.
    QQuickItem *row(const QString &name) const {
        // The lookup starts at the info page, so an item of the same name elsewhere in the window
        // is not taken.
        QQuickItem *it = shown(info(), name);
        QQuickItem *list = shown(info(), QStringLiteral("infoList"));
        if (it && list) {
            // y is measured in the list's content, so it stays the same while the list scrolls and
            // can be compared with contentY. With contentY 200 and a list 600 high the visible
            // band is 200 to 800. A row at 780 that is 56 high ends at 836 and has to be scrolled.
            const qreal y = it->mapToItem(list->property("contentItem").value<QQuickItem *>(), QPointF(0, 0)).y();
            const qreal top = list->property("contentY").toReal();
            if (y < top || y + it->height() > top + list->height()) {
                // The furthest the list can scroll. Content shorter than the list would make this
                // negative, and std::clamp must not get an upper bound below its lower one, hence
                // the max with 0.
                const qreal most = std::max<qreal>(0, list->property("contentHeight").toReal() - list->height());
                // Leaves 80 pixels above the row where there is room. A row at 780 asks for 700,
                // but with content 1200 high in a list of 600 the clamp stops at 600.
                list->setProperty("contentY", std::clamp<qreal>(y - 80, 0, most));
            }
            settle(rig_.view());
        }
        // Null when the page has no such row, and then nothing has been scrolled.
        return it;
    }
    QString subtitleOf(const QString &rowName) const { return textOf(shown(row(rowName), QStringLiteral("rowSubtitle"))); }
    QString titleOf(const QString &rowName) const { return textOf(shown(row(rowName), QStringLiteral("rowTitle"))); }
    // Pages take no input while a stack moves them.
    bool stacksBusy() const {
        // Looks through the whole window for the two stacks by object name. A stack that is not
        // there counts as still.
        for (QQuickItem *stack : rig_.view()->contentItem()->findChildren<QQuickItem *>())
            if ((stack->objectName() == QLatin1String("rootStack") || stack->objectName() == QLatin1String("deskPaneStack"))
                && stack->property("busy").toBool())
                return true;
        return false;
    }
    // On a timeout the macro records the failure and, by default, returns from this helper alone.
    // The calling test goes on to its next line.
    void stackStill() { QTRY_VERIFY(!stacksBusy()); }

    // Opens the chat in the desk pane, then its info page from the chat page.
    void openInfo(const QString &chatId) {
        // The order matters: the chat page has to exist and its stack be at rest before the info
        // page is opened from it.
        rig_.nav()->showChat(chatId);
        QTRY_VERIFY(item(QStringLiteral("chatScreen")));
        stackStill();
        test::run(rig_.store()->openChat(chatId));
        // The store may still hold the chat of an earlier test, so the wait compares the chat id
        // as well as looking for the view and its info.
        QTRY_VERIFY_WITH_TIMEOUT(rig_.store()->view && rig_.store()->view->chat == chatId && rig_.store()->view->info, 20000);
        QQuickItem *chatPage = item(QStringLiteral("chatScreen"));
        QVariantMap fields = rig_.nav()->chatScreenFor(chatId);
        // The info page is opened over the page found above, with the fields the navigator makes
        // for the same chat.
        actions_.info(chatPage, fields);
        QTRY_VERIFY(info());
        stackStill();
    }
    void closeInfo() {
        click(rig_.view(), shown(info(), QStringLiteral("closeButton")));
        // The page being gone is not enough, since the stack may still be moving. Waiting for both
        // lets the next test click or open a page straight away.
        QTRY_VERIFY(!info());
        stackStill();
    }

private slots:
    void initTestCase() {
        QVERIFY(rig_.start(QSize(1180, 820)));
        QTRY_VERIFY_WITH_TIMEOUT(item(QStringLiteral("homeScreen")), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(rig_.store()->chatsLoaded, 20000);
        // contactInfo looks for its page inside the desk pane, so the window has to be wide enough
        // for desk mode. The size given to start() is what this check depends on.
        QTRY_VERIFY(rig_.nav()->deskMode());
        // The home page has finished coming in.
        QTRY_COMPARE(item(QStringLiteral("homeScreen"))->opacity(), 1.0);
        stackStill();
        actions_.setStore(rig_.store());
        actions_.setNavigator(rig_.nav());
    }
    void cleanupTestCase() { rig_.stop(); }

    void contactInfo() {
        // Chat 3 of the demo world is the one-to-one chat with Ravi. In the service checks further
        // down, user 0 is the person at this window and user 1 is Ravi.
        const QString ravi = rig_.demo.chats.at(3);
        openInfo(ravi);

        // Inside the desk pane, over the chat page.
        QVERIFY(shown(item(QStringLiteral("deskPane")), QStringLiteral("chatInfoScreen")));
        QCOMPARE(textOf(shown(info(), QStringLiteral("pageTitle"))), QStringLiteral("Contact info"));
        QCOMPARE(textOf(shown(info(), QStringLiteral("infoName"))), QStringLiteral("Ravi Iyer"));
        QCOMPARE(textOf(shown(info(), QStringLiteral("infoSubLine"))), QStringLiteral("@ravi"));
        QCOMPARE(titleOf(QStringLiteral("savedNameRow")), QStringLiteral("Save name"));
        QCOMPARE(subtitleOf(QStringLiteral("savedNameRow")), QStringLiteral("Save them under a name of your own -- only you see it"));
        QCOMPARE(subtitleOf(QStringLiteral("muteRow")), QStringLiteral("Off"));
        QCOMPARE(subtitleOf(QStringLiteral("encryptionRow")), QStringLiteral("Messages are end-to-end encrypted."));
        QCOMPARE(titleOf(QStringLiteral("blockRow")), QStringLiteral("Block"));
        // Exit and member rows belong to a group, and groupInfo checks the opposite set.
        QVERIFY(!shown(info(), QStringLiteral("exitRow")));
        QVERIFY(!shown(info(), QStringLiteral("memberRow")));
        QVERIFY(shown(info(), QStringLiteral("noPhotos")));
        // The avatar may get its picture after the page is up, so this is waited for and not
        // checked once.
        QTRY_VERIFY(shown(info(), QStringLiteral("infoAvatar"))->property("showsPicture").toBool());
        // The row lookups above may have scrolled the list, so it goes back to the top for the
        // screenshot.
        shown(info(), QStringLiteral("infoList"))->setProperty("contentY", 0);
        QVERIFY(screenshot(rig_.view(), QStringLiteral("chat_info_contact")));
    }

    // A photo sent in the chat shows as a square tile that opens the photo page.
    // (Ravi's info page is still open from the test before.)
    void photoTilesOpenThePhotoPage() {
        // Stops here at once if contactInfo did not leave its page open.
        QVERIFY(info());
        QVERIFY(shown(info(), QStringLiteral("noPhotos")));
        // The picture is 4:3, so the square tile checked below cannot owe its shape to the
        // picture.
        QImage picture(1200, 900, QImage::Format_RGB32);
        picture.fill(QColor(0x0E, 0x74, 0x90));
        QByteArray png;
        // The PNG is written into memory, because readyPhoto() is given encoded bytes and not a
        // QImage.
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        picture.save(&buffer, "PNG");
        const ReadyPhoto ready = QCoro::waitFor(readyPhoto(png));
        // An empty result means the store took the photo, and a value would be an error. The
        // height goes before the bytes and the width after the thumbnail.
        QVERIFY(!rig_.store()->sendPhoto(QStringLiteral("The new counter"), ready.height, ready.bytes, ready.thumb,
                                         ready.width, QStringLiteral("counter.jpg")));
        QQuickItem *tile = nullptr;
        // The assignment is inside the polled condition, so tile holds the item found by the last
        // poll and is used from here on.
        QTRY_VERIFY((tile = shown(info(), QStringLiteral("infoPhoto"))) != nullptr);
        QVERIFY(!shown(info(), QStringLiteral("noPhotos")));
        // Called for its scrolling alone: the tile must be in view before it can be clicked.
        row(QStringLiteral("infoPhotos"));
        // A square with room: a third of the card's width.
        QTRY_VERIFY(tile->height() > 80);
        QCOMPARE(tile->height(), tile->width());
        QQuickItem *box = shown(tile, QStringLiteral("infoPhotoBox"));
        QVERIFY(box);
        QTRY_COMPARE(box->property("status").toString(), QStringLiteral("shown"));
        QVERIFY(screenshot(rig_.view(), QStringLiteral("chat_info_photos")));
        click(rig_.view(), tile);
        QTRY_VERIFY(item(QStringLiteral("photoScreen")));
        QCOMPARE(item(QStringLiteral("photoScreen"))->property("caption").toString(), QStringLiteral("The new counter"));
        stackStill();
        QVERIFY(screenshot(rig_.view(), QStringLiteral("chat_info_photo_page")));
        click(rig_.view(), shown(item(QStringLiteral("photoScreen")), QStringLiteral("photoBack")));
        QTRY_VERIFY(!item(QStringLiteral("photoScreen")));
        stackStill();
        // The photo page was on top of the info page, which must still be there for the next
        // tests.
        QVERIFY(info());
    }

    void savedNameShowsAtOnce() {
        click(rig_.view(), row(QStringLiteral("savedNameRow")));
        QTRY_VERIFY(item(QStringLiteral("askField")));
        QCOMPARE(textOf(item(QStringLiteral("askTitle"))), QStringLiteral("Save name"));
        QCOMPARE(textOf(item(QStringLiteral("askField"))), QString());
        // With no saved name yet the field is empty and there is nothing to remove. The second
        // visit below finds the Remove button.
        QVERIFY(!item(QStringLiteral("askRemove")));
        typeInto(rig_.view(), item(QStringLiteral("askField")), QStringLiteral("Ravi Tiles"));
        click(rig_.view(), item(QStringLiteral("askSave")));
        QTRY_COMPARE(toastShown(), QStringLiteral("Saved."));
        QTRY_COMPARE_WITH_TIMEOUT(titleOf(QStringLiteral("savedNameRow")), QStringLiteral("Edit saved name"), 20000);
        // The shown name is the open chat's title, which the store takes when the chat opens.
        QCOMPARE(subtitleOf(QStringLiteral("savedNameRow")), QStringLiteral("Saved as ") + rig_.store()->view->title);
        // Asks the service itself, so the name is known to have been stored and not just shown.
        // The owner of the name comes first, the contact second.
        QCOMPARE(rig_.service->chats().contactName(rig_.demo.users.at(0), rig_.demo.users.at(1)), QStringLiteral("Ravi Tiles"));
        // Remove gives the name back.
        click(rig_.view(), row(QStringLiteral("savedNameRow")));
        QTRY_VERIFY(item(QStringLiteral("askRemove")));
        QCOMPARE(textOf(item(QStringLiteral("askField"))), rig_.store()->view->title);
        click(rig_.view(), item(QStringLiteral("askRemove")));
        QTRY_COMPARE(toastShown(), QStringLiteral("Saved name removed."));
        QTRY_COMPARE_WITH_TIMEOUT(titleOf(QStringLiteral("savedNameRow")), QStringLiteral("Save name"), 20000);
    }

    void muteForEightHoursThenOn() {
        click(rig_.view(), row(QStringLiteral("muteRow")));
        QTRY_VERIFY(named(QStringLiteral("sheetItem"), "text", QStringLiteral("8 hours")));
        QCOMPARE(textOf(item(QStringLiteral("sheetHeading"))), QStringLiteral("Mute notifications"));
        QVERIFY(named(QStringLiteral("sheetItem"), "text", QStringLiteral("1 week")));
        QVERIFY(named(QStringLiteral("sheetItem"), "text", QStringLiteral("Always")));
        QVERIFY(screenshot(rig_.view(), QStringLiteral("chat_info_mute_sheet")));
        // Closed without a choice: nothing changes.
        QTest::keyClick(rig_.view(), Qt::Key_Escape);
        // The sheet must be gone before the row is clicked again, or the click could land on the
        // sheet.
        QTRY_VERIFY(!item(QStringLiteral("sheetItem")));
        QCOMPARE(subtitleOf(QStringLiteral("muteRow")), QStringLiteral("Off"));

        click(rig_.view(), row(QStringLiteral("muteRow")));
        QTRY_VERIFY(named(QStringLiteral("sheetItem"), "text", QStringLiteral("8 hours")));
        click(rig_.view(), named(QStringLiteral("sheetItem"), "text", QStringLiteral("8 hours")));
        QTRY_COMPARE(toastShown(), QStringLiteral("Muted."));
        QTRY_VERIFY_WITH_TIMEOUT(subtitleOf(QStringLiteral("muteRow")).startsWith(QStringLiteral("Until ")), 20000);
        const Chat *chat = rig_.store()->chatOf(rig_.demo.chats.at(3));
        QVERIFY(chat && chat->muted);
        // The end time depends on the clock and the time zone, so the expected text is made by
        // muteText from the same entry instead of being written out.
        QCOMPARE(subtitleOf(QStringLiteral("muteRow")), muteText(chat, rig_.store()->clock->nowMs(), QTimeZone::systemTimeZone()));

        // A muted chat is unmuted at once, without a sheet.
        click(rig_.view(), row(QStringLiteral("muteRow")));
        QTRY_COMPARE(toastShown(), QStringLiteral("Notifications on."));
        // The toast has already come, so the change went through without a sheet being answered.
        QVERIFY(!item(QStringLiteral("sheetItem")));
        QTRY_COMPARE_WITH_TIMEOUT(subtitleOf(QStringLiteral("muteRow")), QStringLiteral("Off"), 20000);
    }

    void blockAsksAndUnblockDoesNot() {
        click(rig_.view(), row(QStringLiteral("blockRow")));
        QTRY_VERIFY(item(QStringLiteral("confirmTitle")));
        QCOMPARE(textOf(item(QStringLiteral("confirmTitle"))), QStringLiteral("Block Ravi Iyer?"));
        QCOMPARE(textOf(item(QStringLiteral("confirmBody"))),
                 QStringLiteral("Blocked contacts cannot send you messages. They are not told."));
        click(rig_.view(), named(QStringLiteral("confirmAction"), "text", QStringLiteral("Block")));
        QTRY_COMPARE(toastShown(), QStringLiteral("Blocked."));
        QTRY_COMPARE_WITH_TIMEOUT(titleOf(QStringLiteral("blockRow")), QStringLiteral("Unblock"), 20000);
        // The blocker comes first and the blocked person second.
        QVERIFY(rig_.service->chats().blocks(rig_.demo.users.at(0), rig_.demo.users.at(1)));
        click(rig_.view(), row(QStringLiteral("blockRow")));
        QTRY_COMPARE(toastShown(), QStringLiteral("Unblocked."));
        // The unblocking is already reported by the toast here, with no confirmation clicked.
        QVERIFY(!item(QStringLiteral("confirmTitle")));
        QTRY_COMPARE_WITH_TIMEOUT(titleOf(QStringLiteral("blockRow")), QStringLiteral("Block"), 20000);
        QVERIFY(!rig_.service->chats().blocks(rig_.demo.users.at(0), rig_.demo.users.at(1)));
    }

    void reportWithAReasonAndANote() {
        // The test counts from here, so reports already held by the service do no harm.
        const qsizetype before = rig_.service->chats().reports().size();
        click(rig_.view(), row(QStringLiteral("reportRow")));
        QTRY_VERIFY(item(QStringLiteral("reportNote")));
        click(rig_.view(), item(QStringLiteral("reportReason_fraud")));
        // The text below is typed into the window and not into a given item, so this click has to
        // put the focus in the note first.
        click(rig_.view(), item(QStringLiteral("reportNote")));
        typeText(rig_.view(), QStringLiteral("asks for money"));
        QVERIFY(screenshot(rig_.view(), QStringLiteral("chat_info_report")));
        click(rig_.view(), item(QStringLiteral("reportSend")));
        QTRY_COMPARE_WITH_TIMEOUT(toastShown(), QStringLiteral("Reported. Thank you."), 20000);
        QTRY_COMPARE(rig_.service->chats().reports().size(), before + 1);
        // The count has just grown by one, so the last report is the one sent here.
        const QJsonObject sent = rig_.service->chats().reports().last();
        QCOMPARE(sent.value(QStringLiteral("reason")).toString(), QStringLiteral("fraud"));
        QCOMPARE(sent.value(QStringLiteral("note")).toString(), QStringLiteral("asks for money"));
        // Cancel sends nothing.
        click(rig_.view(), row(QStringLiteral("reportRow")));
        QTRY_VERIFY(item(QStringLiteral("reportCancel")));
        click(rig_.view(), item(QStringLiteral("reportCancel")));
        QTRY_VERIFY(!item(QStringLiteral("reportNote")));
        QCOMPARE(rig_.service->chats().reports().size(), before + 1);
        // Ends the run of tests on Ravi's page, since groupInfo opens an info page of its own.
        closeInfo();
    }

    void groupInfo() {
        const QString crew = rig_.demo.chats.at(0);
        openInfo(crew);
        QCOMPARE(textOf(shown(info(), QStringLiteral("pageTitle"))), QStringLiteral("Group info"));
        QCOMPARE(textOf(shown(info(), QStringLiteral("infoName"))), QStringLiteral("Site crew"));
        // The five are You and the four others listed further down. The line is waited for, as the
        // count may come after the page.
        QTRY_COMPARE(textOf(shown(info(), QStringLiteral("infoSubLine"))), QStringLiteral("Group · 5 members"));
        QCOMPARE(textOf(shown(info(), QStringLiteral("infoDescription"))), QStringLiteral("Add a group description"));
        // Just the start is compared, because what follows the comma is not fixed text.
        QVERIFY(textOf(shown(info(), QStringLiteral("infoMadeBy"))).startsWith(QStringLiteral("Made by You, ")));
        QVERIFY(!shown(info(), QStringLiteral("savedNameRow")));
        QVERIFY(!shown(info(), QStringLiteral("blockRow")));
        QVERIFY(shown(info(), QStringLiteral("reportRow")));
        // Me first (the maker and admin), then by name.
        QStringList names;
        for (QQuickItem *m : all(QStringLiteral("memberRow"))) names << m->property("name").toString();
        // "You" would sort last by name, so this order shows that the first place is given apart
        // from the sorting.
        QCOMPARE(names, (QStringList{QStringLiteral("You"), QStringLiteral("Arjun Rao"), QStringLiteral("Kabir Shah"),
                                     QStringLiteral("Meera Nair"), QStringLiteral("Ravi Iyer")}));
        // One badge in the whole window, and the next line finds it in the first row, so no other
        // member can have one.
        QCOMPARE(all(QStringLiteral("adminBadge")).size(), 1);
        QVERIFY(shown(all(QStringLiteral("memberRow")).at(0), QStringLiteral("adminBadge")));
        shown(info(), QStringLiteral("infoList"))->setProperty("contentY", 0);
        QVERIFY(screenshot(rig_.view(), QStringLiteral("chat_info_group")));
        // Scrolls to the first member row for the second screenshot.
        row(QStringLiteral("memberRow"));
        QVERIFY(screenshot(rig_.view(), QStringLiteral("chat_info_group_members")));

        click(rig_.view(), row(QStringLiteral("exitRow")));
        QTRY_VERIFY(item(QStringLiteral("confirmTitle")));
        QCOMPARE(textOf(item(QStringLiteral("confirmTitle"))), QStringLiteral("Exit “Site crew”?"));
        // The exit is cancelled, so the group stays and its exit row is still there below.
        click(rig_.view(), item(QStringLiteral("confirmCancel")));
        QTRY_VERIFY(!item(QStringLiteral("confirmTitle")));
        QVERIFY(shown(info(), QStringLiteral("exitRow")));
        closeInfo();
    }
};

// The class with Q_OBJECT is defined in this .cpp, so the moc output has to be included here,
// after the class.
QTEST_MAIN(TestScreenChatInfo)
#include "test_screen_chat_info.moc"
