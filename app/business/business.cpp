/*
 * Bridges QML and the C++ functions of the order screens. Each call converts its QML arguments,
 * forwards to the free function in quel and turns the result into something QML can hold; the two
 * calls that open a window go through small coroutines, so a script can wait for them.
 * Registration puts the screens' types and the singleton carrying these calls into the Quelmo
 * module, and must run before QML that imports them is loaded.
 */
#include "business/business.h"

#include "business/bubble.h"
#include "business/crm_card.h"
#include "business/deal_flow.h"
#include "business/doc_view.h"
#include "business/leads.h"
#include "business/maker_account.h"
#include "business/order_chat.h"
#include "business/order_forms.h"
#include "business/popup.h"
#include "core/store.h"
#include "ui/blocks.h"

#include <QJsonObject>
#include <QQmlEngine>

// Resources live in a static library: the linker keeps them only when named.
static void initBusinessResources() { Q_INIT_RESOURCE(business); }

namespace quel {

namespace {

// Parameters are taken by value because the coroutine outlives the QML call that started it, and
// references would dangle. The QPointers turn null if the item or store is deleted. The empty
// QVariant only marks completion.
QCoro::Task<QVariant> chatAsVariant(QPointer<QQuickItem> context, QPointer<QObject> store, QJsonObject order) {
    co_await openOrderChat(context, qobject_cast<QuelStore *>(store.data()), order);
    co_return QVariant();
}

QCoro::Task<QVariant> documentAsVariant(QPointer<QQuickItem> context, QPointer<QObject> store, QString path,
                                        QString name) {
    co_await showDocument(context, qobject_cast<QuelStore *>(store.data()), path, name);
    co_return QVariant();
}

} // namespace

bool BusinessCalls::orderHasChat(const QVariantMap &order) const {
    // The quel:: prefix is needed here and in the calls below: without it the name would find this
    // member instead of the free function.
    return quel::orderHasChat(QJsonObject::fromVariantMap(order));
}

QCoro::QmlTask BusinessCalls::openOrderChat(QQuickItem *context, QObject *store, const QVariantMap &order) {
    return chatAsVariant(QPointer<QQuickItem>(context), QPointer<QObject>(store), QJsonObject::fromVariantMap(order));
}

QString BusinessCalls::docPathOf(const QString &text) const { return quel::docPathOf(text).value_or(QString()); }

QString BusinessCalls::docNameOf(const QString &path) const { return quel::docNameOf(path); }

QCoro::QmlTask BusinessCalls::showDocument(QQuickItem *context, QObject *store, const QString &path,
                                           const QString &name) {
    return documentAsVariant(QPointer<QQuickItem>(context), QPointer<QObject>(store), path, name);
}

QString BusinessCalls::fmtDay(const QString &date) const { return quel::fmtDay(date); }

QString BusinessCalls::rs(const QJsonValue &value) const { return quel::orderRs(value); }

QRectF BusinessCalls::popupPanel(qreal w, qreal h, qreal keyboard, qreal padTop, qreal padBottom, qreal maxWidth,
                                 bool fit, qreal content) const {
    return quel::popupPanel(w, h, keyboard, padTop, padBottom, maxWidth, fit, content);
}

void registerBusinessTypes() {
    // Repeated calls return at once, so the types are registered a single time per process.
    static bool done = false;
    if (done) return;
    done = true;
    registerBlockTypes();
    // The helper stands outside the namespace because Q_INIT_RESOURCE declares a function that has
    // to be found at global scope.
    initBusinessResources();
    qmlRegisterType<OrderChatScreenState>("Quelmo", 1, 0, "OrderChatScreenState");
    // QML may name this type and use its objects but not create one; trying to gives the message
    // as the error.
    qmlRegisterUncreatableType<OrderMessagesModel>("Quelmo", 1, 0, "OrderMessagesModel",
                                                   QStringLiteral("made by the order chat"));
    qmlRegisterType<OrderBubbleShape>("Quelmo", 1, 0, "OrderBubbleShape");
    qmlRegisterType<DocWindowState>("Quelmo", 1, 0, "DocWindowState");
    qmlRegisterType<DocPicture>("Quelmo", 1, 0, "DocPicture");
    qmlRegisterType<DealFlow>("Quelmo", 1, 0, "DealFlow");
    qmlRegisterUncreatableType<OrderForm>("Quelmo", 1, 0, "OrderForm", QStringLiteral("made by the order panel"));
    qmlRegisterType<LeadsPanelState>("Quelmo", 1, 0, "LeadsPanelState");
    qmlRegisterType<LeadSheetState>("Quelmo", 1, 0, "LeadSheetState");
    qmlRegisterType<LeadPicture>("Quelmo", 1, 0, "LeadPicture");
    qmlRegisterType<CrmPlanCardState>("Quelmo", 1, 0, "CrmPlanCardState");
    qmlRegisterType<BrovenhalSettingsState>("Quelmo", 1, 0, "BrovenhalSettingsState");
    qmlRegisterType<LoginDevicesState>("Quelmo", 1, 0, "LoginDevicesState");
    qmlRegisterType<PayoutSettingsState>("Quelmo", 1, 0, "PayoutSettingsState");

    // The callback runs when an engine first needs the singleton; that engine then owns the object
    // and deletes it, so no parent is set.
    qmlRegisterSingletonType<BusinessCalls>("Quelmo", 1, 0, "Business", [](QQmlEngine *, QJSEngine *) -> QObject * {
        return new BusinessCalls;
    });
}

} // namespace quel
