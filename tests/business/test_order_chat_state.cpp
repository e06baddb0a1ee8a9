// The order chat page's pulling, without its screen: answers that come in pages
// leave no hole, one pull runs at a time with one more queued, and messages the
// page has taken are never taken twice.
#include "business/order_rig.h"

#include "business/order_chat.h"

#include <QTest>

using namespace quel;
using namespace quel::orders;

namespace {

// Runs the page's state against the rig with no screen: begin gets two null pointers. The first
// pull may still be under way when the constructor returns, so the tests wait for loaded() or for
// rows before they go on.
struct Page {
    OrderChatScreenState state;
    Page(OrderRig &rig, Gadget *g)
    {
        state.setStore(g->store.get());
        state.setOrder(QVariantMap{{QStringLiteral("id"), rig.order}});
        state.begin(nullptr, nullptr);
    }
    QStringList texts()
    {
        QStringList out;
        // A message without text gives an empty string, so the list keeps one entry for each row.
        for (const OM &m : state.model()->rows()) out << m.text.value_or(QString());
        return out;
    }
};

} // namespace

class TestOrderChatState : public QObject {
    Q_OBJECT

private slots:
    // Runs before each test and so before a Page exists. Ten minutes is far longer than the waits
    // below.
    void init() { OrderChatScreenState::pollMs = 600000; } // only the pulls a test asks for

    void pagedAnswersLeaveNoHole()
    {
        OrderRig rig;
        QVERIFY(rig.startAll());
        for (int i = 1; i <= 7; ++i) rig.send(i % 2 ? rig.p1.get() : rig.c1.get(), QStringLiteral("m%1").arg(i));
        // Set before the page begins, so the seven messages come as three, three and one.
        rig.svc.orders().pageSize = 3;
        Page page(rig, rig.c1.get());
        QTRY_VERIFY(page.state.loaded());
        // The answer says there are 7; only 3 came.
        QCOMPARE(page.state.pulled()->value(QLatin1String("last")).toInt(), 7);
        QCOMPARE(page.texts(), (QStringList{"m1", "m2", "m3"}));
        // The page's own mark stays at what it has taken. If it jumped to the answer's 7, the next
        // pull would ask past m4 to m7 and lose them.
        QCOMPARE(page.state.last(), qint64(3));
        page.state.pull();
        QTRY_COMPARE(page.texts().size(), 6);
        page.state.pull();
        QTRY_COMPARE(page.texts(), (QStringList{"m1", "m2", "m3", "m4", "m5", "m6", "m7"}));
        QCOMPARE(page.state.last(), qint64(7));
    }

    void onePullAtATimeAndOneMore()
    {
        OrderRig rig;
        QVERIFY(rig.startAll());
        Page page(rig, rig.c1.get());
        QTRY_VERIFY(page.state.loaded());
        const QString path = QStringLiteral("/api/jobs/%1/chat").arg(rig.order);
        const int before = rig.svc.requestCount(path);
        rig.svc.delayHead(path, 600);
        // The first call sends its request and the second is queued behind it. The other three
        // fold into the queued one, so five calls make two requests.
        for (int i = 0; i < 5; ++i) page.state.pull();
        QTest::qWait(100);
        QCOMPARE(rig.svc.requestCount(path), before + 1);
        // Long enough for the 600 ms answer and for a second one held as long.
        QTest::qWait(1200);
        QCOMPARE(rig.svc.requestCount(path), before + 2);
        QTest::qWait(300);
        QCOMPARE(rig.svc.requestCount(path), before + 2);
    }

    void messagesAlreadyTakenAreNotTakenAgain()
    {
        OrderRig rig;
        QVERIFY(rig.startAll());
        rig.send(rig.p1.get(), QStringLiteral("one"));
        rig.send(rig.p1.get(), QStringLiteral("two"));
        Page page(rig, rig.c1.get());
        QTRY_COMPARE(page.texts().size(), 2);
        // The service sends the same two again, and one of them twice.
        QJsonObject again = rig.pull(rig.c1.get());
        QJsonArray list = again.value(QLatin1String("messages")).toArray();
        // The list becomes one, two, two: a repeat inside the answer as well as of the rows.
        list.append(list.at(1));
        again.insert(QStringLiteral("messages"), list);
        // Status 200 makes this body count as a successful answer.
        rig.svc.failWith(QStringLiteral("/api/jobs/%1/chat").arg(rig.order), 200, QJsonDocument(again).toJson());
        page.state.pull();
        // A fixed wait, because the right outcome is no change and a retrying check would pass at
        // once.
        QTest::qWait(300);
        QCOMPARE(page.texts(), (QStringList{"one", "two"}));
    }

    void aClosedPageChangesNothing()
    {
        OrderRig rig;
        QVERIFY(rig.startAll());
        Page page(rig, rig.c1.get());
        QTRY_VERIFY(page.state.loaded());
        const QString path = QStringLiteral("/api/jobs/%1/chat").arg(rig.order);
        rig.send(rig.p1.get(), QStringLiteral("late"));
        rig.svc.delayHead(path, 400);
        page.state.pull();
        // Ends the page while its answer is held back, so the answer with "late" arrives after the
        // close.
        page.state.end();
        QTest::qWait(700);
        QCOMPARE(page.texts(), QStringList());
        const int count = rig.svc.requestCount(path);
        page.state.pull();
        QTest::qWait(100);
        QCOMPARE(rig.svc.requestCount(path), count);
    }
};

QTEST_MAIN(TestOrderChatState)
#include "test_order_chat_state.moc"
