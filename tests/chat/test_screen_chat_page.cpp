// The chat page against the local service: Asha's page shows what Bela's device
// and her own send, with the bubbles, chips, ticks, reactions, failed messages,
// paging back, jumping to a message and search in the chat.
#include "chat_page_rig.h"

#include "chat/message_model.h"
#include "core/store.h"
#include "ui/ui_helpers.h"
#include "service/chats.h"

#include <QFont>
#include <QJsonArray>
#include <QtTest>

using namespace quel;
using namespace quel::screens;

namespace {

// Milliseconds in a day, 86,400,000. The LL keeps the product and the sums built on it in 64 bits.
constexpr qint64 kDay = 24LL * 3600 * 1000;

// Rows count back in time: in a chat of 150 messages, row 149 holds the one seeded first.
QVariant roleOf(MessageListModel *m, int row, MessageListModel::Role role) { return m->data(m->index(row), role); }

// Sending a message and loading older ones share this path, so the tests use it to make a send
// fail, to slow down paging and to count requests.
QString postPath(const QString &chat) { return QStringLiteral("/api/quel/chats/%1/messages").arg(chat); }

// True when the item lies inside the list's visible area.
bool inView(QQuickItem *list, QQuickItem *item) {
    // A missing item counts as out of view, since a list view need not keep an item for a row far
    // off screen. That lets callers pass on whatever rig_.row() gives.
    if (!list || !item || !item->isVisible()) return false;
    const QRectF r = item->mapRectToItem(list, QRectF(0, 0, item->width(), item->height()));
    // Partly visible is enough. In a list 600 high an item from -20 to 30 is in view, while one
    // from -50 to 0 just touches the edge and is not.
    return r.bottom() > 0 && r.top() < list->height();
}

} // namespace

// init and cleanup start and stop the rig around every test, so tests do not depend on each other.
// A test usually seeds messages at the service, opens the page with waitOpen(), acts through the
// page, the store or Bela's device (r.b1), and then checks the model's roles and the items on
// screen. The model can be right before the items have caught up, hence the settle() calls in
// between.
class ChatPageScreen : public QObject {
    Q_OBJECT
    ChatPageRig rig_;

    // Null means the chat did not finish loading within 15 seconds, so callers wrap the call in
    // QVERIFY. It uses qWaitFor because the QTRY macros return without a value and do not fit a
    // function that returns one. The extra fields go to the page, such as a jump target.
    QQuickItem *waitOpen(const QString &chatId, const QVariantMap &extra = {}) {
        rig_.open(chatId, extra);
        if (!QTest::qWaitFor([&] { return rig_.state() && rig_.state()->hasView() && !rig_.state()->loading(); }, 15000))
            return nullptr;
        return rig_.page();
    }
    // Without a model this gives -1, which matches none of the expected counts, so it can be
    // polled while the page is still coming up.
    int rowCount() const { return rig_.model() ? rig_.model()->rowCount() : -1; }
    // The chat page opened afresh, with its search bar up.
    ChatScreenState *freshSearch(const QString &chatId) {
        // The old page goes first, with its close of the chat in the store.
        QPointer<QQuickItem> old = rig_.page();
        // The QPointer turns null by itself when the page is destroyed, and that is what the wait
        // below looks for.
        rig_.close();
        if (!QTest::qWaitFor([&] { return !old; }, 5000) || !waitOpen(chatId)) return nullptr;
        // Every shown body opened and no older page on its way.
        const auto settled = [&] {
            // The view is read afresh on each poll and may be missing for a moment. Requests still
            // running would mix with those that the caller slows down right after this.
            const ChatView *v = rig_.state()->view();
            // An empty chat never counts as settled here, so the chat needs at least one message.
            if (!v || v->loading || v->loadingOlder || v->msgs.isEmpty()) return false;
            for (const Msg &m : v->msgs)
                if (!m.body) return false;
            return true;
        };
        if (!QTest::qWaitFor(settled, 10000)) return nullptr;
        // The search bar is switched on through the state and not through the menu, which
        // searchCountsAndSteps covers.
        rig_.state()->setSearching(true);
        if (!QTest::qWaitFor([&] { return rig_.item(QStringLiteral("searchField")) != nullptr; }, 5000)) return nullptr;
        return rig_.state();
    }
    // Scrolls the list to its oldest end.
    void scrollToTop() {
        QQuickItem *list = rig_.list();
        // A list view's content need not start at 0, and its origin can move when rows are added.
        // The oldest end is therefore read from originY each time.
        const qreal origin = list->property("originY").toReal();
        list->setProperty("contentY", origin);
    }

private slots:
    void init() { QVERIFY(rig_.start()); }
    void cleanup() { rig_.stop(); }

