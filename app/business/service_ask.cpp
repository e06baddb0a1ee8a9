/*
 * Sends one request and folds its outcome into an Asked that callers can show without catching
 * anything, and watches the app's state for the moment it becomes active again.
 */
#include "business/service_ask.h"

#include "core/api.h"

#include <QGuiApplication>

namespace quel {

QCoro::Task<Asked> askService(QPointer<QuelStore> store, QString method, QString path, QString fallback,
                              QJsonValue body) {
    Asked out;
    try {
        if (!store) throw std::runtime_error("no store");
        auto asking = store->api->req(method, path, body);
        QJsonValue answer = co_await std::move(asking);
        out.answer = std::move(answer);
    } catch (const ApiError &e) {
        out.failure = e.message;
    } catch (...) {
        out.failure = fallback;
    }
    co_return out;
}

void takeMap(const Asked &got, std::optional<QJsonObject> &map, std::optional<QString> &error) {
    if (got.answer) {
        // An answer that is no map still counts as loaded: it gives an empty map, not an error.
        map = got.answer->isObject() ? got.answer->toObject() : QJsonObject();
        error.reset();
    } else {
        error = got.failure;
    }
}

void onResume(QObject *owner, bool *active, std::function<void()> fn) {
    // The connection ends with `owner`, so `active` must stay valid as long as `owner` lives.
    QObject::connect(qGuiApp, &QGuiApplication::applicationStateChanged, owner,
                     [active, fn = std::move(fn)](Qt::ApplicationState state) {
                         // The old state is read first, so a repeated active state does not run
                         // `fn` again.
                         const bool was = *active;
                         *active = state == Qt::ApplicationActive;
                         if (*active && !was) fn();
                     });
}

} // namespace quel
