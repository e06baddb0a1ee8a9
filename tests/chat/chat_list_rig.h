#pragma once
// The signed-in app started on the home page's chat list (the demo world's twelve
// chats shown, the gate's fade over), with the ways to find what it shows: rows by
// name, scrolled into view as a user would, and items anywhere on screen.
#include "chat/home_rig.h"

#include "chat/chat_list_model.h"

namespace quel::screens {

struct ChatListRig : HomeRig {
    static constexpr int kDemoChats = 12;

    // Started, and the list shows the demo chats once the home page is in.
    bool startOnList(QSize size) {
        if (!start(size)) return false;
        QQuickItem *home = nullptr;
        return QTest::qWaitFor([&] { return (home = item(QStringLiteral("homeScreen"))) != nullptr; }, 20000)
               && QTest::qWaitFor([&] { return model() && model()->count() == kDemoChats; }, 20000)
               && QTest::qWaitFor([&] { return home->opacity() == 1.0; }, 20000);
    }

    QQuickItem *list() const { return item(QStringLiteral("chatList")); }
    ChatListModel *model() const {
        return list() ? qobject_cast<ChatListModel *>(list()->property("model").value<QObject *>()) : nullptr;
    }
    int rowOfName(const QString &name) const {
        for (int i = 0; model() && i < model()->count(); ++i)
            if (model()->rows().at(i).name == name) return i;
        return -1;
    }
    // The row item on screen for a shown name, scrolled into view first.
    QQuickItem *rowItem(const QString &name) const {
        QQuickItem *l = list();
        auto *content = l ? l->property("contentItem").value<QQuickItem *>() : nullptr;
        if (!content) return nullptr;
        const int at = rowOfName(name);
        if (at >= 0) QMetaObject::invokeMethod(l, "positionViewAtIndex", Q_ARG(int, at), Q_ARG(int, 4));
        settle(view());
        const qreal top = l->property("contentY").toReal();
        for (QQuickItem *r : content->childItems())
            if (r->objectName() == QLatin1String("chatRow") && r->isVisible() && r->property("name").toString() == name
                && r->y() >= top && r->y() + r->height() <= top + l->height())
                return r;
        return nullptr;
    }
    // The chat open in the desk pane.
    QQuickItem *paneChat() const {
        QQuickItem *pane = item(QStringLiteral("deskPane"));
        return pane ? shown(pane, QStringLiteral("chatScreen")) : nullptr;
    }
};

} // namespace quel::screens
