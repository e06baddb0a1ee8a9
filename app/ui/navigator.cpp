#include "ui/navigator.h"

#include "ui/blocks.h"

#include <QQuickWindow>

#include <QQmlProperty>

namespace quel {

void Navigator::setRoot(QQuickItem *root) {
    if (root_ == root) return;
    if (root_) disconnect(root_, nullptr, this, nullptr);
    root_ = root;
    if (root_) {
        const int signal = root_->metaObject()->indexOfSignal("depthChanged()");
        if (signal >= 0)
            connect(root_, root_->metaObject()->method(signal), this,
                    metaObject()->method(metaObject()->indexOfSignal("depthChanged()")));
    }
    emit rootChanged();
    emit depthChanged();
}

int Navigator::depth() const {
    return root_ ? QQmlProperty::read(root_, QStringLiteral("depth")).toInt() : 0;
}

QQuickItem *Navigator::push(const QUrl &page, const QVariantMap &properties) {
    if (!root_) return nullptr;
    QVariant result;
    QMetaObject::invokeMethod(root_, "pushPage", Q_RETURN_ARG(QVariant, result), Q_ARG(QVariant, page),
                              Q_ARG(QVariant, properties));
    return qvariant_cast<QQuickItem *>(result);
}

QQuickItem *Navigator::showChat(const QString &chatId, const QVariantMap &fields) {
    QVariantMap properties = fields;
    properties.insert(QStringLiteral("chatId"), chatId);
    return push(QUrl(QStringLiteral("qrc:/quel/qml/ChatScreen.qml")), properties);
}

void Navigator::popToFirst() {
    if (!root_) return;
    QMetaObject::invokeMethod(root_, "popToFirst");
    // Dialogs and menus live over the window's pages, not on the stack. A dialog
    // is known by the answer object its caller waits on; once it is gone, that
    // caller hears "dismissed".
    QQuickWindow *window = root_->window();
    if (!window) return;
    for (QObject *child : window->contentItem()->children())
        if (qobject_cast<DialogAnswer *>(child->property("answer").value<QObject *>())) child->deleteLater();
}

void Navigator::closePage(QQuickItem *page) {
    if (!root_ || !page) return;
    QMetaObject::invokeMethod(root_, "closePage", Q_ARG(QVariant, QVariant::fromValue<QObject *>(page)));
}

bool Navigator::back() {
    if (!root_) return false;
    QVariant result;
    QMetaObject::invokeMethod(root_, "back", Q_RETURN_ARG(QVariant, result));
    return result.toBool();
}

} // namespace quel
