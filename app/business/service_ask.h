#pragma once
// What the business settings and cards share: one request to the service that
// ends with its answer or the text to show, and a call when the app comes back
// to the foreground.
#include "core/store.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

namespace quel {

struct Asked {
    std::optional<QJsonValue> answer; // none when the request failed
    QString failure;                  // the service's refusal, else the fallback
};

// A loaded map: the answer when it is a map ({} for any other answer) with the
// error cleared; on failure the map stays and the error is the failure's text.
void takeMap(const Asked &got, std::optional<QJsonObject> &map, std::optional<QString> &error);

// `method` `path` (with `body`) through the store's Api; no store, or any
// failure that is not the service's own refusal, gives `fallback`.
QCoro::Task<Asked> askService(QPointer<QuelStore> store, QString method, QString path, QString fallback,
                              QJsonValue body = QJsonValue(QJsonValue::Undefined));

// Runs `fn` when the app becomes active again after it was not; `*active`
// follows the app's state.
void onResume(QObject *owner, bool *active, std::function<void()> fn);

} // namespace quel
