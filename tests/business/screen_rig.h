#pragma once
// A window with a plain page, as the app's root shows one, on which the order
// screens open their popups and windows. Screenshots go under the build folder.
#include "ui/screen_support.h"

#include "business/order_chat.h"
#include "ui/blocks.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickView>
#include <memory>

namespace quel::screens {

inline const char *kOrderRootQml = R"(
import QtQuick
Rectangle {
    id: app
    objectName: "appRoot"
    color: "#f0f2f5"
    // Something to see through the blur.
    Repeater {
        model: 8
        Rectangle {
            required property int index
            x: 40 + (index % 4) * 250
            y: 60 + Math.floor(index / 4) * 320
            width: 210; height: 260; radius: 16
            color: ["#00a884", "#8b5cf6", "#fb923c", "#38bdf8"][index % 4]
            Text { anchors.centerIn: parent; text: "Site " + (index + 1); color: "white"; font.pixelSize: 22 }
        }
    }
}
)";

struct Window {
    std::unique_ptr<QQuickView> view;
    QQuickItem *root = nullptr;

    bool show(QSize size = {1100, 760}, const QString &title = {})
    {
        registerBusinessTypes();
        view = std::make_unique<QQuickView>();
        view->setTitle(title);
        view->setResizeMode(QQuickView::SizeRootObjectToView);
        // The view keeps the component; it must outlive this call.
        auto *c = new QQmlComponent(view->engine(), view.get());
        c->setData(kOrderRootQml, QUrl(QStringLiteral("qrc:/quel/qml/OrderTestRoot.qml")));
        root = qobject_cast<QQuickItem *>(c->create());
        if (!root) {
            qWarning() << c->errors();
            return false;
        }
        view->setContent(QUrl(), c, root);
        view->resize(size);
        view->show();
        return QTest::qWaitForWindowExposed(view.get());
    }
    QQuickWindow *win() const { return view.get(); }
    QQuickItem *top() const { return view->contentItem(); }
    QQuickItem *item(const QString &name) const { return shown(top(), name); }
    QString toastText() const { return textOf(shown(top(), QStringLiteral("toastText"))); }
};

} // namespace quel::screens
