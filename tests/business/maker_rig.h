#pragma once
// A maker account on the local service of this process with its own signed-in
// device, and a window that shows one of the maker screens (a leads panel, the
// maker-account section, the CRM card) the way the app's pages embed them.
#include "business/screen_rig.h"
#include "core/road_rig.h"

#include "service/maker.h"

#include <QQmlComponent>

namespace quel::maker {

using road::Gadget;

struct MakerRig {
    QTemporaryDir dir;
    service::LocalService svc;
    QString ca;
    QString user;
    std::unique_ptr<Gadget> device;
    screens::Window window;
    QQuickItem *host = nullptr;

    MakerRig()
    {
        if (!svc.listen()) qFatal("local service did not start");
        ca = test::writeCa(dir, svc.caPem());
        user = svc.addUser(QStringLiteral("asha@example.com"), QStringLiteral("Asha Verma"), QStringLiteral("9876500001"));
        device = std::make_unique<Gadget>(svc, ca, user);
    }
    ~MakerRig()
    {
        delete host;
        host = nullptr;
        device.reset();
        QTest::qWait(30);
    }
    service::Maker &maker() { return svc.maker(); }

    // Shows `body` (QML that may use `host.store`) in the window, filling it.
    bool show(const QString &body, QSize size = {1000, 760})
    {
        if (!window.show(size)) return false;
        const QString qml = QStringLiteral("import QtQuick\nimport QtQuick.Controls.Basic\nimport QtQuick.Layouts\n"
                                           "import Quelmo\nItem {\n id: host\n property QtObject store\n"
                                           " Rectangle { anchors.fill: parent; color: \"#f0f2f5\" }\n") +
                            body + QStringLiteral("\n}\n");
        auto *c = new QQmlComponent(window.view->engine(), window.view.get());
        c->setData(qml.toUtf8(), QUrl(QStringLiteral("qrc:/quel/qml/MakerTestHost.qml")));
        if (!c->isReady()) {
            qWarning() << c->errors();
            return false;
        }
        QVariantMap props{{QStringLiteral("store"), QVariant::fromValue<QObject *>(device->store.get())}};
        host = qobject_cast<QQuickItem *>(c->createWithInitialProperties(props));
        if (!host) {
            qWarning() << c->errors();
            return false;
        }
        host->setParentItem(window.root);
        host->setSize(window.root->size());
        QObject::connect(window.root, &QQuickItem::widthChanged, host, [this] { host->setWidth(window.root->width()); });
        QObject::connect(window.root, &QQuickItem::heightChanged, host, [this] { host->setHeight(window.root->height()); });
        return true;
    }
    QQuickItem *item(const QString &name) const { return window.item(name); }
    QString text(const QString &name) const { return screens::textOf(item(name)); }
    // Every shown item of that name, in creation order.
    QList<QQuickItem *> all(const QString &name) const { return allIn(window.top(), name); }
    // The shown items of that name under `root`, in the order they are laid out
    // (visual children: a Repeater's or a list's rows are found too).
    static QList<QQuickItem *> allIn(QQuickItem *root, const QString &name)
    {
        QList<QQuickItem *> out;
        std::function<void(QQuickItem *)> walk = [&](QQuickItem *item) {
            for (QQuickItem *child : item->childItems()) {
                if (!child->isVisible()) continue;
                if (child->objectName() == name) out << child;
                walk(child);
            }
        };
        if (root) walk(root);
        return out;
    }
    bool popupSettled() const
    {
        QQuickItem *f = item(QStringLiteral("popupFrame"));
        return f && f->opacity() >= 1.0;
    }
    // Answers the confirm dialog on screen: its action, or "Not now".
    bool answer(bool yes, const QString &title = {})
    {
        if (!QTest::qWaitFor([this] { return item(QStringLiteral("confirmAction")) != nullptr; }, 5000)) return false;
        if (!title.isEmpty() && text(QStringLiteral("confirmTitle")) != title) {
            qWarning() << "dialog title" << text(QStringLiteral("confirmTitle"));
            return false;
        }
        QTest::qWait(250); // the dialog's opening has run
        screens::click(window.win(), item(yes ? QStringLiteral("confirmAction") : QStringLiteral("confirmCancel")));
        return QTest::qWaitFor([this] { return item(QStringLiteral("confirmAction")) == nullptr; }, 5000);
    }
};

} // namespace quel::maker
