/*
 * Works out where a popup panel stands, puts full-window layers over the pages and runs one popup
 * from opening to result. showPopup hands a DialogAnswer to the frame that makeLayer creates, then
 * sleeps until that answer is given, by the frame's side or by its destruction. makeLayer looks up
 * the backdrop before the new layer joins the window, so a layer cannot be given itself to blur.
 */
#include "business/popup.h"

#include "business/order_chat.h"
#include "ui/blocks.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickView>
#include <QQuickWindow>
#include <QTimer>
#include <algorithm>

#include <qcoro/qcorosignal.h>

namespace quel {

namespace {

// Above the pages and their dialogs' hosts, below the notice bar (z 100000).
constexpr qreal kLayerZ = 90000;

} // namespace

// With w 400, h 800, no keyboard or padding and maxWidth 360, the limit is (800 - 24) * 0.92 =
// 713.92 and the width 360. A fitting panel with content 300 then stands at x 20, y 12 + (776 -
// 300) / 2 = 250. The clamps to 0 keep a tiny window from giving negative sizes.
QRectF popupPanel(qreal w, qreal h, qreal keyboard, qreal padTop, qreal padBottom, qreal maxWidth, bool fit,
                  qreal content) {
    qreal limit = h - keyboard - padTop - padBottom - 24;
    if (!(keyboard > 0)) limit *= 0.92;
    limit = std::max<qreal>(0, std::min<qreal>(limit, 880));
    const qreal width = std::max<qreal>(0, std::min(maxWidth, w - 20));
    const qreal height = fit ? std::min(std::max<qreal>(0, content), limit) : limit;
    const qreal top = padTop + 12;
    const qreal area = std::max<qreal>(0, h - top - (keyboard + padBottom + 12));
    return QRectF((w - width) / 2, top + (area - height) / 2, width, height);
}

QQuickItem *popupBackdrop(QQuickItem *context) {
    QQuickWindow *window = context ? context->window() : nullptr;
    if (!window) return nullptr;
    const QList<QQuickItem *> children = window->contentItem()->childItems();
    // Walks from the last child back, so a popup opened over another popup finds the later one
    // first.
    for (qsizetype i = children.size() - 1; i >= 0; --i)
        if (children.at(i)->property("popupLayer").toBool()) return children.at(i);
    if (auto *view = qobject_cast<QQuickView *>(window)) return view->rootObject();
    return nullptr;
}

QQuickItem *makeLayer(QQuickItem *context, const QString &url, const QVariantMap &props) {
    if (!context || !context->window()) return nullptr;
    QQmlEngine *engine = qmlEngine(context);
    if (!engine) return nullptr;
    QQuickItem *top = context->window()->contentItem();
    QQmlComponent component(engine, QUrl(url));
    if (!component.isReady()) {
        for (const auto &e : component.errors()) qWarning("quelmo: %s", qPrintable(e.toString()));
        return nullptr;
    }
    QVariantMap all = props;
    // Inserted after the caller's properties, so it replaces a "backdrop" among them.
    all.insert(QStringLiteral("backdrop"), QVariant::fromValue<QObject *>(popupBackdrop(context)));
    auto *item = qobject_cast<QQuickItem *>(component.createWithInitialProperties(all));
    if (!item) {
        for (const auto &e : component.errors()) qWarning("quelmo: %s", qPrintable(e.toString()));
        return nullptr;
    }
    // The item comes from C++ with a parent set below; without this the QML engine could claim it
    // for garbage collection.
    QQmlEngine::setObjectOwnership(item, QQmlEngine::CppOwnership);
    item->setParent(top);
    item->setParentItem(top);
    item->setZ(kLayerZ);
    item->forceActiveFocus();
    return item;
}

QCoro::Task<QVariant> showPopup(QQuickItem *context, QUrl page, QVariantMap properties, qreal maxWidth, bool fit,
                                bool pageFirst) {
    registerBusinessTypes();
    auto answer = std::make_unique<DialogAnswer>();
    QVariantMap props;
    props.insert(QStringLiteral("answer"), QVariant::fromValue<QObject *>(answer.get()));
    props.insert(QStringLiteral("page"), page);
    props.insert(QStringLiteral("pageProperties"), properties);
    props.insert(QStringLiteral("maxWidth"), maxWidth);
    props.insert(QStringLiteral("fit"), fit);
    props.insert(QStringLiteral("pageFirst"), pageFirst);
    QPointer<QQuickItem> frame = makeLayer(context, QStringLiteral("qrc:/quel/qml/PopupFrame.qml"), props);
    // With no frame nobody would ever give the answer, and the wait below would not end.
    if (!frame) co_return QVariant();
    // Taken away from outside (the navigator closing everything): no result.
    QObject::connect(frame, &QObject::destroyed, answer.get(), [a = answer.get()] { a->give(QVariant()); });
    const QVariant result = co_await qCoro(answer.get(), &DialogAnswer::answered);
    // The frame is already gone when its destruction gave the answer.
    if (frame) {
        QMetaObject::invokeMethod(frame, "leave");
        // Gone once its closing fade has run.
        QTimer::singleShot(220, frame, [frame] {
            if (frame) frame->deleteLater();
        });
    }
    co_return result;
}

} // namespace quel
