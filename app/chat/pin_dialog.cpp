/*
 * Asks for the backup PIN in a QML dialog and opens the backup with what was typed. askPin()
 * builds the dialog, waits for its answer and removes it; askBackupPin() checks the digits, calls
 * the store and shows the result. Both hold their objects through QPointer, since the page or the
 * store can go away during a wait.
 */
#include "chat/pin_dialog.h"

#include "core/store.h"
#include "ui/blocks.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QRegularExpression>

#include <qcoro/qcorosignal.h>

namespace quel {

namespace {

// Shows the dialog over the window of `context`; its text on "Open", nothing otherwise.
QCoro::Task<std::optional<QString>> askPin(QPointer<QQuickItem> context) {
    if (!context || !context->window()) co_return std::nullopt;
    QQmlEngine *engine = qmlEngine(context);
    if (!engine) co_return std::nullopt;
    auto *answer = new DialogAnswer;
    QQmlComponent component(engine, QUrl(QStringLiteral("qrc:/quel/qml/PinDialog.qml")));
    QPointer<QObject> dialog = component.createWithInitialProperties(
        {{QStringLiteral("answer"), QVariant::fromValue<QObject *>(answer)}});
    if (!dialog) {
        for (const auto &e : component.errors()) qWarning("quelmo: %s", qPrintable(e.toString()));
        // Nothing owns the answer object yet at this point, so it is deleted by hand; further down
        // the dialog becomes its parent and takes it along.
        delete answer;
        co_return std::nullopt;
    }
    // Without this the QML engine's garbage collector could claim the dialog while it is open.
    QQmlEngine::setObjectOwnership(dialog, QQmlEngine::CppOwnership);
    QQuickItem *top = context->window()->contentItem();
    dialog->setParent(top);
    answer->setParent(dialog);
    // The QObject parent set above decides lifetime; this QML property is a separate thing and
    // names the item the dialog is shown in.
    dialog->setProperty("parent", QVariant::fromValue(top));
    QMetaObject::invokeMethod(dialog, "open");
    const QVariant v = co_await qCoro(answer, &DialogAnswer::answered);
    // Deletion waits for the event loop, so a dialog handler that is still running does not lose
    // its object.
    if (dialog) dialog->deleteLater();
    if (!v.isValid() || v.isNull()) co_return std::nullopt;
    co_return v.toString();
}

} // namespace

QCoro::Task<void> askBackupPin(QPointer<QQuickItem> context, QPointer<QuelStore> store) {
    const std::optional<QString> pin = co_await askPin(context);
    if (!pin || !context || !store) co_return;
    static const QRegularExpression six(QStringLiteral("^[0-9]{6}$"));
    if (!six.match(*pin).hasMatch()) {
        toast(context, QStringLiteral("The PIN must be 6 digits."));
        co_return;
    }
    toast(context, QStringLiteral("Opening the backup. Please wait."));
    // An empty optional means success, which is why the fallback text below is the good news.
    const std::optional<QString> error = co_await store->openBackup(*pin);
    if (!context) co_return;
    toast(context, error.value_or(QStringLiteral("Backup opened.")));
}

} // namespace quel
