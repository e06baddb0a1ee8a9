#pragma once
// The order screens' calls for QML (import Quelmo, then Business.openOrderChat(…),
// Business.showDocument(…) and so on), the same as the C++ entry points.
#include <QJSValue>
#include <QJsonValue>
#include <QObject>
#include <QQuickItem>
#include <QRectF>
#include <QVariantMap>

#include <qcoro/qcoroqmltask.h>

namespace quel {

class BusinessCalls : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    Q_INVOKABLE bool orderHasChat(const QVariantMap &order) const;
    // Resolves once the popup has closed.
    Q_INVOKABLE QCoro::QmlTask openOrderChat(QQuickItem *context, QObject *store, const QVariantMap &order);
    // The document path, or "" when the value is none.
    Q_INVOKABLE QString docPathOf(const QString &text) const;
    Q_INVOKABLE QString docNameOf(const QString &path) const;
    // Resolves once the window has closed.
    Q_INVOKABLE QCoro::QmlTask showDocument(QQuickItem *context, QObject *store, const QString &path,
                                            const QString &name = {});
    // The order tools' formats: "5 Mar 2025" and "₹1,500".
    Q_INVOKABLE QString fmtDay(const QString &date) const;
    Q_INVOKABLE QString rs(const QJsonValue &value) const;
    Q_INVOKABLE QRectF popupPanel(qreal w, qreal h, qreal keyboard, qreal padTop, qreal padBottom, qreal maxWidth,
                                  bool fit, qreal content) const;
};

} // namespace quel
