// The home page and the chat list on screen, signed in to the demo world of the
// local service: the desk layout with its rail, list and pane, search, folders,
// the row menu, opening chats in the desk pane and Escape. Real clicks and keys.
#include "chat/chat_list_rig.h"

#include "chat/chats_screen.h"
#include "chat/new_chat.h"
#include "service/chats.h"
#include "service/messages.h"
#include "shell/home.h"

#include <qcoro/qcorotask.h>

#include <QJsonArray>


using namespace quel;
using namespace quel::screens;

// Drives one signed-in window through a single run of tests that share one rig, so the window,
// store and service carry over from each test to the next. Qt Test runs the slots in the order
// they are declared, and some rely on that: a text left waiting by the first test serves the
// search test, and the folder holds three chats until the row menu adds a fourth. A typical test
// makes the window wide, acts with clicks and keys, waits with QTRY checks for the screen to
// follow, then compares the model, store or service. Tests put back the layout, filter or open
// chat they changed.
class TestScreenChats : public QObject {
    Q_OBJECT
    ChatListRig rig_;

    // Gives -1 when no list is on screen, so a wait for 0 rows passes only on a list that is there
    // and empty.
    int rows() const { return rig_.list() ? rig_.list()->property("count").toInt() : -1; }
    // Looks a chat up in the model of a given state object, which still works while the list's tab
    // is hidden. The first match wins, and -1 means there is none, so a result used as an index
    // needs a name known to be present.
    static int rowOfIn(ChatsScreenState *st, const QString &name) {
        for (int i = 0; i < st->model()->count(); ++i)
            if (st->model()->rows().at(i).name == name) return i;
        return -1;
    }
    // Finds a tab by its visible label, or by another property such as "key" for the add tab. A
    // null result also serves as the check that a tab is not there.
    QQuickItem *tabChip(const QString &label, const char *property = "label") const {
        for (QQuickItem *t : rig_.all(QStringLiteral("chatTab")))
            if (t->property(property).toString() == label) return t;
        return nullptr;
    }
    // Finds an open menu's entry by its exact text. Null means the entry is not offered or the
    // menu has gone, and tests use it for both.
    QQuickItem *sheetEntry(const QString &label) const {
        for (QQuickItem *t : rig_.all(QStringLiteral("sheetItem")))
            if (t->property("text").toString() == label) return t;
        return nullptr;
    }
    // A tooltip shows on the window's overlay.
    bool tooltipShown() const {
        // The overlay is a child of the window's content item and is recognised by class name.
        // Each visible item in it has its popup object as QObject parent, and the type of that
        // parent tells a tooltip from a menu or dialog.
        for (QQuickItem *top : rig_.view()->contentItem()->childItems())
            if (qstrcmp(top->metaObject()->className(), "QQuickOverlay") == 0)
                for (QQuickItem *popup : top->childItems())
                    if (popup->isVisible() && popup->parent() && popup->parent()->inherits("QQuickToolTip")) return true;
        return false;
    }
    // Replaces the text of the list's search field by keyboard. A failed check in here returns
    // only from this helper, so the calling test goes on to its own next check.
    void search(const QString &text) {
        QQuickItem *field = rig_.item(QStringLiteral("searchField"));
        QVERIFY(field);
        click(rig_.view(), field);
        // The keys below go to whichever item has the focus, so the field is given it outright and
        // not left to the click alone.
        field->forceActiveFocus();
        // Selecting everything and deleting it first lets searches follow one another: without it
        // a second search would be added to the first one's text.
        QTest::keyClick(rig_.view(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(rig_.view(), Qt::Key_Backspace);
        typeText(rig_.view(), text);
    }
    // Waits until the list has grown back. The expected count depends on the tab that is chosen:
    // 12 for the whole list, 3 inside the "Work" folder. With nothing typed there may be no clear
    // button, and then only the wait remains.
    void clearSearch(int expected = 12) {
        if (QQuickItem *clear = rig_.item(QStringLiteral("clearSearch"))) click(rig_.view(), clear);
        QTRY_COMPARE(rows(), expected);
    }
    // The root stack's page transition is over, so items sit where they are shown.
    void settled() {
        // A click aims at the centre of an item as it is at that moment. During a page transition
        // the items are still moving, so tests call this before they click on a page just pushed
        // or uncovered.
        QQuickItem *stack = rig_.view()->rootObject()->findChild<QQuickItem *>(QStringLiteral("rootStack"));
        QTRY_VERIFY(!stack->property("busy").toBool());
        settle(rig_.view());
    }
    // A tab has faded in and the floating bar's highlight sits under its entry.
    void tabShown(const char *tab, int index) {
        // The highlight moves 76 units per entry, so entry 2 puts it at 152 and entry 3 at 228.
        // Both the fade and the slide must end before a screenshot or a further click.
        QTRY_COMPARE(rig_.item(QString::fromLatin1(tab))->property("fade").toReal(), 1.0);
        QTRY_COMPARE(rig_.item(QStringLiteral("pillHighlight"))->x(), qreal(index * 76));
        settle(rig_.view());
    }
    // Changes only the width and keeps the height at 780. It returns once the home page has taken
    // the new width, but the switch between desk and narrow layout is waited for separately by the
    // callers.
    void resizeTo(int width) {
        rig_.view()->resize(width, 780);
        QTRY_COMPARE(rig_.item(QStringLiteral("homeScreen"))->width(), qreal(width));
    }
    // Brings the desk layout back whatever the test before left behind. Tests that need the desk
    // call it first, so a test that failed while narrow does not spoil the next ones.
    void wide() {
        resizeTo(1180);
        QTRY_VERIFY(rig_.nav()->deskMode());
    }

private slots:
    void initTestCase() {
        // A failure in this slot makes Qt Test skip all the tests, which is right here because
        // each of them needs the signed-in window.
        QVERIFY(rig_.startOnList(QSize(1180, 780)));
        QTRY_COMPARE(rows(), ChatListRig::kDemoChats);
        // The gate's cross-fade into the home page is over.
        QTRY_VERIFY(!rig_.view()->rootObject()->findChild<QQuickItem *>(QStringLiteral("gateStack"))->property("busy").toBool());
    }
    void cleanupTestCase() { rig_.stop(); }

    // Has to run first: it reads pins, mutes, unread counts and last lines as the demo world
    // starts out, and later tests change several of them. It checks the model first, then the same
    // facts on the drawn rows.
    void deskListShowsTheDemoChats() {
        wide();
        QVERIFY(rig_.item(QStringLiteral("deskRail")));
        QVERIFY(!rig_.item(QStringLiteral("pillBar")));
        QVERIFY(rig_.item(QStringLiteral("deskEmpty")));
        QCOMPARE(textOf(rig_.item(QStringLiteral("deskEmptyTitle"))), QStringLiteral("Quelmo for Windows"));
        // The pinned chat leads; rows carry what the store says of each chat.
        QTRY_COMPARE(rig_.model()->rows().at(0).name, QStringLiteral("Meera Nair"));
        const ChatRowData &meera = rig_.model()->rows().at(0);
        QVERIFY(meera.pinned);
        QCOMPARE(meera.line, QStringLiteral("🎥 Outgoing video call · 12:04"));
        QCOMPARE(meera.tick, 0); // a system line never has ticks
        // The demo people's phones gave this device the keys: their texts read.
        QTRY_COMPARE_WITH_TIMEOUT(rig_.model()->rows().at(rig_.rowOfName(QStringLiteral("Kabir Shah"))).line,
                                  QStringLiteral("Call me when you can."), 15000);
        // Unread state has two parts, the emphasis and the number. Here both are set, while the
        // next chat is emphasised and yet has an empty badge text.
        const ChatRowData kabir = rig_.model()->rows().at(rig_.rowOfName(QStringLiteral("Kabir Shah")));
        QVERIFY(kabir.emphasised);
        QCOMPARE(kabir.unread, 3);
        QVERIFY(!kabir.sealed);
        const ChatRowData priya = rig_.model()->rows().at(rig_.rowOfName(QStringLiteral("Priya Menon")));
        QVERIFY(priya.emphasised); // marked unread
        QCOMPARE(badgeText(priya.unread), QString());
        const ChatRowData buyers = rig_.model()->rows().at(rig_.rowOfName(QStringLiteral("Tiles & stone buyers")));
        QVERIFY(buyers.muted);
        QVERIFY(buyers.group);
        QCOMPARE(buyers.line, QStringLiteral("🎥 Missed video call"));
        // In this group the line starts with the sender's name, while the missed call in the group
        // above stands without one.
        const ChatRowData crew = rig_.model()->rows().at(rig_.rowOfName(QStringLiteral("Site crew")));
        QVERIFY(!crew.photo.isEmpty());
        QVERIFY(crew.line.startsWith(QStringLiteral("Meera Nair: ")));
        // On screen: the muted icon, the grey badge of a muted chat, the text upright.
        QQuickItem *kabirRow = rig_.rowItem(QStringLiteral("Kabir Shah"));
        QVERIFY(kabirRow);
        QCOMPARE(textOf(shown(kabirRow, QStringLiteral("badgeText"))), QStringLiteral("3"));
        QVERIFY(!shown(kabirRow, QStringLiteral("rowLine"))->property("font").value<QFont>().italic());
        QQuickItem *buyersRow = rig_.rowItem(QStringLiteral("Tiles & stone buyers"));
        QVERIFY(buyersRow && shown(buyersRow, QStringLiteral("rowMuted")));
        // The rail counts chats with something unread.
        QQuickItem *railBadge = shown(rig_.item(QStringLiteral("deskRail")), QStringLiteral("barBadgeText"));
        QVERIFY(railBadge);
        QCOMPARE(textOf(railBadge), QString::number(unreadChats(*rig_.store())));
        // The group picture arrives through the store.
        QQuickItem *crewRow = rig_.rowItem(QStringLiteral("Site crew"));
        QVERIFY(crewRow);
        // The picture is loaded separately from the row, so it gets its own wait. Without it the
        // screenshot below could show the row before its picture.
        QTRY_VERIFY_WITH_TIMEOUT(shown(crewRow, QStringLiteral("avatarPicture")), 10000);
        settle(rig_.view());
        QVERIFY(screenshot(rig_.view(), QStringLiteral("chats_desk")));
        // The header's button loads the list again; a text sealed on a phone whose
        // key never reached this device waits, in italics.
        const QString nehaChat = rig_.store()->chats.at(rig_.rowOfName(QStringLiteral("Neha Gupta"))).id;
        // The message goes straight into the service, past any sending device, under a key id that
        // this device holds no key for. The row must therefore come out as sealed.
        rig_.service->messages().seed(nehaChat, rig_.demo.users.at(6),
                                      QJsonObject{{QStringLiteral("kid"), QStringLiteral("k-lost")},
                                                  {QStringLiteral("iv"), QStringLiteral("AAAAAAAAAAAAAAAA")},
                                                  {QStringLiteral("ct"), QStringLiteral("AAAAAAAAAAAAAAAAAAAAAAAA")}});
        // Taken before the first click, so that any later request for the list raises the count
        // above it.
        const int gets = rig_.service->requestCount(QStringLiteral("/api/quel/chats"));
        // A refresh while a load of the list is under way (the live line starts
        // them too) joins that load and asks nothing new: the user clicks again.
        QElapsedTimer sinceClick;
        // The condition is evaluated again and again while events are handled. The first pass
        // clicks at once because the timer is not yet valid, and later passes click again only
        // after more than 1000 ms. It ends with the first new request, or fails after 15 seconds.
        QVERIFY(QTest::qWaitFor([&] {
            if (rig_.service->requestCount(QStringLiteral("/api/quel/chats")) > gets) return true;
            if (!sinceClick.isValid() || sinceClick.elapsed() > 1000) {
                click(rig_.view(), rig_.item(QStringLiteral("refreshButton")));
                sinceClick.start();
            }
            return false;
        }, 15000));
        // The count above only shows that a request was made. The answer still has to arrive and
        // reach the model, so this is a wait and not a plain check.
        QTRY_VERIFY_WITH_TIMEOUT(rig_.model()->rows().at(rig_.rowOfName(QStringLiteral("Neha Gupta"))).sealed, 10000);
        QCOMPARE(rig_.model()->rows().at(rig_.rowOfName(QStringLiteral("Neha Gupta"))).line, QStringLiteral("Waiting for this message"));
        QQuickItem *nehaRow = rig_.rowItem(QStringLiteral("Neha Gupta"));
        QVERIFY(nehaRow);
        QTRY_VERIFY(shown(nehaRow, QStringLiteral("rowLine"))->property("font").value<QFont>().italic());
    }

    // A rail label too long for its entry fades out at its end, with no "…";
    // a short one is drawn whole, as strong at its end as at its start.
    void aLongRailLabelFadesAtItsEnd() {
        wide();
        settled();
        QTest::mouseMove(rig_.view(), QPoint(900, 700)); // no entry hovered: the rail's own colour behind
        QQuickItem *longLabel = nullptr;
        QQuickItem *shortLabel = nullptr;
        for (QQuickItem *l : rig_.all(QStringLiteral("railLabel"))) {
            if (textOf(l) == QStringLiteral("Community")) longLabel = l;
            if (textOf(l) == QStringLiteral("Profile")) shortLabel = l;
        }
        QVERIFY(longLabel && shortLabel);
        // The long label gets exactly the 56 units its entry allows, whatever its text would need.
        // The last check of this test shows the short label staying below that limit.
        QTRY_COMPARE(longLabel->width(), qreal(56));
        // Whatever draws the label draws all of it and cuts nothing short.
        QList<QQuickItem *> drawing = longLabel->findChildren<QQuickItem *>();
        // The label may be a text item itself or may hold the text items that draw it, so it joins
        // its own children in the check. Items that are not text are passed over.
        drawing << longLabel;
        for (QQuickItem *t : drawing) {
            if (!t->inherits("QQuickText")) continue;
            QCOMPARE(textOf(t), QStringLiteral("Community"));
            QVERIFY(!t->property("truncated").toBool());
        }
        settle(rig_.view());
        // Both labels are measured in this one picture, so they are compared under the same
        // conditions. It is taken after the view has settled and with the pointer away from the
        // rail.
        const QImage shot = rig_.view()->grabWindow();
        QVERIFY(screenshot(rig_.view(), QStringLiteral("rail_long_label")));
        // Strength is the sum of the differences in red, green and blue from this colour. A black
        // pixel scores 247 + 251 + 250 = 748 and the bare rail scores 0, and the limits 20 and 300
        // below are on that scale.
        const QColor back(0xf7, 0xfb, 0xfa);
        // How far each pixel column of a label stands from the rail's colour (its
        // strongest pixel), from the label's left edge to its right edge.
        auto columns = [&](QQuickItem *label) {
            // The grabbed picture is in device pixels while items are measured in scene units, so
            // the edges are multiplied by the ratio. A label from 10 with width 56 at ratio 1.5
            // covers the columns 15 up to but not including 99.
            const qreal dpr = shot.devicePixelRatio();
            const QRect r = label->mapRectToScene(QRectF(0, 0, label->width(), label->height())).toAlignedRect();
            QList<int> ink;
            // QRect::right() is the last column inside the rectangle, one less than left plus
            // width. The added 1 keeps that last column in, and the end of the label is just what
            // this test is about.
            for (int x = qRound(r.left() * dpr); x < qRound((r.right() + 1) * dpr); ++x) {
                int strongest = 0;
                for (int y = qRound(r.top() * dpr); y < qRound((r.bottom() + 1) * dpr); ++y) {
                    const QColor c = shot.pixelColor(x, y);
                    strongest = qMax(strongest, qAbs(c.red() - back.red()) + qAbs(c.green() - back.green())
                                                     + qAbs(c.blue() - back.blue()));
                }
                ink << strongest;
            }
            return ink;
        };
        // The range is clipped to the list, and an empty range gives 0. A label with no ink at all
        // thus ends with low values that fail the checks below, and nothing is read out of range.
        auto strongestOf = [](const QList<int> &ink, int from, int count) {
            int m = 0;
            for (int i = qMax(0, from); i < qMin(int(ink.size()), from + count); ++i) m = qMax(m, ink.at(i));
            return m;
        };
        // Columns with anything drawn, the faintest trace included.
        auto firstInked = [](const QList<int> &ink) {
            for (int i = 0; i < ink.size(); ++i)
                if (ink.at(i) > 20) return i;
            return -1;
        };
        auto lastInked = [](const QList<int> &ink) {
            for (int i = int(ink.size()) - 1; i >= 0; --i)
                if (ink.at(i) > 20) return i;
            return -1;
        };
        // The columns are logged before they are judged, so a failed run shows the whole profile
        // and not just the two numbers compared.
        const QList<int> longInk = columns(longLabel);
        qInfo() << "long label columns" << longInk;
        // Five columns are taken together because a single one may fall in a gap between strokes
        // or on a soft edge.
        const int longStart = strongestOf(longInk, firstInked(longInk), 5);
        // The window ends at the last inked column: if that is 54, the columns 50 to 54 are
        // compared.
        const int longEnd = strongestOf(longInk, lastInked(longInk) - 4, 5);
        QVERIFY2(longStart > 300, qPrintable(QString::number(longStart)));
        // The text runs on to the label's end, fainter and fainter: its last
        // strokes are faint, where an ellipsis would end in dots at full strength.
        QVERIFY2(lastInked(longInk) >= int(longInk.size()) - 3, qPrintable(QString::number(lastInked(longInk))));
        // The end must have less than half the strength of the start: with 500 at the start, 249
        // passes and 250 fails.
        QVERIFY2(longEnd * 2 < longStart, qPrintable(QStringLiteral("%1 against %2").arg(longEnd).arg(longStart)));
        // A few columns before the end the text must still be stronger than at the end, which
        // shows a fade and not a label that is pale all over. With 56 columns this looks at 42 to
        // 46.
        QVERIFY(strongestOf(longInk, int(longInk.size()) - 14, 5) > longEnd);
        const QList<int> shortInk = columns(shortLabel);
        qInfo() << "short label columns" << shortInk;
        const int shortStart = strongestOf(shortInk, firstInked(shortInk), 5);
        const int shortEnd = strongestOf(shortInk, lastInked(shortInk) - 4, 5);
        // Whole numbers stand in for a factor of 0.7: with 500 at the start, the end must score
        // above 350. This allows for letters of different shapes but not for a fade.
        QVERIFY2(shortEnd * 10 > shortStart * 7, qPrintable(QStringLiteral("%1 against %2").arg(shortEnd).arg(shortStart)));
        QVERIFY(shortLabel->width() < 56);
    }

    void searchMatchesTitlesOnly() {
        wide();
        // The spaces around the word and the capitals must make no difference to the match.
        search(QStringLiteral("  CREW "));
        QTRY_COMPARE(rows(), 1);
        QCOMPARE(rig_.model()->rows().at(0).name, QStringLiteral("Site crew"));
        QVERIFY(screenshot(rig_.view(), QStringLiteral("chats_search")));
        // The first test left a row whose line reads "Waiting for this message". No hit here shows
        // that the line under a name is not searched.
        search(QStringLiteral("waiting"));
        QTRY_COMPARE(rows(), 0);
        QTRY_COMPARE(textOf(rig_.item(QStringLiteral("emptyText"))), QStringLiteral("No chats found"));
        clearSearch();
    }

    // Relies on the folder as the demo world has it, with three chats. The row menu test adds a
    // fourth later on, so it must come after this one.
    void folderTabFiltersAndCounts() {
        wide();
        QQuickItem *work = tabChip(QStringLiteral("Work"));
        QVERIFY(work);
        // The folder's chats with something unread: all three.
        QCOMPARE(work->property("count").toInt(), 3);
        click(rig_.view(), work);
        QTRY_COMPARE(rows(), 3);
        QCOMPARE(textOf(rig_.item(QStringLiteral("folderLineText"))), QStringLiteral("Work · 3 chats"));
        // A search inside a folder narrows the folder, and the line above the list counts the
        // matches and not the folder's size. One match also brings out the singular "chat".
        search(QStringLiteral("kabir"));
        QTRY_COMPARE(textOf(rig_.item(QStringLiteral("folderLineText"))), QStringLiteral("Work · 1 chat"));
        QVERIFY(screenshot(rig_.view(), QStringLiteral("chats_folder")));
        // This chat is in the list but not in the folder, so finding nothing shows that the search
        // does not reach beyond the chosen tab.
        search(QStringLiteral("meera"));
        QTRY_COMPARE(textOf(rig_.item(QStringLiteral("emptyText"))), QStringLiteral("No chats found"));
        // Clearing the search leaves the folder chosen, so 3 rows come back and not 12.
        clearSearch(3);
        // The chosen tab would outlast this test, and later ones look for chats outside the
        // folder, so the whole list is restored.
        click(rig_.view(), tabChip(QStringLiteral("All")));
        QTRY_COMPARE(rows(), 12);
        QVERIFY(!rig_.item(QStringLiteral("folderLine")));
    }

    // Follows a chat in the desk pane from opening to closing. The window's page depth stays at 1
    // meanwhile, while the pane has a stack of its own with its own depth.
    void openingChatsInThePaneAndEscape() {
        wide();
        click(rig_.view(), rig_.rowItem(QStringLiteral("Ravi Iyer")));
        QTRY_VERIFY(rig_.paneChat());
        QCOMPARE(textOf(shown(rig_.paneChat(), QStringLiteral("chatTitle"))), QStringLiteral("Ravi Iyer"));
        QCOMPARE(rig_.nav()->depth(), 1); // no page pushed over home
        QTRY_VERIFY(rig_.model()->rows().at(rig_.rowOfName(QStringLiteral("Ravi Iyer"))).selected);
        // Each selected row adds 1, so the sum proves that the opened chat is the only one marked.
        int selected = 0;
        for (const ChatRowData &r : rig_.model()->rows()) selected += r.selected;
        QCOMPARE(selected, 1);
        QVERIFY(screenshot(rig_.view(), QStringLiteral("chats_desk_open")));

        // The same chat again keeps its page; another chat gets a fresh pane.
        QQuickItem *first = rig_.paneChat();
        // Events are handled before the comparison, so that a page replaced a moment later would
        // be noticed. The same pointer means that the page, with whatever state it holds, was
        // kept.
        rig_.nav()->showChat(rig_.nav()->deskChat().value(QStringLiteral("chatId")).toString());
        QCoreApplication::processEvents();
        QCOMPARE(rig_.paneChat(), first);
        click(rig_.view(), rig_.rowItem(QStringLiteral("Meera Nair")));
        QTRY_COMPARE(textOf(shown(rig_.paneChat(), QStringLiteral("chatTitle"))), QStringLiteral("Meera Nair"));

        // Escape with a sub-page in the pane closes only that; then the chat.
        QQuickItem *stack = shown(rig_.item(QStringLiteral("deskPane")), QStringLiteral("deskPaneStack"));
        QVERIFY(stack);
        // Passing the chat's item makes the page open in the stack around that item. The pane's
        // depth therefore rises to 2, and the next Escape has a sub-page to close before the chat.
        rig_.nav()->pushNear(rig_.paneChat(), QUrl(QStringLiteral("qrc:/quel/qml/ComingScreen.qml")),
                             {{QStringLiteral("title"), QStringLiteral("Contact info")}, {QStringLiteral("back"), true}});
        QTRY_COMPARE(stack->property("depth").toInt(), 2);
        QTest::keyClick(rig_.view(), Qt::Key_Escape);
        QTRY_COMPARE(stack->property("depth").toInt(), 1);
        QVERIFY(rig_.paneChat());
        QTest::keyClick(rig_.view(), Qt::Key_Escape);
        QTRY_VERIFY(rig_.item(QStringLiteral("deskEmpty")));
        QVERIFY(rig_.nav()->deskChat().isEmpty());
        // With nothing open, Escape is not the pane's.
        QTest::keyClick(rig_.view(), Qt::Key_Escape);
        QVERIFY(rig_.item(QStringLiteral("deskEmpty")));
    }

    // With a row's menu open over an open chat, one Escape may close only the upper of the two. If
    // the key went on to the pane, the chat would vanish along with the menu.
    void escapeWithADialogOpenIsTheDialogs() {
        wide();
        click(rig_.view(), rig_.rowItem(QStringLiteral("Ravi Iyer")));
        QTRY_VERIFY(rig_.paneChat());
        QQuickItem *row = rig_.rowItem(QStringLiteral("Ravi Iyer"));
        QTest::mouseClick(rig_.view(), Qt::RightButton, Qt::NoModifier, centreOf(row));
        QTRY_VERIFY(sheetEntry(QStringLiteral("Pin chat")));
        QTest::keyClick(rig_.view(), Qt::Key_Escape);
        QTRY_VERIFY(!sheetEntry(QStringLiteral("Pin chat")));
        QVERIFY(rig_.paneChat()); // the chat stayed open
        // Closed through the navigation and not with a key, since this test is done with Escape
        // and the next one should start from an empty pane.
        rig_.nav()->closeDeskChat();
        QTRY_VERIFY(rig_.item(QStringLiteral("deskEmpty")));
    }

    // A tooltip is no dialog: Escape still closes the chat. Inside a search,
    // Escape ends the search first. The first click after a menu closed by
    // Escape does what it says.
    void escapePassesTooltipsAndEndsASearchFirst() {
        wide();
        click(rig_.view(), rig_.rowItem(QStringLiteral("Ravi Iyer")));
        QTRY_VERIFY(rig_.paneChat());
        QQuickItem *close = shown(rig_.paneChat(), QStringLiteral("closeChat"));
        QVERIFY(close);
        // Platforms without a pointer that hovers (offscreen) turn hovering off.
        close->setProperty("hoverEnabled", true);
        settle(rig_.view());
        QTest::mouseMove(rig_.view(), centreOf(close));
        // The tooltip must really be showing when Escape is pressed, or the test would pass
        // without covering the case. It comes after a delay, hence the long limit.
        QTRY_VERIFY_WITH_TIMEOUT(tooltipShown(), 5000);
        QVERIFY(screenshot(rig_.view(), QStringLiteral("chats_desk_tooltip")));
        QTest::keyClick(rig_.view(), Qt::Key_Escape);
        QTRY_VERIFY(rig_.item(QStringLiteral("deskEmpty")));
        // Takes the pointer off the place of the close button, so that no tooltip comes up over
        // the chat opened next.
        QTest::mouseMove(rig_.view(), QPoint(600, 400));

        click(rig_.view(), rig_.rowItem(QStringLiteral("Meera Nair")));
        QTRY_VERIFY(rig_.paneChat());
        settle(rig_.view());
        // The chat menu, closed with Escape; the next click reaches its button.
        click(rig_.view(), shown(rig_.paneChat(), QStringLiteral("chatMenu")));
        QTRY_VERIFY(!rig_.all(QStringLiteral("menuRow_search")).isEmpty());
        QTest::keyClick(rig_.view(), Qt::Key_Escape);
        QTRY_VERIFY(rig_.all(QStringLiteral("menuRow_search")).isEmpty());
        QVERIFY(rig_.paneChat());
        // One click must be enough to open the menu again. If the closed menu still swallowed it,
        // the wait below would fail.
        click(rig_.view(), shown(rig_.paneChat(), QStringLiteral("chatMenu")));
        QTRY_VERIFY(!rig_.all(QStringLiteral("menuRow_search")).isEmpty());
        QTest::qWait(250); // grown in
        click(rig_.view(), rig_.all(QStringLiteral("menuRow_search")).first());
        // The list's search field has the same object name, so the lookup is kept inside the open
        // chat.
        QTRY_VERIFY(shown(rig_.paneChat(), QStringLiteral("searchField")));
        QTRY_VERIFY(shown(rig_.paneChat(), QStringLiteral("searchField"))->hasActiveFocus());
        typeText(rig_.view(), QStringLiteral("tiles"));
        QVERIFY(screenshot(rig_.view(), QStringLiteral("chats_desk_search_in_chat")));
        // Escape is pressed with text in the field and must still end the search in one step, with
        // the chat left open for the second Escape.
        QTest::keyClick(rig_.view(), Qt::Key_Escape);
        QTRY_VERIFY(!shown(rig_.paneChat(), QStringLiteral("searchBar")));
        QVERIFY(rig_.paneChat());
        QTest::keyClick(rig_.view(), Qt::Key_Escape);
        QTRY_VERIFY(rig_.item(QStringLiteral("deskEmpty")));
    }

    // In the narrow layout a chat is a page over home and not a pane, so Escape has to take a page
    // off the window's stack: the depth goes from 2 back to 1.
    void escapeClosesTheNarrowChatPage() {
        // Keys reach the page's items only in the active window (without a window manager nothing makes it so).
        rig_.view()->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(rig_.view()));
        resizeTo(600);
        QTRY_VERIFY(!rig_.nav()->deskMode());
        click(rig_.view(), rig_.rowItem(QStringLiteral("Meera Nair")));
        QTRY_COMPARE(rig_.nav()->depth(), 2);
        settled();
        QTest::keyClick(rig_.view(), Qt::Key_Escape);
        QTRY_COMPARE(rig_.nav()->depth(), 1);
        settled();
        QTRY_VERIFY(rig_.item(QStringLiteral("chatList")));
        wide();
    }

    // Follows each menu action outwards: the service has the change first, then the store and the
    // list show it. The entries offered depend on the chat's state and on whether it is a group,
    // so absent entries are checked as well.
    void rowMenuPinsMutesAndMovesToAFolder() {
        wide();
        const QString me = rig_.demo.users.at(0);
        const QString zoyaChat = rig_.store()->chats.at(rig_.rowOfName(QStringLiteral("Zoya Khan"))).id;
        QQuickItem *row = rig_.rowItem(QStringLiteral("Zoya Khan"));
        QVERIFY(row);
        // Together with the time read after the action, this brackets the moment at which the mute
        // was set.
        const qint64 before = QDateTime::currentMSecsSinceEpoch();
        QTest::mouseClick(rig_.view(), Qt::RightButton, Qt::NoModifier, centreOf(row));
        QTRY_VERIFY(sheetEntry(QStringLiteral("Pin chat")));
        QVERIFY(sheetEntry(QStringLiteral("Mute for 8 hours")));
        QVERIFY(sheetEntry(QStringLiteral("Mark as read"))); // a missed call is unread
        QVERIFY(sheetEntry(QStringLiteral("Move to “Work”")));
        QVERIFY(sheetEntry(QStringLiteral("New folder")));
        QVERIFY(!sheetEntry(QStringLiteral("Exit group")));
        QVERIFY(screenshot(rig_.view(), QStringLiteral("chats_row_menu")));
        click(rig_.view(), sheetEntry(QStringLiteral("Mute for 8 hours")));
        QTRY_VERIFY(rig_.service->chats().mine(me, zoyaChat).value(QStringLiteral("muted")).toInteger() > 0);
        const qint64 until = rig_.service->chats().mine(me, zoyaChat).value(QStringLiteral("muted")).toInteger();
        // Eight hours are 8 × 3600 × 1000 = 28800000 ms. The end of the mute must lie that far
        // after some moment between the click and now, so the range is as wide as the action took
        // and needs no guessed tolerance.
        QVERIFY(until >= before + 28800000 && until <= QDateTime::currentMSecsSinceEpoch() + 28800000);
        QTRY_VERIFY_WITH_TIMEOUT(rig_.model()->rows().at(rig_.rowOfName(QStringLiteral("Zoya Khan"))).muted, 10000);

        // The change has been through the store and back into the list, which may have rebuilt its
        // items, so the row is looked up again and the old pointer is not used.
        row = rig_.rowItem(QStringLiteral("Zoya Khan"));
        QTest::mouseClick(rig_.view(), Qt::RightButton, Qt::NoModifier, centreOf(row));
        QTRY_VERIFY(sheetEntry(QStringLiteral("Unmute notifications")));
        QVERIFY(!sheetEntry(QStringLiteral("Mute for 8 hours")));
        click(rig_.view(), sheetEntry(QStringLiteral("Move to “Work”")));
        // The size of 1 shows that the chat joined the existing folder and that no second one was
        // made.
        QTRY_VERIFY_WITH_TIMEOUT(rig_.store()->lists.size() == 1 && rig_.store()->lists.at(0).has(zoyaChat), 10000);
        QTRY_COMPARE(tabChip(QStringLiteral("Work"))->property("count").toInt(), 4); // Zoya's unread chat joined

        // A group offers leaving, in red, and asks first.
        row = rig_.rowItem(QStringLiteral("Verma family"));
        QTest::mouseClick(rig_.view(), Qt::RightButton, Qt::NoModifier, centreOf(row));
        QTRY_VERIFY(sheetEntry(QStringLiteral("Exit group")));
        click(rig_.view(), sheetEntry(QStringLiteral("Exit group")));
        QTRY_VERIFY(!rig_.all(QStringLiteral("confirmTitle")).isEmpty());
        QCOMPARE(textOf(rig_.all(QStringLiteral("confirmTitle")).value(0)), QStringLiteral("Exit “Verma family”?"));
        click(rig_.view(), rig_.all(QStringLiteral("confirmCancel")).value(0));
        QTRY_VERIFY(rig_.all(QStringLiteral("confirmTitle")).isEmpty());
        // The service is asked and not just the screen, because a leave request sent before the
        // confirmation would show there.
        QVERIFY(!rig_.service->chats().hasLeft(me, rig_.store()->chats.at(rig_.rowOfName(QStringLiteral("Verma family"))).id));
    }


    // The search for people waits until typing pauses. The number of requests is compared before
    // and after, since the screen alone could not tell one request from five.
    void newChatFindsPeopleAfterAQuietSpell() {
        wide();
        click(rig_.view(), rig_.item(QStringLiteral("newChatButton")));
        QTRY_VERIFY(rig_.item(QStringLiteral("newChatScreen")));
        settled();
        QTRY_VERIFY(rig_.item(QStringLiteral("peopleEmpty")));
        QCOMPARE(textOf(rig_.item(QStringLiteral("peopleEmpty"))),
                 QStringLiteral("Type a username (2 letters or more) or a whole mobile number to find somebody."));
        const int before = rig_.service->requestCount(QStringLiteral("/api/quel/people"));
        typeText(rig_.view(), QStringLiteral("kabir"));
        QTRY_VERIFY(rig_.item(QStringLiteral("personRow")));
        // Five quick keys, one request for the whole text.
        QCOMPARE(rig_.service->requestCount(QStringLiteral("/api/quel/people")), before + 1);
        QCOMPARE(textOf(rig_.item(QStringLiteral("personName"))), QStringLiteral("Kabir Shah"));
        QCOMPARE(textOf(rig_.item(QStringLiteral("personSub"))), QStringLiteral("@kabir"));
        QVERIFY(screenshot(rig_.view(), QStringLiteral("new_chat")));
        // The letters are added to what is already there, so the search is for "kabirzz" and finds
        // nobody. The two Backspaces restore "kabir" and bring the person back.
        typeText(rig_.view(), QStringLiteral("zz"));
        QTRY_COMPARE(textOf(rig_.item(QStringLiteral("peopleEmpty"))), QStringLiteral("Nobody found."));
        QTest::keyClick(rig_.view(), Qt::Key_Backspace);
        QTest::keyClick(rig_.view(), Qt::Key_Backspace);
        QTRY_VERIFY(rig_.item(QStringLiteral("personRow")));
        // Starting the chat: in the desk layout the new-chat page gives way to the pane.
        click(rig_.view(), rig_.item(QStringLiteral("personRow")));
        QTRY_VERIFY_WITH_TIMEOUT(rig_.paneChat(), 10000);
        QCOMPARE(textOf(shown(rig_.paneChat(), QStringLiteral("chatTitle"))), QStringLiteral("Kabir Shah"));
        // The depth of 1 shows that the new-chat page has left the stack and does not lie over the
        // pane.
        QTRY_COMPARE(rig_.nav()->depth(), 1);
        rig_.nav()->closeDeskChat();
    }

    void folderEditorMakesAFolder() {
        wide();
        // The add tab is found by its key, which does not depend on the label it shows.
        QQuickItem *add = tabChip(QStringLiteral("__add"), "key");
        QVERIFY(add);
        click(rig_.view(), add);
        QTRY_VERIFY(rig_.item(QStringLiteral("folderScreen")));
        settled();
        QCOMPARE(textOf(rig_.item(QStringLiteral("folderTitle"))), QStringLiteral("New folder"));
        QVERIFY(!rig_.item(QStringLiteral("deleteFolder")));
        // No name: a notice, nothing sent.
        click(rig_.view(), rig_.item(QStringLiteral("saveFolder")));
        QTRY_VERIFY(rig_.item(QStringLiteral("toastBar")));
        QCOMPARE(textOf(shown(rig_.item(QStringLiteral("toastBar")), QStringLiteral("toastText"))),
                 QStringLiteral("Give the folder a name."));
        // The typed text has 35 characters with its outer spaces, so the field must stop at 24.
        typeInto(rig_.view(), rig_.item(QStringLiteral("folderName")), QStringLiteral("  family and friends of the house  "));
        QCOMPARE(textOf(rig_.item(QStringLiteral("folderName"))).size(), 24);
        // The field raises the first letter while typing but keeps the outer spaces. They go when
        // the folder is saved, as the stored name "Home" further down shows.
        typeInto(rig_.view(), rig_.item(QStringLiteral("folderName")), QStringLiteral(" home "));
        QCOMPARE(textOf(rig_.item(QStringLiteral("folderName"))), QStringLiteral(" Home "));
        // Ticks one chat, which is the single one the saved folder must hold at the end.
        click(rig_.view(), rig_.item(QStringLiteral("folderRow")));
        QTRY_VERIFY(rig_.item(QStringLiteral("ticked")));
        QVERIFY(screenshot(rig_.view(), QStringLiteral("folder_editor")));
        click(rig_.view(), rig_.item(QStringLiteral("saveFolder")));
        QTRY_VERIFY_WITH_TIMEOUT(!rig_.item(QStringLiteral("folderScreen")), 10000);
        QTRY_VERIFY(tabChip(QStringLiteral("Home")));
        // The new folder is expected at the end of the list, after "Work".
        QCOMPARE(rig_.store()->lists.last().name, QStringLiteral("Home"));
        QCOMPARE(rig_.store()->lists.last().chats.size(), 1);
    }

    void narrowLayoutPushesChatsAndFloatsTheBar() {
        wide();
        click(rig_.view(), rig_.rowItem(QStringLiteral("Ravi Iyer")));
        QTRY_VERIFY(rig_.paneChat());
        // Narrowing with a chat in the pane: it becomes a page of its own.
        resizeTo(759);
        QTRY_VERIFY(!rig_.nav()->deskMode());
        QTRY_COMPARE(rig_.nav()->depth(), 2);
        QVERIFY(rig_.nav()->deskChat().isEmpty());
        QTRY_VERIFY(rig_.item(QStringLiteral("chatScreen")));
        settled();
        click(rig_.view(), shown(rig_.item(QStringLiteral("chatScreen")), QStringLiteral("backArrow")));
        QTRY_COMPARE(rig_.nav()->depth(), 1);
        settled();
        QTRY_VERIFY(!rig_.item(QStringLiteral("chatScreen")));
        // The folder notice has been read: out of the way of the floating bar.
        if (QQuickItem *bar = rig_.item(QStringLiteral("toastBar"))) bar->setVisible(false);
        resizeTo(420);
        QTRY_VERIFY(rig_.item(QStringLiteral("pillBar")));
        QVERIFY(!rig_.item(QStringLiteral("deskRail")));
        QVERIFY(!rig_.item(QStringLiteral("barBadgeText"))); // the narrow bar shows no count
        // The mark on a row belongs to a chat shown beside the list. With no pane there must be
        // none, even though a chat was open before the window shrank.
        for (const ChatRowData &r : rig_.model()->rows()) QVERIFY(!r.selected);
        settle(rig_.view());
        QVERIFY(screenshot(rig_.view(), QStringLiteral("chats_narrow")));

        click(rig_.view(), rig_.rowItem(QStringLiteral("Meera Nair")));
        QTRY_COMPARE(rig_.nav()->depth(), 2);
        QTRY_COMPARE(textOf(rig_.item(QStringLiteral("chatTitle"))), QStringLiteral("Meera Nair"));
        settled();
        QVERIFY(screenshot(rig_.view(), QStringLiteral("chat_page_narrow")));
        click(rig_.view(), shown(rig_.item(QStringLiteral("chatScreen")), QStringLiteral("backArrow")));
        QTRY_COMPARE(rig_.nav()->depth(), 1);
        settled();
        QTRY_VERIFY(!rig_.item(QStringLiteral("chatScreen")));
        // A new chat in the narrow layout: the chat page takes the new-chat page's place.
        click(rig_.view(), rig_.item(QStringLiteral("newChatButton")));
        QTRY_VERIFY(rig_.item(QStringLiteral("newChatScreen")));
        settled();
        typeText(rig_.view(), QStringLiteral("rohan"));
        QTRY_VERIFY(rig_.item(QStringLiteral("personRow")));
        click(rig_.view(), rig_.item(QStringLiteral("personRow")));
        QTRY_COMPARE(textOf(rig_.item(QStringLiteral("chatTitle"))), QStringLiteral("Rohan Das"));
        settled();
        // The chat replaced the page it was started from: had it been pushed on top, the depth
        // would be 3 and the back arrow would lead to the people search.
        QCOMPARE(rig_.nav()->depth(), 2);
        QVERIFY(!rig_.item(QStringLiteral("newChatScreen")));
        click(rig_.view(), shown(rig_.item(QStringLiteral("chatScreen")), QStringLiteral("backArrow")));
        QTRY_COMPARE(rig_.nav()->depth(), 1);
        settled();
        QTRY_VERIFY(rig_.item(QStringLiteral("chatList")));
        // The Profile tab.
        const QList<QQuickItem *> pills = rig_.all(QStringLiteral("pillEntry"));
        // The entries are used by position below: 3 is Profile, 2 is Post and 0 is the chat list.
        // The bar stays while the tabs change, so these pointers serve for all three presses.
        QCOMPARE(pills.size(), 4);
        QTest::mousePress(rig_.view(), Qt::LeftButton, Qt::NoModifier, centreOf(pills.at(3)));
        QTest::mouseRelease(rig_.view(), Qt::LeftButton, Qt::NoModifier, centreOf(pills.at(3)));
        QTRY_VERIFY(rig_.item(QStringLiteral("profileScreen")));
        tabShown("tabProfile", 3);
        // While the list's tab is hidden, a change of the store waits for it.
        auto *chats = rig_.view()->rootObject()->findChild<ChatsScreenState *>();
        QVERIFY(chats && !chats->active());
        const QString arjun = rig_.store()->chats.at(rowOfIn(chats, QStringLiteral("Arjun Rao"))).id;
        // Runs events until the request has finished. An empty result means no error, and the
        // store's own change is waited for on the next line.
        QCOMPARE(QCoro::waitFor(rig_.store()->setMine(arjun, QJsonObject{{QStringLiteral("pinned"), true}})), std::nullopt);
        QTRY_VERIFY_WITH_TIMEOUT(rig_.store()->chatOf(arjun)->pinned, 10000);
        // Gives the hidden list the chance to react. Only after that do the two checks mean
        // something: the change is noted as pending, but the rows are still the old ones.
        QCoreApplication::processEvents();
        QVERIFY(chats->pending());
        QVERIFY(!chats->model()->rows().at(rowOfIn(chats, QStringLiteral("Arjun Rao"))).pinned);
        QVERIFY(screenshot(rig_.view(), QStringLiteral("profile_coming_narrow")));
        QTest::mousePress(rig_.view(), Qt::LeftButton, Qt::NoModifier, centreOf(pills.at(2)));
        QTest::mouseRelease(rig_.view(), Qt::LeftButton, Qt::NoModifier, centreOf(pills.at(2)));
        QTRY_VERIFY(rig_.item(QStringLiteral("segmentBar")));
        tabShown("tabPost", 2);
        QVERIFY(screenshot(rig_.view(), QStringLiteral("post_narrow")));
        QTest::mousePress(rig_.view(), Qt::LeftButton, Qt::NoModifier, centreOf(pills.at(0)));
        QTest::mouseRelease(rig_.view(), Qt::LeftButton, Qt::NoModifier, centreOf(pills.at(0)));
        QTRY_VERIFY(rig_.item(QStringLiteral("chatList")));
        // Showing the tab again applies the change that was held back and clears the pending flag.
        // No new request or click is needed for it.
        QTRY_VERIFY(chats->model()->rows().at(rowOfIn(chats, QStringLiteral("Arjun Rao"))).pinned);
        QVERIFY(!chats->pending());
        wide();
    }

    // The block is set through the store and lifted through the dialog, so the dialog is tested
    // with one known entry. Unblocking must reach the open dialog, the notice and the service.
    void blockedContactsListAndUnblock() {
        wide();
        const QString arjun = rig_.demo.users.at(5);
        // An empty optional means that the call reported no error. The blocked list in the store
        // is then waited for, since the dialog is filled with what is known there.
        QCOMPARE(QCoro::waitFor(rig_.store()->block(arjun, true)), std::optional<QString>());
        QTRY_VERIFY(rig_.store()->blocked.contains(arjun));
        click(rig_.view(), rig_.item(QStringLiteral("menuButton")));
        QTRY_VERIFY(!rig_.all(QStringLiteral("menuRow_blocked")).isEmpty());
        settle(rig_.view());
        click(rig_.view(), rig_.all(QStringLiteral("menuRow_blocked")).first());
        QTRY_VERIFY(!rig_.all(QStringLiteral("blockedName")).isEmpty());
        QCOMPARE(textOf(rig_.all(QStringLiteral("blockedName")).first()), QStringLiteral("Arjun Rao"));
        QVERIFY(rig_.all(QStringLiteral("noneBlocked")).isEmpty());
        // The blocked chat's row shows it.
        QTRY_VERIFY(rig_.model()->rows().at(rig_.rowOfName(QStringLiteral("Arjun Rao"))).blocked);
        settle(rig_.view());
        QVERIFY(screenshot(rig_.view(), QStringLiteral("blocked_contacts")));
        click(rig_.view(), rig_.all(QStringLiteral("unblockButton")).first());
        // The dialog stays and says so once the last one is gone.
        QTRY_VERIFY_WITH_TIMEOUT(!rig_.all(QStringLiteral("noneBlocked")).isEmpty(), 10000);
        QCOMPARE(textOf(rig_.all(QStringLiteral("noneBlocked")).first()), QStringLiteral("You have not blocked anybody."));
        QTRY_COMPARE(textOf(shown(rig_.item(QStringLiteral("toastBar")), QStringLiteral("toastText"))), QStringLiteral("Unblocked."));
        // The notice alone would not prove that the block is lifted, so the service is asked as
        // well.
        QVERIFY(!rig_.service->chats().blocks(rig_.demo.users.at(0), arjun));
        click(rig_.view(), rig_.all(QStringLiteral("closeBlocked")).first());
        QTRY_VERIFY(rig_.all(QStringLiteral("closeBlocked")).isEmpty());
    }

    // Goes only as far as the question and cancels. The phase must still be ready afterwards,
    // which shows that opening the question has not begun to sign out.
    void signOutFromTheMenuAsksFirst() {
        wide();
        click(rig_.view(), rig_.item(QStringLiteral("menuButton")));
        QTRY_VERIFY(!rig_.all(QStringLiteral("menuRow_out")).isEmpty());
        settle(rig_.view());
        QVERIFY(screenshot(rig_.view(), QStringLiteral("chats_menu")));
        QVERIFY(rig_.all(QStringLiteral("menuRow_pin")).isEmpty()); // no backup to open
        QVERIFY(!rig_.all(QStringLiteral("menuRow_stars")).isEmpty());
        QVERIFY(!rig_.all(QStringLiteral("menuRow_blocked")).isEmpty());
        QQuickItem *out = rig_.all(QStringLiteral("menuRow_out")).first();
        QCOMPARE(textOf(shown(out, QStringLiteral("menuLabel"))), QStringLiteral("Sign out (Asha Verma)"));
        click(rig_.view(), out);
        QTRY_VERIFY(!rig_.all(QStringLiteral("confirmTitle")).isEmpty());
        QCOMPARE(textOf(rig_.all(QStringLiteral("confirmTitle")).value(0)), QStringLiteral("Sign out?"));
        click(rig_.view(), rig_.all(QStringLiteral("confirmCancel")).value(0));
        QTRY_VERIFY(rig_.all(QStringLiteral("confirmTitle")).isEmpty());
        QCOMPARE(rig_.store()->phase, Phase::ready);
    }
};

// Supplies main() with the application object and runs the class. The include after it is needed
// because a Q_OBJECT class defined in a .cpp file has its generated code compiled in here.
QTEST_MAIN(TestScreenChats)
#include "test_screen_chats.moc"
