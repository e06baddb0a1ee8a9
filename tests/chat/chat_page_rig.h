#pragma once
// The chat page on screen for Asha's first device, with Bela on her own device
// talking to her through the local service in this process (and Asha's second
// device). The page is pushed by the navigator on a plain root stack.
#include "core/road_rig.h"
#include "ui/screen_support.h"

#include "chat/chat_screen.h"
#include "core/crypto.h"
#include "shell/main.h"
#include "ui/blocks.h"
#include "ui/navigator.h"

#include <QJsonDocument>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickView>

namespace quel::screens {

inline const char *kRootQml = R"(
import QtQuick
import QtQuick.Controls.Basic
Item {
    id: app
    property alias stack: stack
    StackView { id: stack; objectName: "rootStack"; anchors.fill: parent }
    function pushPage(url, properties) { return stack.push(url, properties || {}, StackView.Immediate) }
    function replacePage(url, properties) { return stack.replace(url, properties || {}, StackView.Immediate) }
    function closeAll() { stack.clear(StackView.Immediate) }
    function popTop() { if (stack.depth > 1) stack.pop(StackView.Immediate) }
    function popToFirst() { if (stack.depth > 1) stack.pop(stack.get(0), StackView.Immediate) }
}
)";

struct ChatPageRig {
    std::unique_ptr<road::Road> road;
    std::unique_ptr<QQuickView> view;
    QQuickItem *root = nullptr;
    Navigator nav;

    QuelStore *store() const { return road->a1->store.get(); }
    QQuickWindow *win() const { return view.get(); }

    bool start(QSize size = {520, 760}) {
        registerQmlTypes();
        toastMs = 60000;
        road = std::make_unique<road::Road>();
        // The devices' clocks read the real time, as the service's does: day chips and times agree.
        for (road::Gadget *g : {road->a1.get(), road->a2.get(), road->b1.get()}) g->clock.now = QDateTime::currentMSecsSinceEpoch();
        if (!road->startAll()) return false;
        // The live line up too: its first event on a loaded machine would otherwise
        // come while a test runs, with a catch-up read of the open chat.
        if (!road::eventually([&] { return store()->chatsLoaded && store()->liveUp; }, 10000)) return false;
        view = std::make_unique<QQuickView>();
        view->resize(size);
        QQmlComponent c(view->engine());
        c.setData(kRootQml, QUrl(QStringLiteral("qrc:/quel/qml/TestRoot.qml")));
        root = qobject_cast<QQuickItem *>(c.create());
        if (!root) {
            qWarning() << c.errors();
            return false;
        }
        root->setParentItem(view->contentItem());
        root->setSize(size);
        nav.setRoot(root);
        nav.setStore(store());
        view->show();
        return QTest::qWaitForWindowExposed(view.get());
    }

    void stop() {
        view.reset();
        road.reset();
    }

    // The chat page for a chat of Asha's list, pushed like the chat list does.
    QQuickItem *open(const QString &chatId, const QVariantMap &extra = {}) {
        QVariantMap screen = nav.chatScreenFor(chatId);
        for (auto it = extra.constBegin(); it != extra.constEnd(); ++it) screen.insert(it.key(), it.value());
        nav.showChatPage(screen);
        return page();
    }
    QQuickItem *page() const { return shown(root, QStringLiteral("chatScreen")); }
    ChatScreenState *state() const {
        QQuickItem *p = page();
        return p ? qobject_cast<ChatScreenState *>(p->property("screenState").value<QObject *>()) : nullptr;
    }
    MessageListModel *model() const { return state() ? state()->model() : nullptr; }
    QQuickItem *item(const QString &name) const { return shown(page(), name); }
    QQuickItem *list() const { return item(QStringLiteral("messageList")); }
    // The built row of a message, when it is on screen.
    QQuickItem *row(const QString &msgId) const { return shown(list(), QStringLiteral("msgRow_") + msgId); }
    QString toastText() const { return textOf(shown(view->contentItem(), QStringLiteral("toastText"))); }
    // Closes every page on the stack.
    void close() { QMetaObject::invokeMethod(root, "closeAll"); }

    // A text message stored earlier, sealed with the chat key as the sender's device
    // would; `at` in epoch ms (0: now), `more` joins the stored fields and `body`
    // the sealed body.
    QString seed(const QString &from, const QString &text, qint64 at = 0, const QJsonObject &more = {},
                 const QJsonObject &bodyMore = {}, const QString &chatId = {}) {
        const QString c = chatId.isEmpty() ? road->chat : chatId;
        const auto kid = test::run(road->a1->ring->keyToWrite(c));
        if (!kid.ok()) qFatal("no key to write with");
        const QByteArray key = *road->a1->ring->keyOf(c, *kid.value);
        QJsonObject body = bodyMore;
        body.insert(QStringLiteral("t"), text);
        const QString plain = QString::fromUtf8(QJsonDocument(body).toJson(QJsonDocument::Compact));
        const SealedText s = sealBody(key, c, *kid.value, from, plain);
        QJsonObject fields = more;
        fields.insert(QStringLiteral("kid"), *kid.value);
        fields.insert(QStringLiteral("iv"), s.iv);
        fields.insert(QStringLiteral("ct"), s.ct);
        if (at) fields.insert(QStringLiteral("at"), at);
        return road->svc.messages().seed(c, from, fields);
    }
};

} // namespace quel::screens