    void conversationShowsEachBubbleKind() {
        road::Road &r = *rig_.road;
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        // Today's messages stay today even just after midnight.
        const qint64 today = QDateTime(QDate::currentDate(), QTime(0, 0)).toMSecsSinceEpoch();
        // At ten past midnight "an hour ago" would be 23:10 yesterday, and qMax turns it into
        // 00:00 today. In the afternoon it is simply an hour ago.
        const auto todayAt = [&](qint64 ago) { return qMax(now - ago, today); };
        // The id is kept because the reply seeded below points to it.
        const QString first = rig_.seed(r.bela, QStringLiteral("Morning! Are the tiles in?"), now - 2 * kDay);
        rig_.seed(r.asha, QStringLiteral("Yes, all forty boxes."), now - 2 * kDay + 60000);
        rig_.seed(r.bela, QStringLiteral("Sharing what the supplier sent"), now - kDay, {{QStringLiteral("fwd"), true}});
        rig_.seed(r.bela, QStringLiteral("Great, I will come by at six"), todayAt(3600000), {},
                  {{QStringLiteral("r"), QJsonObject{{QStringLiteral("id"), first},
                                                     {QStringLiteral("from"), r.asha},
                                                     {QStringLiteral("s"), QStringLiteral("Yes, all forty boxes.")}}}});
        rig_.seed(r.asha, QStringLiteral("See you then"), todayAt(1800000), {{QStringLiteral("edited"), todayAt(1700000)}});
        // One sealed with a key that no device of Asha's holds.
        r.svc.messages().seed(r.chat, r.bela,
                              {{QStringLiteral("kid"), QStringLiteral("k-lost")},
                               {QStringLiteral("iv"), QStringLiteral("AAAAAAAAAAAAAAAA")},
                               {QStringLiteral("ct"), QStringLiteral("AAAAAAAAAAAAAAAAAAAAAAAA")}});
        QVERIFY(waitOpen(r.chat));
        MessageListModel *m = rig_.model();
        // Five messages that Asha can read and the one she cannot, which still gets a row.
        QTRY_COMPARE(rowCount(), 6);

        // Header: the other person's name; the call buttons of a one-to-one chat.
        QCOMPARE(textOf(rig_.item(QStringLiteral("chatTitle"))), QStringLiteral("Bela"));
        QVERIFY(rig_.item(QStringLiteral("videoCall")));
        QVERIFY(rig_.item(QStringLiteral("voiceCall")));

        // A row can be there before its message has been opened, so the count alone is not enough.
        // The quote's name is waited for before the plain checks that follow.
        QTRY_COMPARE_WITH_TIMEOUT(roleOf(m, 2, MessageListModel::QuoteNameRole).toString(),
                                  QStringLiteral("You"), 10000);
        // Row 0 is the newest: the waiting one, grey and italic.
        QTRY_COMPARE(roleOf(m, 0, MessageListModel::TextRole).toString(), QStringLiteral("Waiting for this message"));
        QVERIFY(roleOf(m, 0, MessageListModel::WaitingRole).toBool());
        // Mine, edited: "Edited", two blanks, the time.
        QVERIFY(roleOf(m, 1, MessageListModel::MineRole).toBool());
        // Just the beginning is compared, because the time after it depends on when the test runs.
        QVERIFY(roleOf(m, 1, MessageListModel::TimeRole).toString().startsWith(QStringLiteral("Edited  ")));
        // A reply with its quote: "You" for my own message.
        QCOMPARE(roleOf(m, 2, MessageListModel::QuoteNameRole).toString(), QStringLiteral("You"));
        // The name, text and id expected here are those put into the reply's r object above.
        QCOMPARE(roleOf(m, 2, MessageListModel::QuoteTextRole).toString(), QStringLiteral("Yes, all forty boxes."));
        QCOMPARE(roleOf(m, 2, MessageListModel::QuoteIdRole).toString(), first);
        QVERIFY(roleOf(m, 3, MessageListModel::FwdRole).toBool());
        // Day chips: above the oldest, and wherever the day changes.
        QCOMPARE(roleOf(m, 5, MessageListModel::DayRole).toString(), dayLabel(now - 2 * kDay).toUpper());
        // Sent one minute after row 5, on the same day, so it has no chip of its own.
        QCOMPARE(roleOf(m, 4, MessageListModel::DayRole).toString(), QString());
        QCOMPARE(roleOf(m, 3, MessageListModel::DayRole).toString(), QStringLiteral("YESTERDAY"));
        QCOMPARE(roleOf(m, 2, MessageListModel::DayRole).toString(), QStringLiteral("TODAY"));
        // A one-to-one chat names nobody over the bubbles.
        QCOMPARE(roleOf(m, 5, MessageListModel::NameRole).toString(), QString());

        // What is on screen.
        settle(rig_.win());
        // Items are looked up by message id and not by row number, so idAt() translates first.
        QQuickItem *waiting = rig_.row(m->idAt(0));
        QVERIFY(waiting);
        QQuickItem *waitingText = shown(waiting, QStringLiteral("bubbleText"));
        QCOMPARE(textOf(waitingText), QStringLiteral("Waiting for this message"));
        // The grey and italic look belongs to the item and not to the text, so it is read from the
        // font on screen.
        QVERIFY(waitingText->property("font").value<QFont>().italic());
        QQuickItem *reply = rig_.row(m->idAt(2));
        QVERIFY(reply && shown(reply, QStringLiteral("quoteBox")));
        QCOMPARE(textOf(shown(reply, QStringLiteral("quoteName"))), QStringLiteral("You"));
        QVERIFY(shown(rig_.row(m->idAt(3)), QStringLiteral("forwarded")));
        // Mine on the right, others on the left.
        QQuickItem *mineBubble = shown(rig_.row(m->idAt(1)), QStringLiteral("bubble"));
        QQuickItem *theirs = shown(reply, QStringLiteral("bubble"));
        // Compared in window coordinates: the right edge of my bubble lies within 30 pixels of the
        // window's right side, and the left edge of the other within 30 of its left side.
        QVERIFY(mineBubble->mapToScene({mineBubble->width(), 0}).x() > rig_.win()->width() - 30);
        QVERIFY(theirs->mapToScene({0, 0}).x() < 30);
        QVERIFY(screenshot(rig_.win(), QStringLiteral("chat_page_conversation")));

        // Bela writes now: her bubble comes in at the bottom.
        r.b1->open(r.chat);
        QCOMPARE(r.b1->store->sendText(QStringLiteral("On my way 🚗")), std::nullopt);
        // Nothing is reloaded by the test, so the new message has to reach the open page by
        // itself. Row 0 then stands for the new message, and the older ones move up by one.
        QTRY_COMPARE_WITH_TIMEOUT(roleOf(m, 0, MessageListModel::TextRole).toString(), QStringLiteral("On my way 🚗"), 10000);
        QVERIFY(!roleOf(m, 0, MessageListModel::MineRole).toBool());
        // And Asha answers; Bela has the chat open, so it is read at once: blue ticks.
        QCOMPARE(rig_.store()->sendText(QStringLiteral("Drive safe")), std::nullopt);
        QTRY_COMPARE_WITH_TIMEOUT(roleOf(m, 0, MessageListModel::TextRole).toString(), QStringLiteral("Drive safe"), 10000);
        // This needs Bela's device to have the chat open, which was done before she wrote.
        QTRY_COMPARE_WITH_TIMEOUT(roleOf(m, 0, MessageListModel::MarkRole).toString(), QStringLiteral("seen"), 10000);
        settle(rig_.win());
        QTRY_VERIFY(shown(rig_.row(m->idAt(0)), QStringLiteral("mark_seen")));
        QVERIFY(screenshot(rig_.win(), QStringLiteral("chat_page_live")));
    }

