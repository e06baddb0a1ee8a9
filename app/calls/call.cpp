#include "calls/call.h"

#include "ui/navigator.h"
#include "core/store.h"

#include <cmath>

namespace quel {
namespace {
QPointer<Calls> g_instance;
}

QString idText(const QJsonValue &v) {
    switch (v.type()) {
    case QJsonValue::String:
        return v.toString();
    case QJsonValue::Double: {
        const double d = v.toDouble();
        if (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 9.2e18) return QString::number(v.toInteger());
        return QString::number(d, 'g', 17);
    }
    case QJsonValue::Bool:
        return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    default:
        return {};
    }
}

Calls::Calls(QuelStore *store, Navigator *navigator) : QObject(store), store_(store), navigator_(navigator) {}

void Calls::start(QuelStore *store, Navigator *navigator) {
    if (g_instance || !store) return;
    auto *calls = new Calls(store, navigator);
    g_instance = calls;
    QPointer<Calls> self(calls);
    store->callHook = [self](const QString &event, const QJsonObject &data) {
        if (self) self->fromServer(event, data);
    };
}

Calls *Calls::instance() {
    return g_instance;
}

void Calls::fromServer(const QString &event, const QJsonObject &data) noexcept {
    try {
        const QString id = idText(data.value(QLatin1String("id")));
        if (current_ && *current_ == id) {
            // The current call takes its own events; there is none until calls are placed.
            return;
        }
        if (event != QLatin1String("call")) return;
        if (data.value(QLatin1String("state")).toString() == QLatin1String("ringing"))
            emit ringing(id, data);
        else
            emit callChanged(id);
    } catch (...) {
        // A listener's failure must not reach the live line.
    }
}

} // namespace quel
