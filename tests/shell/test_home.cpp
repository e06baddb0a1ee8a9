// The home page's state without a screen: the layout threshold, building tabs
// late or on first opening, switching tabs, the floating bar's visibility, and
// the desk pane's chat as showChat and the home page's end change it.
#include "shell/home.h"
#include "ui/navigator.h"

#include <QQuickItem>
#include <QSignalSpy>
#include <QTest>

using namespace quel;
using namespace std::chrono_literals;

class TestHome : public QObject {
    Q_OBJECT

private slots:
    void deskFromSevenHundredSixty_data() {
        QTest::addColumn<double>("width");
        QTest::addColumn<bool>("desk");
        QTest::newRow("760") << 760.0 << true;
        QTest::newRow("759.9") << 759.9 << false;
        QTest::newRow("1400") << 1400.0 << true;
        QTest::newRow("360") << 360.0 << false;
    }
    void deskFromSevenHundredSixty() {
        QFETCH(double, width);
        QFETCH(bool, desk);
        Navigator nav;
        HomeState home;
        home.setNavigator(&nav);
        home.setWidth(width);
        QCOMPARE(home.deskMode(), desk);
        QCOMPARE(nav.deskMode(), desk);
    }

    void tabsAreBuiltLateOrWhenFirstOpened() {
        HomeState::buildLater = 300ms;
        HomeState home;
        QCOMPARE(home.built(), 1); // the chat list only
        home.go(3);
        QCOMPARE(home.tab(), 3);
        QCOMPARE(home.built(), 1 | 8); // Profile at once, nothing else
        QTRY_COMPARE(home.built(), 0xF);
        QCOMPARE(home.tab(), 3); // built, but still hidden
        HomeState::buildLater = 1500ms;
    }

    void goingToTheCurrentTabChangesNothing() {
        HomeState home;
        QSignalSpy tabs(&home, &HomeState::tabChanged);
        home.go(0);
        QCOMPARE(tabs.count(), 0);
        home.go(9);
        QCOMPARE(home.tab(), 0);
        home.go(2);
        QCOMPARE(tabs.count(), 1);
    }

    void scrollingHidesAndShowsTheBar() {
        HomeState home;
        QVERIFY(home.barShown());
        home.scrolled(-1); // towards the end of the list
        QVERIFY(!home.barShown());
        home.scrolled(0); // it stopped
        QVERIFY(!home.barShown());
        home.scrolled(1);
        QVERIFY(home.barShown());
        home.scrolled(-1);
        home.go(1); // switching tabs brings it back
        QVERIFY(home.barShown());
        // The on-screen keyboard hides it whatever the scroll; closing it restores the scroll's choice.
        home.setKeyboard(true);
        QVERIFY(!home.barShown());
        home.scrolled(1);
        QVERIFY(!home.barShown());
        home.setKeyboard(false);
        QVERIFY(home.barShown());
    }

    void showChatInTheDeskPane() {
        QQuickItem root;
        Navigator nav;
        nav.setRoot(&root);
        nav.setDeskMode(true);
        int chatsTab = 0;
        nav.openChatsTab = [&chatsTab] { ++chatsTab; };
        nav.showChatPage({{QStringLiteral("chatId"), QStringLiteral("101")}, {QStringLiteral("title"), QStringLiteral("Ravi")}});
        QCOMPARE(chatsTab, 1);
        const QVariant first = nav.deskChat().value(QStringLiteral("key"));
        QCOMPARE(nav.deskChat().value(QStringLiteral("chatId")).toString(), QStringLiteral("101"));
        // The same chat without a step to run: the pane keeps its page.
        QSignalSpy changes(&nav, &Navigator::deskChatChanged);
        nav.showChatPage({{QStringLiteral("chatId"), QStringLiteral("101")}});
        QCOMPARE(changes.count(), 0);
        QCOMPARE(nav.deskChat().value(QStringLiteral("key")), first);
        // With a message to jump to: emptied, then the chat again after this turn.
        nav.showChatPage({{QStringLiteral("chatId"), QStringLiteral("101")}, {QStringLiteral("jumpTarget"), QStringLiteral("55")}});
        QVERIFY(nav.deskChat().isEmpty());
        QTRY_COMPARE(nav.deskChat().value(QStringLiteral("jumpTarget")).toString(), QStringLiteral("55"));
        QVERIFY(nav.deskChat().value(QStringLiteral("key")) != first);
        // Another chat: a new page.
        nav.showChatPage({{QStringLiteral("chatId"), QStringLiteral("102")}});
        QCOMPARE(nav.deskChat().value(QStringLiteral("chatId")).toString(), QStringLiteral("102"));
    }

    void theHomePageGoingEmptiesThePane() {
        Navigator nav;
        {
            HomeState home;
            home.setNavigator(&nav);
            QVERIFY(nav.openChatsTab);
            nav.setDeskChat({{QStringLiteral("chatId"), QStringLiteral("101")}});
            home.go(2);
            nav.openChatsTab();
            QCOMPARE(home.tab(), 0);
        }
        QVERIFY(!nav.openChatsTab);
        QVERIFY(nav.deskChat().isEmpty());
    }

    void showChatByIdNeverCallsTheChatId() {
        Navigator nav; // no store: the list does not know the chat
        const QVariantMap screen = nav.chatScreenFor(QStringLiteral("101"));
        QCOMPARE(screen.value(QStringLiteral("chatId")).toString(), QStringLiteral("101"));
        QCOMPARE(screen.value(QStringLiteral("peer")).toString(), QString());
    }
};

QTEST_MAIN(TestHome)
#include "test_home.moc"
