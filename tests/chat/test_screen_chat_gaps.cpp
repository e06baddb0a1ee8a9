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
    qreal fromNewest() const { return rig_.list()->property("fromNewest").toReal(); }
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
        QVERIFY(screenshot(rig_.win(), QStringLiteral("gaps_sent_while_scrolled_back")));
    }
};

QTEST_MAIN(ChatGapsScreen)
#include "test_screen_chat_gaps.moc"