    void ticksFollowTheChatEntry_data() {
        QTest::addColumn<bool>("group");
        // Offsets are used because the message's number is not known until the test has seeded it.
        // For message 10, the values 2 and 7 set seen to 12 and delivered to 17.
        QTest::addColumn<int>("seenAbove");      // the entry's seen, relative to the message number
        QTest::addColumn<int>("deliveredAbove"); // the entry's delivered, likewise
        QTest::addColumn<QString>("mark");
        QTest::newRow("seen") << false << 2 << 7 << "seen";
        // An entry that stands at the message's own number already covers it, so the comparison
        // includes equality.
        QTest::newRow("seen exactly") << false << 0 << 0 << "seen";
        // With message 10 the entry is seen up to 7 and delivered up to 12, so the message has
        // arrived but has not been read.
        QTest::newRow("delivered") << false << -3 << 2 << "delivered";
        QTest::newRow("neither") << false << -7 << -5 << "single";
        // The same numbers as in the first case, but a group shows a single tick all the same.
        QTest::newRow("group seen") << true << 2 << 7 << "single";
    }
    void ticksFollowTheChatEntry() {
        QFETCH(bool, group);
        QFETCH(int, seenAbove);
        QFETCH(int, deliveredAbove);
        QFETCH(QString, mark);
        road::Road &r = *rig_.road;
        const QString mine = rig_.seed(r.asha, QStringLiteral("Counting ticks"));
        QVERIFY(waitOpen(r.chat));
        QTRY_COMPARE(rowCount(), 1);
        // A pointer to the store's own entry, so the changes below go straight into what the page
        // reads.
        Chat *entry = rig_.store()->chatOf(r.chat);
        QVERIFY(entry);
        const qint64 n = mine.toLongLong();
        // toLongLong() gives 0 for text that is not a number, and the offsets below would then
        // mean nothing.
        QVERIFY(n > 0);
        entry->seen = n + seenAbove;
        entry->delivered = n + deliveredAbove;
        if (group) entry->kind = QStringLiteral("group");
        // Plain writes to the entry's fields tell nobody, so the page would keep its old tick
        // without this call.
        rig_.store()->notifyListeners();
        QTRY_COMPARE(roleOf(rig_.model(), 0, MessageListModel::MarkRole).toString(), mark);
        settle(rig_.win());
        // The item's object name ends in the same word as the role, so this checks that the tick
        // drawn is the one the model asks for.
        QTRY_VERIFY(shown(rig_.row(mine), QStringLiteral("mark_") + mark));
    }

