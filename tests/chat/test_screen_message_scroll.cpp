// The message list scrolled a long way back, as a reader of an old chat does: the
// rows are reused all the way, so what the JavaScript collector has to walk must
// not grow with the rows passed; and the reactions under a bubble sit side by
// side, not one per line.
#include "chat/chat_screen.h"
#include "core/api.h"
#include "core/key_ring.h"
#include "core/settings.h"
#include "core/store.h"
#include "facilities/secure_store.h"
#include "shell/main.h"
#include "ui/navigator.h"
#include "ui/screen_support.h"

#include <QJsonObject>
#include <QLoggingCategory>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QRegularExpression>
#include <QTest>

using namespace quel;
using namespace quel::screens;

namespace {

const QString kChat = QStringLiteral("c1");

// The live objects the collector marked in its last run, from its own statistics.
qint64 lastMarked = -1;
QtMessageHandler previousHandler = nullptr;

void gcLines(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (context.category && QLatin1String(context.category).startsWith(QLatin1String("qt.qml.gc."))) {
        static const QRegularExpression marked(QStringLiteral("(\\d+)\\s+objects marked"));
        const QRegularExpressionMatch m = marked.match(message);
        if (m.hasMatch()) lastMarked = m.captured(1).toLongLong();
        return;
    }
    previousHandler(type, context, message);
}

// The message list as the chat page lays it out, over the page's own state and rows.
const QByteArray kMessageList = R"(
import QtQuick
import Quelmo
Item {
    id: root
    required property QtObject store
    ChatScreenState { id: st; store: root.store; chatId: "c1" }
    ListView {
        objectName: "messageList"
        anchors.fill: parent
        model: st.model
        verticalLayoutDirection: ListView.BottomToTop
        reuseItems: true
        cacheBuffer: 600
        delegate: MessageRow { state: st; pageWidth: root.width }
    }
}
)";

} // namespace

class TestScreenMessageScroll : public QObject {
    Q_OBJECT

    MemorySecureStore secure;
    std::unique_ptr<Api> api;
    std::unique_ptr<KeyRing> ring;
    std::unique_ptr<QuelStore> store;
    std::unique_ptr<QQuickView> view;
    QQuickItem *list = nullptr;
    int rowsFar = 21000;

    // The open chat with `n` messages of varied length; every seventh has two
    // reactions, now and then one quotes another.
    void fill(int n)
    {
        ChatView v(kChat, QStringLiteral("bela"));
        v.loading = false;
        v.info = QJsonObject{{QStringLiteral("kind"), QStringLiteral("direct")},
                             {QStringLiteral("other"), QStringLiteral("bela")},
                             {QStringLiteral("people"),
                              QJsonObject{{QStringLiteral("bela"), QJsonObject{{QStringLiteral("name"), QStringLiteral("Bela")}}},
                                          {QStringLiteral("me"), QJsonObject{{QStringLiteral("name"), QStringLiteral("Asha")}}}}}};
        static const QString words = QStringLiteral(
            "the tiles came in this morning and the grout is on its way so we can start laying the kitchen floor "
            "tomorrow if the weather holds and the plumber finishes the pipes under the sink before noon ");
        const qint64 start = QDateTime::currentMSecsSinceEpoch() - qint64(n) * 36 * 60000;
        v.msgs.reserve(n);
        for (int i = 0; i < n; ++i) {
            Msg m;
            m.id = QString::number(i + 1);
            m.chat = kChat;
            m.from = i % 3 == 0 ? QStringLiteral("me") : QStringLiteral("bela");
            m.at = start + qint64(i) * 36 * 60000;
            QJsonObject body{{QStringLiteral("t"), words.left(12 + (i * 37) % (words.size() - 12))}};
            if (i % 9 == 4)
                body.insert(QStringLiteral("r"), QJsonObject{{QStringLiteral("id"), QString::number(i)},
                                                             {QStringLiteral("from"), QStringLiteral("me")},
                                                             {QStringLiteral("s"), QStringLiteral("the tiles came in")}});
            m.body = body;
            v.msgs.append(m);
            if (i % 7 == 0)
                v.reacts.insert(m.id, {Reaction{QStringLiteral("bela"), QStringLiteral("👍")},
                                       Reaction{QStringLiteral("me"), QStringLiteral("❤")}});
            // Now and then many different ones: more chips than a plain row holds.
            if (i % 31 == 5)
                v.reacts.insert(m.id, {Reaction{QStringLiteral("bela"), QStringLiteral("👍")},
                                       Reaction{QStringLiteral("me"), QStringLiteral("❤")},
                                       Reaction{QStringLiteral("u3"), QStringLiteral("😂")},
                                       Reaction{QStringLiteral("u4"), QStringLiteral("😮")},
                                       Reaction{QStringLiteral("u5"), QStringLiteral("🙏")}});
        }
        store->view = std::move(v);
        store->notifyListeners();
    }