    void reactionsCountAndToggle() {
        road::Road &r = *rig_.road;
        // Seeded first, so X is the older message and sits in row 1, with Y in row 0.
        const QString x = rig_.seed(r.asha, QStringLiteral("Tiles arrived"));
        const QString y = rig_.seed(r.bela, QStringLiteral("Grout too?"));
        QVERIFY(waitOpen(r.chat));
        r.b1->open(r.chat);
        // Bela's device must have opened the messages before she can react to them.
        QTRY_VERIFY(r.b1->withText(QStringLiteral("Tiles arrived")));
        // Copied out of the pointer, so that onX stays usable when the device's message list
        // changes.
        const Msg onX = *r.b1->withText(QStringLiteral("Tiles arrived"));
        const Msg onY = *r.b1->withText(QStringLiteral("Grout too?"));
        QCOMPARE(QCoro::waitFor(r.b1->store->react(onX, QStringLiteral("👍"))), std::nullopt);
        QCOMPARE(QCoro::waitFor(r.b1->store->react(onY, QStringLiteral("❤"))), std::nullopt);
        MessageListModel *m = rig_.model();
        // Both of Bela's reactions must have reached Asha's page before the first click, otherwise
        // there is no chip to click.
        QTRY_COMPARE_WITH_TIMEOUT(roleOf(m, 0, MessageListModel::ReactCountRole).toInt(), 1, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(roleOf(m, 1, MessageListModel::ReactCountRole).toInt(), 1, 10000);
        settle(rig_.win());
        // My thumbs-up joins hers on X: one chip with the count, green as mine.
        QQuickItem *thumb = shown(rig_.row(x), QStringLiteral("reaction_👍"));
        QVERIFY(thumb);
        // So far the chip holds just Bela's reaction, so it is not marked as mine.
        QVERIFY(!thumb->property("mineChip").toBool());
        click(rig_.win(), thumb);
        // value(0) gives an empty string while there are no labels, so polling is harmless. A
        // count is written from two on: "👍 2" here, and a bare "👍" further down once mine is gone.
        QTRY_COMPARE_WITH_TIMEOUT(roleOf(m, 1, MessageListModel::ReactLabelsRole).toStringList().value(0),
                                  QStringLiteral("👍 2"), 10000);
        // The chip is looked up again and not taken from thumb, since the row may have built new
        // chips for the changed reactions.
        QTRY_VERIFY(shown(rig_.row(x), QStringLiteral("reaction_👍"))->property("mineChip").toBool());
        // Bela's heart on Y becomes mine too.
        click(rig_.win(), shown(rig_.row(y), QStringLiteral("reaction_❤")));
        QTRY_COMPARE_WITH_TIMEOUT(roleOf(m, 0, MessageListModel::ReactLabelsRole).toStringList().value(0),
                                  QStringLiteral("❤ 2"), 10000);
        settle(rig_.win());
        QVERIFY(screenshot(rig_.win(), QStringLiteral("chat_page_reactions")));
        // Tapping my own thumbs-up takes it away again; Bela's stays.
        click(rig_.win(), shown(rig_.row(x), QStringLiteral("reaction_👍")));
        QTRY_COMPARE_WITH_TIMEOUT(roleOf(m, 1, MessageListModel::ReactLabelsRole).toStringList().value(0),
                                  QStringLiteral("👍"), 10000);
        QTRY_VERIFY(!shown(rig_.row(x), QStringLiteral("reaction_👍"))->property("mineChip").toBool());
        // Bela's device sees the same.
        QTRY_COMPARE_WITH_TIMEOUT(r.b1->store->view->reacts.value(y).size(), 2, 10000);
    }

    void failedMessageRetriesAndRemoves() {
        road::Road &r = *rig_.road;
        rig_.seed(r.bela, QStringLiteral("Send me the invoice"));
        QVERIFY(waitOpen(r.chat));
        MessageListModel *m = rig_.model();
        // One request is to fail, as the last argument says, so the retry further down gets
        // through.
        r.svc.failWith(postPath(r.chat), 500, R"({"error":"Down for repair."})", 1);
        // An empty result means that the store took the message for sending. It does not mean that
        // the message arrived: this send is refused by the service, and the failure shows up later
        // on the row.
        QCOMPARE(rig_.store()->sendText(QStringLiteral("Invoice attached")), std::nullopt);
        QTRY_VERIFY_WITH_TIMEOUT(roleOf(m, 0, MessageListModel::FailedRole).toBool(), 10000);
        QCOMPARE(roleOf(m, 0, MessageListModel::MarkRole).toString(), QStringLiteral("failed"));
        QCOMPARE(roleOf(m, 0, MessageListModel::ReactCountRole).toInt(), 0);
        settle(rig_.win());
        // Kept to compare with later: a message that has not reached the service carries an id
        // made on this side.
        const QString localId = m->idAt(0);
        QQuickItem *failedRow = rig_.row(localId);
        QVERIFY(failedRow);
        // The text is taken from the error field of the service's answer. The second failure below
        // has none and gets a general text with the status, 500.
        QCOMPARE(textOf(shown(failedRow, QStringLiteral("failedText"))), QStringLiteral("Down for repair."));
        QVERIFY(shown(failedRow, QStringLiteral("mark_failed")));
        QVERIFY(screenshot(rig_.win(), QStringLiteral("chat_page_failed")));
        // A tap on the bubble sends it again; this time it goes.
        click(rig_.win(), shown(failedRow, QStringLiteral("bubble")));
        // Text and mark are checked in one condition, so the wait ends when the same row 0 has
        // both.
        QTRY_VERIFY_WITH_TIMEOUT(roleOf(m, 0, MessageListModel::TextRole).toString() == QLatin1String("Invoice attached")
                                     && roleOf(m, 0, MessageListModel::MarkRole).toString() == QLatin1String("single"),
                                 10000);
        QVERIFY(!roleOf(m, 0, MessageListModel::FailedRole).toBool());
        // The message that went through has another id, so the old one must not be used to find
        // its row again.
        QVERIFY(rig_.model()->idAt(0) != localId);

        // Another that fails, and is removed.
        r.svc.failWith(postPath(r.chat), 500, "{}", 1);
        QCOMPARE(rig_.store()->sendText(QStringLiteral("Never mind")), std::nullopt);
        QTRY_VERIFY_WITH_TIMEOUT(roleOf(m, 0, MessageListModel::FailedRole).toBool(), 10000);
        QCOMPARE(roleOf(m, 0, MessageListModel::ErrorRole).toString(), QStringLiteral("Something went wrong (500)."));
        // Counted with the failed message in place, so removing it must bring the count down by
        // exactly one.
        const int before = rowCount();
        settle(rig_.win());
        click(rig_.win(), shown(rig_.row(m->idAt(0)), QStringLiteral("removeFailed")));
        QTRY_COMPARE(rowCount(), before - 1);
        // The newest row is again the message that was sent on the second try, so the right one
        // was removed.
        QCOMPARE(roleOf(m, 0, MessageListModel::TextRole).toString(), QStringLiteral("Invoice attached"));
    }

    void pagingBackAtTheTop() {
        road::Road &r = *rig_.road;
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        // One message a minute: number 0 is 150 minutes old and number 149 one minute. With 60
        // messages a page, opening shows numbers 90 to 149.
        for (int i = 0; i < 150; ++i)
            rig_.seed(i % 3 ? r.bela : r.asha, QStringLiteral("Message number %1").arg(i), now - (150 - i) * 60000);
        QVERIFY(waitOpen(r.chat));
        QTRY_COMPARE(rowCount(), 60);
        // Older pages are asked for with "before"; a catch-up after the live line
        // (re)connects reads the newest end and is not counted.
        QCOMPARE(r.svc.requestCount(postPath(r.chat), QStringLiteral("before")), 0);
        settle(rig_.win());
        scrollToTop();
        // Reaching the oldest end is what asks for the next page, and numbers 30 to 89 are added.
        QTRY_COMPARE_WITH_TIMEOUT(rowCount(), 120, 10000);
        // The rows that were shown stay where they were: the newest is still row 0.
        QCOMPARE(roleOf(rig_.model(), 0, MessageListModel::TextRole).toString(), QStringLiteral("Message number 149"));
        settle(rig_.win());
        scrollToTop();
        // The last page is a short one: 150 less 120 leaves 30 messages.
        QTRY_COMPARE_WITH_TIMEOUT(rowCount(), 150, 10000);
        QCOMPARE(roleOf(rig_.model(), 149, MessageListModel::TextRole).toString(), QStringLiteral("Message number 0"));
        // Nothing older: more scrolling asks for nothing.
        QCOMPARE(r.svc.requestCount(postPath(r.chat), QStringLiteral("before")), 2);
        scrollToTop();
        settle(rig_.win());
        // That something does not happen cannot be waited for, so a fixed time is given in which a
        // request could have gone out.
        QTest::qWait(100);
        QCOMPARE(r.svc.requestCount(postPath(r.chat), QStringLiteral("before")), 2);
        settle(rig_.win());
        QVERIFY(screenshot(rig_.win(), QStringLiteral("chat_page_oldest")));
    }

    void jumpToLoadedAndPagedMessages() {
        road::Road &r = *rig_.road;
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        // Position i holds the id of "Line i", so ids.at(125) is message 125 counted from the
        // oldest.
        QStringList ids;
        for (int i = 0; i < 150; ++i)
            ids << rig_.seed(i % 2 ? r.bela : r.asha, QStringLiteral("Line %1").arg(i), now - (150 - i) * 60000);
        QVERIFY(waitOpen(r.chat));
        QTRY_COMPARE(rowCount(), 60);
        ChatScreenState *st = rig_.state();
        // A loaded message off screen: no page is loaded, it is brought into view and glows.
        settle(rig_.win());
        // Messages 90 to 149 are loaded, so 125 is in the model, 24 rows above the newest, but
        // outside the visible part. Without this check the jump could pass without moving
        // anything.
        QVERIFY(!inView(rig_.list(), rig_.row(ids.at(125))));
        st->jump(ids.at(125));
        QTRY_VERIFY(roleOf(rig_.model(), rig_.model()->rowOf(ids.at(125)), MessageListModel::LitRole).toBool());
        QTRY_VERIFY(inView(rig_.list(), rig_.row(ids.at(125))));
        // Neither the count of older-page requests nor the number of rows has changed, so the jump
        // used what was already loaded.
        QCOMPARE(r.svc.requestCount(postPath(r.chat), QStringLiteral("before")), 0);
        QCOMPARE(rowCount(), 60);
        // The glow goes after its time.
        QTRY_VERIFY_WITH_TIMEOUT(!roleOf(rig_.model(), rig_.model()->rowOf(ids.at(125)), MessageListModel::LitRole).toBool(), 5000);
        // One 140 messages back: older pages load until it is there.
        st->jump(ids.at(5));
        // Message 5 is in the last of the three pages: 90 to 149 are there, 30 to 89 come next,
        // then 0 to 29. That makes all 150 rows.
        QTRY_COMPARE_WITH_TIMEOUT(rowCount(), 150, 15000);
        QTRY_VERIFY_WITH_TIMEOUT(inView(rig_.list(), rig_.row(ids.at(5))), 10000);
        // Checked without a wait, as the glow should be on by the time the row has come into view.
        QVERIFY(roleOf(rig_.model(), rig_.model()->rowOf(ids.at(5)), MessageListModel::LitRole).toBool());
        QTest::qWait(400); // the highlight fades in
        settle(rig_.win());
        QVERIFY(screenshot(rig_.win(), QStringLiteral("chat_page_jump")));
        // A new highlight takes over from the old one at once.
        st->jump(ids.at(7));
        QTRY_VERIFY(roleOf(rig_.model(), rig_.model()->rowOf(ids.at(7)), MessageListModel::LitRole).toBool());
        // The old glow would still go out by itself after a while, so this is checked at once and
        // not waited for.
        QVERIFY(!roleOf(rig_.model(), rig_.model()->rowOf(ids.at(5)), MessageListModel::LitRole).toBool());
        // An id the chat does not have, with every page loaded.
        st->jump(QStringLiteral("987654"));
        // The chat is already loaded to its beginning, so the jump has nowhere left to look and
        // ends with a notice.
        QTRY_COMPARE(rig_.toastText(), QStringLiteral("That message is not here any more."));
    }

    void quoteTapAndJumpTarget() {
        road::Road &r = *rig_.road;
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        // Older than all the fillers, which run from 190 to 111 minutes ago. That makes 82
        // messages with the reply, so the first page of 60 holds the reply and 59 fillers but not
        // this one.
        const QString asked = rig_.seed(r.asha, QStringLiteral("Which grout colour?"), now - 200 * 60000);
        for (int i = 0; i < 80; ++i) rig_.seed(r.bela, QStringLiteral("Filler %1").arg(i), now - (190 - i) * 60000);
        rig_.seed(r.bela, QStringLiteral("Light grey"), now - 60000, {},
                  {{QStringLiteral("r"), QJsonObject{{QStringLiteral("id"), asked}, {QStringLiteral("from"), r.asha},
                                                     {QStringLiteral("s"), QStringLiteral("Which grout colour?")}}}});
        QVERIFY(waitOpen(r.chat));
        QTRY_COMPARE(rowCount(), 60);
        settle(rig_.win());
        // The quote box appears once the reply has been opened, and it has to be on screen before
        // it can be clicked.
        QTRY_VERIFY_WITH_TIMEOUT(shown(rig_.row(rig_.model()->idAt(0)), QStringLiteral("quoteBox")), 10000);
        QQuickItem *reply = rig_.row(rig_.model()->idAt(0));
        click(rig_.win(), shown(reply, QStringLiteral("quoteBox")));
        // The model had no row for this id before the tap, so a row now means that older messages
        // were loaded for the jump.
        QTRY_VERIFY_WITH_TIMEOUT(rig_.model()->rowOf(asked) >= 0, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(inView(rig_.list(), rig_.row(asked)), 10000);
        QVERIFY(roleOf(rig_.model(), rig_.model()->rowOf(asked), MessageListModel::LitRole).toBool());

        // A page opened with a jump target goes there once the chat is open.
        rig_.close();
        // The next lines wait on the rig's page, so the old one must be gone or it could be taken
        // for the new one.
        QTRY_VERIFY(!rig_.page());
        QVERIFY(waitOpen(r.chat, {{QStringLiteral("jumpTarget"), asked}}));
        // The chat opens with its newest page again, so the quoted message has to be paged in a
        // second time.
        QTRY_VERIFY_WITH_TIMEOUT(rig_.model()->rowOf(asked) >= 0, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(inView(rig_.list(), rig_.row(asked)), 10000);
    }

    void searchCountsAndSteps() {
        road::Road &r = *rig_.road;
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        QStringList hits;
        for (int i = 0; i < 90; ++i) {
            // True for 3, 23, 43, 63 and 83, which makes five hits. Of the 90 messages the first
            // page holds 30 to 89, so the hits 3 and 23 are found only if older messages are
            // searched as well.
            const bool hit = i % 20 == 3;
            // The odd capitals match the "hello" typed below just when the search ignores case.
            const QString text = hit ? QStringLiteral("Say HeLLo to tile %1").arg(i) : QStringLiteral("Other %1").arg(i);
            const QString id = rig_.seed(i % 2 ? r.bela : r.asha, text, now - (90 - i) * 60000);
            // Collected from old to new, so hits.last() is the newest hit, message 83, and
            // hits.first() is message 3.
            if (hit) hits << id;
        }
        QCOMPARE(hits.size(), 5);
        QVERIFY(waitOpen(r.chat));
        // The menu's "Search" turns the header into the search bar.
        click(rig_.win(), rig_.item(QStringLiteral("chatMenu")));
        // The menu is looked up from the window's root item and not through the page.
        QTRY_VERIFY(shown(rig_.view->contentItem(), QStringLiteral("menuRow_search")));
        click(rig_.win(), shown(rig_.view->contentItem(), QStringLiteral("menuRow_search")));
        QTRY_VERIFY(rig_.item(QStringLiteral("searchField")));
        QVERIFY(!rig_.item(QStringLiteral("chatHeader")));
        typeInto(rig_.win(), rig_.item(QStringLiteral("searchField")), QStringLiteral("hello"));
        pressEnter(rig_.win());
        // Counting starts at the newest hit, so "1 of 5" is message 83, and stepping to older ones
        // raises the number.
        QTRY_COMPARE_WITH_TIMEOUT(textOf(rig_.item(QStringLiteral("searchCounter"))), QStringLiteral("1 of 5"), 15000);
        QVERIFY(!rig_.item(QStringLiteral("searchBusy")));
        // The newest hit has nothing newer, so one arrow is off while the other works. At "5 of 5"
        // it is the other way round.
        QVERIFY(!rig_.item(QStringLiteral("searchNewer"))->isEnabled());
        QVERIFY(rig_.item(QStringLiteral("searchOlder"))->isEnabled());
        QTRY_VERIFY(roleOf(rig_.model(), rig_.model()->rowOf(hits.last()), MessageListModel::LitRole).toBool());
        QTest::qWait(400); // the highlight fades in
        settle(rig_.win());
        QVERIFY(screenshot(rig_.win(), QStringLiteral("chat_page_search")));
        // Four steps lead from hit 1 to hit 5.
        for (int i = 0; i < 4; ++i) click(rig_.win(), rig_.item(QStringLiteral("searchOlder")));
        QCOMPARE(textOf(rig_.item(QStringLiteral("searchCounter"))), QStringLiteral("5 of 5"));
        QVERIFY(!rig_.item(QStringLiteral("searchOlder"))->isEnabled());
        QVERIFY(rig_.item(QStringLiteral("searchNewer"))->isEnabled());
        // The last step ends at message 3, which was not on the first page.
        QTRY_VERIFY_WITH_TIMEOUT(inView(rig_.list(), rig_.row(hits.first())), 10000);
        QTRY_VERIFY(roleOf(rig_.model(), rig_.model()->rowOf(hits.first()), MessageListModel::LitRole).toBool());

        // Nothing found: the notice, and no counter.
        typeInto(rig_.win(), rig_.item(QStringLiteral("searchField")), QStringLiteral("marble"));
        pressEnter(rig_.win());
        QTRY_COMPARE(rig_.toastText(), QStringLiteral("Nothing found in this chat."));
        // The five hits of the search before must be gone as well, or the counter would still show
        // them.
        QVERIFY(!rig_.item(QStringLiteral("searchCounter")));
        QVERIFY(!rig_.item(QStringLiteral("searchOlder"))->isEnabled());
        // A blank field empties the hits without a notice.
        typeInto(rig_.win(), rig_.item(QStringLiteral("searchField")), QStringLiteral("hello"));
        pressEnter(rig_.win());
        // A search with hits comes first, so that there is something for the blank one to empty.
        QTRY_COMPARE_WITH_TIMEOUT(textOf(rig_.item(QStringLiteral("searchCounter"))), QStringLiteral("1 of 5"), 15000);
        typeInto(rig_.win(), rig_.item(QStringLiteral("searchField")), QStringLiteral("   "));
        pressEnter(rig_.win());
        QTRY_VERIFY(!rig_.item(QStringLiteral("searchCounter")));
        // The counter being gone could be a matter of display, so the state's own count is checked
        // too.
        QCOMPARE(rig_.state()->hitCount(), 0);
        // Leaving brings the header back.
        click(rig_.win(), rig_.item(QStringLiteral("leaveSearch")));
        QTRY_VERIFY(rig_.item(QStringLiteral("chatHeader")));
    }

    void searchDropsStaleAnswers() {
        road::Road &r = *rig_.road;
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        // "grout" all through the chat, "late" only among the newest 60.
        for (int i = 0; i < 130; ++i)
            rig_.seed(r.bela,
                      i % 10 == 0 ? QStringLiteral("grout %1").arg(i)
                                  : i >= 100 && i % 7 == 0 ? QStringLiteral("late tile %1").arg(i) : QStringLiteral("tile %1").arg(i),
                      now - (130 - i) * 60000);
        // "grout" is in 13 messages: 0, 10 and so on up to 120. "late" is in four: 105, 112, 119
        // and 126. The first page holds 70 to 129, so all four are loaded from the start, while a
        // full search for "grout" needs the two older pages.
        QVERIFY(waitOpen(r.chat));
        ChatScreenState *st = rig_.state();
        st->setSearching(true);
        QTRY_VERIFY(rig_.item(QStringLiteral("searchField")));
        // The older pages answer slowly, so the first search is still running when the text changes.
        r.svc.delayHead(postPath(r.chat), 600, 2);
        typeInto(rig_.win(), rig_.item(QStringLiteral("searchField")), QStringLiteral("grout"));
        pressEnter(rig_.win());
        // The first search has to be running before the text changes, otherwise there is no late
        // answer to drop.
        QTRY_VERIFY(rig_.item(QStringLiteral("searchBusy")));
        typeInto(rig_.win(), rig_.item(QStringLiteral("searchField")), QStringLiteral("late"));
        pressEnter(rig_.win());
        // Only the second answer counts, also after the first one has come.
        QTRY_COMPARE_WITH_TIMEOUT(textOf(rig_.item(QStringLiteral("searchCounter"))), QStringLiteral("1 of 4"), 15000);
        // Two answers held for 600 ms each take 1200 ms in a row, so this wait outlasts them and a
        // late result of the first search would have shown up by now.
        QTest::qWait(1500);
        QCOMPARE(textOf(rig_.item(QStringLiteral("searchCounter"))), QStringLiteral("1 of 4"));
        QVERIFY(!rig_.item(QStringLiteral("searchBusy")));

        // Text changed without a new search: the answer is dropped, and nothing spins on.
        // (A fresh page: the chat opens again with only its newest page loaded.)
        st = freshSearch(r.chat);
        // freshSearch() gives null when the page did not come up or settle in time, and st is used
        // right below.
        QVERIFY(st);
        // Held long enough that the change of text comes first even on a loaded machine.
        r.svc.delayHead(QString(), 3000, 3);
        typeInto(rig_.win(), rig_.item(QStringLiteral("searchField")), QStringLiteral("grout"));
        pressEnter(rig_.win());
        QTRY_VERIFY(st->searchBusy());
        // No Enter follows, so no new search starts for this text. The running one must still
        // notice that its text is out of date.
        typeInto(rig_.win(), rig_.item(QStringLiteral("searchField")), QStringLiteral("grouting"));
        // Three answers held for 3 seconds each can take 9 seconds, so the limit is set well above
        // that.
        QTRY_VERIFY_WITH_TIMEOUT(!st->searchBusy(), 20000);
        QCOMPARE(st->hitCount(), 0);
        QVERIFY(!rig_.item(QStringLiteral("searchOlder"))->isEnabled());
        QVERIFY(!rig_.item(QStringLiteral("searchBusy")));

        // Leaving while a search runs: its answer never shows.
        st = freshSearch(r.chat);
        QVERIFY(st);
        r.svc.delayHead(QString(), 800, 3);
        typeInto(rig_.win(), rig_.item(QStringLiteral("searchField")), QStringLiteral("grout"));
        pressEnter(rig_.win());
        QTRY_VERIFY(st->searchBusy());
        st->leaveSearch();
        // Checked without a wait: leaving ends the busy state at once, although the request may
        // still be under way.
        QVERIFY(!st->searchBusy());
        // The older page still comes in after the search has been left. Its arrival is the moment
        // when a forgotten search could bring its hits back.
        QTRY_VERIFY_WITH_TIMEOUT(!rig_.store()->view->loadingOlder, 10000);
        // Gives the code that runs after the page has loaded some time to finish before the hits
        // are counted.
        QTest::qWait(200);
        QCOMPARE(st->hitCount(), 0);
        QCOMPARE(st->searchText(), QString());
    }

    void headerStates() {
        road::Road &r = *rig_.road;
        rig_.seed(r.bela, QStringLiteral("Hi"));
        QVERIFY(waitOpen(r.chat));
        // Bela's device is on the live line: online.
        QTRY_COMPARE_WITH_TIMEOUT(textOf(rig_.item(QStringLiteral("chatStatus"))), QStringLiteral("online"), 10000);
        // She types.
        r.b1->open(r.chat);
        // The typing notice is sent from Bela's store, so it travels through the service to Asha's
        // page like a real one.
        r.b1->store->typingNow();
        QTRY_COMPARE_WITH_TIMEOUT(textOf(rig_.item(QStringLiteral("chatStatus"))), QStringLiteral("typing …"), 10000);
        // The colour sets "typing …" apart from a plain status, so it is checked along with the
        // text.
        QCOMPARE(rig_.item(QStringLiteral("chatStatus"))->property("color").value<QColor>(), QColor(0x00, 0xa8, 0x84));
        settle(rig_.win());
        QVERIFY(screenshot(rig_.win(), QStringLiteral("chat_page_typing")));
        // The typing notice ends by itself.
        rig_.road->a1->clock.now += 60000;
        // The device's clock was put forward by a minute, so the test need not sit through the
        // notice's real duration. The status then falls back to what it was before, as Bela is
        // still connected.
        QTRY_COMPARE_WITH_TIMEOUT(textOf(rig_.item(QStringLiteral("chatStatus"))), QStringLiteral("online"), 15000);
    }

    void groupHeaderAndNames() {
        road::Road &r = *rig_.road;
        const QString carl = r.svc.addUser(QStringLiteral("carl@example.com"), QStringLiteral("carl"), QStringLiteral("9876500001"));
        const QString dee = r.svc.addUser(QStringLiteral("dee@example.com"), QStringLiteral("dee"), QStringLiteral("9876500002"));
        const QString group = r.svc.chats().addGroup(QStringLiteral("tile crew"), {r.asha, r.bela, carl, dee});
        // The group was made directly at the service, so the store does not know it until its list
        // is read again.
        QCoro::waitFor(rig_.store()->reloadList());
        QTRY_VERIFY(rig_.store()->chatOf(group));
        // The last argument puts the message into the group instead of the rig's one-to-one chat.
        rig_.seed(r.bela, QStringLiteral("Who brings the saw?"), 0, {}, {}, group);
        rig_.seed(carl, QStringLiteral("I do"), 0, {}, {}, group);
        rig_.seed(carl, QStringLiteral("And the blades"), 0, {}, {}, group);
        // Dee leaves from her own device.
        road::Gadget deesPhone(r.svc, r.ca, dee);
        // Dee needs a running device of her own, because leaving is done through the store of the
        // one who leaves.
        QVERIFY(deesPhone.start());
        QCOMPARE(QCoro::waitFor(deesPhone.store->exitGroup(group)), std::nullopt);
        QVERIFY(waitOpen(group));
        MessageListModel *m = rig_.model();
        // The three seeded messages are the least to expect. Dee's leaving may show as a row too,
        // so the count is not fixed.
        QTRY_VERIFY(rowCount() >= 3);
        // The group was made as "tile crew", and the title shows it with a capital.
        QCOMPARE(textOf(rig_.item(QStringLiteral("chatTitle"))), QStringLiteral("Tile crew"));
        // Four were put into the group and Dee has left, so three remain.
        QTRY_COMPARE(textOf(rig_.item(QStringLiteral("chatStatus"))), QStringLiteral("3 members"));
        QVERIFY(!rig_.item(QStringLiteral("videoCall")));
        QVERIFY(!rig_.item(QStringLiteral("voiceCall")));
        // The first of a run names its sender, the next does not and sits closer.
        int blades = -1;
        // The row is searched for by its text, since a notice about Dee would shift the numbers.
        // The row found stays in blades for the checks below.
        const auto findBlades = [&] {
            for (int i = 0; i < rowCount(); ++i)
                if (roleOf(m, i, MessageListModel::TextRole).toString() == QLatin1String("And the blades")) blades = i;
            return blades >= 0;
        };
        QTRY_VERIFY_WITH_TIMEOUT(findBlades(), 10000);
        // Rows run from new to old, so blades + 1 is Carl's message before it, the first of his
        // run, and blades + 2 is Bela's.
        QCOMPARE(roleOf(m, blades + 1, MessageListModel::NameRole).toString(), QStringLiteral("Carl"));
        QCOMPARE(roleOf(m, blades, MessageListModel::NameRole).toString(), QString());
        // The smaller gap goes with the missing name: both mark a bubble that continues the run of
        // the same sender.
        QCOMPARE(roleOf(m, blades, MessageListModel::GapRole).toInt(), 2);
        QCOMPARE(roleOf(m, blades + 2, MessageListModel::NameRole).toString(), QStringLiteral("Bela"));
        settle(rig_.win());
        QVERIFY(screenshot(rig_.win(), QStringLiteral("chat_page_group")));
    }

    void leftGroupShowsItsNotice() {
        road::Road &r = *rig_.road;
        const QString group = r.svc.chats().addGroup(QStringLiteral("old crew"), {r.asha, r.bela});
        // As the group was made behind the store's back, the list is read again before the store
        // is asked to leave it.
        QCoro::waitFor(rig_.store()->reloadList());
        QTRY_VERIFY(rig_.store()->chatOf(group));
        rig_.seed(r.bela, QStringLiteral("Bye"), 0, {}, {}, group);
        // Asha leaves before the page is opened, so the page has to come up in its closed state
        // from the start.
        QCOMPARE(QCoro::waitFor(rig_.store()->exitGroup(group)), std::nullopt);
        QVERIFY(waitOpen(group));
        QTRY_VERIFY(rig_.item(QStringLiteral("closedNotice")));
        QCOMPARE(textOf(rig_.item(QStringLiteral("noticeText"))), QStringLiteral("You are no longer in this group."));
        QVERIFY(!rig_.item(QStringLiteral("unblockButton")));
        // The notice stands in place of the composer, so there is nothing to write with in a group
        // one has left.
        QVERIFY(!rig_.item(QStringLiteral("composerSlot")));
        settle(rig_.win());
        QVERIFY(screenshot(rig_.win(), QStringLiteral("chat_page_left")));
    }

    void callButtonsNameThePerson() {
        road::Road &r = *rig_.road;
        struct Placed { QString chat, name, user; bool video; };
        QList<Placed> placed;
        // The placer is reached through the class and not through a page, so it is set before the
        // chat is opened. The lambda notes each call in placed and starts nothing.
        ChatScreenState::callPlacer() = [&](const QString &chat, const QString &name, const QString &user,
                                            const std::optional<QString> &, bool video) {
            placed.append({chat, name, user, video});
        };
        QVERIFY(waitOpen(r.chat));
        click(rig_.win(), rig_.item(QStringLiteral("videoCall")));
        click(rig_.win(), rig_.item(QStringLiteral("voiceCall")));
        // The lambda holds placed by reference, so it has to be taken out before this function
        // ends and placed is gone.
        ChatScreenState::callPlacer() = nullptr;
        // One entry for each button, in the order clicked: video first, then voice. The same
        // person and chat are expected, with the video flag as the difference.
        QCOMPARE(placed.size(), 2);
        QCOMPARE(placed.at(0).chat, r.chat);
        QCOMPARE(placed.at(0).name, QStringLiteral("Bela"));
        QCOMPARE(placed.at(0).user, r.bela);
        QVERIFY(placed.at(0).video);
        QVERIFY(!placed.at(1).video);
    }

    void reopensWhenComingBackOnTop() {
        road::Road &r = *rig_.road;
        rig_.seed(r.bela, QStringLiteral("First chat"));
        QVERIFY(waitOpen(r.chat));
        // A new user and a chat with Asha are made at the service alone, hence the reload on the
        // next line.
        const QString other = r.svc.addChat({r.asha, r.svc.addUser(QStringLiteral("dee@example.com"), QStringLiteral("Dee"))});
        QCoro::waitFor(rig_.store()->reloadList());
        // Another chat opened over this one takes the store's open chat.
        rig_.nav.showChatPage(rig_.nav.chatScreenFor(other));
        // The store holds one open chat at a time, so the first chat's view has been replaced here
        // while its page still lies underneath.
        QTRY_VERIFY_WITH_TIMEOUT(rig_.store()->view && rig_.store()->view->chat == other && !rig_.store()->view->loading, 10000);
        // Going back opens the first chat again.
        QMetaObject::invokeMethod(rig_.root, "popTop");
        // Both the chat id and the end of loading are waited for, as the view of the other chat
        // stays in place until the first one is opened again.
        QTRY_VERIFY_WITH_TIMEOUT(rig_.store()->view && rig_.store()->view->chat == r.chat && !rig_.store()->view->loading, 10000);
        QTRY_COMPARE(roleOf(rig_.model(), 0, MessageListModel::TextRole).toString(), QStringLiteral("First chat"));
        // Closing the page closes its chat in the store.
        rig_.close();
        // The chat is closed in the store after the page goes, so this is waited for.
        QTRY_VERIFY(!rig_.store()->view);
    }
};

// The test class is defined in this .cpp, so its moc output is included below, after the class.
QTEST_MAIN(ChatPageScreen)
#include "test_screen_chat_page.moc"