    int topIndex() const
    {
        int at = -1;
        QMetaObject::invokeMethod(list, "indexAt", Q_RETURN_ARG(int, at), Q_ARG(qreal, 10),
                                  Q_ARG(qreal, list->property("contentY").toReal() + 10));
        return at;
    }

    // Scrolls back a screenful less a little each frame until the top row is `row`.
    void scrollTo(int row)
    {
        const qreal step = view->height() * 0.8;
        for (int frames = 0; topIndex() < row && frames < 100000; ++frames) {
            list->setProperty("contentY", list->property("contentY").toReal() - step);
            view->grabWindow();
        }
    }

    qint64 marked()
    {
        lastMarked = -1;
        view->engine()->collectGarbage();
        return lastMarked;
    }

private slots:
    void initTestCase()
    {
        registerQmlTypes();
        previousHandler = qInstallMessageHandler(gcLines);
        // Read when the engine is made: its collector then reports each run.
        QLoggingCategory::setFilterRules(QStringLiteral("qt.qml.gc.allocatorStats.debug=true"));
        api = std::make_unique<Api>(&secure, Settings{});
        ring = std::make_unique<KeyRing>(api.get(), &secure);
        store = std::make_unique<QuelStore>(api.get(), ring.get());
        store->userId = QStringLiteral("me");
        store->phase = Phase::ready;
        Chat c;
        c.id = kChat;
        c.kind = QStringLiteral("direct");
        c.title = QStringLiteral("Bela");
        c.other = QStringLiteral("bela");
        store->chats = {c};
        store->chatsLoaded = true;
        fill(22000);

        view = std::make_unique<QQuickView>();
        view->resize(520, 780);
        view->setResizeMode(QQuickView::SizeRootObjectToView);
        auto *component = new QQmlComponent(view->engine(), view.get());
        component->setData(kMessageList, QUrl(QStringLiteral("qrc:/quel/qml/TestScroll.qml")));
        QVERIFY2(component->isReady(), qPrintable(component->errorString()));
        QObject *o = component->createWithInitialProperties({{QStringLiteral("store"), QVariant::fromValue<QObject *>(store.get())}});
        view->setContent(QUrl(), component, o);
        view->show();
        view->grabWindow();
        list = qobject_cast<QQuickItem *>(o)->findChild<QQuickItem *>(QStringLiteral("messageList"));
        QVERIFY(list);
    }

    void cleanupTestCase()
    {
        qInstallMessageHandler(previousHandler);
        view.reset();
        store.reset();
    }

    // Two reactions under one bubble: both chips on one line, the row tall enough
    // for one line of them.
    void reactionsSitSideBySide()
    {
        QMetaObject::invokeMethod(list, "positionViewAtBeginning");
        view->grabWindow();
        QQuickItem *row = nullptr;
        for (int i = 0; i < 40 && !row; ++i) {
            // Newest first: message 21995 (index 21994) is the newest with reactions.
            row = shown(list, QStringLiteral("msgRow_21995"));
            if (!row) {
                list->setProperty("contentY", list->property("contentY").toReal() - 200);
                view->grabWindow();
            }
        }
        QVERIFY(row);
        QQuickItem *thumb = shown(row, QStringLiteral("reaction_👍"));
        QQuickItem *heart = shown(row, QStringLiteral("reaction_❤"));
        QVERIFY(thumb && heart);
        const QPointF t = thumb->mapToScene({0, 0});
        const QPointF h = heart->mapToScene({0, 0});
        QCOMPARE(t.y(), h.y());
        QVERIFY(std::abs(t.x() - h.x()) >= std::min(thumb->width(), heart->width()));
        QVERIFY(heart->property("mineChip").toBool());
        QVERIFY(!thumb->property("mineChip").toBool());
        QVERIFY(screenshot(view.get(), QStringLiteral("message_scroll_reactions")));
    }

    // 20,000 rows scrolled one screenful at a time: the collector's live objects
    // after it are about what they were after the first 2,000.
    void theCollectorsObjectsStayFlat()
    {
        QMetaObject::invokeMethod(list, "positionViewAtBeginning");
        view->grabWindow();
        scrollTo(2000);
        const qint64 warm = marked();
        QVERIFY2(warm > 0, "the collector gave no statistics");
        scrollTo(rowsFar);
        QVERIFY(topIndex() >= rowsFar);
        const qint64 after = marked();
        QVERIFY(screenshot(view.get(), QStringLiteral("message_scroll_far_back")));
        qInfo("objects the collector marked: %lld after 2,000 rows, %lld after %d", warm, after, rowsFar);
        QVERIFY2(after < warm + warm / 4, qPrintable(QStringLiteral("%1 -> %2").arg(warm).arg(after)));
    }
};

QTEST_MAIN(TestScreenMessageScroll)
#include "test_screen_message_scroll.moc"
